#!/usr/bin/env bash
# Runs every micro benchmark built in the given build directory, one after the other so
# that they do not compete for the cores.
set -euo pipefail
build_dir=${1:-build-bench}
shopt -s nullglob
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.5
done
