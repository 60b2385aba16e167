#!/usr/bin/env python3
"""End-to-end run of reading one document while it is written elsewhere: quarnel-studio FILE
on the display and session bus it is started under, with the real core and a Git repository
made here. The compare menu is opened by clicks; the page is scrolled by the wheel and the
file rewritten below the paragraph being read, which must stay where it is on screen. A
screenshot is kept after each step; on failure the log is printed."""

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

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-reading-e2e-"))
log_path = OUT / "reading-app.log"
step_no = 0
app = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def gv(text):
    """A string in GVariant's text form, so gdbus never reads it as another type."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reply(text):
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args)


def window():
    return json.loads(reply(call("ListWindows")))[0]


def script(body):
    return json.loads(reply(call("RunScript", "0", gv(body))))


def wait(what, check, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, IndexError, subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"reading-{step_no:02d}-{name}.png")], check=False)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, check=True).stdout


def window_origin():
    """The document window's top left corner on the screen."""
    wid = wait("the window on screen", lambda: xdotool("search", "--onlyvisible", "--name", "^Reading Fixture").split())
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", wid[0]).split())
    return int(geometry["X"]), int(geometry["Y"])


def click(bounds, button=1):
    x, y = window_origin()
    xdotool("mousemove", int(x + bounds["x"] + bounds["width"] / 2), int(y + bounds["y"] + bounds["height"] / 2),
            "click", button)


def screen_top(marker):
    """Where the paragraph starting with `marker` is on screen: the page's place in the window
    and the paragraph's place in the page."""
    top = script("const p = [...document.querySelectorAll('p')].find((e) => e.textContent.startsWith("
                 + json.dumps(marker) + ")); return p ? p.getBoundingClientRect().top : null")
    page = window()["pageBounds"]
    return None if top is None or page is None else page["y"] + top


def write(path, text):
    # Written beside and renamed, as editors save.
    tmp = path.with_name("." + path.name + ".tmp")
    tmp.write_text(text)
    os.replace(tmp, path)


def document(edits):
    paragraphs = [f"Paragraph {i} of the fixture, long enough to take a line or two of the column "
                  f"in which it is read, and to give the reader something to hold on to." for i in range(1, 61)]
    for i in range(edits):
        paragraphs[44] += f" Edit {i + 1}."
    diagram = "```mermaid\ngraph TD\n  A[Start] --> B[Read]\n  B --> C[Edit]\n```"
    return "# Reading Fixture\n\n" + diagram + "\n\n" + "\n\n".join(paragraphs) + "\n"


def main():
    global app
    repo = work / "repo"
    repo.mkdir()
    doc = repo / "doc.md"
    write(doc, document(0))
    git = ["git", "-C", str(repo), "-c", "user.name=T", "-c", "user.email=t@example.org"]
    subprocess.run([*git, "init", "-q", "-b", "trunk"], check=True)
    subprocess.run([*git, "add", "-A"], check=True)
    subprocess.run([*git, "commit", "-q", "-m", "fixture"], check=True)
    subprocess.run([*git, "branch", "other"], check=True)

    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT, env=env)
    wait("the window", lambda: window()["title"] == "Reading Fixture", timeout=60)
    wait("the page's heading", lambda: script("const h = document.querySelector('h1'); return h && h.textContent"),
         timeout=120)
    wait("the diagram drawn", lambda: script("return !!document.querySelector('figure[data-qnv-diagram] svg')"),
         timeout=60)
    shot("opened")

    # The compare menu, opened by clicks: each opening asks for the targets again and builds
    # the menu anew, submenus and all.
    def menu_open():
        return (c := window()["compare"])["menu_open"] and "Since \u25B8" in c["menu"] and "Branch \u25B8" in c["menu"]

    for n in range(3):
        button = wait("the compare button", lambda: window()["compare"]["button"])
        # A click right after the last menu closed may only finish closing it: click again.
        for _ in range(3):
            click(button)
            try:
                wait(f"the compare menu open ({n + 1})", menu_open, timeout=8)
                break
            except AssertionError:
                continue
        expect(menu_open(), f"the compare menu did not open ({n + 1}): {window()['compare']!r}")
        shot(f"compare-menu-{n + 1}")
        xdotool("key", "Escape")
        wait("the compare menu closed", lambda: not window()["compare"]["menu_open"])

    # Scrolled by the wheel to the middle of the document, then written below it: the
    # paragraph at the top stays where it is, to the pixel, across each reload.
    page = window()["pageBounds"]
    x, y = window_origin()
    xdotool("mousemove", int(x + page["x"] + page["width"] / 2), int(y + page["y"] + page["height"] / 2))
    target = "Paragraph 30 "

    def settled():
        return wait("the scroll to settle", lambda: (a := screen_top(target)) is not None and
                    (time.sleep(0.3), a == screen_top(target))[1] and (a,))[0]

    # Wheel steps queue up on a loaded machine, so each is asked after the scroll has settled,
    # and one that went past the top is taken back.
    for _ in range(200):
        top = settled()
        if page["y"] <= top < page["y"] + 150:
            break
        if top < page["y"]:
            xdotool("click", "4")
        else:
            xdotool("click", *(["--repeat", "5"] if top > page["y"] + 600 else []), "5")
    before = settled()
    expect(page["y"] <= before < page["y"] + page["height"], f"paragraph 30 at {before}, the page at {page!r}")
    shot("scrolled")
    for n in range(1, 6):
        write(doc, document(n))
        wait(f"reload {n}", lambda: script(f"return document.body.textContent.includes('Edit {n}.')"))
        wait(f"the diagram drawn again after reload {n}",
             lambda: script("return !!document.querySelector('figure[data-qnv-diagram] svg')"))
        after = wait(f"a settled position after reload {n}", lambda: (a := screen_top(target)) is not None and
                     (time.sleep(0.3), a == screen_top(target))[1] and (a,))[0]
        shot(f"reload-{n}")
        expect(abs(after - before) <= 1, f"reload {n} moved paragraph 30 from {before} to {after}")

    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate", "quit",
          "[]", "{}")
    expect(app.wait(timeout=30) == 0, "the application did not quit")
    expect_quiet(log_path)
    print("reading end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    main()
except Exception:
    shot("failure")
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
