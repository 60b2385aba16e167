#!/usr/bin/env python3
"""End-to-end run of what a reader does with the page itself: quarnel-studio on a small
document, driven by real pointer and key events (xdotool). The page's context menu is
opened on a paragraph and on a selected word, and each item is picked: the copy items are
read back from the clipboard (xclip), the annotate items bring up the annotation popover,
Print… brings up the print dialog. Clicks on a web and a mail link reach a stand-in of the
desktop's OpenURI portal on this session bus, once per click; a click a script makes opens
nothing. A screenshot is kept after each step; on failure the log is printed."""

import ast
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

STUDIO, PORTAL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]
SENTINEL = "clipboard before the item"

work = Path(tempfile.mkdtemp(prefix="quarnel-page-actions-e2e-"))
log_path = OUT / "page-actions-app.log"
step_no = 0
app = None
portal = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def reply(text):
    value = ast.literal_eval(text.replace("(true,)", "(True,)").replace("(false,)", "(False,)"))
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return reply(gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args))


def window():
    return json.loads(call("ListWindows"))[0]


def script(body):
    return json.loads(call("RunScript", "0", body))


def wait(what, check, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, IndexError,
                subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"page-actions-{step_no:02d}-{name}.png")], check=False)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def clipboard():
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10)
    return r.stdout if r.returncode == 0 else None


def set_clipboard(text):
    # xclip stays in the background serving the selection until another owner takes it.
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text, text=True, check=True, timeout=10)
    wait("the sentinel on the clipboard", lambda: clipboard() == text)


# The page reports where the pointer is in its own coordinates; with that, a point of the
# page (a CSS pixel at zoom 1 is a screen pixel here) is found on the screen.
TRACK = """
if (!window.__tracking) {
  window.__tracking = true;
  addEventListener('mousemove', (e) => { window.__pointer = [e.clientX, e.clientY]; }, true);
}
window.__pointer = null;
return true;
"""


def page_origin():
    """Moves the pointer to two spots in turn and takes the offset once both agree: a
    reading may still come from the move before, which put every click 20 px off."""
    script(TRACK)
    seen = None
    for n in range(10):
        at = (500 + 20 * (n % 2), 500 + 10 * (n % 2))
        script("window.__pointer = null; return true;")
        xdotool("mousemove", str(at[0]), str(at[1]))
        client = wait("the page to see the pointer", lambda: script("return window.__pointer"))
        origin = (at[0] - client[0], at[1] - client[1])
        # The view may sit at a half pixel, so the two readings can differ by one.
        if seen and abs(origin[0] - seen[0]) <= 1 and abs(origin[1] - seen[1]) <= 1:
            return origin
        seen = origin
        time.sleep(0.2)
    raise AssertionError("the page's offset on the screen never settled")


def centre_of(selector, origin):
    box = script(f"const r = document.querySelector('{selector}').getBoundingClientRect(); "
                 "return [r.x + r.width / 2, r.y + r.height / 2];")
    return round(origin[0] + box[0]), round(origin[1] + box[1])


def open_menu(at, expected_first):
    """Right-clicks at `at` until the menu made for that spot is up; returns its items."""
    for _ in range(3):
        requests = window()["contextMenuRequests"]
        xdotool("mousemove", str(at[0]), str(at[1]), "click", "3")
        try:
            wait("a new context menu request", lambda: window()["contextMenuRequests"] > requests, timeout=6.0)
            items = wait("the menu's items", lambda: (m := window()["contextMenu"]) and m[0] == expected_first and m,
                         timeout=6.0)
            time.sleep(0.3)  # the popover maps after the request
            return items
        except AssertionError:
            xdotool("key", "Escape")
    raise AssertionError(f"no context menu starting with {expected_first!r}")


def pick(items, title):
    """Moves to `title` with the keyboard, as a reader would, and activates it. The menu
    opens under the pointer, so its first item is the one highlighted."""
    entries = [t for t in items if t != "-"]
    for _ in range(entries.index(title)):
        xdotool("key", "Down")
    xdotool("key", "Return")


def close_popover():
    xdotool("key", "Escape")
    wait("the popover to close", lambda: not window()["review"]["popover"])


def print_dialog():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Print$"], capture_output=True, text=True)
    return r.stdout.split()


