#!/usr/bin/env bash
# Builds everything and runs every test, the end-to-end ones on their own X server included.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh" test
cmake -S "$here" -B "$here/build-test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build-test"
ctest --test-dir "$here/build-test" --output-on-failure -j "$(nproc)" "$@"
