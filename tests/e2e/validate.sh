#!/bin/sh
# validate.sh desktop|metainfo|manpage FILE: the distribution's own checker, with no complaint
# allowed. Exits 77 when the checker is not installed.
kind=$1 file=$2
case $kind in
    desktop) tool=desktop-file-validate; set -- desktop-file-validate "$file" ;;
    # --no-net: the tests run offline, and the screenshots and homepage are not published yet
    metainfo) tool=appstreamcli; set -- appstreamcli validate --pedantic --no-net "$file" ;;
    # what lintian runs on the pages of a package
    manpage) tool=man; set -- sh -c 'LC_ALL=C.UTF-8 MANROFFSEQ="" MANWIDTH=80 \
                 man --warnings -E UTF-8 -l "$1" >/dev/null' man "$file" ;;
    *) echo "usage: $0 desktop|metainfo|manpage FILE" >&2; exit 2 ;;
esac
command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit 1
# Every line the other checkers print is a complaint. appstreamcli marks each of its complaints
# with its kind's letter in every locale; its summary line is decorated by the locale (a check
# mark, or a question mark where the charset has none) and left to its exit status. Allowed: its
# pedantic hint about the capital in the id. The
# id has the form of a D-Bus name, which the desktop entry's file name and the running game
# (QGuiApplication::setDesktopFileName) share; a new id would be a new program to software centres.
# AppStream 1.0 wants the developer's name in a developer block and complains of the older
# developer_name; 0.16 (Debian 12) predates the block, says so in one info line and skips it.
complaints=$(printf '%s\n' "$out" | grep -v -e '^$')
if [ "$kind" = metainfo ]; then
    allowed_before_1_0=
    case $(appstreamcli --version 2>/dev/null) in
        *' 0.'*) allowed_before_1_0='^I: ru\.chislovik\.Chislovik:[0-9]*: unknown-tag developer$' ;;
    esac
    complaints=$(printf '%s\n' "$out" | grep -e '^[A-Z]: ' |
        grep -v -e '^P: ru\.chislovik\.Chislovik:[0-9]*: cid-contains-uppercase-letter ' \
            ${allowed_before_1_0:+-e "$allowed_before_1_0"})
fi
[ -z "$complaints" ]
