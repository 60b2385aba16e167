#!/usr/bin/env python3
"""End-to-end run of the shell's windows across launches: quarnel-studio on the display and
session bus it is started under, with the real core and WebKitGTK. The first launch opens the
Welcome document, whose card offers to become the Markdown viewer; the windows of a run come
back at the next launch, after a quit and after kill -9, without a deleted document and not
with "atLaunch" "start"; a damaged state file is set aside; the Start window's Welcome Guide
opens the Welcome copy; a mockup opens in its locked-down viewer. Keys and pointer are
xdotool's; a screenshot is kept after each step."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

from studio_bus import Shots, call, call_raw, expect, wait

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
work = Path(tempfile.mkdtemp(prefix="quarnel-shell-windows-e2e-"))
log_path = OUT / "shell-windows-app.log"
app = None
shot = Shots(OUT, "shell-windows")
config = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio"
data = Path(os.environ["XDG_DATA_HOME"])
state_file = Path(os.environ["XDG_STATE_HOME"]) / "quarnel-studio" / "windows.json"
DIST = Path(__file__).resolve().parents[4] / "dist"


def gv(text):
    return json.dumps(text)


def details():
    return json.loads(call("ListDetails"))


def windows():
    return json.loads(call("ListWindows"))


def folders():
    return json.loads(call("ListFolderWindows"))


def mockups():
    return json.loads(call("ListMockups"))


def mock_script(index, body):
    return json.loads(call("MockupScript", str(index), gv(body)))


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def x_window(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
                         text=True).stdout.split()
    return out[-1] if out else None


def click_in(window, bounds):
    """Pointer over the middle of `bounds` first, then a click: a press that comes with the
    pointer's arrival may reach the window before it knows the pointer is there."""
    xdo("mousemove", "--window", window, str(int(bounds["x"] + bounds["width"] / 2)),
        str(int(bounds["y"] + bounds["height"] / 2)))
    time.sleep(0.3)
    xdo("click", "1")


def defaults():
    try:
        stored = json.loads((config / "defaults.json").read_text())
    except (OSError, ValueError):
        return {"version": 1, "values": {}}
    stored.setdefault("values", {})
    return stored


def set_default(key, value):
    stored = defaults()
    if value is None:
        stored["values"].pop(key, None)
    else:
        stored["values"][key] = value
    config.mkdir(parents=True, exist_ok=True)
    (config / "defaults.json").write_text(json.dumps(stored))


