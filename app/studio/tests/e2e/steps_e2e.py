#!/usr/bin/env python3
"""End-to-end run of "next-document" and "prev-document" over a folder of a.md, b.md and c.md,
typed as a reader types them (vim's ":n", ":5n", ":N"; xdotool) into the real program with the
real core and WebKitGTK: in a document window, whose neighbour takes its place; in a folder
window, which steps inside its own tree and shows its second document in the warm web view;
and with the sandbox probe forced on, where the step waits behind the documents bar until the
folder is granted. Read through the test interface; a screenshot is kept after each step; on
failure the application's log is printed."""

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
from pointer import steady

STUDIO, QUARNEL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-steps-e2e-"))
log_path = OUT / "steps-app.log"
step_no = 0
app = None

TOAST = "const t = document.querySelector('.qnv-toast'); return t && !t.hidden ? t.textContent : '';"
HEADING = "const h = document.querySelector('h1'); return h ? h.textContent : '';"


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def reply(text):
    text = text.replace("(true,)", "(True,)").replace("(false,)", "(False,)").replace("(uint32 ", "(")
    value = ast.literal_eval(text)
    if isinstance(value, tuple):
        return value[0] if value else None
    return value


def call(method, *args):
    return reply(gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args))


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


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"steps-{step_no:02d}-{name}.png")], check=False)


def keys(*names, at=(700, 500)):
    # Under a bare X server the keyboard goes where the pointer is.
    subprocess.run(["xdotool", "mousemove", str(at[0]), str(at[1])], check=True)
    for k in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)


def vim(command):
    """A command line of the page's vim keys, typed and entered."""
    keys("colon", *list(command), "Return")


def details():
    return json.loads(call("ListDetails"))


def document_windows():
    return json.loads(call("ListWindows"))


def folder_windows():
    return json.loads(call("ListFolderWindows"))


def script(index, body):
    return json.loads(call("RunScript", str(index), body))


def shown_heading(index=0):
    return script(index, HEADING)


def toast(index=0):
    return script(index, TOAST)


def window_origin(title):
    ids = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True).stdout.split()
    expect(ids, f"no X window named {title!r}")
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def click_notice(title, state, bar, label):
    """A click on a notice bar's button; `state` reads the window that shows it."""
    spot = steady(f"the {label!r} button on the {bar} bar", lambda: next(
        (b for b in state()["noticeButtons"] if b["bar"] == bar and b["label"] == label), None))
    x0, y0 = window_origin(title)
    subprocess.run(["xdotool", "mousemove", str(int(x0 + spot["x"] + spot["width"] / 2)),
                    str(int(y0 + spot["y"] + spot["height"] / 2)), "click", "1"], check=True)


def choose_folder(folder):
    """Answers the folder chooser as a reader does: the location typed, then accepted."""
    ids = wait("the folder chooser", lambda: subprocess.run(
        ["xdotool", "search", "--name", "Allow access to this folder"], capture_output=True,
        text=True).stdout.split(), timeout=20)
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    subprocess.run(["xdotool", "mousemove", str(int(values["X"]) + 200), str(int(values["Y"]) + 20)], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "10", str(folder) + "/"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True)
    time.sleep(0.5)
    if subprocess.run(["xdotool", "search", "--name", "Allow access to this folder"], capture_output=True,
                      text=True).stdout.split():
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True)
    wait("the chooser to close", lambda: not subprocess.run(
        ["xdotool", "search", "--name", "Allow access to this folder"], capture_output=True,
        text=True).stdout.split(), timeout=20)


