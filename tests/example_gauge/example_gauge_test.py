#!/usr/bin/python3
"""The documentation's example gauge builds and runs as its walk-through says.

usage: example_gauge_test.py GAUGEHOST MODULE EXAMPLE_DIR
Its needle points at the face's table pixel for each scale speed, rests on
the ends beyond them, and the gauge renders. MODULE must be built from the
code, resources and drawing code in EXAMPLE_DIR as they are now: a missing or older module stops the
test with one line.
"""
import json
import math
import pathlib
import subprocess
import sys
import tempfile

gaugehost, module, example_dir = sys.argv[1:4]
REBUILD = "cmake --build build --target gau_Example_StandbyAirspeed"
built = pathlib.Path(module)
if not built.is_file():
    sys.exit(f"example_gauge: no {module}: build it first ({REBUILD})")
# The files a module is made from (its code, its resources, its drawing code).
newer = [p for p in pathlib.Path(example_dir).rglob("*")
         if p.suffix in (".cpp", ".h", ".rc") and p.stat().st_mtime > built.stat().st_mtime]
if newer:
    sys.exit(f"example_gauge: {module} is older than {newer[0]}: build it again ({REBUILD})")


def gaugehost_says(*arguments):
    """gaugehost's output; its one error line stops the test."""
    result = subprocess.run([gaugehost, *map(str, arguments)], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"example_gauge: gaugehost {' '.join(map(str, arguments))}: "
                 f"{result.stderr.strip() or f'exit status {result.returncode}'}")
    return result.stdout


SCALE = [((38, 122), 0), ((80, 20), 125), ((122, 122), 250)]
PIVOT = (80, 80)


def needle_angle(knots):
    state = json.loads(gaugehost_says("state", module, "--var", f"indicated_airspeed={knots}"))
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
    gaugehost_says("render", module, "--var", "indicated_airspeed=90", "-o", f"{tmp}/standby.png")
print(f"passed: {len(cases)} needle positions and a render")
