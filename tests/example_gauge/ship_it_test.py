#!/usr/bin/python3
"""Shipping the documentation's example gauge leaves the suite green.

usage: ship_it_test.py SOURCE_DIR BUILD_DIR SCRATCH_DIR NODE_MODULES

Follows "Ship it" of docs/ADDING_A_GAUGE.md on the example gauge in a
scratch copy of the source tree: the example moves to
instruments/flight/standby_airspeed as a shipped module, gets its row in the
module catalogue, its name on the variables it reads in the host's variable
catalogue, its place in dist/panel.cfg and its paragraph in dist/README; then
the copy is built, its manifest and panel reference are recorded as the doc
says, and the tests that count or list modules, gauges and variables run
there. The scratch copy is kept between runs and only changed files are
written again, so a second run builds little.
"""
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys

import pefile

source, build, scratch, node_modules = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
JOBS = os.environ.get("SHIP_IT_JOBS", str(max(1, (os.cpu_count() or 2) // 2)))

MODULE = "Example.StandbyAirspeed"
EXAMPLE = "docs/example_gauge"
SHIPPED = "instruments/flight/standby_airspeed"
# Where the doc's step places it: the free board above the HSI.
PLACEMENT = "320, 40, 110"

# The tests the doc's steps keep green: everything that counts or lists the
# modules, the panel's gauges or the variables they read.
AFFECTED = [
    "ModuleCatalogue", "ModuleIdentity", "HostVariables", "DistModules",
    "modules_match_the_committed_manifest", "manifest_check_names_what_differs",
    "Panel\\.", "FlightTrace\\.", "FlyOutput\\.", "BenchCommand\\.", "server_page",
    "server_reload",
]
TARGETS = ["gauges", "gaugehost", "identity_tests", "runtime_tests", "panel_tests", "bench_tests"]


def run(*command, cwd=None, env=None):
    """Runs a command; on failure prints its output and stops the test."""
    result = subprocess.run([str(c) for c in command], cwd=cwd, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        print(result.stdout[-8000:])
        sys.exit(f"ship_it: `{' '.join(str(c) for c in command)}` failed ({result.returncode})")
    return result.stdout


def source_tree():
    """Every source file by its path from the root: what git does not ignore
    in a checkout, else everything but build outputs."""
    listed = subprocess.run(["git", "-C", str(source), "ls-files", "-co", "--exclude-standard", "-z"],
                            capture_output=True)
    if listed.returncode == 0 and listed.stdout:
        return {name: (source / name).read_bytes()
                for name in listed.stdout.decode().split("\0")
                if name and (source / name).is_file()}
    tree = {}
    for dirpath, dirnames, filenames in os.walk(source):
        here = pathlib.Path(dirpath)
        rel = here.relative_to(source)
        dirnames[:] = [d for d in dirnames
                       if d not in (".git", "node_modules")
                       and not (rel == pathlib.Path(".") and (d.startswith("build") or d == "out"))
                       and (here / d).resolve() != build]
        for name in filenames:
            path = rel / name
            if path.parent == pathlib.Path("dist") and name.endswith(".gau"):
                continue
            tree[path.as_posix()] = (here / name).read_bytes()
    return tree


def edit(tree, path, change):
    before = tree[path].decode()
    after = change(before)
    assert after != before, f"{path}: the edit changed nothing"
    tree[path] = after.encode()


def bitmap_facts(module_path):
    """(id, width, height, bits) of every bitmap the built module holds."""
    pe = pefile.PE(str(module_path))
    facts = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != 2:  # bitmaps
            continue
        for entry in kind.directory.entries:
            data = entry.directory.entries[0].data.struct
            header = pe.get_data(data.OffsetToData, 16)
            width, height, _, bits = struct.unpack_from("<iiHH", header, 4)
            facts.append((entry.id, width, abs(height), bits))
    return sorted(facts)


# ---- the doc's steps, on a copy of the tree ----

tree = source_tree()

# The example's folder becomes a shipped gauge: moved under instruments/,
# its includes named from there, no OUTPUT_DIR (the module goes to dist/).
for path in [p for p in tree if p.startswith(EXAMPLE + "/")]:
    text = tree.pop(path).decode().replace(EXAMPLE + "/", SHIPPED + "/")
    text = re.sub(r"\s*OUTPUT_DIR \$\{CMAKE_BINARY_DIR\}/examples", "", text)
    tree[SHIPPED + path[len(EXAMPLE):]] = text.encode()
edit(tree, "CMakeLists.txt", lambda t: t.replace(f"add_subdirectory({EXAMPLE})\n", ""))
# Nothing builds the walk-through's copy any more.
edit(tree, "tests/example_gauge/CMakeLists.txt",
     lambda t: t[:t.index("add_test(NAME example_gauge_runs_as_documented")])

# Step: the module catalogue's row, facts read from the module as built.
built_example = build / "examples" / f"{MODULE}.gau"
inspected = subprocess.run([build / "host" / "gaugehost", "inspect", built_example, "--json"],
                           capture_output=True, text=True, check=True).stdout
records = json.loads(inspected)
bitmaps = ", ".join(f"{{0x{i:X}, {w}, {h}, {b}}}" for i, w, h, b in bitmap_facts(built_example))
row = (f'    {{"{MODULE}.gau", "{records["header"]["gauge_name"]}", '
       f'{records["header"]["header_version"]}, {records["module_version"]}, '
       f'{records["header"]["size_x_mm"]}, standby_bitmaps}},\n')
edit(tree, "tests/support/module_catalogue.cpp", lambda t: t.replace(
    "\nconstexpr ModuleFacts catalogue[] = {\n",
    f"\nconstexpr BitmapFacts standby_bitmaps[] = {{{bitmaps}}};\n"
    "\nconstexpr ModuleFacts catalogue[] = {\n").replace("\n};\n\n}  // namespace", f"\n{row}}};\n\n}}  // namespace", 1))

# Step: the module's name on every variable it reads, in the host's catalogue.
for var in records["variables_read"]:
    def add_reader(text, number=var["var_id"]):
        pattern = re.compile(r"(\{%d, \"[a-z0-9_]+\",.*?\{)([^{}]*)(\}\})" % number, re.S)
        match = pattern.search(text)
        assert match, f"variable {number} is not in the host's catalogue: a new row is a host change"
        readers = match.group(2).strip()
        listed = f'{readers}, "{MODULE}"' if readers else f'"{MODULE}"'
        return text[:match.start(2)] + listed + text[match.end(2):]
    edit(tree, "host/runtime/host_variables.cpp", add_reader)

# Step: placed in the panel under the next free key, described in dist/README.
panel = tree["dist/panel.cfg"].decode()
keys = {int(k) for k in re.findall(r"^gauge(\d+)\s*=", panel, re.M | re.I)}
key = next(k for k in range(len(keys), 1000) if k not in keys)
tree["dist/panel.cfg"] = (panel + f"gauge{key:02d}={MODULE}!{records['header']['gauge_name']}, "
                          f"{PLACEMENT}\n").encode()
edit(tree, "dist/README", lambda t: t.replace(
    "\nFLIGHT AND NAVIGATION INSTRUMENTS\n",
    f"\nFLIGHT AND NAVIGATION INSTRUMENTS\n\n{MODULE}.gau — standby airspeed, 0-250 knots.\n"
    "  Variables: 61 indicated airspeed.   Events: none.\n", 1))


# ---- the copy, written where it differs ----

src = scratch / "src"
wanted = {src / p: data for p, data in tree.items()}
if src.exists():
    for path in sorted(src.rglob("*"), reverse=True):
        if path.is_file() and path not in wanted:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()
for path, data in wanted.items():
    if path.is_file() and path.read_bytes() == data:
        continue
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    if data.startswith(b"#!"):
        path.chmod(0o755)


# ---- build, then the doc's manifest and reference steps ----

out = scratch / "build"
if not (out / "CMakeCache.txt").exists():
    run("cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DGH_WERROR=ON")
run("cmake", "--build", out, "-j", JOBS, "--target", *TARGETS)
shipped = out / "dist" / f"{MODULE}.gau"
assert shipped.is_file(), f"no {shipped}: the module is not shipped"
# make manifest
for name in ("SHA256SUMS", "SHA256SUMS.parts"):
    shutil.copy(out / "dist" / name, src / "dist" / name)
# scripts/update_panel_reference.sh
run(src / "scripts" / "update_panel_reference.sh", out, cwd=src)

# The server tests use the npm packages the main build installed.
server_tests = out / "tests" / "server"
server_tests.mkdir(parents=True, exist_ok=True)
link = server_tests / "node_modules"
if not link.exists():
    link.symlink_to(node_modules)
result = subprocess.run(["ctest", "--output-on-failure", "-j", JOBS, "-FA", ".*",
                         "-R", "|".join(AFFECTED)], cwd=out,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
print(result.stdout[-12000:])
assert result.returncode == 0, "ship_it: the affected tests fail after the doc's steps"
ran = re.search(r"tests passed, \d+ tests failed out of (\d+)", result.stdout)
assert ran and int(ran.group(1)) >= len(AFFECTED), "ship_it: the affected tests did not all run"
print(f"passed: {MODULE} shipped as the doc says; {ran.group(1)} affected tests green")
