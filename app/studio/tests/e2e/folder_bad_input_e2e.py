#!/usr/bin/env python3
"""A folder window over awkward folders, with the real core: 20,000 documents, folders 8 levels
deep, a broken mkdocs.yml, a subfolder that cannot be read, and a search for 100 KB of text.
Each folder is made here; the core's command line tool says what the window must list."""

import ast
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from app_log import expect_quiet

STUDIO, QUARNEL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-folder-bad-"))
log_path = OUT / "folder-bad-app.log"
app = None


def call(method, *args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args],
                       capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"{method}: {r.stderr.strip()}")
    return r.stdout.strip()


def folders():
    value = ast.literal_eval(call("ListFolderWindows"))
    return json.loads(value[0] if isinstance(value, tuple) else value)


def window(folder):
    key = "folder:" + str(Path(folder).resolve())
    return next(w for w in folders() if w["identifier"] == key)


def wait(what, check, timeout=60.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, StopIteration, KeyError, subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def core_tree(folder):
    return json.loads(subprocess.run([str(QUARNEL), "tree", "--json", str(folder)], capture_output=True, text=True,
                                     check=True).stdout)


def rows_of(tree):
    rows = []

    def walk(nodes, depth):
        for node in nodes:
            rows.append("  " * depth + node["title"])
            walk(node.get("children") or [], depth + 1)

    walk(tree["nodes"], 0)
    return rows


def open_and_compare(folder, timeout=120):
    """Opens the folder and waits until its files tree is the core's; returns the core's tree."""
    tree = core_tree(folder)
    call("Open", str(folder))
    wait(f"the tree of {folder.name}", lambda: window(folder)["tabs"][0]["tree"] == rows_of(tree), timeout=timeout)
    return tree


def launch(*args):
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    return subprocess.Popen([str(STUDIO), *map(str, args)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                            env=env)


def main():
    global app
    first = work / "first"
    write(first / "start.md", "# Start\n\nA page to start with.\n")
    app = launch(first)
    wait("the first window", lambda: folders() and folders()[0]["tabs"][0]["document"].endswith("start.md"), 90)

    # Twenty thousand documents: the tree is the core's, its cut note shows when the core cut
    # the listing, and the window keeps answering and opening rows.
    many = work / "many"
    for f in range(100):
        for d in range(200):
            write(many / f"part-{f:03d}" / f"doc-{d:03d}.md", f"# Doc {f}-{d}\n\nwords\n")
    tree = open_and_compare(many, timeout=300)
    w = window(many)
    expect(bool(w["tabs"][0]["cut_note"]) == tree["truncated"], f"cut note {w['tabs'][0]['cut_note']!r}")
    index = next(i for i, w in enumerate(folders()) if w["identifier"].endswith("/many"))
    call("PickFileRow", str(index), "0", "false")
    wait("a row of the big folder opened", lambda: window(many)["tabs"][0]["document"].startswith(str(many)))

    # Folders eight levels deep are listed whole.
    deep = work / "deep"
    write(deep / "l1/l2/l3/l4/l5/l6/l7/l8/bottom.md", "# Bottom\n\nAt the bottom.\n")
    write(deep / "top.md", "# Top\n")
    tree = open_and_compare(deep)
    expect(any(r.strip() == "Bottom" for r in rows_of(tree)), "the core lists the bottom page")

    # A broken mkdocs.yml: the core's warning is the navigation note, the pages are still listed.
    site = work / "site"
    write(site / "docs" / "index.md", "# Home\n")
    write(site / "mkdocs.yml", "site_name: Site\nnav: [unclosed\n")
    tree = open_and_compare(site)
    expect(tree["warnings"], "the core warns about the configuration")
    note = window(site)["tabs"][0]["navigation_note"]
    expect(all(w in note for w in tree["warnings"]), f"navigation note {note!r}, warnings {tree['warnings']!r}")

    # A subfolder that cannot be read leaves the rest listed as the core lists it. (Run by root,
    # the folder stays readable, and the case only checks that nothing breaks.)
    denied = work / "denied"
    write(denied / "open.md", "# Open\n")
    write(denied / "closed" / "hidden.md", "# Hidden\n")
    os.chmod(denied / "closed", 0)
    try:
        open_and_compare(denied)
    finally:
        os.chmod(denied / "closed", 0o755)

    # 100 KB of query: the search answers (hits or an error), and the window stays usable.
    index = next(i for i, w in enumerate(folders()) if w["identifier"].endswith("/deep"))
    call("FolderSearch", str(index), "x" * 100_000, "false")
    wait("the long query's answer", lambda: (s := window(deep)["tabs"][0]["search"])["query"] == "x" * 100_000
         and (s.get("files") is not None or s["error"]), timeout=120)
    call("FolderSearch", str(index), "Bottom", "false")
    wait("a search after it", lambda: [f["path"] for f in window(deep)["tabs"][0]["search"].get("files") or []] ==
         [str((deep / "l1/l2/l3/l4/l5/l6/l7/l8/bottom.md").resolve())])
    expect_quiet(log_path)
    print("folder window bad input: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    main()
except Exception:
    if log_path.exists():
        sys.stderr.write(log_path.read_text()[-6000:])
    raise
finally:
    if app and app.poll() is None:
        app.terminate()
        try:
            app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app.kill()
    shutil.rmtree(work, ignore_errors=True)
