#!/usr/bin/env python3
"""End-to-end run of the actions on the document in front: the app is installed to a prefix
whose share folder is on XDG_DATA_DIRS of a session bus of its own, so the first
`quarnel-studio --action` starts it from the installed service file. Without a window every
action asks for a document; on a document with an Intro and a Setup section, one change made,
the replies are read from the command line, and the same actions run through `gapplication`
answer with a desktop notification caught by python-dbusmock's notification daemon. Screenshots
are kept in the output folder; on failure the application's log is printed."""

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
from studio_bus import Shots, call, expect, gdbus, wait

INNER = "QUARNEL_INTENTS_E2E_PREFIX"
APP_ID = "studio.quarnel.Studio"
NO_DOCUMENT = "Open a document in Quarnel Studio first."

NOTES = """# My Notes

## Intro

A short opening paragraph to start with.

## Setup

First install the tools that the project needs, one after another, with care.

Then set the options of each tool, and check them twice before going on.

Last, run everything once from the start, and write down what went wrong.
"""

GUIDE = """# Guide

## Intro

The intro says a word.

## Setup

Install it, word for word.
"""


def outer(build, out):
    prefix = Path(tempfile.mkdtemp(prefix="quarnel-intents-e2e-")) / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix), "--component", "studio"],
                   check=True, stdout=subprocess.DEVNULL)
    # GIO finds a desktop file only when its program is on the PATH; gapplication asks for it.
    env = dict(os.environ, XDG_DATA_DIRS=f"{prefix}/share:/usr/share", QUARNEL_STUDIO_TEST="1",
               PATH=f"{prefix}/bin:{os.environ.get('PATH', '')}")
    env[INNER] = str(prefix)
    log = out / "intents-app.log"
    try:
        with open(log, "w") as app_log:
            r = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, str(build), str(out)],
                               env=env, stderr=app_log, timeout=500)
    finally:
        shutil.rmtree(prefix.parent, ignore_errors=True)
    if r.returncode != 0:
        print(log.read_text(errors="replace")[-8000:])
    return r.returncode


