#!/usr/bin/python3
"""The manifest check names the module and the part that differs.

usage: manifest_check_test.py MANIFEST_SCRIPT BUILT_DIR REFERENCE_DIR
Copies the built modules, changes one byte of the clock's code and one byte
of one bitmap of the HSI, and expects the check to fail naming exactly those.
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pefile

script, built, reference = sys.argv[1:4]


def flip(path, offset):
    data = bytearray(path.read_bytes())
    data[offset] ^= 0xFF
    path.write_bytes(bytes(data))


with tempfile.TemporaryDirectory() as tmp:
    copy = pathlib.Path(tmp)
    modules = sorted(pathlib.Path(built).glob("*.gau"))
    for module in modules:
        shutil.copy(module, copy)

    clock = copy / "Orvane.Clock.gau"
    pe = pefile.PE(str(clock))
    text = next(s for s in pe.sections if s.Name.startswith(b".text"))
    flip(clock, text.PointerToRawData + 16)

    hsi = copy / "Orvane_hsi.gau"
    pe = pefile.PE(str(hsi))
    bitmaps = next(t for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.id == 2)
    entry = bitmaps.directory.entries[0]
    data = entry.directory.entries[0].data.struct
    flip(hsi, pe.get_offset_from_rva(data.OffsetToData) + data.Size // 2)

    result = subprocess.run([sys.executable, script, "check", str(copy), reference],
                            capture_output=True, text=True)
    print(result.stderr)
    lines = result.stderr.splitlines()
    expected = [
        "module_manifest: Orvane.Clock.gau: differs in code .text",
        f"module_manifest: Orvane_hsi.gau: differs in bitmap {entry.id}",
    ]
    assert result.returncode == 1, result.returncode
    assert lines[:2] == expected, lines
    assert f"2 of {len(modules)} modules differ" in lines[2] and "make manifest" in lines[2], lines[2]
print("passed")
