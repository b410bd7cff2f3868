#!/bin/sh
# artgen must refuse to draw with a stand-in face: with the condensed DejaVu
# faces hidden from fontconfig, drawing the reverser lights (condensed
# lettering) stops with one line naming the face and the package.
# usage: missing_face_stops_artgen.sh ARTGEN FONTCONFIG_FILE
set -u
artgen=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if FONTCONFIG_FILE=$2 "$artgen" reverser "$out" 2>"$out/stderr"; then
  echo "artgen drew the reverser lights without the condensed face"
  exit 1
fi
cat "$out/stderr"
[ "$(wc -l <"$out/stderr")" -eq 1 ] || { echo "expected one line"; exit 1; }
grep -q 'font "DejaVu Sans" bold condensed is not installed' "$out/stderr" || exit 1
grep -q 'install fonts-dejavu-extra' "$out/stderr" || exit 1
# Nothing half-drawn is left behind for the build to bind.
[ -z "$(find "$out" -name '*.bmp')" ] || { echo "bitmaps were written"; exit 1; }
# With every face present the same drawing succeeds.
"$artgen" reverser "$out"
