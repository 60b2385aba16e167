#!/usr/bin/env python3
"""Every entry biber reads without error we read: the two TeX corpora (xampl.bib,
biblatex-examples.bib, found by kpsewhich) through `biber --tool` in a scratch folder;
the entries of its output file, less those its log names in an ERROR line, must each be
in morvane-dev bib --json of the corpus, and biber's output file (rewritten in
biblatex's field names) must read too, with the same keys.

Usage: biber_reads.py MORVANE_DEV SCRATCH. Exits 77 without biber, kpsewhich or the
corpora."""
import json
import os
import re
import shutil
import subprocess
import sys

CORPORA = ["xampl.bib", "biblatex-examples.bib"]


def keys_of(bib):
    """The entry keys of a file biber wrote: one `@type{key,` per line start."""
    with open(bib, encoding="utf-8") as f:
        return re.findall(r"^@(?!string|preamble|comment)\w+\{([^,\s]+),", f.read(), re.M | re.I)


def ours(tool, bib):
    r = subprocess.run([tool, "bib", bib, "--json"], capture_output=True, text=True)
    if r.returncode != 0:
        return None, r.stderr.strip()
    return {e["id"] for e in json.loads(r.stdout)}, ""


def main():
    tool, scratch = sys.argv[1], sys.argv[2]
    if shutil.which("biber") is None or shutil.which("kpsewhich") is None:
        print("biber or kpsewhich is not installed")
        return 77
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    failures = checked = 0
    for name in CORPORA:
        corpus = subprocess.run(["kpsewhich", name], capture_output=True, text=True).stdout.strip()
        if not corpus:
            print("not installed: " + name)
            return 77
        stem = os.path.splitext(name)[0]
        out, log = os.path.join(scratch, stem + "-biber.bib"), os.path.join(scratch, stem + ".blg")
        r = subprocess.run(["biber", "--tool", "--quiet", "--output-file", out, "--logfile", log,
                            corpus], capture_output=True, text=True, cwd=scratch)
        if r.returncode != 0 or not os.path.exists(out):
            print(f"biber failed on {name}:\n{r.stdout[-2000:]}{r.stderr[-2000:]}")
            return 1
        with open(log, encoding="utf-8", errors="replace") as f:
            refused = set(re.findall(r"ERROR - .*?entry '([^']+)'", f.read()))
        read = [k for k in keys_of(out) if k not in refused]
        if not read:
            print(f"biber read no entry of {name}")
            return 1
        for path in (corpus, out):
            got, err = ours(tool, path)
            if got is None:
                print(f"{path}: ours failed: {err}")
                failures += 1
                continue
            missing = [k for k in read if k not in got]
            for k in missing:
                print(f"{os.path.basename(path)}: biber reads {k}, ours does not")
            failures += len(missing)
            checked += len(read)
        print(f"{name}: {len(read)} entries biber reads ({len(refused)} refused), "
              f"checked in the corpus and in biber's rewrite")
    print(f"{checked - failures} of {checked} read by ours")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
