#!/usr/bin/python3
"""Compares our PE reader's view of every built module with pefile's.

usage: pefile_crosscheck.py PE_DUMP DIST_DIR

PE_DUMP prints our reader's view as JSON; pefile is an independent reader.
Both must agree on headers, sections, exports, imports, relocations and
resources, and the bitmap sizes our decoder reports must match the bitmap
headers as read here. Fails if DIST_DIR holds no module.
"""
import glob
import json
import os
import struct
import subprocess
import sys

import pefile


def pefile_view(path):
    pe = pefile.PE(path, fast_load=False)
    opt, fh = pe.OPTIONAL_HEADER, pe.FILE_HEADER
    view = {
        "machine": fh.Machine,
        "characteristics": fh.Characteristics,
        "subsystem": opt.Subsystem,
        "subsystem_version": [opt.MajorSubsystemVersion,
                              opt.MinorSubsystemVersion],
        "os_version": [opt.MajorOperatingSystemVersion,
                       opt.MinorOperatingSystemVersion],
        "image_base": opt.ImageBase,
        "size_of_image": opt.SizeOfImage,
        "entry_rva": opt.AddressOfEntryPoint,
        "has_tls": hasattr(pe, "DIRECTORY_ENTRY_TLS"),
        "sections": [{
            "name": s.Name.rstrip(b"\0").decode("latin-1"),
            "virtual_address": s.VirtualAddress,
            "virtual_size": s.Misc_VirtualSize,
            "raw_offset": s.PointerToRawData,
            "raw_size": s.SizeOfRawData,
            "characteristics": s.Characteristics,
        } for s in pe.sections],
        "exports": [],
        "imports": [],
        "relocations": [],
        "resources": [],
    }
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        view["exports"] = [{"name": s.name.decode(), "rva": s.address}
                           for s in pe.DIRECTORY_ENTRY_EXPORT.symbols
                           if s.name is not None]
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        for imp in entry.imports:
            view["imports"].append({
                "dll": entry.dll.decode(),
                "name": imp.name.decode() if imp.name else None,
                "iat_rva": imp.address - opt.ImageBase,
            })
    for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
        view["relocations"] += [e.rva for e in block.entries if e.type == 3]
    resource_root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for rtype in resource_root.entries if resource_root else []:
        if rtype.name is not None:
            continue
        for rid in rtype.directory.entries:
            if rid.name is not None:
                continue
            for lang in rid.directory.entries:
                if lang.name is not None:
                    continue
                data = lang.data.struct
                item = {"type": rtype.id, "id": rid.id, "language": lang.id,
                        "rva": data.OffsetToData, "size": data.Size}
                if rtype.id == 2:
                    item.update(bitmap_size(pe.get_data(data.OffsetToData,
                                                        data.Size)))
                view["resources"].append(item)
    return view


def bitmap_size(dib):
    header_size = struct.unpack_from("<I", dib, 0)[0]
    if header_size == 12:
        width, height, _, bits = struct.unpack_from("<HHHH", dib, 4)
    else:
        width, height, _, bits = struct.unpack_from("<iiHH", dib, 4)
    return {"width": width, "height": abs(height), "bits": bits}


def compare(path, ours, theirs):
    problems = []
    for key, expected in theirs.items():
        got = ours.get(key)
        if key == "relocations":
            got, expected = sorted(got), sorted(expected)
        if got != expected:
            problems.append(f"{os.path.basename(path)}: {key} differs:\n"
                            f"  ours:   {got}\n  pefile: {expected}")
    return problems


def main():
    dump_tool, dist = sys.argv[1], sys.argv[2]
    modules = sorted(glob.glob(os.path.join(dist, "*.gau")))
    if not modules:
        print(f"no modules (*.gau) in {dist}")
        return 1
    problems = []
    for path in modules:
        run = subprocess.run([dump_tool, path], capture_output=True,
                             text=True)
        if run.returncode != 0:
            problems.append(f"our reader refused {path}: {run.stderr.strip()}")
            continue
        ours = json.loads(run.stdout)
        theirs = pefile_view(path)
        found = compare(path, ours, theirs)
        problems += found
        print(f"{os.path.basename(path)}: {len(theirs['sections'])} sections,"
              f" {len(theirs['exports'])} exports,"
              f" {len(theirs['imports'])} imports,"
              f" {len(theirs['relocations'])} relocations,"
              f" {len(theirs['resources'])} resources:"
              f" {'agree' if not found else 'DIFFER'}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
