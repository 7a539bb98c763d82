#!/usr/bin/env bash
# Sets up the machine, builds the checked build (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

build=build/checked
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Checked -DQUOREL_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
