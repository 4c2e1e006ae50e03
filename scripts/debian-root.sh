#!/usr/bin/env bash
# Runs a command in a Debian root file system with this project bind-mounted at its own path:
#   scripts/debian-root.sh [trixie|bookworm|sid|forky] [--refresh] [-- COMMAND...]
# The release is Debian 13 (trixie) unless told, sid being unstable and forky testing; the command
# is an interactive shell unless told.
# The root file system is made once with debootstrap from Debian's archive and kept in
# $CHISLOVIK_ROOTS/RELEASE (/var/tmp/chislovik-roots/RELEASE); --refresh makes it anew.
# Inside, CHISLOVIK_BUILD_DIR is build-test-RELEASE, so that ./test.sh there and on the host
# keep their builds apart. Needs root.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

release=trixie refresh=false
while [[ $# -gt 0 ]]; do
    case $1 in
        bookworm | trixie | sid | forky) release=$1 ;;
        --refresh) refresh=true ;;
        --) shift; break ;;
        *) echo "usage: $0 [trixie|bookworm|sid|forky] [--refresh] [-- COMMAND...]" >&2; exit 2 ;;
    esac
    shift
done
[[ $# -gt 0 ]] || set -- bash -l
[[ $(id -u) -eq 0 ]] || { echo "$0: needs root (debootstrap, mount, chroot)" >&2; exit 1; }

roots=${CHISLOVIK_ROOTS:-/var/tmp/chislovik-roots}
root=$roots/$release
if $refresh; then
    rm -rf --one-file-system "$root"
fi
if [[ ! -d $root ]]; then
    command -v debootstrap >/dev/null ||
        apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends debootstrap
    mkdir -p "$roots"
    # Made beside its place and moved there whole: a broken-off run leaves nothing to reuse.
    rm -rf --one-file-system "$root.new"
    # From Debian's archive, debootstrap's default mirror. Testing is made as unstable is: a
    # debootstrap older than the release knows no script by its name.
    debootstrap --variant=minbase "$release" "$root.new" http://deb.debian.org/debian \
        /usr/share/debootstrap/scripts/sid
    mv "$root.new" "$root"
fi
# A mirror that is a snapshot of the archive serves the Release files of unstable and testing
# past their Valid-Until date; apt refuses them unless told. Only the test root is told.
if [[ $release == sid || $release == forky ]]; then
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99snapshot"
fi

# The mounts live in a mount namespace of this run's own: they stay out of the host's mount
# table and of other runs in the same root, and go with the run however it ends.
if [[ -z ${CHISLOVIK_IN_NAMESPACE:-} ]]; then
    exec env CHISLOVIK_IN_NAMESPACE=1 unshare --mount --propagation private \
        "$BASH" "$0" "$release" -- "$@"
fi

mounted=()
unmount() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount --lazy "${mounted[i]}" || true
    done
}
trap unmount EXIT
bind() {
    mkdir -p "$root$2"
    mount "${@:3}" "$1" "$root$2"
    mounted+=("$root$2")
}
bind proc /proc -t proc
bind /sys /sys --rbind
bind /dev /dev --bind
bind /dev/pts /dev/pts --bind
bind "$here" "$here" --bind
cp /etc/resolv.conf "$root/etc/resolv.conf"

inside=(chroot "$root" env -C "$here" CHISLOVIK_BUILD_DIR="$here/build-test-$release"
        DEBIAN_FRONTEND=noninteractive)
if [[ $* == "bash -l" ]]; then
    "${inside[@]}" "$@"
    exit
fi
# A command runs without the network, once the packages it may need are in: X clients try the
# abstract socket of their display first, whose name the host's network namespace shares, so
# the X servers of the tests in here would otherwise meet those of the host's.
"${inside[@]}" scripts/install-deps.sh test
unshare --net "${inside[@]}" "$@"
