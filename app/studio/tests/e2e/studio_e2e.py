#!/usr/bin/env python3
"""End-to-end run of quarnel-studio: one application process on the display and session bus
it is started under, driven by keys (xdotool) and looked at through the test interface.
A screenshot is kept after each step; on failure the application's log is printed."""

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

work = Path(tempfile.mkdtemp(prefix="quarnel-e2e-"))
docs = work / "docs"
log_path = OUT / "app.log"
step_no = 0
app = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def gvariant_string(text):
    """The one string of a "('…',)" reply: GVariant's text form of a string reads as Python's."""
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args)


def windows():
    return json.loads(gvariant_string(call("ListWindows")))


def script(index, body):
    return json.loads(gvariant_string(call("RunScript", str(index), body)))


def wait(what, check, timeout=20.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"{step_no:02d}-{name}.png")], check=False)


def keys(*names):
    subprocess.run(["xdotool", "mousemove", "400", "500"], check=True)
    for k in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def main():
    global app
    docs.mkdir()
    doc = docs / "doc.md"
    write(doc, "# Fixture Title\n\nA quokka lives here.\n\nAnother quokka.\n\n## Part\n\nThe last quokka.\n")
    write(docs / "other.md", "# Other\n\ntext\n")
    os.symlink(doc, docs / "link.md")
    # The style manager would wait for the desktop portal's settings, which a loaded test
    # machine starts slowly; the run does not depend on them.
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT, env=env)

    # Opening: the page's first heading is the core's first outline entry, and the title.
    ws = wait("the first window", lambda: (w := windows()) and w[0]["title"] == "Fixture Title" and w, timeout=60)
    outline = json.loads(subprocess.run([str(QUARNEL), "render", str(doc), "--json"], capture_output=True,
                                        text=True, check=True).stdout)["outline"]
    # The first web process can take long to start on a loaded machine.
    h1 = wait("the page's heading", lambda: script(0, "const h = document.querySelector('h1'); return h && h.textContent"),
              timeout=120)
    expect(h1 == outline[0]["text"] == ws[0]["title"], f"heading {h1!r}, outline {outline[0]!r}, title {ws[0]['title']!r}")
    # It is the app's own page, served by its scheme, not a bare HTML view.
    origin = script(0, "return location.protocol")
    expect(origin == "qnv-preview:", f"the preview page came from {origin!r}")
    # The page is painted once the preview area (right of the sidebar, whose titles are
    # drawn before the page) is no longer one flat colour.
    def painted():
        probe = OUT / "probe.png"
        subprocess.run(["import", "-window", "root", "-crop", "700x700+340+80", "+repage", str(probe)], check=True)
        return float(subprocess.run(["convert", str(probe), "-format", "%[fx:standard_deviation]", "info:"],
                                    capture_output=True, text=True, check=True).stdout) > 0.02
    wait("the preview to be painted", painted, timeout=30)
    shot("opened")

    # Live: an edit in place marks its block; a rename keeps the window on the new name.
    write(doc, "# Fixture Title\n\nA quokka lives here, changed.\n\nAnother quokka.\n\n## Part\n\nThe last quokka.\n")
    wait("a change mark", lambda: script(0, "return document.querySelectorAll('.qnv-change').length") >= 1)
    shot("edited")
    renamed = docs / "renamed.md"
    os.rename(doc, renamed)
    wait("the window to follow the rename", lambda: windows()[0]["path"] == str(renamed.resolve()))
    write(renamed, "# Fixture Title\n\nA quokka lives here, changed.\n\nAnother quokka, renamed.\n\n## Part\n\nThe last quokka.\n")
    wait("a change mark after the rename",
         lambda: script(0, "return document.body.textContent.includes('renamed')"))
    saved = renamed.read_text()
    renamed.unlink()
    wait("the missing capsule", lambda: windows()[0]["missing"])
    expect(script(0, "return document.querySelector('h1').textContent") == "Fixture Title", "the last text is kept")
    shot("missing")
    write(renamed, saved)
    wait("the capsule to go", lambda: not windows()[0]["missing"])

    # Find and zoom, by keys.
    keys("ctrl+f")
    wait("the find bar", lambda: windows()[0]["findVisible"])
    type_text("quokka")
    wait("1 of 3", lambda: windows()[0]["findStatus"] == "1 of 3")
    shot("find")
    keys("Return")
    wait("2 of 3", lambda: windows()[0]["findStatus"] == "2 of 3")
    keys("Escape")
    wait("the find bar to close", lambda: not windows()[0]["findVisible"])
    wait("focus back in the page", lambda: windows()[0]["focusInPage"])
    shows = windows()[0]["zoomBadgeShows"]
    keys("ctrl+plus")
    # The badge hides 1.5 s after the change, which a loaded machine's polls can miss.
    wait("115%", lambda: (w := windows()[0])["zoomBadge"] == "115%" and w["zoomBadgeShows"] > shows)
    shot("zoom")
    keys("ctrl+minus", "ctrl+minus")
    wait("85%", lambda: windows()[0]["zoomBadge"] == "85%")
    keys("ctrl+0")
    wait("100%", lambda: windows()[0]["zoomBadge"] == "100%")

    # Right-click on the text: the page's items, none of the web view's navigation,
    # download or inspector items. The page starts right of the sidebar.
    left = int(windows()[0]["pageOrigin"]["x"])
    # Heights from where the page's first paragraph is, whatever the bars above the page take.
    top = int(windows()[0]["pageOrigin"]["y"])
    para = int(script(0, "return document.querySelector('p').getBoundingClientRect().top"))
    down = top + para - 168
    subprocess.run(["xdotool", "mousemove", str(left + 300), str(down + 200), "click", "3"], check=True)
    wait("the context menu request", lambda: windows()[0]["contextMenuRequests"] >= 1)
    menu = wait("the page's menu items", lambda: windows()[0]["contextMenu"])
    shot("context-menu")
    expect(menu[-2:] == ["Print…", "Reload"], f"context menu items: {menu}")
    web_items = {"Back", "Forward", "Stop", "Open Link in New Window", "Download Linked File", "Download Image",
                 "Open Image in New Window", "Inspect Element", "Copy Link", "Paste"}
    expect(not web_items & set(menu), f"web view items in the menu: {menu}")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    # On a paragraph the block's own items come first.
    # On a loaded machine the Escape may still be on its way when the click comes, and the
    # click then only closes the open menu: click again until a new menu is made.
    block_menu = None
    for _ in range(3):
        requests = windows()[0]["contextMenuRequests"]
        subprocess.run(["xdotool", "mousemove", str(left + 100), str(down + 180), "click", "3"], check=True)
        try:
            wait("a new context menu request", lambda: windows()[0]["contextMenuRequests"] > requests, timeout=6.0)
        except AssertionError:
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            continue
        block_menu = wait("the block's menu items", lambda: (m := windows()[0]["contextMenu"]) and m != menu and m)
        break
    expect(block_menu is not None, "no context menu came for the paragraph")
    shot("block-menu")
    expect(block_menu[:3] == ["Annotate Block…", "Copy Block as Markdown", "Copy Reference for Agent"],
           f"block menu items: {block_menu}")
    subprocess.run(["xdotool", "key", "Escape"], check=True)

    # A link to a document outside the document's own folder: nothing is granted there, so a
    # bar asks for its folder.
    (work / "elsewhere").mkdir()
    write(work / "elsewhere" / "away.md", "# Away\n")
    write(renamed, saved + "\nSee [the other one](../elsewhere/away.md).\n")
    wait("the link in the page", lambda: script(0, "return !!document.querySelector('a')"))
    script(0, "document.querySelector('a').click(); return true")
    w = wait("the folder-access bar", lambda: (w := windows()[0]) and "folderAccess" in w["notices"] and w)
    expect(w["notice"] == "This link opens another file in or near \u201celsewhere\u201d.",
           f"last notice: {w['notice']!r}")
    expect(len(windows()) == 1, "a link outside the granted folders opened a window")
    shot("folder-access")

    # One instance: a second start hands its file over and exits; a link finds its window.
    second = subprocess.run([str(STUDIO), str(docs / "other.md")], env=env, timeout=30)
    expect(second.returncode == 0, f"the second instance exited with {second.returncode}")
    wait("two windows", lambda: len(windows()) == 2)
    subprocess.run([str(STUDIO), str(docs / "link.md")], env=env, timeout=30, check=True)
    subprocess.run([str(STUDIO), str(renamed)], env=env, timeout=30, check=True)
    time.sleep(1)
    expect(len(windows()) == 2, "a link to an open file opened another window")

    # Only harmless actions are on the bus: the app's own and those of the desktop's shortcuts.
    actions = gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.List")
    expect(sorted(ast.literal_eval(actions)[0]) ==
           sorted(["about", "open-folder", "preferences", "quit", "start-window", "listen", "read-document",
                   "what-changed", "read-newest", "add-note", "mark", "pause-listening", "resume-listening",
                   "next-section", "previous-section", "open-document", "go-to-section", "next-change",
                   "previous-change", "compare-again", "change-text-size", "find", "mark-as-read",
                   "next-paragraph", "previous-paragraph", "change-reading-speed", "what-am-i-listening-to"]),
           f"exported actions: {actions}")

    # Bad input: each gets its alert or its window, and the application stays up.
    os.mkfifo(docs / "pipe.md")
    os.symlink(docs / "loop-b", docs / "loop-a")
    os.symlink(docs / "loop-a", docs / "loop-b")
    for name, title in [("missing.md", "Couldn't open missing.md"), ("pipe.md", "Couldn't open pipe.md"),
                        ("loop-a", "Couldn't open loop-a")]:
        subprocess.run([str(STUDIO), str(docs / name)], env=env, timeout=30, check=True)
        wait(f"the alert for {name}", lambda: gvariant_string(call("LastAlert")).startswith(title))
    shot("alert")
    # A folder opens a folder window, not a document window.
    subprocess.run([str(STUDIO), str(docs)], env=env, timeout=30, check=True)
    wait("the folder window", lambda: len(json.loads(gvariant_string(call("ListFolderWindows")))) == 1)
    expect(len(windows()) == 2, "a folder opened a document window")
    write(docs / "binary.md", b"# Bytes \xff\xfe\x00\x01 here\n", "wb")
    write(docs / "two\nlines.md", "# Newline name\n")
    with open(docs / "big.md", "wb") as f:
        f.write(b"x" * (25 * 1024 * 1024))
    for name in ["binary.md", "two\nlines.md", "big.md"]:
        subprocess.run([str(STUDIO), str(docs / name)], env=env, timeout=30, check=True)
    wait("windows for the odd files", lambda: len(windows()) == 5)
    by_name = {Path(w["path"]).name: w for w in windows()}
    wait("U+FFFD for invalid UTF-8", lambda: "\ufffd" in script(
        [Path(w["path"]).name for w in windows()].index("binary.md"), "return document.body.textContent"))
    wait("the core's size message", lambda: (w := {Path(x["path"]).name: x for x in windows()}["big.md"])["failure"])
    expect(by_name["two\nlines.md"]["title"] in ("Newline name", "two\nlines.md"), "a name with a newline opens")
    shot("bad-input")
    # A link of the app's scheme that names nothing reaches it and is ignored with a log line.
    subprocess.run([str(STUDIO), "quarnel-studio://frob?path=/x"], env=env, timeout=30, check=True)
    wait("one log line for the deep link", lambda: "Ignored a link" in log_path.read_text())
    bad = subprocess.run([str(STUDIO), "--bogus"], env=env, capture_output=True, text=True, timeout=30)
    expect(bad.returncode == 2 and "usage" in bad.stderr, f"an unknown option: {bad.returncode} {bad.stderr!r}")

    # A killed web process reloads the page; three within a minute stop the preview.
    call("KillWebProcess", "0")
    wait("the page back after a kill", lambda: script(0, "return !!document.querySelector('h1')"))
    call("KillWebProcess", "0")
    wait("the page back after a second kill", lambda: script(0, "return !!document.querySelector('h1')"))
    # The second end within a minute turns diagrams off, and a notice bar says so.
    w = wait("the diagrams-off notice", lambda: (w := windows()[0]) and "diagramsOff" in w["notices"] and w)
    expect(w["notice"] == "This document's diagrams stopped the preview; showing them as source",
           f"last notice: {w['notice']!r}")
    shot("diagrams-off")
    call("KillWebProcess", "0")
    wait("the stopped view", lambda: windows()[0]["stopped"])
    shot("stopped")
    call("RetryPreview", "0")
    wait("the preview after Try Again", lambda: not windows()[0]["stopped"] and
         script(0, "return !!document.querySelector('h1')"))
    expect("diagramsOff" not in windows()[0]["notices"], "diagrams stay off after Try Again")
    shot("retried")

    # xdg-open reaches the running application through its desktop file.
    apps = Path(os.environ["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    desktop = (Path(__file__).resolve().parents[4] / "dist" / "studio.quarnel.Studio.desktop").read_text()
    write(apps / "studio.quarnel.Studio.desktop", desktop.replace("Exec=quarnel-studio", f"Exec={STUDIO}"))
    subprocess.run(["xdg-mime", "default", "studio.quarnel.Studio.desktop", "text/markdown"], check=True)
    write(docs / "x.md", "# Through xdg-open\n")
    # As on a GNOME desktop: xdg-open asks GIO, which knows text/markdown by its name.
    subprocess.run(["xdg-open", str(docs / "x.md")], env=dict(env, XDG_CURRENT_DESKTOP="GNOME"), timeout=30,
                   check=False)
    wait("the xdg-open window", lambda: any(w["title"] == "Through xdg-open" for w in windows()), timeout=30)
    shot("xdg-open")

    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=20) == 0, "quit ends the application")

    # The next start remembers the last reading: an outside change since then shows the
    # unread bar.
    write(renamed, renamed.read_text().replace("The last quokka.", "The last quokka, changed while closed."))
    app = subprocess.Popen([str(STUDIO), str(renamed)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT, env=env)
    w = wait("the unread bar", lambda: (w := windows()) and "unread" in w[0]["notices"] and w[0], timeout=120)
    expect(w["notice"].startswith("1 change since you last read"), f"unread notice: {w['notice']!r}")
    shot("unread")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=20) == 0, "quit ends the second run")

    # Without a session bus the application runs alone instead of hanging.
    lone = subprocess.Popen([str(STUDIO), str(renamed)], env=dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait("a lone instance's window", lambda: subprocess.run(["xdotool", "search", "--name", "Fixture Title"],
                                                                capture_output=True).returncode == 0, timeout=30)
        shot("lone-instance")
        expect(lone.poll() is None, "the lone instance keeps running")
    finally:
        lone.terminate()
        lone.wait(timeout=20)


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    # The other end-to-end scripts keep their screenshots in the same folder, each under
    # its own prefix, while they run beside this one: only this run's are cleared.
    for old in OUT.glob("[0-9][0-9]-*.png"):
        old.unlink(missing_ok=True)
    try:
        main()
        expect_quiet(log_path)
        print(f"end-to-end run passed; screenshots in {OUT}")
    except Exception as e:  # noqa: BLE001 — every failure ends the same way
        shot("failure")
        print(f"FAILED: {e}\n--- application log ({log_path}) ---")
        print(log_path.read_text(errors="replace") if log_path.exists() else "(none)")
        sys.exit(1)
    finally:
        if app and app.poll() is None:
            app.kill()
        shutil.rmtree(work, ignore_errors=True)
