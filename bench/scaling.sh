#!/usr/bin/env bash
# How the production groom (see production.sh) scales with its size: one exporter run with 2
# threads per fibre count, reporting wall time per million fibres and peak memory against the
# cloud's size. Sizes are whole counts or millions with an M: 250000, 0.25M, 10M.
#
#   bench/scaling.sh BUILD_DIR SIZE...      (the build must have KOBU_BUILD_BENCH=ON)
set -euo pipefail
build_dir=$(cd "${1:-build-bench}" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scene.sh
source "$root/bench/scene.sh"
work="$build_dir/scaling"
mkdir -p "$work"
bench_scene "$root" "$work"

rows=()
for size in "$@"; do
  fibres=$(python3 -c 'import sys; s = sys.argv[1]; print(round(float(s[:-1]) * 1e6) if s.endswith("M") else s)' "$size")
  multiplier=$(bench_density "$fibres")
  bench_production_graph "$multiplier" > "$work/graph.xml"
  bench_fur "$build_dir" "$work" "$work/graph.xml" "$work/bench.fur"
  rm -f "$work/cloud.ply"  # replacing it would free its blocks inside the run
  sync  # no run shares the machine with the writeback of the cloud before it
  "$build_dir/src/tools/hxKobuGenPTC/hxKobuGenPTC" --quiet --threads 2 \
    --report "$work/run-$fibres.json" "$work/bench.fur" "$work/cloud.ply"
  bytes=$(stat -c %s "$work/cloud.ply")
  rm -f "$work/cloud.ply"
  rows+=("$fibres $bytes $(uptime | sed 's/.*load average: //; s/,.*//')")
done

python3 - "$work" "${rows[@]}" <<'PY'
import json, sys
work = sys.argv[1]
print(f"{'fibres':>10}{'points':>12}{'total':>9}{'s / M fibres':>14}{'cloud MiB':>11}"
      f"{'peak MiB':>10}{'peak / cloud':>14}{'load':>7}")
for row in sys.argv[2:]:
    fibres, size, load = row.split()
    run = json.load(open(f"{work}/run-{fibres}.json"))
    if run["exitStatus"] != 0:
        sys.exit(f"the run of {fibres} fibres ended with status {run['exitStatus']}")
    seconds, peak = run["totalSeconds"], run["peakMemoryBytes"]
    print(f"{run['fibresWritten']:>10}{run['pointsWritten']:>12}{seconds:>8.2f}s"
          f"{seconds / (run['fibresWritten'] / 1e6):>13.3f}s{int(size) / 2**20:>11.0f}"
          f"{peak / 2**20:>10.0f}{peak / int(size):>14.2f}{load:>7}")
print("targets: s / M fibres within 15% across sizes; peak / cloud <= 1.9; 10M under 6 GB")
PY
