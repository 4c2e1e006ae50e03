#!/usr/bin/env bash
# Builds the Debian package of the checked-out commit: packaging/deb.sh [BUILD_DIR], build-deb
# by default; the package lands in BUILD_DIR. Two builds of one commit give the same bytes.
# Outside a git checkout, give the time of the sources in SOURCE_DATE_EPOCH.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build-deb}")
"$here/scripts/install-deps.sh" package
# Every time that reaches the package (rcc's file times, the archives' member times) is the
# last commit's.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# cpack gives the members of the .deb archive the modes of its own files
umask 022
# the hardening that Debian's own builds give a program
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build "$build" --target package
