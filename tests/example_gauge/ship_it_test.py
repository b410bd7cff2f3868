#!/usr/bin/python3
"""Shipping the documentation's example gauge takes exactly the guide's steps.

usage: ship_it_test.py SOURCE_DIR TREE_DIR

Reads the blocks marked `sh step` from SOURCE_DIR/docs/ADDING_A_GAUGE.md, in
page order, and runs each with bash at the top of a copy of the source tree
in TREE_DIR: nothing else is done to the copy, so a step the page leaves out
or gets wrong fails here. The last step is `make test`.

TREE_DIR is a git repository of its own (the guide moves files with `git
mv`). Between runs it keeps its build/ folder, and the copy is written again
only where the source differs, so a later run builds only what changed.
SHIP_IT_JOBS (default 3) is the number of build and test jobs.
"""
import os
import pathlib
import re
import subprocess
import sys

GUIDE = "docs/ADDING_A_GAUGE.md"
# Kept in the copy between runs: its git repository and its build folder.
KEPT = {".git", "build"}


def fail(message):
    sys.exit(f"ship_it: {message}")


def guide_steps(text):
    """(line number, block) of each fenced block marked `sh step`, with the
    fence's own indentation (a block inside a list item) taken off."""
    steps = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        opening = re.match(r"^( *)(`{3,})\s*(.*?)\s*$", lines[i])
        if not opening:
            i += 1
            continue
        indent, fence, info = len(opening.group(1)), opening.group(2), opening.group(3).split()
        start = i + 1
        i = start
        while i < len(lines) and not re.match(r"^ *%s\s*$" % fence, lines[i]):
            i += 1
        if i == len(lines):
            fail(f"{GUIDE}:{start}: a fenced block is not closed")
        if "step" in info[1:]:
            if info[0] != "sh":
                fail(f"{GUIDE}:{start}: a step is a `sh step` block, not `{' '.join(info)}`")
            body = [line[min(indent, len(line) - len(line.lstrip(" "))):] for line in lines[start:i]]
            steps.append((start, "\n".join(body) + "\n"))
        i += 1
    return steps


def source_tree(source):
    """Every source file by its path from the root: what git does not ignore."""
    listed = subprocess.run(["git", "-C", str(source), "ls-files", "-co", "--exclude-standard", "-z"],
                            capture_output=True)
    if listed.returncode != 0:
        fail(f"{source} is not a git checkout: {listed.stderr.decode().strip()}")
    return {name: (source / name) for name in listed.stdout.decode().split("\0")
            if name and (source / name).is_file() and not (source / name).is_symlink()}


def write_copy(files, tree):
    """Makes `tree` hold exactly `files` (besides KEPT), writing a file only
    where its bytes differ, and commits that as the starting point."""
    tree.mkdir(parents=True, exist_ok=True)
    for path in sorted(tree.rglob("*"), reverse=True):
        rel = path.relative_to(tree)
        if rel.parts[0] in KEPT:
            continue
        if path.is_symlink() or (path.is_file() and rel.as_posix() not in files):
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()
    for rel, origin in files.items():
        data = origin.read_bytes()
        path = tree / rel
        if not (path.is_file() and path.read_bytes() == data):
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        path.chmod(origin.stat().st_mode & 0o777)
    git = ["git", "-C", str(tree), "-c", "user.name=ship_it", "-c", "user.email=ship_it@localhost"]
    if not (tree / ".git").is_dir():
        subprocess.run(git + ["init", "-q"], check=True)
    subprocess.run(git + ["add", "-A"], check=True)
    subprocess.run(git + ["commit", "-q", "--allow-empty", "-m", "the source tree"], check=True)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, tree = (pathlib.Path(a).resolve() for a in argv[1:3])
    steps = guide_steps((source / GUIDE).read_text())
    if not steps:
        fail(f"{GUIDE} has no `sh step` blocks")
    write_copy(source_tree(source), tree)

    jobs = os.environ.get("SHIP_IT_JOBS", "3")
    env = dict(os.environ, JOBS=jobs, CMAKE_BUILD_PARALLEL_LEVEL=jobs)
    log = tree / "build" / "ship_it.log"
    for number, (line, block) in enumerate(steps, 1):
        first = block.splitlines()[0]
        print(f"step {number} ({GUIDE}:{line}): {first}", flush=True)
        result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=tree, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        log.parent.mkdir(parents=True, exist_ok=True)
        with log.open("a" if number > 1 else "w") as out:
            out.write(f"==== step {number} ({GUIDE}:{line})\n{block}==== output\n{result.stdout}\n")
        if result.returncode != 0:
            print(result.stdout[-12000:])
            fail(f"step {number} ({GUIDE}:{line}, `{first}`) failed with status "
                 f"{result.returncode}; every step's output is in {log}")
    print(f"passed: the {len(steps)} steps of {GUIDE} ship the example, the last `{first}`")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
