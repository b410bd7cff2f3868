#!/bin/bash
# The committed gallery is what the code draws: the pictures rendered from
# the built modules are byte for byte docs/gallery/, and the page is
# docs/GALLERY.md.
# usage: gallery_is_current.sh REPO BUILD_DIR
set -euo pipefail
repo=$1 build=$2
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
"$repo/scripts/make_gallery.sh" "$build" "$fresh" >/dev/null
stale=()
for f in "$fresh"/gallery/*.png "$fresh"/GALLERY.md; do
  name=${f#"$fresh"/}
  cmp -s "$f" "$repo/docs/$name" || stale+=("$name")
done
for f in "$repo"/docs/gallery/*.png; do
  [[ -f $fresh/gallery/${f##*/} ]] || stale+=("gallery/${f##*/} (no longer drawn)")
done
if ((${#stale[@]})); then
  printf 'not what the code draws: docs/%s\n' "${stale[@]}"
  echo "${#stale[@]} gallery files are stale; run \`make gallery\` and commit docs/ if the change is intended"
  exit 1
fi
echo "the gallery's $(ls "$fresh"/gallery | wc -l) pictures are what the code draws"
