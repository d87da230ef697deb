#!/usr/bin/env bash
# Formats every C++ file of the project with the root .clang-format, or, with --check, lists
# the files that are not formatted and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.h.in')
if [[ "${1:-}" == "--check" ]]; then
  clang-format --dry-run --Werror "${files[@]}"
  echo "All ${#files[@]} C++ files are formatted."
else
  clang-format -i "${files[@]}"
fi
