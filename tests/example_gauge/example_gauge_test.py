#!/usr/bin/python3
"""The documentation's example gauge builds and runs as its walk-through says.

usage: example_gauge_test.py GAUGEHOST MODULE
Its needle points at the face's table pixel for each scale speed, rests on
the ends beyond them, and the gauge renders.
"""
import json
import math
import subprocess
import sys
import tempfile

gaugehost, module = sys.argv[1:3]
SCALE = [((38, 122), 0), ((80, 20), 125), ((122, 122), 250)]
PIVOT = (80, 80)


def needle_angle(knots):
    out = subprocess.run([gaugehost, "state", module, "--var", f"indicated_airspeed={knots}"],
                         capture_output=True, text=True, check=True).stdout
    state = json.loads(out)
    assert state["gauge"] == "Example.StandbyAirspeed", state["gauge"]
    (needle,) = [e for e in state["elements"] if e["kind"] == "needle"]
    return needle["angle"] % 360


def direction(point):
    return math.degrees(math.atan2(point[1] - PIVOT[1], point[0] - PIVOT[0])) % 360


cases = [(knots, direction(p)) for p, knots in SCALE]
cases += [(-20, direction(SCALE[0][0])), (400, direction(SCALE[2][0]))]
for knots, want in cases:
    got = needle_angle(knots)
    assert abs(got - want) < 1e-9, f"{knots} kt: needle at {got} degrees, table says {want}"

with tempfile.TemporaryDirectory() as tmp:
    subprocess.run([gaugehost, "render", module, "--var", "indicated_airspeed=90",
                    "-o", f"{tmp}/standby.png"], check=True, capture_output=True)
print(f"passed: {len(cases)} needle positions and a render")
