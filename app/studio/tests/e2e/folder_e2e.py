#!/usr/bin/env python3
"""End-to-end run of a folder window: quarnel-studio FOLDER on the display and session bus it
is started under, looked at and driven through the test interface, with the real core and a
fixture folder made here. A screenshot is kept after each step; on failure the log is printed."""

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
from pointer import steady, until

STUDIO, QUARNEL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-folder-e2e-"))
docs = work / "docs"
log_path = OUT / "folder-app.log"
step_no = 0
app = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def call(method, *args):
    return gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args)


def folders():
    value = ast.literal_eval(call("ListFolderWindows"))
    return json.loads(value[0] if isinstance(value, tuple) else value)


def wait(what, check, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"folder-{step_no:02d}-{name}.png")], check=False)


def keys(*names):
    # Under a bare X server the keyboard goes where the pointer is.
    subprocess.run(["xdotool", "mousemove", "700", "500"], check=True)
    for k in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def tree_rows(folder):
    """The rows the files sidebar must show: the core's tree, each row indented by its depth."""
    tree = json.loads(subprocess.run([str(QUARNEL), "tree", "--json", str(folder)], capture_output=True, text=True,
                                     check=True).stdout)
    rows = []

    def walk(nodes, depth):
        for node in nodes:
            rows.append("  " * depth + node["title"])
            walk(node.get("children") or [], depth + 1)

    walk(tree["nodes"], 0)
    return rows


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, check=True).stdout


def window_id():
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^docs"], capture_output=True,
                         text=True).stdout.split()
    expect(len(wid) == 1, f"one folder window on screen, found {wid!r}")
    return wid[0]


def window_origin():
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window_id()).split())
    return int(geometry["X"]), int(geometry["Y"])


def click(bounds):
    x, y = window_origin()
    xdotool("mousemove", int(x + bounds["x"] + bounds["width"] / 2), int(y + bounds["y"] + bounds["height"] / 2),
            "click", "1")


def layout_part(group, key, name):
    """The bounds of the sidebar's tab or row called `name`, once they hold still."""
    return steady(f"{name!r} in the sidebar",
                  lambda: next(e for e in folders()[0]["layout"][group] if e[key] == name)["bounds"])


def inside(inner, outer):
    return (inner["x"] >= outer["x"] and inner["y"] >= outer["y"] and
            inner["x"] + inner["width"] <= outer["x"] + outer["width"] and
            inner["y"] + inner["height"] <= outer["y"] + outer["height"])


def ink(picture, bounds, origin):
    """How much of a text's box is dark on light, in its left and right halves: a label cut
    off or drawn elsewhere leaves one of them blank."""
    halves = []
    for left in (0, 1):
        w = max(1, int(bounds["width"] / 2))
        x, y = origin[0] + int(bounds["x"]) + left * w, origin[1] + int(bounds["y"])
        out = subprocess.run(["convert", str(picture), "-crop", f"{w}x{max(1, int(bounds['height']))}+{x}+{y}",
                              "+repage", "-colorspace", "Gray", "-format", "%[fx:mean] %[fx:minima]", "info:"],
                             capture_output=True, text=True, check=True).stdout.split()
        halves.append((float(out[0]), float(out[1])))
    return halves


TABS = ["Files", "Search", "Outline", "Changes", "Notes", "Issues"]


def sidebar_on_screen(width, height):
    """At this window size every tab's label and the first three rows of the tree lie inside
    the sidebar and the window, and the screen shows their text there."""
    xdotool("windowsize", window_id(), width, height)
    lay = wait(f"the window at {width}x{height}", lambda: (l := folders()[0]["layout"])["window"] and
               round(l["window"]["width"]) == width and round(l["window"]["height"]) == height and
               len(l["rows"]) >= 3 and all(t["bounds"] for t in l["tabs"]) and l)
    lay = steady("the sidebar at its new size", lambda: folders()[0]["layout"])
    sidebar, win = lay["sidebar"], lay["window"]
    expect([t["label"] for t in lay["tabs"]] == TABS, f"tabs {lay['tabs']!r}")
    boxes = [(t["label"], t["bounds"]) for t in lay["tabs"]] + [(r["text"], r["bounds"]) for r in lay["rows"][:3]]
    for what, b in boxes:
        expect(inside(b, sidebar) and inside(b, win), f"{what!r} at {b!r}, the sidebar at {sidebar!r}, window {win!r}")
    picture = OUT / f"folder-sidebar-{width}x{height}.png"
    subprocess.run(["import", "-window", "root", str(picture)], check=True)
    origin = window_origin()
    for what, b in boxes:
        # Light around, dark strokes in each half: Adwaita's light style draws dark text.
        for mean, darkest in ink(picture, b, origin):
            expect(mean > 0.5 and darkest < 0.35, f"{what!r} at {b!r} shows no text there (mean {mean}, darkest {darkest})")
    return lay