def settings(config, navigation):
    folder = config / "quarnel-studio"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "defaults.json").write_text(json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start", "keyboardNavigation": navigation}}))


def launch(target, env=None):
    # The style manager would wait for the desktop portal's settings; the run does not need them.
    env = dict(env or os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    return subprocess.Popen([str(STUDIO), str(target)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                            env=env)


def quit_app():
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")


def only_document(name):
    """The one document window, showing `name`, its page painted."""
    seen = []

    def check():
        w = document_windows()
        seen[:] = [[Path(x["path"]).name for x in w]]
        return len(w) == 1 and w[0]["path"].endswith("/" + name) and shown_heading() == name[0].upper() and w
    try:
        return wait(f"one window on {name}", check)
    except AssertionError as e:
        raise AssertionError(f"{e}; windows: {seen}") from None


def document_window_steps(docs):
    global app
    app = launch(docs / "c.md")
    only_document("c.md")
    shot("document-c")
    vim("n")
    wait("Last document", lambda: toast() == "Last document")
    shot("document-last")
    expect(len(document_windows()) == 1, "a step from the last document opened a window")

    # The neighbour takes the window's place; the count runs to the end and stops there.
    vim("N")
    only_document("b.md")
    shot("document-b-in-place")
    vim("N")
    only_document("a.md")
    vim("N")
    wait("First document", lambda: toast() == "First document")
    shot("document-first")
    vim("5n")
    only_document("c.md")
    shot("document-count-5")
    # A neighbour open elsewhere comes forward and the window stepped from stays.
    call("Open", str(docs / "b.md"))
    wait("b.md in a second window", lambda: len(document_windows()) == 2)
    wait("b.md painted", lambda: any(shown_heading(i) == "B" for i in range(2)))
    time.sleep(0.5)
    vim("n")
    # c.md's window is in front: the keys reach its page, which is at the end of the folder.
    c_index = next(i for i, w in enumerate(document_windows()) if w["path"].endswith("/c.md"))
    deadline = time.monotonic() + 20
    while toast(c_index) != "Last document" and time.monotonic() < deadline:
        vim("n")
        time.sleep(0.5)
    expect(toast(c_index) == "Last document", "c.md's window did not come forward")
    time.sleep(1)
    paths = sorted(Path(w["path"]).name for w in document_windows())
    expect(paths == ["b.md", "c.md"], f"windows after stepping to an open neighbour: {paths}")
    shot("document-neighbour-forward")
    quit_app()

    # Fifty steps in a row end on one document, with no stray window.
    app = launch(docs / "a.md")
    only_document("a.md")
    subprocess.run(["xdotool", "mousemove", "700", "500"], check=True)
    for _ in range(50):
        subprocess.run(["xdotool", "key", "--clearmodifiers", "colon", "n", "Return"], check=True)
    # Keys typed while a neighbour's page loads have no page to reach; on a busy machine the
    # burst can end before c.md's window takes keys, so a few slower steps finish the walk.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            w = document_windows()
            if len(w) == 1 and w[0]["path"].endswith("/c.md") and shown_heading() == "C":
                break
        except (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, IndexError,
                subprocess.TimeoutExpired):
            pass
        subprocess.run(["xdotool", "key", "--clearmodifiers", "colon", "n", "Return"], check=True)
        time.sleep(1)
    only_document("c.md")
    time.sleep(3)
    windows = document_windows()
    expect(len(windows) == 1 and windows[0]["path"].endswith("/c.md"), f"after fifty steps: {windows!r}")
    visible = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^[ABC]$"], capture_output=True,
                             text=True).stdout.split()
    expect(len(visible) == 1, f"{len(visible)} document windows on screen after fifty steps")
    shot("document-fifty-steps")
    quit_app()


def folder_window_steps(docs):
    global app
    app = launch(docs)
    wait("the folder's first document", lambda: shown_heading() == "A", timeout=120)
    warm = wait("the warm view loaded", lambda: (w := folder_windows()[0]["warm"])["ready"] and w)
    expect(not details()[0]["adopted"], "the first document found a warm view")
    # The reader clicks into the page so that its keys go there.
    subprocess.run(["xdotool", "mousemove", "700", "500", "click", "1"], check=True)
    wait("the page focused", lambda: details()[0]["focusInPage"])
    vim("n")
    wait("b.md in the tab", lambda: shown_heading() == "B")
    state = details()[0]
    expect(state["adopted"], "the second document did not show in the warm view")
    after = folder_windows()[0]
    expect(after["warm"]["view"] != warm["view"] and after["warm"]["view"], "no new warm view started loading")
    expect(len(document_windows()) == 0 and len(after["tabs"]) == 1, "a folder step left its window")
    shot("folder-b-warm")
    vim("5n")
    wait("c.md in the tab", lambda: shown_heading() == "C")
    vim("n")
    wait("Last document", lambda: toast() == "Last document")
    vim("N")
    wait("b.md in the tab again", lambda: shown_heading() == "B")
    vim("N")
    wait("a.md in the tab", lambda: shown_heading() == "A")
    vim("N")
    wait("First document", lambda: toast() == "First document")
    shot("folder-first")

    # The warm view's crash restarts only itself: the shown page stays, a new warm view loads.
    warm = wait("the warm view loaded again", lambda: (w := folder_windows()[0]["warm"])["ready"] and w)
    expect(call("KillWarmView", "0") is True, "no warm view to end")
    wait("a new warm view", lambda: (w := folder_windows()[0]["warm"])["view"] != warm["view"] and w["ready"])
    expect(shown_heading() == "A" and not details()[0]["stopped"], "the shown page went with the warm view")
    vim("n")
    wait("b.md in the tab after the crash", lambda: shown_heading() == "B")
    expect(details()[0]["adopted"], "the restarted warm view was not used")
    shot("folder-warm-restarted")
    quit_app()


def sandboxed_steps(docs, base_env):
    global app
    config = work / "config-sandbox"
    settings(config, "vim")
    env = dict(base_env, QUARNEL_STUDIO_SANDBOX="1", XDG_CONFIG_HOME=str(config))
    app = launch(docs / "a.md", env)
    only_document("a.md")
    vim("n")
    bar = wait("the documents bar", lambda: (b := details()[0]["folderAccess"]) and b)
    expect(bar[0] == "The next document is in \u201cdocs\u201d.", f"bar: {bar!r}")
    expect(details()[0]["waitingStep"] == 1, f"parked {details()[0]['waitingStep']}")
    expect(len(document_windows()) == 1, "a step opened a window without access")
    shot("sandbox-documents-bar")
    click_notice("A", lambda: details()[0], "folderAccess", "Grant Access\u2026")
    choose_folder(docs)
    only_document("b.md")
    shot("sandbox-granted-step")

    # A step parked in a window that then closes opens nothing once access comes.
    other = work / "other"
    other.mkdir()
    (other / "x.md").write_text("# X\n")
    (other / "y.md").write_text("# Y\n")
    call("Open", str(other / "x.md"))
    wait("x.md's window", lambda: len(document_windows()) == 2)
    wait("x.md painted", lambda: any(shown_heading(i) == "X" for i in range(2)))
    x = next(i for i, w in enumerate(document_windows()) if w["path"].endswith("/x.md"))
    time.sleep(0.5)
    vim("n")
    wait("x.md's step parked", lambda: details()[x]["waitingStep"] == 1)
    keys("ctrl+w")
    wait("x.md's window closed", lambda: len(document_windows()) == 1)
    subprocess.run([str(STUDIO), str(other)], env=dict(env, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1"),
                   timeout=30, check=True)
    wait("the folder window", lambda: len(folder_windows()) == 1)
    time.sleep(3)
    names = [Path(w["path"]).name for w in document_windows()]
    expect(names == ["b.md"], f"windows after the grant: {names}")
    shot("sandbox-closed-parked")
    quit_app()


def main():
    docs = work / "docs"
    docs.mkdir()
    for name in ("a", "b", "c"):
        (docs / f"{name}.md").write_text(f"# {name.upper()}\n\nThe page of {name}.\n")
    settings(Path(os.environ["XDG_CONFIG_HOME"]), "vim")
    document_window_steps(docs)
    folder_window_steps(docs)
    sandboxed_steps(docs, dict(os.environ))
    print("document steps end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    for old in OUT.glob("steps-*.png"):
        old.unlink()
    main()
    expect_quiet(log_path)
except Exception:
    shot("failure")
    if log_path.exists():
        sys.stderr.write(log_path.read_text(errors="replace")[-6000:])
    raise
finally:
    if app and app.poll() is None:
        app.terminate()
        try:
            app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            app.kill()
    shutil.rmtree(work, ignore_errors=True)
