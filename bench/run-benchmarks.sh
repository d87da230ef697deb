#!/usr/bin/env bash
# Runs every micro benchmark built in the given build directory, one after the other so
# that they do not compete for the cores. BENCH_MIN_TIME (seconds, default 0.5) is the least
# time each benchmark runs for; a tiny value runs each case once, as a quick check that they
# all still work.
#
#   bench/run-benchmarks.sh BUILD_DIR
set -euo pipefail
build_dir=${1:-build-bench}
min_time=${BENCH_MIN_TIME:-0.5}
shopt -s nullglob
ran=0
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  # The pipeline timer takes its own arguments; end-to-end.sh runs it.
  [ "$(basename "$bench")" = bench_end_to_end ] && continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time="$min_time"
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "No micro benchmark found in $build_dir/bench (configure with -DKOBU_BUILD_BENCH=ON)." >&2
  exit 1
fi
