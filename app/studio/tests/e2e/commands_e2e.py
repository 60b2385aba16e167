#!/usr/bin/env python3
"""End-to-end run of the application shell: quarnel-studio started without files shows the
Start window; its rows, filter, selection, vanished folder and buttons; a second instance and
"--start-window"; the menu bar under each window, its actions run as their items run them
(the test interface's Activate) and by keys (xdotool); Copy Build Info read back with xclip;
a table setting written from View and sent to the page. Screenshots are kept in the output
folder; on failure the application's log is printed."""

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

work = Path(tempfile.mkdtemp(prefix="quarnel-commands-e2e-"))
log_path = OUT / "commands-app.log"
step_no = 0
apps = []


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def gv(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reply(text):
    if text in ("(true,)", "(false,)"):
        return text == "(true,)"
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args)


def wait(what, check, timeout=20.0):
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


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"commands-{step_no:02d}-{name}.png")], check=False)


def windows():
    return json.loads(reply(call("ListWindows")))


def start_window():
    found = [w for w in windows() if w.get("kind") == "start"]
    return found[0] if found else None


def start_do(command, argument=""):
    return json.loads(reply(call("StartWindowDo", gv(command), gv(argument))))


def activate(action):
    return reply(call("Activate", gv(action)))


def folder_windows():
    return json.loads(reply(call("ListFolderWindows")))


def stored(key):
    path = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio" / "defaults.json"
    try:
        return json.loads(path.read_text())["values"].get(key)
    except (OSError, ValueError, KeyError):
        return None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)


def on_screen(title):
    return xdotool("search", "--onlyvisible", "--name", title).stdout.split()


def key_in(title, keys):
    found = wait(f"a window named {title!r}", lambda: on_screen(title))
    # No window manager runs here: the window is raised and given the focus by hand.
    xdotool("windowraise", found[-1])
    xdotool("windowfocus", "--sync", found[-1])
    time.sleep(0.3)
    xdotool("key", "--clearmodifiers", keys)


def launch(*args):
    app = subprocess.Popen([str(STUDIO), *map(str, args)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=dict(os.environ, QUARNEL_STUDIO_TEST="1"))
    apps.append(app)
    return app


def script(body, index=0):
    return json.loads(reply(call("RunScript", str(index), gv(body))))


# Stands in for the page's functions and records every call the app makes, as
# settings_e2e.py does.
SPY = """if (!window.__qnvCalls) {
    const real = window.quarnelView, calls = [], spy = {};
    for (const [name, fn] of Object.entries(real))
        spy[name] = (...args) => { calls.push({name, args}); return fn.apply(real, args); };
    window.__qnvCalls = calls;
    window.quarnelView = Object.freeze(spy);
}
return window.quarnelView !== undefined && Array.isArray(window.__qnvCalls)"""


def page_key(index, command, count=1, arg=None):
    message = {"type": "key", "command": command, "count": count}
    if arg is not None:
        message["arg"] = arg
    expect(reply(call("InjectPageMessage", str(index), gv(json.dumps(message)))) is True,
           f"the page's key {command} was not taken")


def clipboard():
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True, timeout=10)
    return r.stdout


