#!/bin/sh
# A text element whose face has no installed stand-in is drawn with another
# face and the renderer says so in one warning line on stderr; with the
# stand-in installed it says nothing.
# usage: font_warning_test.sh GAUGEHOST CLOCK_MODULE FONTCONFIG_FILE
set -u
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
FONTCONFIG_FILE=$3 "$1" render "$2" -o "$out/clock.png" 2>"$out/err" >/dev/null || exit 1
cat "$out/err"
[ "$(grep -c 'gaugehost: warning: font "Courier New" drawn with' "$out/err")" -eq 1 ] || exit 1
grep -q 'instead of "Liberation Mono" (install fonts-liberation)' "$out/err" || exit 1
"$1" render "$2" -o "$out/clock.png" 2>"$out/err" >/dev/null || exit 1
[ ! -s "$out/err" ] || { cat "$out/err"; exit 1; }
