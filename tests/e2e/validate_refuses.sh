#!/bin/sh
# validate_refuses.sh desktop|metainfo|manpage PACKAGING_DIR WORK_DIR: validate.sh refuses a
# file of ours given one complaint its checker only hints at or reports as information (and
# exits 0 on), in the C locale, where the checkers print no decorated line.
kind=$1 packaging=$2 work=$3
case $kind in
    desktop) file=ru.chislovik.Chislovik.desktop.in
             script='s|@CHISLOVIK_LAUNCHER@|/usr/games/chislovik|
                     s|^Categories=.*|Categories=Game;Education;Utility;|' ;;
    metainfo) file=ru.chislovik.Chislovik.metainfo.xml
              script='s|</component>|<unknown-tag>x</unknown-tag></component>|' ;;
    manpage) file=man/rrrrr.6 script='/^\.TH/a .UNKNOWNMACRO' ;;
    *) echo "usage: $0 desktop|metainfo|manpage PACKAGING_DIR WORK_DIR" >&2; exit 2 ;;
esac
mkdir -p "$work"
changed=$work/$(basename "$file" .in)
sed "$script" "$packaging/$file" >"$changed" || exit 1
LC_ALL=C sh "$(dirname "$0")/validate.sh" "$kind" "$changed"
case $? in
    1) echo "refused, as it must be" ;;
    77) exit 77 ;;
    *) echo "validate.sh took $changed"; exit 1 ;;
esac
