#!/usr/bin/env bash
# Times the fibre-shaping nodes on the end-to-end scene (BENCH_FIBRES fibres of 11 vertices,
# default 1,000,000, as bench/end-to-end.sh makes them): one
# graph per node type, the node fed by the scene's width node, each run with 1 and with 2
# threads in a process of its own. Reports each node's compute time per vertex and its
# speed-up on 2 threads.
#
#   bench/shaping-nodes.sh BUILD_DIR      (the build must have KOBU_BUILD_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:-build-bench}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
fibres=${BENCH_FIBRES:-1000000}
if ! [[ "$fibres" =~ ^[1-9][0-9]{0,9}$ ]]; then
  echo "BENCH_FIBRES must be a positive whole number, not '$fibres'." >&2
  exit 2
fi
# 79,700 roots per unit of area give a million roots on this sphere.
multiplier=$(((fibres * 797 + 5000) / 10000))
work="$build_dir/shaping-nodes"
mkdir -p "$work"

python3 "$root/examples/make-scene.py" --rings 100 --segments 100 --curves 2000 --out "$work"
for type in scraggle curl motion; do
  # The demo graph at the end-to-end density, with the node under test as root after width1.
  python3 - "$root/examples/demo-graph.xml" "$work/$type.xml" "$type" "$multiplier" <<'PY'
import re, sys
source, target, node_type, multiplier = sys.argv[1:]
graph = open(source).read().replace('densityMultiplier value="8000"', f'densityMultiplier value="{multiplier}"')
graph = re.sub(r'root="[^"]*"', f'root="{node_type}Bench"', graph, count=1)
graph += f'<{node_type}Bench type="{node_type}"><id value="100"/><input0 value="5"/></{node_type}Bench>\n'
open(target, "w").write(graph)
PY
  "$build_dir/src/tools/hxKobuFur/hxKobuFur" build -o "$work/$type.fur" --graph "$work/$type.xml" \
    --mesh body="$work/body.obj" --guides groom="$work/groom.obj" \
    --strand-value groom:system_type=0 > /dev/null
  # Three rounds, alternating thread counts; the fastest of each is kept (the machines are
  # shared, and other work only ever slows a run down).
  for round in 1 2 3; do
    for threads in 1 2; do
      rm -f "$work/cloud.ply"  # replacing it would free its blocks inside the run
      sync  # no run shares the machine with the writeback of the cloud before it
      "$build_dir/bench/bench_end_to_end" run "$work/$type.fur" "$work/cloud.ply" "$threads" \
        "${type}Bench" > "$work/$type-$threads-$round.txt"
    done
  done
done
rm -f "$work/cloud.ply"

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def read(name):
    return {k: float(v) for k, v in (line.split() for line in open(f"{work}/{name}"))}
print(f"{'node':<10}{'vertices':>11}{'1 thread':>12}{'2 threads':>12}{'ns/vertex (2)':>15}{'speed-up':>10}")
for node_type in ["scraggle", "curl", "motion"]:
    key = f"{node_type}Bench"
    def fastest(threads):
        return min(read(f"{node_type}-{threads}-{r}.txt")[key] for r in (1, 2, 3))
    one, two = fastest(1), fastest(2)
    points = read(f"{node_type}-2-1.txt")["points"]
    print(f"{node_type:<10}{int(points):>11}{one:>11.3f}s{two:>11.3f}s"
          f"{two / points * 1e9:>15.1f}{one / two:>10.2f}")
print("targets: scraggle <= 60 ns/vertex on 2 threads; every node speed-up >= 1.7")
PY