def launch(*args):
    global app
    app = subprocess.Popen([str(STUDIO), *map(str, args)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=env)
    wait("the test interface", lambda: isinstance(windows(), list), timeout=60)
    return app


def hand_over(*args):
    """A second start with files: the running instance opens them."""
    subprocess.run([str(STUDIO), *map(str, args)], env=env, timeout=60, stdout=open(log_path, "a"),
                   stderr=subprocess.STDOUT)


def quit_app():
    """Control+Q in the frontmost window, as a reader quits."""
    global app
    target = x_window("") or None
    if target:
        xdo("windowfocus", "--sync", target)
    xdo("key", "--clearmodifiers", "ctrl+q")
    app.wait(timeout=30)
    app = None


def kill_app():
    global app
    app.send_signal(signal.SIGKILL)
    app.wait(timeout=30)
    app = None


def kinds():
    return sorted([w.get("kind", "document") for w in windows()] + ["folder"] * len(folders()))


def start_shown():
    return any(w.get("kind") == "start" and w.get("visible") for w in windows())


def mime_default():
    return subprocess.run(["xdg-mime", "query", "default", "text/markdown"], capture_output=True, text=True,
                          env=env).stdout.strip()


def main():
    global env
    # On the path, as installed: the desktop names the program without a folder.
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1",
               PATH=f"{STUDIO.parent}:{os.environ.get('PATH', '/usr/bin:/bin')}",
               XDG_DATA_DIRS=f"{DIST}:{data}:{os.environ.get('XDG_DATA_DIRS', '/usr/local/share:/usr/share')}")
    # Another Markdown viewer is the default, and this app's desktop file is installed.
    apps = data / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "other-viewer.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=true %f\nMimeType=text/markdown;\n")
    shutil.copy(DIST / "studio.quarnel.Studio.desktop", apps / "studio.quarnel.Studio.desktop")
    subprocess.run(["xdg-mime", "default", "other-viewer.desktop", "text/markdown"], env=env, check=True)
    expect(mime_default() == "other-viewer.desktop", f"the other viewer is not the default: {mime_default()!r}")

    # --- the first launch: the Welcome copy, not the Start window ---
    (config / "defaults.json").unlink()
    launch()
    welcome = wait("the Welcome document", lambda: next(
        (d for d in details() if d["path"] == str(data / "quarnel-studio" / "Welcome" / "Welcome to Quarnel Studio.md")
         and d["paintedAt"]), None), timeout=90)
    time.sleep(2.5)
    expect(not start_shown(), "the first launch opened the Start window")
    card = welcome["defaultViewerCard"]
    expect(card and card["shown"] and card["title"] == "Open Markdown files in Quarnel Studio?", f"card: {card!r}")
    wait("the live update on disk", lambda: "Live update received at" in Path(welcome["path"]).read_text(), timeout=15)
    shot("first-launch-welcome")
    window = wait("the Welcome window", lambda: x_window("^Welcome to Quarnel"))
    xdo("windowfocus", "--sync", window)
    card = wait("the card's buttons drawn", lambda: (c := details()[0]["defaultViewerCard"]) and c["makeDefault"] and c)
    click_in(window, card["makeDefault"])
    try:
        wait("this app the default", lambda: mime_default() == "studio.quarnel.Studio.desktop", timeout=10)
    except AssertionError:
        lists = {str(p): p.read_text() for p in Path(os.environ["XDG_CONFIG_HOME"]).glob("*mimeapps.list")}
        raise AssertionError(f"not the default: {details()[0]['defaultViewerCard']!r} {mime_default()!r} {lists!r}")
    wait("the card gone", lambda: not details()[0]["defaultViewerCard"]["shown"])
    shot("made-default")
    wait("welcomeShown recorded", lambda: defaults()["values"].get("welcomeShown") is True)

    # --- a run's windows: two folder windows, one with two tabs, and two document windows ---
    one, two = work / "One", work / "Two"
    for folder in (one, two):
        folder.mkdir()
        (folder / "a.md").write_text(f"# {folder.name} A\n\nText.\n")
        (folder / "b.md").write_text(f"# {folder.name} B\n\nText.\n")
    doc = work / "Notes.md"
    doc.write_text("# Notes\n\nA document of its own.\n")
    gone = work / "Gone.md"
    gone.write_text("# Gone\n\nDeleted before the next launch.\n")
    hand_over(one)
    wait("folder One", lambda: len(folders()) == 1 and folders()[0]["tabs"][0]["document"], timeout=60)
    one_window = wait("folder One on screen", lambda: x_window("^One"))
    xdo("windowfocus", "--sync", one_window)
    xdo("key", "--clearmodifiers", "ctrl+t")
    wait("One's second tab", lambda: len(folders()[0]["tabs"]) == 2, timeout=30)
    hand_over(two)
    wait("folder Two", lambda: len(folders()) == 2, timeout=60)
    hand_over(doc)
    hand_over(gone)
    wait("the documents", lambda: len(details()) >= 5 and all(d["paintedAt"] for d in details()), timeout=60)
    notes = wait("the Notes window", lambda: x_window("^Notes"))
    xdo("windowsize", "--sync", notes, "700", "520")
    wait("the state written", lambda: state_file.exists() and len(json.loads(state_file.read_text())["windows"]) == 5
         and any(w["width"] == 700 for w in json.loads(state_file.read_text())["windows"]), timeout=15)
    saved = json.loads(state_file.read_text())["windows"]
    expect(saved[0]["kind"] == "document" and saved[0]["tabs"][0].endswith("Gone.md"),
           f"the most recent window is not first: {saved!r}")
    shot("before-kill")

    # After kill -9 they are back: the file written a second after the last change.
    kill_app()
    launch()
    wait("the windows back after kill -9", lambda: kinds() == ["document"] * 3 + ["folder"] * 2, timeout=90)
    tabs = sorted(len(f["tabs"]) for f in folders())
    expect(tabs == [1, 2], f"folder tabs: {tabs!r}")
    back = wait("Notes back", lambda: next((d for d in windows() if d.get("path", "").endswith("Notes.md")), None))
    expect(back["windowSize"] == [700, 520], f"Notes came back at {back['windowSize']!r}")
    time.sleep(2.5)
    expect(not start_shown(), "the Start window came up over restored windows")
    shot("restored-after-kill")

    # A deleted document is skipped; the others come back after a quit too.
    gone.unlink()
    quit_app()
    launch()
    wait("the windows back after quitting", lambda: kinds() == ["document"] * 2 + ["folder"] * 2, timeout=90)
    expect(not any(d["path"].endswith("Gone.md") for d in details()), "a deleted document came back")
    shot("restored-after-quit")

    # --- "atLaunch" "start": none comes back; the Start window and its Welcome Guide ---
    quit_app()
    set_default("atLaunch", "start")
    subprocess.run(["xdg-mime", "default", "other-viewer.desktop", "text/markdown"], env=env, check=True)
    launch()
    start = wait("the Start window", lambda: next((w for w in windows() if w.get("kind") == "start" and w["visible"]
                                                   and w["welcomeGuide"]), None), timeout=30)
    expect(kinds() == ["start"], f"windows came back with the Start window chosen: {kinds()!r}")
    start_window = wait("the Start window on screen", lambda: x_window("^Quarnel Studio$"))
    xdo("windowfocus", "--sync", start_window)
    shot("start-window")
    # A click on a window that has only just come up under Xvfb without a window manager is
    # sometimes not delivered; a second one is.
    welcome = None
    try:
        for attempt in range(3):
            # Read where the link is now: the window's menu bar may have come in above it
            # since the window first showed.
            time.sleep(0.5)
            start = next(w for w in windows() if w.get("kind") == "start")
            click_in(start_window, start["welcomeGuide"])
            try:
                welcome = wait("the Welcome document from the Start window", lambda: next(
                    (d for d in details() if d["path"].endswith("Welcome to Quarnel Studio.md")), None), timeout=10)
                break
            except AssertionError:
                if attempt == 2:
                    raise
        welcome = wait("the Welcome document painted", lambda: next(
            (d for d in details() if d["path"].endswith("Welcome to Quarnel Studio.md") and d["paintedAt"]), None),
            timeout=60)
    except AssertionError:
        shot("welcome-guide-failed")
        raise AssertionError(f"no Welcome: {[d['path'] for d in details()]!r} {windows()!r} {start_window} "
                             f"{subprocess.run(['xdotool', 'getwindowgeometry', start_window], capture_output=True, text=True).stdout}")
    card = wait("the card again", lambda: (c := details()[0]["defaultViewerCard"]) and c["shown"] and c["notNow"] and c)
    window = wait("the Welcome window", lambda: x_window("^Welcome to Quarnel"))
    xdo("windowfocus", "--sync", window)
    click_in(window, card["notNow"])
    wait("the card dismissed", lambda: not details()[0]["defaultViewerCard"]["shown"])
    wait("Not Now kept", lambda: defaults()["values"].get("welcomeDefaultViewerCardDismissed") is True)
    hand_over(doc)
    other = wait("another document", lambda: next((d for d in details() if d["path"].endswith("Notes.md")
                                                   and d["paintedAt"]), None), timeout=60)
    expect(other["defaultViewerCard"] is None, "another document shows the card")
    shot("card-dismissed")

    # --- a damaged state file, or a FIFO in its place, is set aside; nothing comes back ---
    quit_app()
    set_default("atLaunch", None)
    for damage in ("garbage", "fifo"):
        if state_file.exists() or state_file.is_symlink():
            state_file.unlink()
        aside = state_file.with_name("windows.json.unreadable")
        if aside.exists():
            aside.unlink()
        if damage == "garbage":
            state_file.write_bytes(b"\x00\xff{not json")
        else:
            os.mkfifo(state_file)
        launch()
        wait(f"the Start window after a {damage} state", start_shown, timeout=30)
        expect(aside.exists() or aside.is_fifo(), f"the {damage} state was not set aside")
        if damage == "garbage":
            expect(aside.read_bytes() == b"\x00\xff{not json", "the set-aside file changed")
        quit_app()
    shot("damaged-state")

    # --- a mockup in its locked-down viewer ---
    site = work / "Site"
    (site / "pages").mkdir(parents=True)
    (work / "secret.txt").write_text("outside the mockup\n")
    (site / "index.html").write_text("<!DOCTYPE html><title>Index</title><p>index</p>")
    (site / "pages" / "a b.html").write_text("<!DOCTYPE html><p>a b</p>")
    (site / "b.html").write_text("<!DOCTYPE html><p>b</p>")
    (site / "out.html").symlink_to(work / "secret.txt")
    hosts = "".join(f'<img src="https://h{n}.example.org/i.png">' for n in range(25))
    (site / "landing.page.html").write_text(
        "<!DOCTYPE html><html><head><meta charset=utf-8><title>Landing</title></head><body>"
        "<h1>Landing</h1><a id=web href='https://example.org/'>web</a> <a id=mail href='mailto:a@example.org'>mail</a>"
        f"<div style='width:2000px'>wide</div>{hosts}"
        "<script>for (let i = 0; i < 100; i++) window.open('https://example.org/' + i);</script></body></html>")
    # Opened with a document, so that no Start window comes up over the mockup's.
    launch(doc)
    wait("the document", lambda: details() and details()[0]["paintedAt"], timeout=60)
    call_raw("OpenMockup", gv(str(site)), gv(str(site / "landing.page.html")))
    m = wait("the mockup window", lambda: (ms := mockups()) and ms[0]["pageUrl"] and ms[0], timeout=30)
    expect(m["title"] == "landing.page", f"mockup title {m['title']!r}")
    wait("the page", lambda: mock_script(0, "return document.querySelector('h1') && document.querySelector('h1').textContent")
         == "Landing", timeout=60)
    token = m["token"]
    # The page's own URL parser takes out dot pieces, plain or encoded, before a request is
    # made ("/a/../b.html" asks for "/b.html"); behind an encoded "/" they reach the scheme.
    statuses = mock_script(0, """
        const paths = ['/pages/a%20b.html', '/%2E%2E/secret.txt', '/%2F..%2Fsecret.txt', '/a%2F.%2Fb.html', '/%00', '/%zz',
                       '/out.html', '/'];
        const out = {};
        for (const p of paths) { const r = await fetch(p); out[p] = [r.status, r.headers.get('content-security-policy')]; }
        try { const r = await fetch('qnmock://other-token/index.html'); out.other = [r.status, null]; }
        catch (e) { out.other = [0, null]; }
        return out;""")
    csp = ("default-src qnmock: 'unsafe-inline' 'unsafe-eval' data: blob:; connect-src qnmock:; "
           "frame-ancestors 'none'; form-action 'none'")
    want = {"/pages/a%20b.html": 200, "/%2E%2E/secret.txt": 404, "/%2F..%2Fsecret.txt": 404, "/a%2F.%2Fb.html": 404,
            "/%00": 404, "/%zz": 404, "/out.html": 404, "/": 200, "other": (0, 404)}
    for path, status in want.items():
        got = statuses[path][0]
        expect(got in status if isinstance(status, tuple) else got == status, f"{path}: {statuses[path]!r}")
    expect(statuses["/"][1] == csp and statuses["/pages/a%20b.html"][1] == csp, f"policy: {statuses['/']!r}")
    expect(len(mockups()) == 1, "window.open opened a window")
    m = wait("the blocked hosts", lambda: (x := mockups()[0]) and len(x["blocked"]) == 20 and x, timeout=30)
    expect(m["blocked"] == [f"h{n}.example.org" for n in range(20)], f"blocked: {m['blocked']!r}")
    expect(m["banner"] == "This mockup wants to load from " + ", ".join(m["blocked"]) + ".", m["banner"])
    refused = mock_script(0, """
        return await new Promise(done => { try { const s = new WebSocket('wss://unlisted.example.net/');
            s.onerror = () => done('refused'); s.onopen = () => done('open'); } catch (e) { done('refused'); } });""")
    expect(refused == "refused", f"a WebSocket to an unlisted host: {refused!r}")
    mock_window = wait("the mockup window on screen", lambda: x_window("^landing.page$"))
    xdo("windowraise", mock_window)
    xdo("windowfocus", "--sync", mock_window)
    # The page area 585 wide: the window's frame around it is what it is now.
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", mock_window], capture_output=True,
                              text=True, check=True).stdout
    frame = int(dict(line.split("=", 1) for line in geometry.split())["WIDTH"]) - mockups()[0]["areaWidth"]
    xdo("windowsize", "--sync", mock_window, str(585 + frame), "700")
    m = wait("phone at 585 wide", lambda: (x := mockups()[0]) and x["areaWidth"] == 585 and x)
    expect(m["laidWidth"] == 390 and m["scale"] == 1, f"phone: {m!r}")
    time.sleep(1)
    shot("mockup-phone")
    click_in(mock_window, m["widthButtons"]["tablet"])
    m = wait("tablet", lambda: (x := mockups()[0]) and x["width"] == "tablet" and x["laidWidth"] == 820 and x)
    expect(abs(m["scale"] - 585 / 820) < 0.01, f"tablet scale {m['scale']}")
    shot("mockup-tablet")
    click_in(mock_window, m["allowButton"])
    # The banner goes; after the reload the five hosts not yet allowed bring it back.
    m = wait("allowed", lambda: (x := mockups()[0]) and x["allowed"] and x["rulesGeneration"] == 1 and x)
    expect(m["rulesGeneration"] == 1 and sorted(m["allowed"]) == sorted(f"h{n}.example.org" for n in range(20)),
           f"after Allow: {m!r}")
    wait("the page reloaded", lambda: mock_script(0, "return !!document.querySelector('h1')"), timeout=30)
    m = wait("the five left report", lambda: len(mockups()[0]["blocked"]) == 5 and mockups()[0], timeout=30)
    expect(m["blocked"] == [f"h{n}.example.org" for n in range(20, 25)], f"still blocked: {m['blocked']!r}")
    shot("mockup-allowed")
    # A web link asks; Cancel keeps the page. A mail link does nothing.
    mock_script(0, "document.getElementById('mail').click(); return true")
    time.sleep(1)
    expect(mockups()[0]["leavingLink"] is None and not mockups()[0]["asking"], "a mail link asked")
    link = mock_script(0, "const r = document.getElementById('web').getBoundingClientRect(); "
                          "return [r.x + r.width / 2, r.y + r.height / 2]")
    m = mockups()[0]
    area = m["area"]
    left = area["x"] + (area["width"] - m["laidWidth"] * m["scale"]) / 2
    bounds = {"x": left + link[0] * m["scale"], "y": area["y"] + link[1] * m["scale"], "width": 0, "height": 0}
    click_in(mock_window, bounds)
    wait("the link question", lambda: mockups()[0]["asking"], timeout=15)
    shot("mockup-link-question")
    xdo("key", "Escape")
    wait("the question closed", lambda: not mockups()[0]["asking"] and mockups()[0]["leavingLink"] is None)
    expect(mock_script(0, "return document.querySelector('h1').textContent") == "Landing", "the page left")

    # A received project's mockup row opens the viewer, not the file manager.
    project = work / "Project.zip"
    with zipfile.ZipFile(project, "w") as z:
        z.writestr("README.md", "# Project\n\nThe mockups of the project.\n")
        z.writestr("index.html", "<!doctype html><title>Mockup</title><h1>Home page</h1>\n")
    hand_over(project)
    tab = wait("the received project's rows", lambda: next(
        (t for f in folders() for t in f["tabs"] if t["received"] and t["receivedBounds"]
         and all(json.loads(b)["height"] > 0 for b in t["receivedBounds"])), None), timeout=60)
    row = next(i for i, text in enumerate(tab["received"]) if "index" in text)
    project_window = wait("the project's window", lambda: x_window("^Project"))
    xdo("windowraise", project_window)
    xdo("windowfocus", "--sync", project_window)
    click_in(project_window, json.loads(tab["receivedBounds"][row]))
    try:
        wait("the mockup of the received project", lambda: any(m["title"] == "index" for m in mockups()),
             timeout=30)
    except AssertionError:
        shot("received-mockup-failed")
        raise AssertionError(f"no mockup: {tab['received']!r} {tab['receivedBounds']!r} {project_window} "
                             f"{mockups()!r}")
    index = next(i for i, m in enumerate(mockups()) if m["title"] == "index")
    wait("its page", lambda: mock_script(index, "return document.querySelector('h1') && "
                                                "document.querySelector('h1').textContent") == "Home page", timeout=60)
    time.sleep(1)
    shot("received-mockup")
    quit_app()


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
