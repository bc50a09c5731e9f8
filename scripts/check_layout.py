#!/usr/bin/env python3
"""Holds the Layout section of docs/building.md to the tree.

    scripts/check_layout.py [--files -]

Fails (status 1, naming each miss) when a tracked folder is named nowhere in
the section, when a file of a C++ folder outside tests/ and bench/ is named by
no name in it (a name covers the file of its stem: `fault.h` covers fault.cpp,
`cr_math*` every cr_math file), or when a path the section names matches no
tracked file or folder. The tracked files come from git, or with --files -
from standard input, one path a line (so a test can add or drop one).

A bullet "- `frame/`: ..." or "- `rowshare/`, `mixstep/`: ..." gives the folders
its names are relative to; NAME and KERNEL in a name stand for any text.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = "docs/building.md"
PLACEHOLDER = re.compile(r"(?<![A-Z])(NAME|KERNEL)(?![A-Z])")
PATH_LIKE = re.compile(r"^[A-Za-z0-9_.*/-]+$")
EXEMPT_FROM_FAMILIES = ("tests/", "bench/")


def tracked_files(args):
    if args == ["--files", "-"]:
        return sorted({line.strip() for line in sys.stdin if line.strip()})
    if args:
        sys.exit(__doc__)
    out = subprocess.run(["git", "-C", ROOT, "ls-files"], check=True, capture_output=True, text=True).stdout
    return sorted(out.split())


def layout_section(text):
    match = re.search(r"^## Layout\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not match:
        sys.exit(f"{DOC}: no section '## Layout'")
    return match.group(1)


def named(section):
    """(name, bases) for every backticked name: bases are the bullet's folders, or None."""
    names, bases = [], None
    for line in section.splitlines():
        bullet = re.match(r"- ((?:`[^`]+/`(?:, | and )?)+):", line)
        if bullet:
            bases = re.findall(r"`([^`]+/)`", bullet.group(1))
        elif not line.startswith("  "):
            bases = None
        names += [(name, bases) for name in re.findall(r"`([^`]+)`", line)]
    return names


def stem(path):
    folder, base = os.path.split(path)
    return os.path.join(folder, base.split(".")[0])


def is_path(name, extensions):
    """A path or file name, not an identifier (a function, a test), a file type or code."""
    if not PATH_LIKE.match(name) or (name.startswith(".") and "/" not in name):
        return False
    return "/" in name or "*" in name or os.path.splitext(name)[1] in extensions


def glob(pattern):
    """A regular expression of a pattern: * within a name, **/ any folders."""
    parts = re.split(r"(\*\*/|\*)", pattern)
    wild = {"**/": "(?:.*/)?", "*": "[^/]*"}
    return re.compile("".join(wild.get(part, re.escape(part)) for part in parts) + r"\Z")


def found_by(pattern, paths):
    """The paths a pattern names, and those of its stem's family (`fault.h`: fault.cpp too)."""
    whole, pattern_stem = glob(pattern), stem(pattern)
    exact = {p for p in paths if whole.match(p)}
    family = set(exact)
    if re.search(r"[^*/]", os.path.basename(pattern_stem)):
        of_stem = glob(pattern_stem)
        family |= {p for p in paths if not p.endswith("/") and of_stem.match(stem(p))}
    return exact, family


def matches(name, bases, paths):
    """What a name in the doc stands for (files, or folders with a trailing /), as found_by."""
    pattern = PLACEHOLDER.sub("*", name)
    if "/" in pattern.rstrip("/"):
        tries = [[""]]
    elif bases:
        # In the bullet's folders (at any depth, for a file), else at the top.
        tries = [bases if pattern.endswith("/") else [b + "**/" for b in bases], [""]]
    else:
        tries = [["**/"]]
    for prefixes in tries:
        exact, family = set(), set()
        for prefix in prefixes:
            e, f = found_by(prefix + pattern, paths)
            exact |= e
            family |= f
        if family:
            return exact, family
    return set(), set()


def main():
    files = tracked_files(sys.argv[1:])
    folders = sorted({f[:i + 1] for f in files for i, c in enumerate(f) if c == "/"})
    extensions = {os.path.splitext(f)[1] for f in files} - {""}
    with open(os.path.join(ROOT, DOC), encoding="utf-8") as doc:
        names = named(layout_section(doc.read()))

    problems, covered = [], set()
    for name, bases in names:
        covered |= set(bases or [])
        if not PATH_LIKE.match(name):
            continue
        exact, family = matches(name, bases, folders if name.endswith("/") else files)
        if is_path(name, extensions) and not exact:
            problems.append(f"`{name}` names no tracked file or folder")
        covered |= family
        if "/" in name.rstrip("/"):
            # `.ci/run` names its folder too.
            covered |= {os.path.dirname(p.rstrip("/")) + "/" for p in exact}

    problems += [f"the folder {folder} is not named" for folder in folders if folder not in covered]
    cpp_folders = {os.path.dirname(f) + "/" for f in files if f.endswith((".cpp", ".h"))}
    for f in files:
        folder = os.path.dirname(f) + "/"
        if folder in cpp_folders and not folder.startswith(EXEMPT_FROM_FAMILIES) and f not in covered:
            problems.append(f"{f} (the family {stem(f)}) is not named")

    for problem in problems:
        print(f"{DOC}, Layout: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
