#!/usr/bin/env bash
# Builds the packages of the checked-out files the way Debian's build daemons do: the source
# package first, then, in a fresh root file system holding build-essential and the Build-Depends
# of debian/control alone, the binary packages of that very source (its tests included). It
# checks them with that release's lintian, installs and purges them with piuparts, and tests them
# with autopkgtest in a second fresh root: packaging/cleanroom.sh [OUTPUT_DIR [RELEASE...]],
# build-cleanroom and bookworm trixie sid by default. Each release's packages, its .changes
# (naming the source package it was given) and its logs land in OUTPUT_DIR/RELEASE; a release
# that fails leaves its logs and no root file system.
# Needs root, mmdebstrap, autopkgtest, piuparts and Debian's archive.
# However it ends (passed, failed, or stopped by Ctrl+C or SIGTERM) nothing it started stays:
# no root file system, no process, and no mount, for those are made in a mount namespace of
# this run's own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -z ${CHISLOVIK_CLEANROOM_NAMESPACE:-} ]]; then
    exec env CHISLOVIK_CLEANROOM_NAMESPACE=1 unshare --mount --propagation private \
        "$BASH" "$0" "$@"
fi
output=$(realpath -m "${1:-$here/build-cleanroom}")
[[ $# -gt 0 ]] && shift
releases=("$@")
[[ ${#releases[@]} -gt 0 ]] || releases=(bookworm trixie sid)
"$here/scripts/install-deps.sh" cleanroom

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH
# Only what this script puts there is removed: OUTPUT_DIR may hold more.
rm -rf "$output/source"
"$here/packaging/deb.sh" --source "$output/source" >/dev/null

# The hooks run with the root's folder in $1 and this script's environment.
build_hooks=(
    --customize-hook='mkdir "$1/build" && cp "$CLEANROOM_SOURCE"/* "$1/build"'
    --customize-hook='chroot "$1" sh -c "apt-get build-dep -y -q /build/*.dsc"'
    # as an unprivileged user, as the build daemons do
    --customize-hook='chown -R nobody:nogroup "$1/build"'
    # The binary packages alone, from the unpacked source; the .changes then names them with
    # the source package as it was handed in, as an upload of both would.
    --customize-hook='chroot --userspec=nobody:nogroup "$1" env HOME=/build \
        DEB_BUILD_OPTIONS=parallel=8 sh -ec \
        "cd /build && dpkg-source -x *.dsc src && cd src && dpkg-buildpackage -us -uc -b &&
         dpkg-genchanges --build=full -O../\$(basename ../*.changes)"'
    --customize-hook='cp "$1"/build/*.* "$CLEANROOM_OUT"'
    # lintian comes in after the build, so that the build cannot lean on what it brings
    --customize-hook='chroot "$1" apt-get install -y -q --no-install-recommends lintian'
    --customize-hook='chroot --userspec=nobody:nogroup "$1" env HOME=/build sh -c \
        "/build/src/packaging/lintian.sh /build/*.changes" >"$CLEANROOM_OUT/lintian.log" 2>&1'
)

cleanroom() {  # RELEASE
    local out=$output/$1
    rm -rf "$out"
    mkdir -p "$out"
    local started=$SECONDS
    # A mirror that is a snapshot of the archive serves unstable's and testing's Release files
    # past their Valid-Until date; the roots of this script are told to take them.
    local apt_options=()
    [[ $1 == sid || $1 == forky ]] && apt_options=(--aptopt='Acquire::Check-Valid-Until "false"')
    # the test bed: apt and what it needs, and nothing for building; made beside the build in a
    # process group of its own, which ends whole when the build fails
    setsid mmdebstrap --variant=apt --quiet "${apt_options[@]}" "$1" "$out/testbed" \
        >"$out/testbed.log" 2>&1 &
    testbed=$!
    trap 'remove_testbed "$out/testbed"' EXIT
    # a stop, once the step that was running has cleaned up after itself
    trap "echo '$1: stopped' >&2; exit 130" INT
    CLEANROOM_SOURCE=$output/source CLEANROOM_OUT=$out DEBIAN_FRONTEND=noninteractive \
        mmdebstrap --variant=buildd --quiet "${apt_options[@]}" "${build_hooks[@]}" "$1" /dev/null \
        >"$out/build.log" 2>&1 || {
        if [[ -f $out/lintian.log ]]; then
            echo "$1: lintian failed, see $out/build.log and $out/lintian.log" >&2
            sed "s/^/$1 lintian: /" "$out/lintian.log" >&2
        else
            echo "$1: the build failed, see $out/build.log" >&2
        fi
        return 1
    }
    local given
    given=$(sha256sum <"$output"/source/*.dsc | cut -d' ' -f1)
    grep -q "^ $given [0-9]* chislovik_.*\.dsc$" "$out"/*.changes || {
        echo "$1: the .changes names another source package than the one it was given" >&2
        return 1
    }
    echo "$1: built and lintian-clean in $((SECONDS - started)) s"
    wait "$testbed" || { testbed=; echo "$1: no test bed, see $out/testbed.log" >&2; return 1; }
    testbed=
    started=$SECONDS
    # On a copy of the test bed, which stays as it is. The debconf of Debian 13 and later leaves
    # a folder of its own behind, which Debian 12's piuparts does not know to ignore.
    piuparts --existing-chroot "$out/testbed" --keep-sources-list --distribution "$1" \
        --ignore=/var/cache/debconf/tmp.ci/ \
        "$out"/chislovik_*.deb >"$out/piuparts.log" 2>&1 ||
        { echo "$1: piuparts failed, see $out/piuparts.log" >&2; return 1; }
    echo "$1: installed and purged in $((SECONDS - started)) s"
    started=$SECONDS
    # autopkgtest's chroot runner in a mount namespace of its own: the test bed's mounts are
    # never seen outside and go with the namespace's last process. The build's time stays out:
    # fontconfig would stamp the test bed's font cache with it, and the game, which runs without
    # it, would find that cache out of date.
    env -u SOURCE_DATE_EPOCH unshare --mount sh -ec 'mount -t proc proc "$1/proc"; mount --rbind /dev "$1/dev"
        cp /etc/resolv.conf "$1/etc/resolv.conf"; shift; exec "$@"' sh "$out/testbed" \
        autopkgtest --apt-upgrade --output-dir "$out/autopkgtest" "$out"/*.changes -- \
        chroot "$out/testbed" \
        >"$out/autopkgtest.log" 2>&1 ||
        { echo "$1: autopkgtest failed, see $out/autopkgtest.log" >&2; return 1; }
    echo "$1: autopkgtest passed in $((SECONDS - started)) s"
}

# The test bed goes however its release ends, the run that makes it first: it takes from
# 170 MB to a gigabyte.
remove_testbed() {  # DIR
    if [[ -n $testbed ]]; then
        kill -TERM -- "-$testbed" 2>/dev/null || true
        wait "$testbed" 2>/dev/null || true
    fi
    local mounts
    mounts=$(findmnt --list --noheadings --output TARGET)
    local target
    while IFS= read -r target; do
        [[ $target == "$1"/* ]] && { umount --lazy "$target" || true; }
    done < <(sort -r <<<"$mounts")
    rm -rf --one-file-system "$1"
}

# Each release a job with a process group of its own, which a stop ends whole: its test bed is
# removed once all it started has gone. piuparts and autopkgtest clean up after an interrupt,
# and mmdebstrap after that or SIGTERM.
set -m
stop() {  # EXIT_STATUS
    local pid
    for pid in "${pids[@]}"; do
        kill -INT -- "-$pid" 2>/dev/null || true
    done
    wait
    exit "$1"
}
pids=()
trap 'stop 130' INT
trap 'stop 143' TERM
for release in "${releases[@]}"; do
    cleanroom "$release" &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
