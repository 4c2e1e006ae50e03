#!/usr/bin/env bash
# Builds the source and Debian packages of the checked-out commit twice, from clones in folders
# of different names, one after the other, under different umasks (077: files that only their
# owner may read) and time zones, and compares the bytes. Uncommitted changes are not part of
# it. Slow (two release builds), so .ci/run runs it, not ctest.
set -euo pipefail
shopt -s inherit_errexit
repo=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$repo" rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # FOLDER UMASK TZ
    (
        umask "$2"
        git clone --quiet --no-checkout "$repo" "$work/$1"
        git -C "$work/$1" checkout --quiet --detach "$commit"
        # The build's tests make no byte of the packages; the clean room runs them.
        DEB_BUILD_OPTIONS=nocheck TZ=$3 "$work/$1/packaging/deb.sh" "$work/$1/out" >/dev/null
    )
}

build a 022 UTC
build second-clone 077 Asia/Vladivostok
# the .buildinfo and .changes name the build's environment and are no part of the packages
status=0
for file in "$work/a/out/"*.{deb,dsc,tar.xz}; do
    name=$(basename "$file")
    if cmp "$file" "$work/second-clone/out/$name"; then
        echo "reproducible: $(sha256sum <"$file" | cut -d' ' -f1)  $name"
    else
        # keep both for a look with diffoscope
        kept=$(mktemp -d /tmp/chislovik-reproducible.XXXXXX)
        cp "$file" "$kept/first-$name" && cp "$work/second-clone/out/$name" "$kept/second-$name"
        echo "the two builds of $name differ; both are in $kept" >&2
        status=1
    fi
done
exit $status