def launch(*args):
    # The style manager would wait for the desktop portal's settings; the run does not need them.
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    return subprocess.Popen([str(STUDIO), *map(str, args)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                            env=env)


def main():
    global app
    write(docs / "alpha.md", "# Alpha\n\n## One\n\ntext\n\n## Two\n\nmore\n")
    write(docs / "guide" / "beta.md", "# Beta\n\nA beta page.\n")
    write(docs / "guide" / "deeper" / "gamma.md", "# Gamma\n\nA gamma page.\n\n## Gamma two\n\nMore.\n")
    write(docs / "zeta \u05e9\u05dc\u05d5\u05dd \U0001F600.md", "# Zeta\n\nNames of every script.\n")
    empty = work / "empty"
    empty.mkdir()
    git = ["git", "-C", str(docs), "-c", "user.name=T", "-c", "user.email=t@example.org"]
    subprocess.run([*git, "init", "-q", "-b", "trunk"], check=True)
    subprocess.run([*git, "add", "-A"], check=True)
    subprocess.run([*git, "commit", "-q", "-m", "fixture"], check=True)
    os.symlink(docs, work / "link")

    app = launch(docs)
    expected = tree_rows(docs)
    ws = wait("the folder window", lambda: (f := folders()) and f[0]["tabs"][0]["tree"] == expected and f, timeout=90)
    expect(ws[0]["identifier"] == "folder:" + str(docs.resolve()), f"identifier {ws[0]['identifier']!r}")
    # A plain folder is neither a request's copy nor one received from another device.
    expect(ws[0]["tabs"][0]["request"] == [] and ws[0]["tabs"][0]["received"] == [],
           f"request {ws[0]['tabs'][0]['request']!r}, received {ws[0]['tabs'][0]['received']!r}")
    wait("the first document", lambda: folders()[0]["tabs"][0]["document"].endswith(".md"))
    shot("opened")

    # The sidebar as a person meets it, at two window sizes: a click on a row opens its
    # document; the Search tab, clicked, finds a word typed into its field.
    lay = sidebar_on_screen(1280, 1024)
    shot("sidebar-1280")
    until("Zeta opened by a click", lambda: click(layout_part("rows", "text", "Zeta")),
          lambda: folders()[0]["tabs"][0]["document"].endswith("\U0001F600.md"))
    lay = sidebar_on_screen(1024, 768)
    shot("sidebar-1024")
    until("the search field", lambda: click(layout_part("tabs", "label", "Search")),
          lambda: folders()[0]["tabs"][0]["sidebar"] == "search")
    click(steady("the search field", lambda: folders()[0]["layout"]["search_field"]))
    type_text("gamma")
    wait("the typed word's hits", lambda: (s := folders()[0]["tabs"][0]["search"])["query"] == "gamma" and
         [f["path"] for f in s.get("files") or []] == [str(docs / "guide" / "deeper" / "gamma.md")] and
         folders()[0]["tabs"][0]["search_rows"] > 0)
    shot("sidebar-search")
    until("the files tab again", lambda: click(layout_part("tabs", "label", "Files")),
          lambda: folders()[0]["tabs"][0]["sidebar"] == "files")

    # Picking a row opens it in place; Control-click adds a tab.
    # Sections start closed: the rows shown are the top level.
    rows = folders()[0]["tabs"][0]["files"]
    expect(rows == [r for r in expected if not r.startswith(" ")], f"visible rows {rows!r}")
    zeta = next(i for i, r in enumerate(rows) if r.strip() == "Zeta")
    expect(call("PickFileRow", "0", str(zeta), "false") == "(true,)", "the pick was taken")
    zeta_path = str(docs / "zeta \u05e9\u05dc\u05d5\u05dd \U0001F600.md")
    wait("Zeta shown", lambda: folders()[0]["tabs"][0]["document"] == zeta_path)
    alpha = next(i for i, r in enumerate(rows) if r.strip() == "Alpha")
    call("PickFileRow", "0", str(alpha), "true")
    wait("a second tab", lambda: folders()[0]["pages"] == 2 and len(folders()[0]["tabs"]) == 2)
    wait("Alpha in the new tab", lambda: folders()[0]["tabs"][1]["document"] == str(docs / "alpha.md"))
    wait("its outline", lambda: folders()[0]["tabs"][1]["outline"][:1] == ["Alpha"])
    shot("two-tabs")

    # Quick open by keys: the rows the core answers; Down then Return opens the second.
    hits = json.loads(subprocess.run([str(QUARNEL), "quick-open", str(docs), "gamma", "--json"], capture_output=True,
                                     text=True, check=True).stdout)
    keys("ctrl+shift+o")
    sel = folders()[0]["selected"]
    wait("the quick-open sheet", lambda: folders()[0]["tabs"][sel]["quick_open_rows"] >= 0)
    type_text("gamma")
    wait("the core's hits", lambda: folders()[0]["tabs"][sel]["quick_open_rows"] == min(len(hits), 50))
    shot("quick-open")
    keys("Down", "Return")
    wait("the second hit opened", lambda: folders()[0]["tabs"][sel]["document"] == hits[1]["path"])
    wait("the sheet to close", lambda: folders()[0]["tabs"][sel]["quick_open_rows"] == -1)

    # The status bar names the working copy's branch; an uncommitted edit adds its tooltip.
    branch = subprocess.run(["git", "-C", str(docs), "rev-parse", "--abbrev-ref", "HEAD"], capture_output=True,
                            text=True, check=True).stdout.strip()
    sel = folders()[0]["selected"]
    wait("the branch", lambda: folders()[0]["tabs"][sel]["branch"].startswith(branch))
    shown = Path(folders()[0]["tabs"][sel]["document"])
    shown.write_text(shown.read_text() + "\nAn uncommitted line.\n")
    wait("the uncommitted tooltip", lambda: folders()[0]["tabs"][sel]["branch_tooltip"] ==
         "This document has uncommitted changes")

    # Search: the hits by document are the core's, each file's count is rg's for a literal query;
    # a hit opens its document with the find bar holding the query; a bad pattern shows its error.
    call("FolderSearch", "0", "page", "false")
    core = json.loads(subprocess.run([str(QUARNEL), "search", str(docs), "page", "--json"], capture_output=True,
                                     text=True, check=True).stdout)
    want = [(f["path"], len(f["hits"])) for f in core["files"]]
    got = wait("the search answer", lambda: (s := folders()[0]["tabs"][sel]["search"]).get("files") is not None
                and [(f["path"], f["hits"]) for f in s["files"]] == want and s)
    rg = subprocess.run(["rg", "-c", "-F", "page", str(docs)], capture_output=True, text=True).stdout.split("\n")
    counts = {line.rsplit(":", 1)[0]: int(line.rsplit(":", 1)[1]) for line in rg if line}
    for f in got["files"]:
        expect(counts.get(f["path"]) == f["hits"], f"{f['path']}: {f['hits']} hits, rg counts {counts.get(f['path'])}")
    shot("search")
    expect(call("ShowSearchHit", "0", "0", "0") == "(true,)", "the hit was taken")
    wait("the hit's document with the query in its find bar", lambda: (t := folders()[0]["tabs"][sel])["document"] ==
         got["files"][0]["path"] and t["find"]["visible"] and t["find"]["query"] == "page" and t["find"]["bar_shown"] and
         t["find"]["field"] == "page")
    call("FolderSearch", "0", "(unclosed", "true")
    wait("the pattern's error", lambda: (s := folders()[0]["tabs"][sel]["search"])["error"] != "" and s["error_shown"])

    # The same folder again, and through a link: the same window comes forward.
    call("Open", str(docs))
    call("Open", str(work / "link"))
    time.sleep(0.5)
    expect(len(folders()) == 1, f"one window for the folder, got {len(folders())}")

    # Seen windows poll; a minimised one stops, and restoring starts again at once. Without a
    # window manager, minimising is what one does: the window is unmapped and mapped again.
    wait("polling while seen", lambda: all(t["polling"] for t in folders()[0]["tabs"]))
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^docs"], capture_output=True,
                         text=True).stdout.split()
    expect(len(wid) == 1, f"one folder window on screen, found {wid!r}")
    subprocess.run(["xdotool", "windowunmap", wid[0]], check=True)
    wait("the window hidden", lambda: not folders()[0]["visible"], timeout=10)
    wait("polling stops", lambda: not any(t["polling"] for t in folders()[0]["tabs"]))
    subprocess.run(["xdotool", "windowmap", wid[0]], check=True)
    wait("the window seen again", lambda: folders()[0]["visible"], timeout=10)
    wait("polling again", lambda: all(t["polling"] for t in folders()[0]["tabs"]), timeout=5)

    # The folder gone while shown, and back: the window stays and lists the files again.
    shutil.move(str(docs), str(work / "away"))
    time.sleep(1.5)
    shutil.move(str(work / "away"), str(docs))
    wait("the files after the folder's return", lambda: folders()[0]["tabs"][0]["tree"] == expected, timeout=30)

    # An empty folder says so.
    call("Open", str(empty))
    wait("the empty folder window", lambda: len(folders()) == 2)
    wait("its placeholder", lambda: folders()[1]["tabs"][0].get("placeholder") ==
         "No Markdown or AsciiDoc files in this folder")
    shot("empty")

    # The remembered page comes back after a restart.
    call("PickFileRow", "0", str(zeta), "false")
    # Quit as the menu does, so the defaults are written.
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate", "quit",
          "[]", "{}")
    app.wait(timeout=30)
    time.sleep(1)
    app = launch(docs)
    wait("the remembered page", lambda: (f := folders()) and f[0]["tabs"][0]["document"] == zeta_path, timeout=90)
    shot("restarted")
    expect_quiet(log_path)
    print("folder window end-to-end: all steps passed")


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
