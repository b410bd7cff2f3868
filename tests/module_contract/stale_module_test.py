#!/usr/bin/python3
"""A module no longer built leaves the build's dist folder and dist/.

usage: stale_module_test.py MANIFEST_SCRIPT BUILT_DIR
In copies of the built modules: `write` with the build's list removes a
module the list no longer names and leaves it out of the checksums;
`install` copies the listed modules into a dist folder, removes the module
no longer built from there (and nothing else), and says that the dist
folder's own manifest still lists it.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

script, built = sys.argv[1:3]
GONE = "Orvane.Gone.gau"


def run(*arguments):
    result = subprocess.run([sys.executable, script, *map(str, arguments)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


with tempfile.TemporaryDirectory() as tmp:
    tmp = pathlib.Path(tmp)
    build_dist, dist = tmp / "build_dist", tmp / "dist"
    build_dist.mkdir()
    dist.mkdir()
    names = sorted(p.name for p in pathlib.Path(built).glob("*.gau"))
    assert names, f"no modules in {built}"
    for name in names:
        shutil.copy(pathlib.Path(built) / name, build_dist)
    # A module whose folder is gone: still in both folders, and in the
    # committed manifest.
    shutil.copy(build_dist / names[0], build_dist / GONE)
    shutil.copy(build_dist / names[0], dist / GONE)
    (dist / "README").write_text("kept\n")
    (tmp / "list.txt").write_text("".join(f"{n}\n" for n in names))

    said = run("write", build_dist, tmp / "list.txt")
    assert f"removed {build_dist / GONE}: no folder builds it any more" in said, said
    assert not (build_dist / GONE).exists()
    summed = [line.split("  ", 1)[1] for line in (build_dist / "SHA256SUMS").read_text().splitlines()]
    assert summed == names, summed
    assert GONE not in (build_dist / "SHA256SUMS.parts").read_text()

    (dist / "SHA256SUMS").write_text((build_dist / "SHA256SUMS").read_text() + f"{'0' * 64}  {GONE}\n")
    said = run("install", build_dist, dist)
    assert f"removed {dist / GONE}: no folder builds it any more" in said, said
    assert f"still lists {GONE}, no longer built: run `make manifest`" in said, said
    assert sorted(p.name for p in dist.glob("*.gau")) == names
    assert (dist / "README").read_text() == "kept\n"
    for name in names:
        assert (dist / name).read_bytes() == (build_dist / name).read_bytes(), name
print(f"passed: {GONE} left both folders; {len(names)} modules installed")
