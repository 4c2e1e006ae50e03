#!/bin/sh
# validate.sh desktop|metainfo FILE: the distribution's own validator, with no complaint allowed.
# Exits 77 when the validator is not installed.
kind=$1 file=$2
case $kind in
    desktop) tool=desktop-file-validate; set -- desktop-file-validate "$file" ;;
    metainfo) tool=appstreamcli; set -- appstreamcli validate --no-net "$file" ;;
    *) echo "usage: $0 desktop|metainfo FILE" >&2; exit 2 ;;
esac
command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit 1
# appstreamcli's summary line is fine; any other line is a complaint
[ -z "$(printf '%s\n' "$out" | grep -v -e '^$' -e '^✔ Validation was successful')" ]
