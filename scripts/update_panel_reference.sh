#!/usr/bin/env bash
# Draws the shipped panel in the built-in cruise state again as the panel
# test's reference picture. Run after an intended change of any gauge's
# look, then look at the picture before committing it.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
"$build/host/gaugehost" panel "$build/dist/panel.cfg" --width 800 --frames 120 \
  -o tests/panel/reference/panel_cruise.png
