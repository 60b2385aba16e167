#!/usr/bin/env python3
"""End-to-end run of documents as tabs of a document window: a link Control-clicked in a
document window's page opens its document as a tab beside it, the header follows the selected
tab, the page's "gt" and "gT" (typed by xdotool) switch tabs, a tab's close button leaves the
others, and Back from a document that replaced another (a folder step) brings that one back
in its place. Read through the test interface; screenshots are kept in the output folder; on
failure the application's log is printed."""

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
from studio_bus import Shots, call, expect, wait

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])

work = Path(tempfile.mkdtemp(prefix="quarnel-tabs-e2e-"))
log_path = OUT / "tabs-app.log"
shot = Shots(OUT, "tabs")
apps = []

HEADING = "const h = document.querySelector('h1'); return h ? h.textContent : '';"


def windows():
    return json.loads(call("ListWindows"))


def script(index, body):
    return json.loads(call("RunScript", str(index), json.dumps(body)))


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)


def window_origin(title):
    ids = xdotool("search", "--onlyvisible", "--name", f"^{title}$").stdout.split()
    expect(ids, f"no X window named {title!r}")
    geo = xdotool("getwindowgeometry", "--shell", ids[-1]).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def keys(*names, at):
    # Under a bare X server the keyboard goes where the pointer is.
    xdotool("mousemove", int(at[0]), int(at[1]))
    for k in names:
        xdotool("key", "--clearmodifiers", k)


def link_spot(name="b.md", page="a.md"):
    """The screen position of the middle of the link to `name` in `page`."""
    at = index_of(page)
    rect = steady("the link", lambda: script(at, f"const e = document.querySelector('a[data-qnv-href^=\"{name}\"], a[href^=\"{name}\"]');"
                                                 "const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height];"))
    view = steady("the page", lambda: windows()[at]["previewSpot"])
    x0, y0 = window_origin(windows()[at]["windowTitle"])
    return x0 + view[0] + rect[0] + rect[2] / 2, y0 + view[1] + rect[1] + rect[3] / 2


def control_click(x, y):
    xdotool("mousemove", int(x), int(y))
    time.sleep(0.3)
    xdotool("keydown", "ctrl")
    xdotool("click", "1")
    xdotool("keyup", "ctrl")


def index_of(name):
    return next(i for i, w in enumerate(windows()) if w["path"].endswith("/" + name))


