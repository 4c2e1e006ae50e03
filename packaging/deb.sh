#!/usr/bin/env bash
# Builds the source package and the Debian package of the checked-out files, committed or not,
# with dpkg-buildpackage: packaging/deb.sh [--source] [OUTPUT_DIR], build-deb by default, where
# the .dsc, the .deb files and the .changes land; --source builds the source package alone.
# Two builds of one commit give the same bytes.
# Outside a git checkout, give the time of the sources in SOURCE_DATE_EPOCH.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=(dpkg-buildpackage -us -uc)
if [[ "${1:-}" == --source ]]; then
    build=(dpkg-source -b .)
    shift
fi
output=$(realpath -m "${1:-$here/build-deb}")
"$here/scripts/install-deps.sh" package
# Every time that reaches the packages (rcc's file times, the archives' member times) is the
# last commit's, not the changelog entry's that dpkg would take.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# Eight jobs unless told otherwise, beside what else the caller asks for (nocheck, say).
[[ " ${DEB_BUILD_OPTIONS:-} " == *" parallel="* ]] ||
    DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=8"
export DEB_BUILD_OPTIONS

# dpkg-buildpackage builds in the source tree and writes next to it: a copy of the sources
# without build folders keeps both away from the checkout.
# The source package keeps the copy's modes and times: the builder's umask and the checkout's
# file times are no part of it.
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
source=$work/chislovik-$version
mkdir "$source"
if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # files deleted but not yet committed are left out
    git -C "$here" ls-files -z --cached --others --exclude-standard |
        tar -C "$here" --null -T - --ignore-failed-read --mode=u=rwX,go=rX \
            --mtime="@$SOURCE_DATE_EPOCH" -c 2>/dev/null | tar -C "$source" -x
else
    tar -C "$here" --mode=u=rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" -c . | tar -C "$source" -x
fi
(cd "$source" && "${build[@]}")

mkdir -p "$output"
rm -f "$output"/*.{dsc,tar.xz,deb,buildinfo,changes}
shopt -s nullglob
mv "$work"/*.{dsc,tar.xz,deb,buildinfo,changes} "$output"
