#!/usr/bin/env bash
# Sets up the machine, builds the optimised program and starts it with any documents named: in its
# window when a display exists, headless (each document run and reported) otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOREL_TESTS=OFF -DQUOREL_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target quorel quorel_resources
exec "$build/bin/quorel" "$@"
