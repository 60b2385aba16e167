#!/usr/bin/env python3
"""Checks `quarnel compare` against git on the history of real Markdown files.

For each pair of consecutive versions of each Markdown file in a repository, the blocks
that quarnel reports as changed must be those that `git diff --word-diff` touches: a block
counts as touched when a line of a diff hunk falls inside its source lines (on the new side
for added and changed blocks, on the old side for changed and removed ones). Lines outside
every block (blank lines between blocks) are not compared.

    compare_oracle.py QUARNEL REPO [--pairs N]

Prints the agreement and each disagreeing pair; exits 1 when any pair disagrees and 77 when
there is no pair to compare (a shallow clone).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HUNK = re.compile(rb"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@", re.M)


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True).stdout


def blocks(quarnel, path):
    out = subprocess.run([quarnel, "render", path, "--json"], check=True, capture_output=True).stdout
    return [(b["start_line"], b["end_line"]) for b in json.loads(out)["blocks"]]


def touched(block_list, lines):
    return {b for b in block_list if any(b[0] <= n <= b[1] for n in lines)}


def block_at(block_list, line):
    return next((b for b in block_list if b[0] <= line <= b[1]), None)


def spanning(from_blocks, to_blocks, first, last, before, after):
    """The blocks of the other side that lines first..last of this side were cut from (or put
    into): a block that runs on past either end of the lines is changed on the other side too,
    where it continues just before (`before`) or just after (`after`) the other side's lines."""
    out = set()
    ahead = block_at(from_blocks, first - 1)
    if ahead is not None and ahead == block_at(from_blocks, first):
        b = block_at(to_blocks, before)
        if b is None:
            # The lines go in after the blank line that ended the block there (an item added
            # to a list): the block on the other side is the one that starts where it does.
            shift = (first - 1) - before
            b = next((x for x in to_blocks if x[0] == ahead[0] - shift), None)
        if b is not None:
            out.add(b)
    behind = block_at(from_blocks, last + 1)
    if behind is not None and behind == block_at(from_blocks, last):
        b = block_at(to_blocks, after)
        if b is None:
            shift = (last + 1) - after
            b = next((x for x in to_blocks if x[1] == behind[1] - shift), None)
        if b is not None:
            out.add(b)
    return out


def check_pair(quarnel, old_path, new_path):
    diff = subprocess.run(["git", "diff", "--no-index", "--word-diff=porcelain", "-U0", old_path, new_path],
                          capture_output=True).stdout
    old_blocks, new_blocks = blocks(quarnel, old_path), blocks(quarnel, new_path)
    git_old, git_new = set(), set()
    for m in HUNK.finditer(diff):
        a, b = int(m.group(1)), int(m.group(2) if m.group(2) is not None else 1)
        c, d = int(m.group(3)), int(m.group(4) if m.group(4) is not None else 1)
        git_old |= touched(old_blocks, range(a, a + b))
        git_new |= touched(new_blocks, range(c, c + d))
        # Lines taken out of (or put into) the middle or an edge of a block change the block
        # on the other side too, though no line of it is in the hunk there. With -U0 an empty
        # side's hunk names the line before the gap; a replaced run (a table's last row
        # swapped for a paragraph after it) cuts the block as a removal does.
        new_before, new_after = (c, c + 1) if d == 0 else (c - 1, c + d)
        old_before, old_after = (a, a + 1) if b == 0 else (a - 1, a + b)
        if b > 0:
            git_new |= spanning(old_blocks, new_blocks, a, a + b - 1, new_before, new_after)
        if d > 0:
            git_old |= spanning(new_blocks, old_blocks, c, c + d - 1, old_before, old_after)

    out = subprocess.run([quarnel, "compare", old_path, new_path, "--json"], check=True, capture_output=True).stdout
    ours_old, ours_new = set(), set()
    for c in json.loads(out)["changes"]:
        if c["kind"] in ("added", "modified"):
            ours_new.add((c["startLine"], c["endLine"]))
        if c["kind"] in ("modified", "removed"):
            # A removed run names its whole old range: count every old block inside it.
            lo, hi = c["oldStartLine"], c["oldEndLine"]
            ours_old.update(b for b in old_blocks if lo <= b[0] and b[1] <= hi)
    return (git_old, git_new) == (ours_old, ours_new), (git_old ^ ours_old, git_new ^ ours_new)


def main():
    quarnel, repo = sys.argv[1], sys.argv[2]
    limit = int(sys.argv[sys.argv.index("--pairs") + 1]) if "--pairs" in sys.argv else 200
    files = sorted({f for f in git(repo, "ls-files", "*.md").decode().splitlines() if f})
    agreed = pairs = 0
    bad = []
    with tempfile.TemporaryDirectory() as tmp:
        for f in files:
            revs = git(repo, "log", "--first-parent", "--format=%H", "--", f).decode().split()
            for new, old in zip(revs, revs[1:]):
                if pairs >= limit:
                    break
                try:
                    old_text, new_text = git(repo, "show", f"{old}:{f}"), git(repo, "show", f"{new}:{f}")
                except subprocess.CalledProcessError:
                    continue  # renamed or absent in one of the two
                old_path, new_path = os.path.join(tmp, "old.md"), os.path.join(tmp, "new.md")
                open(old_path, "wb").write(old_text)
                open(new_path, "wb").write(new_text)
                ok, diff = check_pair(quarnel, old_path, new_path)
                pairs += 1
                agreed += ok
                if not ok:
                    bad.append(f"{f} {old[:7]}..{new[:7]}: old {sorted(diff[0])} new {sorted(diff[1])}")
    print(f"{agreed} of {pairs} version pairs agree")
    for line in bad:
        print("  " + line)
    if pairs == 0:
        sys.exit(77)
    sys.exit(0 if agreed == pairs else 1)


if __name__ == "__main__":
    main()
