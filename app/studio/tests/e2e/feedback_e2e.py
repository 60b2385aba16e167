#!/usr/bin/env python3
"""End-to-end run of Send Feedback…: the Help menu's command and the Privacy pane's button
(clicked by xdotool) each hand the stand-in e-mail portal one message with a subject and the
support address, whose body is two empty lines, "---", then the app, core and system lines;
the system line is /etc/os-release's PRETTY_NAME.

Usage: feedback_e2e.py STUDIO PORTAL-STAND-IN OUT   (under dbus-run-session and Xvfb)
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from studio_bus import call, expect, wait

STUDIO, PORTAL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])


def pretty_name():
    for path in ("/etc/os-release", "/usr/lib/os-release"):
        try:
            text = Path(path).read_text()
        except OSError:
            continue
        found = re.findall(r'^PRETTY_NAME=["\']?(.*?)["\']?$', text, re.M)
        return found[-1] if found and found[-1] else "Linux"
    return "Linux"


def window_named(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                           capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                         text=True).stdout
    g = dict(line.split("=") for line in out.split() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def focus(window):
    """The pointer over the window and the window focused: the keyboard follows the pointer."""
    x, y, w, h = geometry(window)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + 10)])
    subprocess.run(["xdotool", "windowraise", window])
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10)
    time.sleep(0.4)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="quarnel-feedback-e2e-"))
    calls = work / "email-calls.jsonl"
    portal = subprocess.Popen([str(PORTAL), str(calls)], stdout=subprocess.PIPE, text=True)
    app = None
    try:
        expect(portal.stdout.readline().strip() == "ready", "the stand-in portal did not take its name")
        doc = work / "doc.md"
        doc.write_text("# Feedback\n")
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1")
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(OUT / "feedback-app.log", "w"),
                               stderr=subprocess.STDOUT, env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        expect(call("Activate", "'shell.send-feedback'") is True, "Help → Send Feedback… ran")
        lines = wait("the feedback message", lambda: calls.exists() and calls.read_text().splitlines())
        expect(len(lines) == 1, f"{len(lines)} e-mail calls")
        message = json.loads(lines[0])
        expect(message["subject"] and message["addresses"] and not message["attachments"], f"{message}")
        body = message["body"]
        expect(body.startswith("\n\n---\napp: "), f"the body begins {body[:20]!r}")
        keys = [line.split(": ", 1)[0] for line in body.split("\n")[3:]]
        expect(keys == ["app", "core", "system"], f"the lines are {keys}")
        expect(body.endswith("\nsystem: " + pretty_name()), f"the body ends {body[-60:]!r}")

        # The Privacy pane's button: Control+comma in the document's window, the seventh tab
        # along the settings window's bottom, then the button below the pane's two texts.
        document = wait("the document's window", lambda: window_named("Feedback"), timeout=60)
        settings = None
        for _ in range(5):
            focus(document)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+comma"], check=True)
            try:
                settings = wait("the settings window", lambda: window_named("Settings"), timeout=10)
                break
            except AssertionError:
                continue
        expect(settings, "Control+comma opened no settings window")
        time.sleep(2)  # mapped, then ready for the pointer
        x, y, w, h = geometry(settings)
        # A window just mapped may miss its first click; a second on the same tab is harmless.
        for _ in range(10):
            subprocess.run(["xdotool", "mousemove", str(x + w * 13 // 14), str(y + h - 28), "click", "1"],
                           check=True)
            time.sleep(1)
            if json.loads(call("SettingsPane", "'privacy'")).get("shown"):
                break
        expect(json.loads(call("SettingsPane", "'privacy'")).get("shown"), "the Privacy pane is not shown")
        time.sleep(0.5)
        subprocess.run(["xdotool", "mousemove", str(x + 97), str(y + 377), "click", "1"], check=True)
        lines = wait("the second message", lambda: len(calls.read_text().splitlines()) == 2 and
                     calls.read_text().splitlines())
        expect(json.loads(lines[1])["body"] == body, "the Privacy pane's message differs")
        subprocess.run(["import", "-window", "root", str(OUT / "feedback-privacy.png")])
        print("feedback end to end: ok")
    finally:
        if app:
            app.terminate()
            app.wait(timeout=30)
        portal.terminate()
        portal.wait()


if __name__ == "__main__":
    main()
