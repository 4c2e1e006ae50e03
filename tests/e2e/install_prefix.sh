#!/bin/sh
# install_prefix.sh BUILD_DIR WORK_DIR: `cmake --install` to a prefix of its own gives a desktop
# entry that the validator accepts and whose Exec is the launcher installed next to the game.
build=$1 work=$2
here=$(dirname "$0")
prefix=$work/prefix
rm -rf "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
entry=$prefix/share/applications/ru.chislovik.Chislovik.desktop
sh "$here/validate.sh" desktop "$entry" || exit  # 77 too, when there is no validator
exec=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec" = "$prefix/games/chislovik" ] || { echo "Exec=$exec, not the installed launcher"; exit 1; }
for program in chislovik rrrrr; do
    [ -x "$prefix/games/$program" ] || { echo "$prefix/games/$program is not installed"; exit 1; }
done