def by_name(name):
    found = [w for w in windows() if w["path"].endswith("/" + name)]
    return found[0] if found else None


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    docs = work / "docs"
    docs.mkdir(parents=True)
    (docs / "a.md").write_text("# Alpha\n\nRead [the beta page](b.md#one) next, or [zeta](z.md).\n\n"
                               + "\n\n".join(f"Alpha paragraph {i}." for i in range(10)) + "\n")
    (docs / "b.md").write_text("# Beta\n\n## One\n\nBeta's first section, before [gamma](c.md).\n\n"
                               "## Two\n\nBeta's second.\n")
    (docs / "c.md").write_text("# Gamma\n\nThe last of the folder.\n")
    (docs / "z.md").write_text("# Zeta\n\nOpened beside Alpha, closed by its key.\n")
    config = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio"
    config.mkdir(parents=True, exist_ok=True)
    (config / "defaults.json").write_text(json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start", "keyboardNavigation": "vim"}}))

    app = subprocess.Popen([str(STUDIO), str(docs / "a.md")], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1"))
    apps.append(app)
    wait("Alpha painted", lambda: len(windows()) == 1 and script(0, HEADING) == "Alpha", timeout=90)
    time.sleep(1)

    # Control and a click on the link, as a reader opens it in a new tab.
    x, y = link_spot()
    control_click(x, y)
    beta = wait("Beta as a second tab of Alpha's window",
                lambda: len(windows()) == 2 and (b := by_name("b.md")) and b["windowTabs"] == 2 and b)
    alpha = by_name("a.md")
    expect(alpha["window"] == beta["window"], "Beta opened in a window of its own")
    time.sleep(2)
    expect(len(windows()) == 2 and by_name("b.md")["windowPages"] == 2, f"one click, more tabs: {windows()}")
    wait("Beta selected, its title in the header", lambda: by_name("b.md")["selectedTab"]
         and by_name("b.md")["windowTitle"] == "Beta")
    wait("Beta painted at the link's anchor", lambda: script(index_of("b.md"), HEADING) == "Beta"
         and by_name("b.md")["section"] == "one", timeout=60)
    time.sleep(1)
    shot("link-opened-as-tab")

    # The page's keys: "gt" to the next tab (wrapping to Alpha), "gT" back to Beta.
    view = by_name("b.md")["previewSpot"]
    x0, y0 = window_origin("Beta")
    page_at = (x0 + view[0] + 300, y0 + view[1] + 300)
    keys("g", "t", at=page_at)
    wait("gt selects Alpha, the header follows", lambda: by_name("a.md")["selectedTab"]
         and by_name("a.md")["windowTitle"] == "Alpha")
    time.sleep(0.5)
    shot("next-tab-alpha")
    keys("g", "T", at=page_at)
    wait("gT selects Beta again", lambda: by_name("b.md")["selectedTab"] and by_name("b.md")["windowTitle"] == "Beta")

    # A second Control-click of the same link brings Beta forward; no third tab.
    keys("g", "t", at=page_at)
    wait("Alpha again", lambda: by_name("a.md")["selectedTab"])
    time.sleep(0.5)
    # The tab bar above the pages moved the link down.
    x, y = link_spot()
    until("Beta brought forward", lambda: control_click(x, y), lambda: by_name("b.md")["selectedTab"])
    time.sleep(1)
    expect(len(windows()) == 2, f"the link opened {len(windows())} documents")

    # Back after a replacement: Beta steps to its neighbour Gamma, which takes its place;
    # Back (Control+O) from Gamma brings Beta back where Gamma stood.
    keys("colon", "n", "Return", at=page_at)
    wait("Gamma in Beta's place", lambda: by_name("c.md") and not by_name("b.md"), timeout=60)
    wait("Gamma painted", lambda: script(index_of("c.md"), HEADING) == "Gamma", timeout=60)
    gamma_window = by_name("c.md")["window"]
    time.sleep(1)
    shot("step-replaced-beta")
    gamma_title = by_name("c.md")["windowTitle"]
    gx, gy = window_origin(gamma_title)
    keys("ctrl+o", at=(gx + view[0] + 300, gy + view[1] + 300))
    wait("Beta back in Gamma's place", lambda: by_name("b.md") and not by_name("c.md"), timeout=60)
    back = by_name("b.md")
    expect(back["window"] == gamma_window, "Beta came back in another window")
    expect(back["windowTabs"] == 1 and back["selectedTab"], f"Beta's window: {back}")
    wait("Beta painted again", lambda: script(index_of("b.md"), HEADING) == "Beta", timeout=60)
    time.sleep(1)
    shot("back-after-replacement")

    # Control+W in a window of two tabs closes the selected one; the window and the other stay.
    # Without a window manager the windows overlap: Alpha's is raised by hand.
    alpha_ids = xdotool("search", "--onlyvisible", "--name", "^Alpha$").stdout.split()
    expect(alpha_ids, "Alpha's window is not on screen")
    xdotool("windowraise", alpha_ids[-1])
    time.sleep(0.5)
    x, y = link_spot("z.md")
    control_click(x, y)
    zeta = wait("Zeta as a tab of Alpha's window", lambda: (d := by_name("z.md")) and d["windowTabs"] == 2
                 and d["selectedTab"] and d["windowTitle"] == "Zeta" and d)
    wait("Zeta painted", lambda: script(index_of("z.md"), HEADING) == "Zeta", timeout=60)
    time.sleep(1)
    shot("zeta-beside-alpha")
    dx, dy = window_origin("Zeta")
    keys("ctrl+w", at=(dx + view[0] + 300, dy + view[1] + 300))
    wait("Zeta closed, Alpha selected", lambda: not by_name("z.md") and by_name("a.md")["selectedTab"]
         and by_name("a.md")["windowTabs"] == 1 and by_name("a.md")["windowTitle"] == "Alpha")
    expect(by_name("a.md")["window"] == zeta["window"], "Alpha's window went with Zeta")
    time.sleep(1)
    shot("zeta-closed")

    # A tab dragged onto another window's tab bar goes back to its own window. Each window gets
    # a second tab, so that both bars show, and the two windows are set side by side.
    control_click(*link_spot("z.md"))
    wait("Zeta beside Alpha again", lambda: (d := by_name("z.md")) and d["windowTabs"] == 2)
    beta_ids = xdotool("search", "--onlyvisible", "--name", "^Beta").stdout.split()
    xdotool("windowraise", beta_ids[-1])
    time.sleep(0.5)
    control_click(*link_spot("c.md", "b.md"))
    wait("Gamma beside Beta", lambda: (d := by_name("c.md")) and d["windowTabs"] == 2
         and d["window"] == by_name("b.md")["window"])
    for title, x_at in (("Zeta", 0), ("Gamma", 640)):
        found = xdotool("search", "--onlyvisible", "--name", f"^{title}$").stdout.split()
        xdotool("windowsize", found[-1], 630, 900)
        xdotool("windowmove", found[-1], x_at, 0)
    time.sleep(1.5)
    shot("side-by-side")
    zx, zy = window_origin("Zeta")
    gx, gy = window_origin("Gamma")
    bar_y = by_name("z.md")["previewSpot"][1] - 22
    # Zeta is the second of two tabs across Alpha's window.
    xdotool("mousemove", zx + 470, zy + bar_y)
    xdotool("mousedown", "1")
    for step in range(1, 21):
        xdotool("mousemove", zx + 470 + step * 20, zy + bar_y + (step % 3))
        time.sleep(0.05)
    xdotool("mousemove", gx + 150, gy + bar_y)
    time.sleep(0.5)
    xdotool("mouseup", "1")
    time.sleep(2)
    shot("tab-dragged-across")
    wait("every tab in its own window", lambda: by_name("z.md")["window"] == by_name("a.md")["window"]
         and by_name("c.md")["window"] == by_name("b.md")["window"]
         and all(w["windowTabs"] == 2 and w["windowPages"] == 2 for w in windows()))
    # And closing it afterwards closes its page there.
    zx, zy = window_origin(by_name("a.md")["windowTitle"])
    keys("ctrl+w", at=(zx + 300, zy + 400))
    time.sleep(1)
    expect(app.poll() is None, "the application is still running")
    expect(app.poll() is None, "the application is still running")

    expect_quiet(log_path)
    print("document tabs end to end: ok")


try:
    main()
except Exception:
    shot("failed")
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
