#!/usr/bin/env bash
# Checks the packages of a .changes with the lintian of the Debian release it runs on, as
# packaging/cleanroom.sh and the package test do: no error, warning or info tag, and no pedantic
# tag but those given here with their reasons.
#   packaging/lintian.sh CHANGES
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 CHANGES" >&2; exit 2; }
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# Standards-Version is trixie's policy, 4.7.2: Debian 12's lintian knows none newer than 4.6.2
# and calls it newer; unstable's and testing's (whose os-release says forky) know 4.7.3 and
# later and call it out of date. An override would be unused, and so reported, on the others.
suppressed=()
case $codename in
    bookworm) suppressed=(--suppress-tags newer-standards-version) ;;
    trixie) ;;
    *) suppressed=(--suppress-tags out-of-date-standards-version) ;;
esac

allowed_pedantic() {
    case $codename in
        bookworm | trixie) ;;
        *)
            # debhelper's highest stable level on Debian 12 and 13 is 13
            echo 'P: chislovik source: package-uses-old-debhelper-compat-version 13'
            # Debian 12's dpkg (1.21) takes neither default: without the field the packages would
            # have no priority, and the binary targets would run as root
            echo 'P: chislovik source: redundant-priority-optional-field'
            echo 'P: chislovik source: redundant-rules-requires-root-no-field'
            ;;
    esac
}

status=0
report=$(lintian --display-info --pedantic --fail-on error,warning,info "${suppressed[@]}" "$1" \
             2>&1) || status=1
printf '%s\n' "$report"
# A tag is told by its name, not by the line of debian/control it points at.
unexplained=$(grep '^P: ' <<<"$report" | sed 's/ \[[^]]*\]$//' | grep -vxF -f <(allowed_pedantic) ||
              true)
if [[ -n $unexplained ]]; then
    echo "pedantic lintian tags with no reason given in $0:"
    printf '%s\n' "$unexplained"
    status=1
fi
exit $status