def main():
    global app, portal
    docs = work / "docs"
    docs.mkdir()
    doc = docs / "doc.md"
    doc.write_text("# Menu Fixture\n\nThe quokka smiles at every visitor.\n\n"
                   "Visit [the zoo](https://example.org/zoo) or [write to us](mailto:keeper@example.org).\n")
    calls = work / "open-uri-calls.jsonl"
    portal = subprocess.Popen([str(PORTAL), str(calls)], stdout=subprocess.PIPE, text=True)
    expect(portal.stdout.readline().strip() == "ready", "the stand-in portal did not take its name")

    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT, env=env)
    wait("the window", lambda: window()["title"] == "Menu Fixture", timeout=60)
    wait("the page's links", lambda: script("return document.querySelectorAll('a[href]').length") == 2, timeout=120)

    def painted():
        probe = OUT / "page-actions-probe.png"
        subprocess.run(["import", "-window", "root", "-crop", "800x700+30+80", "+repage", str(probe)], check=True)
        return float(subprocess.run(["convert", str(probe), "-format", "%[fx:standard_deviation]", "info:"],
                                    capture_output=True, text=True, check=True).stdout) > 0.02
    wait("the preview to be painted", painted)
    origin = page_origin()
    paragraph = centre_of("p[data-sourcepos^=\"3:\"]", origin)
    block_first = "Annotate Block\u2026"

    # Each copy item of the paragraph's menu puts its text on the clipboard.
    reference = f"`{doc.resolve()}:3`"
    for title, text in (("Copy Block as Markdown", "The quokka smiles at every visitor."),
                        ("Copy Reference for Agent", reference)):
        set_clipboard(SENTINEL)
        items = open_menu(paragraph, block_first)
        expect(items[:3] == [block_first, "Copy Block as Markdown", "Copy Reference for Agent"],
               f"the paragraph's menu: {items}")
        shot("block-menu")
        pick(items, title)
        got = wait(f"the clipboard after {title}", lambda: (c := clipboard()) != SENTINEL and c)
        expect(got == text, f"{title} copied {got!r}, not {text!r}")

    # Annotate Block… brings up the annotation popover on the paragraph.
    items = open_menu(paragraph, block_first)
    pick(items, block_first)
    wait("the annotation popover for the block", lambda: window()["review"]["popover"])
    shot("annotate-block")
    close_popover()

    # A word selected by a double click: the selection's items, Highlight for Agent… first.
    word = script("const p = document.querySelector('p[data-sourcepos^=\"3:\"]'); const t = p.firstChild; "
                  "const at = t.textContent.indexOf('quokka'); const r = document.createRange(); "
                  "r.setStart(t, at); r.setEnd(t, at + 6); const b = r.getBoundingClientRect(); "
                  "return [b.x + b.width / 2, b.y + b.height / 2];")
    at = round(origin[0] + word[0]), round(origin[1] + word[1])
    xdotool("mousemove", str(at[0]), str(at[1]), "click", "--repeat", "2", "--delay", "80", "1")
    wait("the word selected", lambda: script("return getSelection().toString()") == "quokka")
    items = open_menu(at, "Highlight for Agent\u2026")
    expect(items[:3] == ["Highlight for Agent\u2026", "Copy Reference for Agent", "Copy as Markdown"],
           f"the selection's menu: {items}")
    shot("selection-menu")
    pick(items, "Highlight for Agent\u2026")
    wait("the annotation popover for the selection", lambda: window()["review"]["popover"])
    shot("highlight")
    close_popover()

    # Print… brings up the print dialog.
    items = open_menu(paragraph, block_first)
    pick(items, "Print\u2026")
    dialog = wait("the print dialog", print_dialog, timeout=30)
    time.sleep(1.0)  # drawn a moment after it maps
    shot("print-dialog")
    xdotool("windowfocus", "--sync", dialog[0])
    xdotool("key", "Escape")
    wait("the print dialog to close", lambda: not print_dialog())

    # A real click on each link reaches the desktop's opener once.
    for selector, uri in (("a[href^=\"https:\"]", "https://example.org/zoo"),
                          ("a[href^=\"mailto:\"]", "mailto:keeper@example.org")):
        before = len(calls.read_text().splitlines()) if calls.exists() else 0
        xdotool("mousemove", *map(str, centre_of(selector, origin)), "click", "1")
        lines = wait(f"the opener's call for {uri}",
                     lambda: calls.exists() and len(l := calls.read_text().splitlines()) > before and l)
        expect(json.loads(lines[-1])["uri"] == uri, f"the opener got {lines[-1]}")
        shot("link-" + uri.split(":")[0])
    time.sleep(1.5)
    lines = calls.read_text().splitlines()
    expect(len(lines) == 2, f"one call per click, not {lines}")
    # A click a script makes, and a script navigation, open nothing.
    script("document.querySelector('a[href^=\"https:\"]').click(); location.href = 'https://example.org/script'; "
           "return true")
    time.sleep(2.0)
    expect(len(calls.read_text().splitlines()) == 2, f"a script opened an address: {calls.read_text()}")
    expect(script("return location.protocol") == "qnv-preview:", "the page navigated away")

    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")
    print("page actions end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("page-actions-*.png"):
        old.unlink()
    main()
except Exception:
    shot("failure")
    if log_path.exists():
        sys.stderr.write(log_path.read_text(errors="replace")[-6000:])
    raise
finally:
    for process in (app, portal):
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
    shutil.rmtree(work, ignore_errors=True)
