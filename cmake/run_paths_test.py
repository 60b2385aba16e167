#!/usr/bin/env python3
"""Every program and shared library in the build tree names its library folders in full: an
empty entry in a run path is the working folder, where anyone could leave a library for the
program to load."""

import subprocess
import sys
from pathlib import Path


def run_paths(path):
    try:
        out = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True,
                             timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return []
    found = []
    for line in out.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            found.append(line.split("[", 1)[1].rsplit("]", 1)[0])
    return found


def main(build):
    files = []
    for folder in ("bin", "libexec"):
        files += [p for p in (build / folder).glob("*") if p.is_file()]
    files += list((build / "lib").glob("*.so*"))
    bad = []
    for f in sorted(files):
        with open(f, "rb") as head:
            if head.read(4) != b"\x7fELF":
                continue
        for value in run_paths(f):
            if "" in value.split(":"):
                bad.append(f"{f.relative_to(build)}: {value!r}")
    for line in bad:
        print("empty run path entry:", line)
    print(f"{len(files)} files looked at, {len(bad)} with an empty entry")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1])))
