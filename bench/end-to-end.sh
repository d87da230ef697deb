#!/usr/bin/env bash
# The end-to-end benchmark: a sphere of about 20k triangles, a groom of 2,000 curves driving the
# fur length, BENCH_FIBRES scattered roots (default 1,000,000, give or take the scatter's
# randomness) grown into 11-vertex fibres with widths, exported as a point cloud. Runs the
# pipeline with 1 and with 2 threads, each in a process of its own (for its peak memory), then
# measures the floor: writing a file of the cloud's size from memory.
#
#   bench/end-to-end.sh BUILD_DIR      (the build must have KOBU_BUILD_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:-build-bench}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
fibres=${BENCH_FIBRES:-1000000}
if ! [[ "$fibres" =~ ^[1-9][0-9]{0,9}$ ]]; then
  echo "BENCH_FIBRES must be a positive whole number, not '$fibres'." >&2
  exit 2
fi
work="$build_dir/end-to-end"
mkdir -p "$work"

# 79,700 roots per unit of area give a million roots on this sphere.
multiplier=$(((fibres * 797 + 5000) / 10000))
python3 "$root/examples/make-scene.py" --rings 100 --segments 100 --curves 2000 --out "$work"
# The demo's guide and shaping steps are timed by guide-nodes.sh and shaping-nodes.sh; this
# pipeline ends at the widths.
sed -e "s/densityMultiplier value=\"8000\"/densityMultiplier value=\"$multiplier\"/" \
  -e 's/root="[^"]*"/root="width1"/' "$root/examples/demo-graph.xml" > "$work/graph.xml"
"$build_dir/src/tools/hxKobuFur/hxKobuFur" build -o "$work/bench.fur" --graph "$work/graph.xml" \
  --mesh body="$work/body.obj" --guides groom="$work/groom.obj" --strand-value groom:system_type=0 > /dev/null

# The floor is measured before and after the runs (the page cache differs), and the lower of the
# two is used, which is the stricter comparison.
"$build_dir/bench/bench_end_to_end" run "$work/bench.fur" "$work/cloud.ply" 2 > /dev/null
bytes=$(stat -c %s "$work/cloud.ply")
"$build_dir/bench/bench_end_to_end" floor "$bytes" "$work/floor.bin" > "$work/floor.txt"
# Three runs per thread count, alternating; the fastest of each is reported (the machines are
# shared, and other work only ever slows a run down).
for round in 1 2 3; do
  for threads in 1 2; do
    rm -f "$work/cloud.ply"  # replacing it would free its blocks inside the run
    sync  # no run shares the machine with the writeback of the cloud before it
    "$build_dir/bench/bench_end_to_end" run "$work/bench.fur" "$work/cloud.ply" "$threads" \
      > "$work/run-$threads-$round.txt"
  done
done
"$build_dir/bench/bench_end_to_end" floor "$bytes" "$work/floor.bin" | sed 's/^floor/floor_after/' >> "$work/floor.txt"

python3 - "$work" "$bytes" "$fibres" <<'PY'
import sys
work, size, fibres = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def read(name):
    return {k: float(v) for k, v in (line.split() for line in open(f"{work}/{name}"))}
def fastest(threads):
    return min((read(f"run-{threads}-{r}.txt") for r in (1, 2, 3)), key=lambda run: run["total"])
one, two, floors = fastest(1), fastest(2), read("floor.txt")
floor = min(floors.values())
print(f"cloud: {int(two['points'])} points, {int(two['fibres'])} fibres, {size / 2**20:.1f} MiB")
print(f"{'stage':<20}{'1 thread':>10}{'2 threads':>11}")
for stage in ["read", "grow1_influences", "scatter1", "grow1", "width1", "export", "evaluate", "total", "preview_export", "preview", "preview_outside_export"]:
    if stage in two:
        print(f"{stage:<20}{one[stage]:>9.3f}s{two[stage]:>10.3f}s")
print(f"floor (write {size / 2**20:.1f} MiB in 1 MiB writes): {floor:.3f}s "
      f"(before the runs {floors['floor']:.3f}s, after {floors['floor_after']:.3f}s)")
print(f"export / floor:            {two['export'] / floor:.2f}  (target <= 2)")
print(f"total / floor:             {two['total'] / floor:.2f}  (target <= 10)")
print(f"speed-up 1 -> 2 threads:   {one['total'] / two['total']:.2f}  (target >= 1.6)")
print(f"preview / export:          {two['preview'] / two['preview_export']:.2f}  (target <= 0.2: the wall time the preview adds to the export, fastest of three each, alternating)")
print(f"peak memory / cloud size:  {two['peak_mib'] * 2**20 / size:.2f}  (target <= 3; {two['peak_mib']:.0f} MiB)")
if fibres != 1000000:
    print("(the targets are set for the default scene of 1,000,000 fibres)")
PY
