#!/usr/bin/env python3
"""End-to-end run of the shell's presenting: quarnel-studio on the display and session bus it
is started under, with the real core and WebKitGTK. Control+Alt+P presents a document: the
sidebar, the bars, the status bar and the header bar go, the page is told to present (its
root gets qnv-presenting) and is sent the theme again; a capsule at its foot shows after
the pointer moves and fades two seconds after the last movement, its buttons step through
headings; edits made on disk meanwhile wait behind "N updates waiting · Show". Keys and
pointer are xdotool's; a screenshot is kept after each step."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from studio_bus import Shots, call, expect, gdbus, wait

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
work = Path(tempfile.mkdtemp(prefix="quarnel-shell-e2e-"))
log_path = OUT / "shell-app.log"
app = None
shot = Shots(OUT, "shell")


def gv(text):
    return json.dumps(text)


def script(body):
    return json.loads(call("RunScript", "0", gv(body)))


def details():
    return json.loads(call("ListDetails"))


def detail():
    return details()[0]


def window_state():
    return json.loads(call("ListWindows"))[0]


# Records every call the app makes on the page before handing it on.
SPY = """if (!window.__qnvCalls) {
    const real = window.quarnelView, calls = [], spy = {};
    for (const [name, fn] of Object.entries(real))
        spy[name] = (...args) => { calls.push({name, args}); return fn.apply(real, args); };
    window.__qnvCalls = calls;
    window.quarnelView = Object.freeze(spy);
}
return window.quarnelView !== undefined && Array.isArray(window.__qnvCalls)"""


def page_calls():
    return script("return window.__qnvCalls.splice(0)")


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def studio_window():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "quarnel"], capture_output=True,
                         text=True).stdout.split()
    return out[0] if out else None


def window_origin():
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", studio_window()], capture_output=True,
                         text=True, check=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"])


def click_bounds(bounds):
    x0, y0 = window_origin()
    xdo("mousemove", str(x0 + int(bounds["x"] + bounds["width"] / 2)),
        str(y0 + int(bounds["y"] + bounds["height"] / 2)), "click", "1")


def present_key():
    xdo("key", "--clearmodifiers", "ctrl+alt+p")


def root_classes():
    return script("return Array.from(document.documentElement.classList)")


def main():
    global app
    doc = work / "talk.md"
    sections = "".join(f"## Part {n}\n\n" + "A line of the talk.\n\n" * 30 for n in range(1, 5))
    doc.write_text("# The Talk\n\n" + sections)
    plain = work / "plain.md"
    plain.write_text("Only a paragraph, no heading.\n")
    # The icons as installed, from the source tree's own folder of them.
    dist = Path(__file__).resolve().parents[4] / "dist"
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1",
               XDG_DATA_DIRS=f"{dist}:{os.environ.get('XDG_DATA_DIRS', '/usr/local/share:/usr/share')}")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT, env=env)
    wait("the document window", lambda: details() and detail()["paintedAt"], timeout=120)
    wait("the page's heading", lambda: script("const h = document.querySelector('h1'); return h && h.textContent"),
         timeout=60)
    expect(script(SPY) is True, "the page spy did not install")
    wait("the window on screen", studio_window)
    xdo("windowfocus", "--sync", studio_window())
    expect(window_state()["sidebarShown"] is True, "the sidebar is not shown at first")
    expect(detail()["statusBar"] is True, "the status bar is not shown at first")
    shot("opened")

    # Presenting: everything around the page goes, the page presents with its theme.
    present_key()
    wait("presenting", lambda: detail()["presenting"])
    d = wait("the chrome hidden", lambda: (lambda s: s if s["chromeHidden"] and not s["statusBar"] else None)(
        detail()))
    expect(window_state()["sidebarShown"] is False, "the sidebar stayed while presenting")
    wait("the page's presenting class", lambda: "qnv-presenting" in root_classes())
    calls = []
    wait("setPresenting and the theme", lambda: (calls.extend(page_calls()),
                                                 any(c["name"] == "setPresenting" for c in calls))[1])
    on = [c for c in calls if c["name"] == "setPresenting"]
    expect(on[0]["args"][0] == {"on": True} or on[0]["args"][0] is True, f"setPresenting: {on!r}")
    expect(d["presentCapsule"]["present"] is True, f"no capsule for a document with headings: {d!r}")
    expect(d["presentCapsule"]["shown"] is False, "the capsule shows before the pointer moved")
    shot("presenting")

    # The pointer moves: the capsule shows; still, it fades about two seconds later.
    x0, y0 = window_origin()
    for i in range(5):
        xdo("mousemove", str(x0 + 300 + i * 10), str(y0 + 300))
        time.sleep(0.05)
    c = wait("the capsule shown", lambda: (lambda s: s if s["shown"] else None)(detail()["presentCapsule"]))
    shot("capsule-shown")
    wait("the capsule hidden after the pointer rests", lambda: not detail()["presentCapsule"]["shown"], timeout=10)
    shot("capsule-faded")

    # Continuous movement for two seconds: at most four reports a second.
    before = detail()["presentCapsule"]
    start = time.monotonic()
    i = 0
    while time.monotonic() - start < 2.0:
        i += 1
        xdo("mousemove", str(x0 + 200 + (i % 50) * 4), str(y0 + 250))
        time.sleep(0.01)
    took = time.monotonic() - start
    after = detail()["presentCapsule"]
    moves, reports = after["moves"] - before["moves"], after["reports"] - before["reports"]
    expect(moves > reports, f"every movement was reported: {moves} moves, {reports} reports")
    expect(reports <= 4 * took + 1, f"{reports} reports in {took:.2f} s")

    # Next and Previous Heading ask the page to step.
    c = wait("the capsule's buttons", lambda: (lambda s: s if s["shown"] and s["next"] else None)(
        detail()["presentCapsule"]))
    page_calls()
    click_bounds(c["next"])
    got = []
    wait("presentStep +1", lambda: (got.extend(page_calls()), any(g["name"] == "presentStep" for g in got))[1])
    step = next(g for g in got if g["name"] == "presentStep")
    expect(step["args"][0] in ({"direction": 1}, 1), f"presentStep: {step!r}")
    c = wait("the capsule's buttons", lambda: (lambda s: s if s["shown"] and s["previous"] else None)(
        detail()["presentCapsule"]))
    click_bounds(c["previous"])
    got = []
    wait("presentStep -1", lambda: (got.extend(page_calls()), any(g["name"] == "presentStep" for g in got))[1])
    step = next(g for g in got if g["name"] == "presentStep")
    expect(step["args"][0] in ({"direction": -1}, -1), f"presentStep: {step!r}")
    shot("stepped")

    # Two edits on disk wait; Show takes the latest.
    for n in (1, 2):
        doc.write_text(f"# The Talk, edit {n}\n\n" + sections)
        wait(f"edit {n} counted", lambda: detail()["updatesCapsule"] == (
            "1 update waiting \u00b7 Show" if n == 1 else "2 updates waiting \u00b7 Show"))
    expect(script("return document.querySelector('h1').textContent") == "The Talk", "the page took an edit")
    shot("updates-waiting")
    click_bounds(detail()["updatesCapsuleBounds"])
    wait("the latest text shown", lambda: script("return document.querySelector('h1').textContent")
         == "The Talk, edit 2")
    wait("the updates capsule gone", lambda: detail()["updatesCapsule"] is None)

    # Again: everything comes back.
    present_key()
    wait("presenting ended", lambda: not detail()["presenting"])
    wait("the chrome back", lambda: not detail()["chromeHidden"] and detail()["statusBar"])
    expect(window_state()["sidebarShown"] is True, "the sidebar did not come back")
    wait("the presenting class gone", lambda: "qnv-presenting" not in root_classes())
    expect(detail()["presentCapsule"]["present"] is False, "the capsule stayed")
    shot("presenting-ended")

    # A sidebar hidden before presenting stays hidden after it.
    xdo("key", "--clearmodifiers", "ctrl+alt+s")
    wait("the sidebar hidden", lambda: window_state()["sidebarShown"] is False)
    present_key()
    wait("presenting", lambda: detail()["presenting"])
    present_key()
    wait("presenting ended", lambda: not detail()["presenting"])
    expect(window_state()["sidebarShown"] is False, "a sidebar hidden before came back")

    # A document without headings presents without a capsule.
    subprocess.Popen([str(STUDIO), str(plain)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT, env=env)
    wait("the second document", lambda: len(details()) == 2 and all(x["paintedAt"] for x in details()), timeout=60)
    index = next(i for i, x in enumerate(details()) if x["path"].endswith("plain.md"))
    plain_window = wait("the second window on screen", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^plain"], capture_output=True, text=True).stdout.split())
    xdo("windowfocus", "--sync", plain_window[0])
    present_key()
    wait("the plain document presenting", lambda: any(x["presenting"] for x in details()
                                                       if x["path"].endswith("plain.md")))
    xdo("mousemove", str(x0 + 310), str(y0 + 310))
    xdo("mousemove", str(x0 + 330), str(y0 + 330))
    time.sleep(0.5)
    plain_state = next(x for x in details() if x["path"].endswith("plain.md"))
    expect(plain_state["presentCapsule"]["present"] is False, f"a capsule without headings: {plain_state!r}")
    shot("plain-presenting")
    print(f"presenting: ok ({moves} moves, {reports} reports in {took:.2f} s; index {index})")

    # Help > Welcome to Quarnel Studio opens the copy; about 4 s later its marked passage is
    # rewritten on disk and the window shows it.
    # From the plain window, on top, once it presents no more.
    present_key()
    wait("the plain window's chrome back", lambda: all(not x["chromeHidden"] for x in details()))
    time.sleep(0.5)
    xdo("mousemove", "--window", plain_window[0], "354", "65", "click", "1")
    time.sleep(0.5)
    shot("help-menu")
    xdo("mousemove", "--window", plain_window[0], "435", "100", "click", "1")
    welcome = wait("the Welcome document", lambda: next(
        (x for x in details() if x["path"].endswith("Welcome/Welcome to Quarnel Studio.md") and x["paintedAt"]),
        None), timeout=60)
    copy = Path(welcome["path"])
    expect("Waiting for a live update" in copy.read_text(), "the copy is not the shipped text")
    wait("the live update on disk", lambda: "Live update received at" in copy.read_text(), timeout=15)
    shown = wait("the live update in the window", lambda: next(
        (x for x in details() if x["path"] == welcome["path"] and x["title"] == "Welcome to Quarnel Studio"), None))
    time.sleep(1.5)
    shot("welcome-live-update")
    del shown

    # The About window shows the app's icon (looked at in the screenshot).
    welcome_window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Welcome to Quarnel"],
                                    capture_output=True, text=True).stdout.split()
    xdo("mousemove", "--window", welcome_window[0], "58", "65", "click", "1")
    time.sleep(0.5)
    xdo("mousemove", "--window", welcome_window[0], "100", "100", "click", "1")
    wait("the About window", lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^About"],
                                                    capture_output=True, text=True).stdout.strip(), timeout=15)
    time.sleep(1)
    shot("about")

    # What's New: once after a version change, not again.
    app.terminate()
    app.wait(timeout=30)
    defaults_path = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio" / "defaults.json"
    stored = json.loads(defaults_path.read_text())
    values = stored.get("values", stored)
    expect(values.get("whatsNewSeenVersion"), f"no version recorded: {stored!r}")
    values["whatsNewSeenVersion"] = "0.0.1"
    defaults_path.write_text(json.dumps(stored))
    for launch_no, due in ((1, True), (2, False)):
        app = subprocess.Popen([str(STUDIO), str(plain)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                               env=env)
        wait("the plain document", lambda: any(x["path"].endswith("plain.md") and x["paintedAt"] for x in details()),
             timeout=60)
        time.sleep(2)
        has = any(x["path"].endswith("What's New in Quarnel Studio.md") for x in details())
        expect(has == due, f"launch {launch_no}: What's New {'missing' if due else 'opened again'}")
        if due:
            shot("whats-new")
        app.terminate()
        app.wait(timeout=30)
    app = None


try:
    main()
except Exception:
    print(log_path.read_text() if log_path.exists() else "(no log)", file=sys.stderr)
    raise
finally:
    if app is not None:
        app.terminate()
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
    shutil.rmtree(work, ignore_errors=True)
