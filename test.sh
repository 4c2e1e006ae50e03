#!/usr/bin/env bash
# Builds everything and runs every test, the end-to-end ones on their own X server included.
# CHISLOVIK_BUILD_DIR names another build folder (scripts/debian-root.sh gives each release its own).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${CHISLOVIK_BUILD_DIR:-$here/build-test}
"$here/scripts/install-deps.sh" test
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
