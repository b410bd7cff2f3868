#!/usr/bin/python3
"""Checksums of the built gauge modules.

    module_manifest.py write DIR LIST      writes DIR/SHA256SUMS and DIR/SHA256SUMS.parts
    module_manifest.py check BUILT REF     compares the modules in BUILT with REF's manifest
    module_manifest.py install BUILT DEST  copies the modules of BUILT's manifest to DEST

`write` takes the modules the build makes from LIST (one file name a line)
and first removes any other module from DIR: one left there by a folder
that no longer builds it. `install` likewise removes from DEST the modules
BUILT no longer lists, and says when DEST's own manifest still names one.

SHA256SUMS is in `sha256sum` format (`cd dist && sha256sum -c SHA256SUMS`
checks a copy). SHA256SUMS.parts holds a checksum for each part of each
module: its headers, each section other than the resources, and each
resource, so that a mismatch can say what differs. Its comment lines name
the drawing libraries the bitmaps were made with.
"""
import hashlib
import pathlib
import shutil
import subprocess
import sys

import pefile

SUMS = "SHA256SUMS"
PARTS = "SHA256SUMS.parts"
# The Debian packages of the libraries that draw the bitmaps.
LIBRARIES = ("libcairo2", "libpango-1.0-0", "libfreetype6", "libfontconfig1", "libpixman-1-0")
SECTION_WORDS = {".text": "code", ".data": "records", ".rdata": "constant data",
                 ".edata": "exports", ".idata": "imports", ".reloc": "relocations"}
RESOURCE_TYPES = {2: "bitmap", 3: "icon", 6: "string", 14: "group icon", 16: "version"}


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def library_versions():
    versions = []
    for name in LIBRARIES:
        try:
            out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                                 capture_output=True, text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            out = "unknown"
        versions.append(f"{name} {out}")
    return ", ".join(versions)


def module_parts(path):
    """(part name, checksum) for each part of one module, in file order."""
    data = path.read_bytes()
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    parts = [("headers", sha256(data[:pe.OPTIONAL_HEADER.SizeOfHeaders]))]
    rsrc_rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode("latin-1")
        if rsrc_rva and section.contains_rva(rsrc_rva):
            continue
        parts.append((f"{SECTION_WORDS.get(name, 'section')} {name}", sha256(section.get_data())))
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for rtype in resources.entries if resources else []:
        type_name = RESOURCE_TYPES.get(rtype.id, str(rtype.name or rtype.id))
        for entry in rtype.directory.entries:
            ident = str(entry.name) if entry.name is not None else str(entry.id)
            for lang in entry.directory.entries:
                blob = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                parts.append((f"{type_name} {ident}", sha256(blob)))
    return parts


def remove_stale(directory, names):
    """Removes the modules in `directory` that are not in `names`."""
    for path in sorted(directory.glob("*.gau")):
        if path.name not in names:
            path.unlink()
            print(f"module_manifest: removed {path}: no folder builds it any more")


def write(directory, listed):
    names = {line.strip() for line in listed.read_text().splitlines() if line.strip()}
    remove_stale(directory, names)
    missing = sorted(n for n in names if not (directory / n).is_file())
    if missing or not names:
        sys.exit(f"module_manifest: not built in {directory}: {', '.join(missing) or 'any module'}")
    modules = sorted((directory / n for n in names), key=lambda p: p.name)
    (directory / SUMS).write_text("".join(
        f"{sha256(p.read_bytes())}  {p.name}\n" for p in modules))
    lines = [
        "# Checksums of each part of each module: headers, sections, resources.\n",
        f"# Made with {library_versions()}.\n",
    ]
    for p in modules:
        lines += [f"{digest}  {p.name}: {part}\n" for part, digest in module_parts(p)]
    (directory / PARTS).write_text("".join(lines))


def read_sums(path):
    sums = {}
    for line in path.read_text().splitlines():
        if line and not line.startswith("#"):
            digest, name = line.split("  ", 1)
            sums[name] = digest
    return sums


def check(built, reference):
    for name in (SUMS, PARTS):
        if not (reference / name).is_file():
            sys.exit(f"module_manifest: no {reference / name}; run `make manifest` to record one")
    want = read_sums(reference / SUMS)
    want_parts = read_sums(reference / PARTS)
    made_with = next((l[2:].strip().rstrip(".") for l in (reference / PARTS).read_text().splitlines()
                      if l.startswith("# Made with")), "unknown libraries")
    problems = []
    built_names = {p.name for p in built.glob("*.gau")}
    for name in sorted(set(want) - built_names):
        problems.append(f"{name}: listed in the manifest but not built")
    for name in sorted(built_names - set(want)):
        problems.append(f"{name}: built but not in the manifest")
    for name in sorted(built_names & set(want)):
        path = built / name
        if sha256(path.read_bytes()) == want[name]:
            continue
        differing = []
        seen = set()
        for part, digest in module_parts(path):
            key = f"{name}: {part}"
            seen.add(key)
            if want_parts.get(key) != digest:
                differing.append(part if key in want_parts else f"{part} (new)")
        differing += [k.split(": ", 1)[1] + " (gone)" for k in want_parts
                      if k.startswith(name + ": ") and k not in seen]
        kinds = ", ".join(differing) or "bytes outside the listed parts"
        problems.append(f"{name}: differs in {kinds}")
    if problems:
        for p in problems:
            print(f"module_manifest: {p}", file=sys.stderr)
        print(f"module_manifest: {len(problems)} of {len(want)} modules differ from "
              f"{reference / SUMS}. The manifest was {made_with[0].lower() + made_with[1:]}; "
              f"this machine has {library_versions()}. If the change is intended "
              f"(new code or artwork), run `make manifest` and commit dist/{SUMS} and "
              f"dist/{PARTS}.", file=sys.stderr)
        return 1
    print(f"module_manifest: all {len(want)} modules match {reference / SUMS}")
    return 0


def install(built, dest):
    if not (built / SUMS).is_file():
        sys.exit(f"module_manifest: no {built / SUMS}; build the modules first")
    names = set(read_sums(built / SUMS))
    dest.mkdir(parents=True, exist_ok=True)
    remove_stale(dest, names)
    for name in sorted(names):
        shutil.copyfile(built / name, dest / name)
    if (dest / SUMS).is_file():
        gone = sorted(set(read_sums(dest / SUMS)) - names)
        if gone:
            print(f"module_manifest: {dest / SUMS} still lists {', '.join(gone)}, no longer built: "
                  f"run `make manifest` and commit {dest / SUMS} and {dest / PARTS}")
    print(f"module_manifest: {len(names)} modules in {dest}")


def main(argv):
    if len(argv) == 4 and argv[1] == "write":
        write(pathlib.Path(argv[2]), pathlib.Path(argv[3]))
        return 0
    if len(argv) == 4 and argv[1] == "install":
        install(pathlib.Path(argv[2]), pathlib.Path(argv[3]))
        return 0
    if len(argv) == 4 and argv[1] == "check":
        return check(pathlib.Path(argv[2]), pathlib.Path(argv[3]))
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
