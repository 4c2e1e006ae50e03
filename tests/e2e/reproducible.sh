#!/usr/bin/env bash
# Builds the Debian package of the checked-out commit twice, from clones in folders of different
# names, one after the other, under different umasks and time zones, and compares the bytes.
# Uncommitted changes are not part of it. Slow (two release builds), so .ci/run runs it, not ctest.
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
        TZ=$3 "$work/$1/packaging/deb.sh" "$work/$1/build" >/dev/null
    )
    echo "$work/$1/build/"chislovik_*.deb
}

first=$(build a 022 UTC)
second=$(build second-clone 002 Asia/Vladivostok)
if cmp "$first" "$second"; then
    echo "reproducible: $(sha256sum <"$first" | cut -d' ' -f1)  $(basename "$first")"
else
    # keep both for a look with diffoscope
    kept=$(mktemp -d /tmp/chislovik-reproducible.XXXXXX)
    cp "$first" "$kept/first.deb" && cp "$second" "$kept/second.deb"
    echo "the two packages differ; both are in $kept" >&2
    exit 1
fi