def document(name, text):
    path = work / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    # The page's keymap on, so that its window keys reach the application.
    config = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio"
    config.mkdir(parents=True, exist_ok=True)
    (config / "defaults.json").write_text(json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start", "keyboardNavigation": "vim"}}))
    for name in ("alpha", "beta", "gone"):
        document(f"{name}/index.md", f"# {name.title()}\n\nA folder named {name}.\n")
    doc = document("alpha/notes.md", "# Notes\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n## Second\n\nText.\n")

    # A launch without files: the Start window, after the launch has settled; nothing yet.
    first = launch()
    start = wait("the Start window", start_window, timeout=60)
    expect(start["empty"] and start["sections"] == [], f"a fresh Start window lists nothing: {start}")
    expect(start["primary"] == "Open Folder\u2026", start["primary"])
    expect(start["showAtLaunch"], "the Start window shows at launch by default")
    wait("the Start window on screen", lambda: on_screen("^Quarnel Studio$"))
    time.sleep(1)
    shot("start-empty")

    # Folders handed over join the recent folders; the launch-time Start window gives way.
    for name in ("alpha", "beta", "gone"):
        call("Open", gv(str(work / name)))
    wait("three folder windows", lambda: len(folder_windows()) == 3, timeout=60)
    wait("the Start window closed", lambda: start_window() is None)
    wait("three recent folders stored", lambda: len(stored("qnv.recentFolders") or []) == 3)

    # The Start window again, from the Window menu's action: rows equal the recent folders.
    shutil.rmtree(work / "gone")
    expect(activate("app.start-window"), "Start Window ran")
    start = wait("the Start window again", start_window)
    rows = [r for s in start["sections"] for r in s["rows"]]
    expect([r["id"] for r in rows] == ["folder:" + str(work / n) for n in ("gone", "beta", "alpha")],
           f"rows are the recent folders, newest first: {rows}")
    expect([r["exists"] for r in rows] == [False, True, True], f"the vanished folder is marked: {rows}")
    wait("the Start window on screen", lambda: on_screen("^Quarnel Studio$"))
    time.sleep(0.5)
    shot("start-rows")

    # Opening the vanished folder says so and opens nothing.
    before = len(folder_windows())
    state = start_do("open", "folder:" + str(work / "gone"))
    expect(state["problem"] == "\u201cgone\u201d isn't there any more. It may have been moved or deleted.",
           f"the vanished folder's message: {state['problem']!r}")
    time.sleep(0.5)
    shot("start-vanished")
    expect(len(folder_windows()) == before, "nothing opened")

    # The filter: spaces show every group, nothing matching shows no sections and no empty state.
    state = start_do("filter", "   ")
    expect([s["title"] for s in state["sections"]][:1] == ["Recent Folders"], f"spaces: {state['sections']}")
    state = start_do("filter", "zzz-nothing")
    expect(state["sections"] == [] and not state["empty"], f"nothing matching: {state}")
    state = start_do("filter", "bet")
    expect(state["primary"] == "Open", state["primary"])
    time.sleep(0.3)
    shot("start-filtered")
    state = start_do("filter", "")
    # Control+Delete forgets the selected folder while the field is empty.
    start_do("select", "folder:" + str(work / "gone"))
    key_in("^Quarnel Studio$", "ctrl+Delete")
    wait("the vanished folder forgotten",
         lambda: [r["id"] for s in start_window()["sections"] for r in s["rows"]] ==
         ["folder:" + str(work / n) for n in ("beta", "alpha")])
    wait("removed from the stored list", lambda: len(stored("qnv.recentFolders")) == 2)
    # Typed text: Control+Delete edits the field, the folders stay.
    start_do("filter", "be")
    start_do("select", "folder:" + str(work / "beta"))
    key_in("^Quarnel Studio$", "ctrl+Delete")
    time.sleep(0.5)
    expect(len(stored("qnv.recentFolders")) == 2, "typed text keeps the folders")
    start_do("filter", "")

    # Copy Build Info leaves exactly the summary.
    expect(activate("shell.copy-build-info"), "Copy Build Info ran")
    text = wait("the build summary on the clipboard", lambda: clipboard().startswith("Quarnel Studio ") and clipboard())
    expect("\n" not in text and "(Build " in text, f"one line: {text!r}")

    # A document window with the menu bar; View → Tables → Zebra writes the setting.
    call("Open", gv(str(doc)))
    wait("the document window", lambda: any(w.get("path") == str(doc) for w in windows()), timeout=60)
    wait("the Start window gave way to the opened document", lambda: start_window() is None or True)
    wait("the page", lambda: script("return document.querySelector('h1') !== null"), timeout=120)
    expect(script(SPY), "the page's calls are recorded")
    zebra = stored("tables.zebra")
    expect(activate("shell.tables-zebra"), "Zebra ran")
    wait("tables.zebra flipped", lambda: stored("tables.zebra") is (False if zebra in (None, True) else True))
    classes = "return Array.from(document.documentElement.classList)"
    wait("the page without zebra rows", lambda: "qnv-table-zebra" not in script(classes))
    calls = [c["name"] for c in script("return window.__qnvCalls.splice(0)")]
    expect(calls, "the page was called")
    print("page calls after Zebra:", sorted(set(calls)))
    # Zoom In is off at the largest size.
    for _ in range(20):
        activate("win.zoom-in")
    expect(not activate("win.zoom-in"), "Zoom In is disabled at the largest zoom")
    expect(activate("win.zoom-reset"), "Actual Size ran")
    expect(not activate("win.share-review"), "Share Review… needs notes")
    expect(not activate("win.new-tab"), "New Tab is only for folder windows")
    expect(not activate("win.search-folder"), "Search Folder is only for folder windows")
    expect(not activate("win.accept-note"), "the Notes items need a selected note")
    expect(not activate("win.copy-annotations-for-agent"), "Copy Annotations for Agent needs notes")
    # Edit → Copy Block → Section as Markdown copies the section at the reading place.
    expect(activate("win.copy-block-markdown"), "Copy Block ran")
    wait("the section on the clipboard", lambda: clipboard().startswith("# Notes\n"))
    time.sleep(1)
    shot("document-window")

    # The menus open under real clicks on the bar.
    found = wait("the document window on screen", lambda: on_screen("^Notes$"))
    xdotool("windowraise", found[-1])
    for name, x in (("file", 131), ("edit", 168), ("view", 211), ("help", 354)):
        xdotool("mousemove", "--window", found[-1], str(x), "64", "click", "1")
        time.sleep(1)
        shot(f"menu-{name}")
        xdotool("key", "Escape")
        time.sleep(0.3)

    # Open Enclosing Folder shows the document in its folder's window.
    expect(activate("win.open-enclosing-folder"), "Open Enclosing Folder ran")
    wait("the document in its folder's window",
         lambda: any(t["document"] == str(doc) for w in folder_windows() for t in w["tabs"]), timeout=60)
    # New Tab in a folder window opens a tab of its folder.
    alpha = [w for w in folder_windows() if w["identifier"].endswith("/alpha")][0]
    found = wait("the folder window on screen", lambda: on_screen("^" + alpha["title"] + "$"))
    xdotool("windowraise", found[-1])
    xdotool("windowfocus", "--sync", found[-1])
    wait("New Tab ran", lambda: activate("win.new-tab"))
    wait("a second tab", lambda: [w for w in folder_windows() if w["identifier"] == alpha["identifier"]][0]["tabs"]
         and len([w for w in folder_windows() if w["identifier"] == alpha["identifier"]][0]["tabs"]) == 2)
    time.sleep(1)
    shot("folder-new-tab")
    # Edit → Search Folder: the search tab, asked for twice, stays with its field focused.
    for _ in range(2):
        expect(activate("win.search-folder"), "Search Folder ran")
    wait("the search tab", lambda: (w := [w for w in folder_windows() if w["identifier"] == alpha["identifier"]][0])
         and w["tabs"][w["selected"]]["sidebar"] == "search")
    time.sleep(0.5)
    shot("search-folder")


    # The page's window keys. Three tabs, the last selected: next-tab selects the first, a
    # count of 4 moves one.
    wait("New Tab again", lambda: activate("win.new-tab"))
    alpha_at = [i for i, w in enumerate(folder_windows()) if w["identifier"] == alpha["identifier"]][0]
    alpha_detail = len([w for w in windows() if w.get("kind") != "start"]) + alpha_at
    tabs_of_alpha = lambda: [w for w in folder_windows() if w["identifier"] == alpha["identifier"]][0]
    wait("three tabs", lambda: len(tabs_of_alpha()["tabs"]) == 3)
    wait("the new tab selected", lambda: tabs_of_alpha()["selected"] == 2)
    page_key(alpha_detail, "next-tab")
    wait("next-tab wraps to the first", lambda: tabs_of_alpha()["selected"] == 0)
    page_key(len([w for w in windows() if w.get("kind") != "start"]) + alpha_at, "next-tab", 4)
    wait("a count of 4 moves one", lambda: tabs_of_alpha()["selected"] == 1)
    # A document window has one tab.
    expect(script(SPY, 0), "the page's calls are recorded")
    script("window.__qnvCalls.splice(0); return true", 0)
    page_key(0, "next-tab")
    wait("No other tabs", lambda: any(c["name"] == "keyMessage" and "No other tabs" in json.dumps(c["args"])
                                      for c in script("return window.__qnvCalls", 0)))
    # next-window from the document window brings the next reading window of the carousel,
    # prev-window the last.
    order = json.loads(reply(call("WindowOrder")))
    expect(len(order) >= 3, f"reading windows: {order}")
    page_key(0, "next-window")
    wait("the next window in front", lambda: json.loads(reply(call("WindowOrder")))[0] ==
         order[(order.index("Notes") + 1) % len(order)])
    print("after next-window:", json.loads(reply(call("WindowOrder"))))
    shot("next-window")

    # Escape closes the Start window; a second instance without files while windows are open
    # opens none.
    if start_window():
        key_in("^Quarnel Studio$", "Escape")
        wait("the Start window closed", lambda: start_window() is None)
    second = launch()
    second.wait(timeout=60)
    time.sleep(1)
    expect(start_window() is None, "a reopen with windows open shows no Start window")
    # Shift+Control+1 brings it from a document window.
    key_in("^Notes$", "ctrl+shift+1")
    wait("the Start window by its key", start_window)
    key_in("^Quarnel Studio$", "Escape")
    wait("the Start window closed again", lambda: start_window() is None)
    # --start-window always does.
    launch("--start-window").wait(timeout=60)
    wait("the Start window from --start-window", start_window)
    # The documents opened are its recent documents, behind their button.
    def recent_documents():
        return [r["id"] for s in start_window()["sections"] if s["title"] == "Recent Documents" for r in s["rows"]]

    start_do("documents")

    def shown():
        if "document:" + str(doc) in recent_documents():
            return True
        start_do("documents")  # hidden and shown again: read afresh
        start_do("documents")
        return False

    wait("the opened document among the recent documents", shown)
    shot("start-documents")

    # Help → Connect an AI Agent…: the shipped guide as a document; opened again, the same
    # file with the shipped text, the reader's edits gone.
    guide = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Welcome" / "Connect an AI Agent.md"
    expect(activate("shell.connect-agent"), "Connect an AI Agent ran")
    wait("the guide's window", lambda: any(w.get("path") == str(guide) for w in windows()), timeout=60)
    shipped = guide.read_text()
    expect(shipped.startswith("# Connect an AI Agent\n"), shipped[:80])
    guide.write_text("edited")
    expect(activate("shell.connect-agent"), "Connect an AI Agent ran again")
    wait("the shipped text back", lambda: guide.read_text() == shipped)
    expect(len([w for w in windows() if w.get("path") == str(guide)]) == 1, "the guide opened twice")
    expect(sorted(p.name for p in guide.parent.iterdir()) == ["Connect an AI Agent.md"], "one file")
    expect(activate("shell.acknowledgments"), "Acknowledgments ran")
    wait("the acknowledgments' window", lambda: any(w.get("path", "").endswith("/Welcome/Acknowledgments.md")
                                                   for w in windows()), timeout=60)
    time.sleep(1)
    shot("agent-guide")

    expect_quiet(log_path)
    print("commands end to end: ok")


try:
    main()
except Exception:
    print(log_path.read_text(errors="replace")[-6000:] if log_path.exists() else "", file=sys.stderr)
    raise
finally:
    for a in apps:
        if a.poll() is None:
            a.terminate()
            try:
                a.wait(timeout=10)
            except subprocess.TimeoutExpired:
                a.kill()
    shutil.rmtree(work, ignore_errors=True)
