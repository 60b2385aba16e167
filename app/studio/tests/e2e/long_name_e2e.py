#!/usr/bin/env python3
"""End-to-end run of a missing file with a very long name, on a 1024×768 screen:
quarnel-studio is asked to open a file whose name has 10,000 characters. The alert that
says it couldn't open it comes up with the name shortened in the middle, the whole alert
(its button with it) on the screen, and its Copy Name button puts the full path on the
clipboard. A short missing name is opened the same way first, for comparison: both times
are printed (the test bounds the wait only by its time-out)."""

import ast
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]
SCREEN = (1024, 768)

work = Path(tempfile.mkdtemp(prefix="quarnel-long-name-e2e-"))
log_path = OUT / "long-name-app.log"
app = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def call(method, *args):
    value = ast.literal_eval(gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args))
    if isinstance(value, tuple):
        return value[0] if value else None
    return value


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
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def alerts():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Couldn"], capture_output=True, text=True)
    return r.stdout.split()


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
                         check=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def clipboard():
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=10)
    return r.stdout if r.returncode == 0 else None


def open_missing(path):
    """Opens `path` and answers how long until the alert's window is on the screen, in s."""
    start = time.monotonic()
    call("Open", str(path))
    found = wait("the alert", alerts, timeout=60)
    return time.monotonic() - start, found[0]


def main():
    global app
    doc = work / "doc.md"
    doc.write_text("# Long Names\n\nA document to keep the application open.\n")
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT, env=env)
    wait("the window", lambda: "Long Names" in call("ListWindows"), timeout=60)

    short_time, short = open_missing(work / "missing.md")
    expect(call("LastAlert").startswith("Couldn't open missing.md"), f"alert {call('LastAlert')!r}")
    subprocess.run(["xdotool", "windowfocus", "--sync", short], check=True)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait("the short name's alert to close", lambda: not alerts())

    name = "n" * 4000 + "-middle-" + "m" * 5985 + "-end.md"
    expect(len(name) == 10000, f"the name has {len(name)} characters")
    long_path = work / name
    long_time, window = open_missing(long_path)
    text = call("LastAlert")
    title = text.split("\n")[0]
    expect(title.startswith("Couldn't open nnnn") and title.endswith("mm-end.md") and "\u2026" in title,
           f"the title is not the name shortened in the middle: {title!r}")
    expect(len(title) < 120, f"the title has {len(title)} characters")
    subprocess.run(["import", "-window", "root", str(OUT / "long-name-alert.png")], check=False)
    x, y, w, h = geometry(window)
    expect(x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1],
           f"the alert at {x},{y} {w}x{h} is not wholly on the {SCREEN[0]}x{SCREEN[1]} screen")
    print(f"alert up after {long_time:.3f} s for the long name, {short_time:.3f} s for the short one")

    # Copy Name follows the default (OK) button; Tab reaches it.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "key", "Tab", "Return"], check=True)
    got = wait("the full name on the clipboard", lambda: (c := clipboard()) and c.endswith("-end.md") and c)
    expect(got == str(long_path), f"the clipboard holds {len(got)} characters, not the path")
    wait("the alert to close", lambda: not alerts())

    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")
    print("long name end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    main()
except Exception:
    subprocess.run(["import", "-window", "root", str(OUT / "long-name-failure.png")], check=False)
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
