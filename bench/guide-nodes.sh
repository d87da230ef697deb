#!/usr/bin/env bash
# Times the nodes that make fibres follow curves on the end-to-end scene (BENCH_FIBRES roots,
# default 1,000,000, grown into 11-vertex fibres): a Guide node following a guide set of 2,000
# guides with 9 influences per fibre, then a Clumping node gathering the fibres around about
# 5,000 clump fibres grown from a sparse scatter. Each run, with 1 and with 2 threads, is a
# process of its own. Reports each node's compute time beside Grow's on the same fibres, and
# its speed-up on 2 threads.
#
#   bench/guide-nodes.sh BUILD_DIR      (the build must have KOBU_BUILD_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:-build-bench}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scene.sh
source "$root/bench/scene.sh"
multiplier=$(bench_density "${BENCH_FIBRES:-1000000}")
work="$build_dir/guide-nodes"
mkdir -p "$work"

bench_scene "$root" "$work"
# A scatter density of 398 gives about 5,000 clump roots on this sphere.
python3 - "$root/examples/demo-graph.xml" "$work/graph.xml" "$multiplier" <<'PY'
import re, sys
source, target, multiplier = sys.argv[1:]
graph = open(source).read().replace('densityMultiplier value="8000"',
                                    f'densityMultiplier value="{multiplier}"')
graph = re.sub(r'root="[^"]*"', 'root="clumping1"', graph, count=1)
graph += ('<clumpRoots type="scatter"><id value="20"/><input0 value="1"/>'
          '<densityMultiplier value="398"/><lockDensity value="true"/></clumpRoots>\n'
          '<clumpFibres type="grow"><id value="21"/><input0 value="20"/><input1 value="2"/>'
          '<segmentCount value="10"/></clumpFibres>\n'
          '<clumping1 type="clumping"><id value="22"/><input0 value="6"/><input1 value="21"/>'
          '<attractionBase value="0.2"/><attractionTip value="0.8"/><twist value="0.3"/>'
          '<flyAway value="0.05"/><lengthHandling value="1"/></clumping1>\n')
open(target, "w").write(graph)
PY
bench_fur "$build_dir" "$work" "$work/graph.xml" "$work/bench.fur"

# Three rounds, alternating thread counts; the fastest of each is kept (the machines are
# shared, and other work only ever slows a run down).
for round in 1 2 3; do
  for threads in 1 2; do
    rm -f "$work/cloud.ply"  # replacing it would free its blocks inside the run
    sync  # no run shares the machine with the writeback of the cloud before it
    "$build_dir/bench/bench_end_to_end" run "$work/bench.fur" "$work/cloud.ply" "$threads" \
      guide1 clumping1 > "$work/run-$threads-$round.txt"
  done
done
rm -f "$work/cloud.ply"

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def read(name):
    return {k: float(v) for k, v in (line.split() for line in open(f"{work}/{name}"))}
runs = {t: [read(f"run-{t}-{r}.txt") for r in (1, 2, 3)] for t in (1, 2)}
def fastest(threads, key):
    return min(run[key] for run in runs[threads])
print(f"{int(runs[2][0]['fibres'])} fibres, {int(runs[2][0]['points'])} vertices")
print(f"{'stage':<20}{'1 thread':>10}{'2 threads':>11}{'/ grow1 (2)':>13}{'speed-up':>10}")
grow = fastest(2, "grow1")
for stage in ["grow1", "guide1_influences", "guide1", "clumping1"]:
    if stage not in runs[2][0]:
        continue
    one, two = fastest(1, stage), fastest(2, stage)
    print(f"{stage:<20}{one:>9.3f}s{two:>10.3f}s{two / grow:>13.2f}{one / two:>10.2f}")
print("targets: guide1 and clumping1 each <= grow1 (ratio <= 1); speed-up >= 1.7")
PY
