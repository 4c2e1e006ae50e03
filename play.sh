#!/usr/bin/env bash
# Builds the game if needed and starts it in the current directory (where "Chidata.vll" lives).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build" --target rrrrr
exec "$here/build/rrrrr"