def python_with_dbusmock():
    """The test runs under whichever python3 comes first; the Debian package installs the
    notification daemon's template for the system's own."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and Path(candidate).exists() and subprocess.run(
                [candidate, "-c", "import dbusmock"], capture_output=True).returncode == 0:
            return candidate
    return None


def start_speech_services(out):
    """PulseAudio with a null sink, and a speechd.conf choosing espeak-ng with pulse output;
    libspeechd starts speech-dispatcher itself on first use."""
    config = Path(os.environ["XDG_CONFIG_HOME"]) / "speech-dispatcher"
    config.mkdir(parents=True, exist_ok=True)
    (config / "speechd.conf").write_text(
        'AudioOutputMethod "pulse"\n'
        'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
        'DefaultModule espeak-ng\n'
        'Timeout 60\n')
    pulse = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-level=error",
                              "-L", "module-null-sink sink_name=quiet", "-L", "module-native-protocol-unix"],
                             stdout=open(out / "intents-pulse.log", "w"), stderr=subprocess.STDOUT)
    wait("PulseAudio", lambda: subprocess.run(["pactl", "info"], capture_output=True).returncode == 0, timeout=20)
    return pulse


def stop_speech_services(pulse):
    for pid_file in (Path(os.environ["XDG_RUNTIME_DIR"]) / "speech-dispatcher" / "pid").glob("*.pid"):
        try:
            os.kill(int(pid_file.read_text().strip()), 15)
        except (OSError, ValueError):
            pass
    if pulse.poll() is None:
        pulse.terminate()
        pulse.wait(timeout=10)


def reader():
    state = json.loads(call("ReadAloud", "0", "state"))
    if "error" in state:
        raise AssertionError(f"ReadAloud: {state['error']}")
    return state


def inner(out):
    prefix = Path(os.environ[INNER])
    studio = str(prefix / "bin" / "quarnel-studio")
    shot = Shots(out, "intents")

    def action(*args):
        return subprocess.run([studio, "--action", *args], capture_output=True, text=True, timeout=120)

    def answer(*args):
        r = action(*args)
        expect(r.returncode == 0, f"--action {args}: {r.returncode} {r.stderr[-400:]!r}")
        expect(r.stdout.count("\n") <= 1, f"--action {args} printed more than one line: {r.stdout!r}")
        return r.stdout.rstrip("\n")

    mock_python = python_with_dbusmock()
    notes_log = out / "notifications.log"
    daemon = None
    if mock_python:
        notes_log.write_text("")
        daemon = subprocess.Popen([mock_python, "-m", "dbusmock", "--template", "notification_daemon",
                                   "-l", str(notes_log)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = None
    pulse = start_speech_services(out)
    try:
        # No window: every action on the document in front asks for one and opens nothing.
        # The first of them starts the app through the installed service file.
        no_window = [("what-changed",), ("go-to-section", "Setup"), ("next-change",), ("previous-change",),
                     ("compare-again",), ("change-text-size", "larger"), ("change-text-size",),
                     ("find", "word"), ("mark-as-read",)]
        for args in no_window:
            expect(answer(*args) == NO_DOCUMENT, f"{args} without a window")
        pid = int(gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                        "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", APP_ID)
                  .strip("(,)").split()[-1])
        expect(json.loads(call("ListDetails")) == [], "an action opened a window")

        # Nothing read yet: the listening actions say so, and the speed still changes.
        reader()  # the test log of words starts here
        for args, want in [(("listen",), NO_DOCUMENT), (("resume-listening",), NO_DOCUMENT),
                           (("next-section",), "Nothing is being read aloud."),
                           (("pause-listening",), "Nothing is being read aloud."),
                           (("what-am-i-listening-to",), "Nothing is being read aloud."),
                           (("add-note", "check this"), "Nothing is being read in Quarnel Studio."),
                           (("mark",), "Nothing is being read in Quarnel Studio."),
                           (("read-newest",), "Nothing new in your folders."),
                           (("read-document", "/nowhere/gone.md"), "That document isn't there any more."),
                           (("change-reading-speed",), "1.1×"), (("change-reading-speed", "slower"), "1×")]:
            got = answer(*args)
            expect(got == want, f"{args} with nothing read: {got!r}")
        for _ in range(12):
            answer("change-reading-speed", "faster")
        expect(answer("change-reading-speed", "faster") == "2×", "faster at 2.0 keeps 2.0")
        expect(json.loads(call("ListDetails")) == [], "a listening action opened a window")

        # A document in a repository, so the change made is one to compare with too.
        docs = Path(os.environ["HOME"]) / "Docs"
        docs.mkdir()
        guide = docs / "Guide.md"
        guide.write_text(GUIDE)
        git = ["git", "-C", str(docs), "-c", "user.name=Test", "-c", "user.email=test@example.org"]
        subprocess.run([*git, "init", "-q"], check=True)
        subprocess.run([*git, "add", "Guide.md"], check=True)
        subprocess.run([*git, "commit", "-qm", "Guide"], check=True)
        # On two busy cores the launch that hands the file over can take a while.
        subprocess.run([studio, str(guide)], check=True, timeout=180)
        wait("the guide painted", lambda: [d for d in json.loads(call("ListDetails")) if d.get("paintedAt")],
             timeout=60)
        shot("opened")

        guide.write_text(GUIDE.replace("The intro says a word.", "The intro now says a word."))
        wait("the change counted", lambda: answer("what-changed") == "1 change since you opened it, in Intro.",
             timeout=60)

        def detail():
            return json.loads(call("ListDetails"))[0]

        expect(answer("go-to-section", "Setup") == "Setup", "go-to-section Setup")
        wait("the reading position at Setup", lambda: detail()["section"] == "setup", timeout=30)
        expect(answer("go-to-section", "Nope") == "There's no section like “Nope” here.", "go-to-section Nope")

        expect(answer("change-text-size", "larger") == "115%", "larger from 100%")
        wait("the zoom applied", lambda: abs(detail()["zoom"] - 1.15) < 1e-9)
        for _ in range(12):
            answer("change-text-size")
        expect(answer("change-text-size", "larger") == "300%", "larger at 300%")
        expect(answer("change-text-size", "actual") == "100%", "actual size")

        expect(answer("find", "word") == "", "find replies nothing")
        wait("the find bar at the first of three", lambda: detail()["findVisible"] and detail()["findStatus"] == "1 of 3")
        time.sleep(0.5)
        shot("find")

        compared = answer("compare-again")
        # Answered once the changes are counted, not as the comparison begins.
        expect(compared.startswith("Compared with the last commit: 1 changed and 0 removed"),
               f"compare-again: {compared!r}")
        time.sleep(1)
        shot("comparing")
        expect(answer("compare-again") == "Not comparing.", "compare-again while comparing")

        expect(answer("next-change") == "", "next-change")
        expect(answer("previous-change") == "", "previous-change")
        expect(answer("mark-as-read") == "Marked as read.", "mark-as-read")
        expect(answer("mark-as-read") == "Nothing new to mark as read.", "mark-as-read again")

        # The same actions on the bus: the launcher's actions, exactly the exported set, and a
        # reply as one notification.
        listed = subprocess.run(["gapplication", "list-actions", APP_ID], capture_output=True, text=True,
                                timeout=60)
        expect(listed.stdout.split() == ["start-window", "listen", "read-newest"],
               f"the launcher's actions: {listed.stdout!r} {listed.stderr!r}")
        exported = ast.literal_eval(gdbus("--dest", APP_ID, "--object-path", "/studio/quarnel/Studio",
                                          "--method", "org.gtk.Actions.List"))[0]
        expect(sorted(exported) ==
               sorted(["about", "open-folder", "preferences", "quit", "start-window", "listen", "read-document",
                       "what-changed", "read-newest", "add-note", "mark", "pause-listening", "resume-listening",
                       "next-section", "previous-section", "open-document", "go-to-section", "next-change",
                       "previous-change", "compare-again", "change-text-size", "find", "mark-as-read",
                       "next-paragraph", "previous-paragraph", "change-reading-speed", "what-am-i-listening-to"]),
               f"exported actions: {exported}")
        r = subprocess.run(["gapplication", "action", APP_ID, "change-text-size", "'larger'"],
                           capture_output=True, text=True, timeout=60)
        expect(r.returncode == 0, f"gapplication action: {r.stderr!r}")
        wait("the zoom applied from the bus", lambda: abs(detail()["zoom"] - 1.15) < 1e-9)
        if daemon:
            notified = wait("the reply's notification",
                            lambda: [l for l in notes_log.read_text().splitlines() if " Notify " in l])
            expect(len(notified) == 1 and '"115%"' in notified[0], f"notifications: {notified}")
            subprocess.run(["gapplication", "action", APP_ID, "next-change"], check=True, timeout=60)
            subprocess.run(["gapplication", "action", APP_ID, "what-changed"], check=True, timeout=60)
            notified = wait("the second reply's notification",
                            lambda: (n := [l for l in notes_log.read_text().splitlines() if " Notify " in l])
                            and len(n) >= 2 and n)
            # The reply replaces the one before; an action that replies nothing sends none.
            expect(len(notified) == 2 and "since you" in notified[1], f"notifications: {notified}")
        else:
            print("python-dbusmock is not installed: the notifications were not checked")

        # Reading: the newest document of a granted recent folder is read and shown.
        notes = docs / "My Notes.md"
        notes.write_text(NOTES)
        subprocess.run([studio, str(docs)], check=True, timeout=180)
        wait("the folder window", lambda: json.loads(call("ListFolderWindows")), timeout=60)
        expect(answer("read-newest") == "", "read-newest replies nothing")
        wait("words spoken", lambda: len(reader()["words"]) >= 2, timeout=90)
        expect(reader()["document"] == str(notes), f"read {reader()['document']}")
        wait("My Notes shown", lambda: [d for d in json.loads(call("ListDetails")) if d["path"] == str(notes)],
             timeout=60)
        for _ in range(2):
            expect(answer("next-section") == "", "next-section while reading")
        wait("the reading at Setup", lambda: reader()["section"] == "Setup", timeout=30)
        expect(answer("pause-listening") == "", "pause")
        wait("paused", lambda: reader()["paused"], timeout=30)
        # The passage held: the heading, or on a busy machine the paragraph after it.
        held = reader()["current"]
        expect(answer("what-am-i-listening-to") == "My Notes, at Setup.", "what-am-i-listening-to")
        expect(answer("add-note", "check this") == "Added a note to Setup.", "add-note while Setup is read")
        expect(answer("mark") == "Marked.", "mark")
        quarnel = Path(sys.argv[1]) / "bin" / "quarnel"
        listed = json.loads(subprocess.run([str(quarnel), "notes", str(notes), "--json"], capture_output=True,
                                           text=True, check=True, timeout=60).stdout)
        got = [(n["note"], n["quote"], n["heading_path"][-1]) for n in listed["notes"]]
        expect(len(got) == 2 and got[0][0].endswith("check this") and got[1][0] == "" and
               all(q == held and h == "Setup" for _, q, h in got), f"the notes: {got} (held {held!r})")
        time.sleep(0.5)
        shot("noted")
        # A notes file that cannot be written (a folder in its place: the run is root's, who
        # may write anywhere): the dictation waits on the clipboard.
        sidecars = [p for p in docs.iterdir() if p.name not in ("Guide.md", "My Notes.md", ".git")]
        expect(len(sidecars) == 1, f"the notes file: {sidecars}")
        sidecars[0].unlink()
        sidecars[0].mkdir()
        expect(answer("add-note", "keep this") ==
               "This document can't take notes here, so your note is on the clipboard.", "an unwritable notes file")
        pasted = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                                timeout=30).stdout
        expect(pasted == "keep this", f"the clipboard: {pasted!r}")
        expect(answer("mark") == "This document can't take notes here.", "a mark that cannot be saved")
        sidecars[0].rmdir()
        expect(answer("listen") == "", "listen resumes")
        wait("speaking again", lambda: not reader()["paused"], timeout=30)
        answer("pause-listening")

        # Bad input: each answered once, no stray windows.
        shown = len(json.loads(call("ListDetails")))
        for args in [("nope",), ("go-to-section",), ("mark-as-read", "x"), ("find", "a", "b"),
                     ("change-text-size", "huge"), ("open-document", "/tmp/a\nb.md"),
                     ("open-document", "x" * 20_000)]:
            r = action(*args)
            expect(r.returncode == 2 and "usage: quarnel-studio" in r.stderr,
                   f"--action {args[:1]}: {r.returncode} {r.stderr[:200]!r}")
        for _ in range(100):
            expect(answer("change-text-size", "actual") == "100%", "one of 100 calls")
        expect(len(json.loads(call("ListDetails"))) == shown, "a stray window")

        # Opening: a deleted file says so; a file no folder covers is asked about first.
        expect(answer("open-document", str(docs / "gone.md")) == "That document isn't available any more.",
               "open-document of a deleted file")
        plain = Path(os.environ["HOME"]) / "Elsewhere" / "Plain.md"
        plain.parent.mkdir()
        plain.write_text("# Plain\n")
        expect(answer("open-document", str(plain)) == "", "open-document of an uncovered file")
        wait("the confirmation", lambda: "A link asked Quarnel Studio to open “Plain.md”" in call("LastAlert"))
        time.sleep(0.5)
        shot("confirm-open")
        expect(len(json.loads(call("ListDetails"))) == shown, "an uncovered file opened unasked")
        print("intents: all cases passed")
    finally:
        if pid:
            subprocess.run(["kill", str(pid)], check=False)
        stop_speech_services(pulse)
        if daemon:
            daemon.terminate()
            daemon.wait(timeout=30)


if __name__ == "__main__":
    build, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    if INNER in os.environ:
        inner(out)
    else:
        code = outer(build, out)
        if code == 0:
            expect_quiet(out / "intents-app.log")
        sys.exit(code)
