#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each (default 60), one after the other.
# First each target replays its regression inputs (fuzz/regressions/<target>: inputs that once
# failed), then it fuzzes from a corpus seeded with the test fixtures. Stops at the first
# finding; the failing input is left in <build>/fuzz-artifacts/. With FUZZ_SEED set, every
# target starts from that seed, so that a short run (CI's) tries the same inputs each time and
# its result can be reproduced; without it each run draws a seed of its own.
#
#   [FUZZ_SEED=N] scripts/run-fuzz.sh [BUILD_DIR] [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(cache_reader cache_structure graph expression obj_reader image_formats point_cloud)
fi

# The seed folders of each target.
seeds() {
  case "$1" in
    cache_reader) echo "$root/tests/fixtures/cache" ;;
    cache_structure) echo "" ;;
    graph) echo "$root/fuzz/seeds/graph $root/examples/demo-graph.xml" ;;
    expression) echo "$root/fuzz/seeds/expression" ;;
    obj_reader) echo "$root/fuzz/seeds/obj" ;;
    image_formats) echo "$root/tests/fixtures/image" ;;
    point_cloud) echo "$root/fuzz/seeds/ply" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp}
seed_option=()
if [ -n "${FUZZ_SEED:-}" ]; then
  seed_option=(-seed="$FUZZ_SEED")
fi
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
for target in "${targets[@]}"; do
  binary="$build_dir/fuzz/fuzz_$target"
  corpus="$build_dir/fuzz-corpus/$target"
  mkdir -p "$corpus"
  regressions="$root/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $target: regression inputs"
    "$binary" -rss_limit_mb=2048 -timeout=60 "$regressions"/*
  fi
  # libFuzzer takes folders only: a seed file is copied into the corpus.
  seed_folders=()
  for seed in $(seeds "$target"); do
    if [ -d "$seed" ]; then
      seed_folders+=("$seed")
    else
      cp "$seed" "$corpus/"
    fi
  done
  echo "== $target: fuzzing for $seconds s"
  "$binary" "${seed_option[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" "${seed_folders[@]}"
done
