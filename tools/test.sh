#!/usr/bin/env bash
# Sets up the machine, builds the checked build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test suite; then checks that the suite left no file behind: its working folder
# and its temporary folder in the build tree are empty again (but for the images that a failed
# comparison keeps for inspection) and git sees the source tree as it was before the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/phases.sh

bash tools/setup.sh
phase setup

build=build/checked
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
phase "checked build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work="$build/test-work"
tmp="$build/test-tmp"
rm -rf "$work" "$tmp"
mkdir -p "$work" "$tmp"
source_before=$(git status --porcelain 2>/dev/null || true)

status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=$?
phase tests

left=$(find "$work" "$tmp" -mindepth 1 ! -name '*.actual.png' | sort)
if [ -n "$left" ]; then
  echo "The tests left these files behind:"
  echo "$left"
  status=1
fi
source_after=$(git status --porcelain 2>/dev/null || true)
if [ "$source_after" != "$source_before" ]; then
  echo "The tests changed the source tree (git status --porcelain):"
  diff <(echo "$source_before") <(echo "$source_after") | sed -n 's/^> //p'
  status=1
fi
exit "$status"
