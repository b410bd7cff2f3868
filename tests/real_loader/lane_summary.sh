#!/usr/bin/env bash
# The real-loader lane in one line, for the end of `make test`: how much it
# compared, or that it did not run and why, so a skip never reads as a pass.
#
#   tests/real_loader/lane_summary.sh BUILD_DIR
#
# Reads the status each module's comparison wrote (real_loader_test.cpp):
# "ran STATES LINES GEOMETRY_LINES FAULTS CLICKS DIFFERING" or "not-run REASON".
set -uo pipefail
dir=${1:?usage: lane_summary.sh BUILD_DIR}/tests/real_loader/work/status
shopt -s nullglob
files=("$dir"/*.txt)
if [ ${#files[@]} -eq 0 ]; then
  echo "real-loader lane: NOT RUN (no module comparison ran; run: ctest -L real-loader)"
  exit 0
fi
reason=$(cat "${files[@]}" | sed -n 's/^not-run //p' | head -n 1)
if [ -n "$reason" ]; then
  echo "real-loader lane: NOT RUN: $reason"
  exit 0
fi
cat "${files[@]}" | awk -v n=${#files[@]} '
  $1 == "ran" { states += $2; lines += $3; geometry += $4; faults += $5; clicks += $6; differing += $7 }
  END { printf "real-loader lane: ran %d modules, %d states, %d lines, %d geometry lines, %d faults and %d clicks in module code compared, %d differing\n",
               n, states, lines, geometry, faults, clicks, differing }'
