#!/usr/bin/env bash
# The production groom: the exporter itself (hxKobuGenPTC) on a fur file whose graph runs the
# whole chain a groomer builds: import, scatter (BENCH_FIBRES roots, default 1,000,000), grow
# into 11-vertex fibres, guide (2,000 guides, 9 influences), clumping (about 5,000 clump
# sources), curl, scraggle, width, export. Runs it with 1 and with 2 threads, each a process of
# its own with a run report (per-node wall times, export time, peak memory), and measures the
# write floor: writing a file of the cloud's size from memory. Every figure is reported as a
# ratio to that floor.
#
#   bench/production.sh BUILD_DIR      (the build must have KOBU_BUILD_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:-build-bench}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scene.sh
source "$root/bench/scene.sh"
fibres=${BENCH_FIBRES:-1000000}
multiplier=$(bench_density "$fibres")
work="$build_dir/production"
mkdir -p "$work"

bench_scene "$root" "$work"
bench_production_graph "$multiplier" > "$work/graph.xml"
bench_fur "$build_dir" "$work" "$work/graph.xml" "$work/bench.fur"

export_cloud() {  # threads, report
  "$build_dir/src/tools/hxKobuGenPTC/hxKobuGenPTC" --quiet --threads "$1" --report "$2" \
    "$work/bench.fur" "$work/cloud.ply"
}
# The floor is measured before and after the runs (the page cache differs); the lower is used,
# the stricter comparison.
export_cloud 2 "$work/warm.json"
bytes=$(stat -c %s "$work/cloud.ply")
"$build_dir/bench/bench_end_to_end" floor "$bytes" "$work/floor.bin" > "$work/floor.txt"
# Three rounds, alternating thread counts; the fastest of each is kept (the machine is shared,
# and other work only ever slows a run down).
for round in 1 2 3; do
  for threads in 1 2; do
    rm -f "$work/cloud.ply"  # replacing it would free its blocks inside the run
    sync  # no run shares the machine with the writeback of the cloud before it
    export_cloud "$threads" "$work/run-$threads-$round.json"
  done
done
"$build_dir/bench/bench_end_to_end" floor "$bytes" "$work/floor.bin" | sed 's/^floor/floor_after/' >> "$work/floor.txt"
rm -f "$work/cloud.ply"

python3 "$root/bench/production-report.py" "$work" "$bytes" "$fibres"
