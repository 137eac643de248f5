#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes
# of it (.clang-format). Fix with: bash scripts/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
# The style is pinned to one version: another version formats a few
# constructs differently.
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  format=clang-format
  if ! "$format" --version 2>/dev/null | grep -q 'version 14\.'; then
    echo "check-format: skipped, needs clang-format 14 (Debian's clang-format-14)"
    exit 0
  fi
fi
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp' \
  | grep -v '^tests/layers/')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}"; then
  echo "check-format: the files above differ from .clang-format; run: bash scripts/check-format.sh --fix"
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format has them"
