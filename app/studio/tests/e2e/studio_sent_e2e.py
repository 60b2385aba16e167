#!/usr/bin/env python3
"""End-to-end run of sent copies and received files on a sync folder: the sync folder is chosen
in the defaults; a document sent with the core's `quarnel send` is kept fresh by the running
app (an edit of the original reaches the copy, one refresh for two quick edits), a note that
the other device writes into the copy's notes comes back to the original, and a Syncthing
conflict copy of those notes is merged and removed. The other device is this script, writing
into the sync folder as a sync tool would (whole files, renamed into place). An archive handed
to the app is unpacked into the sync folder's Documents/Received, twice as "Project" and
"Project 2", and shown with its mockups and files. Screenshots are kept in the output folder;
on failure the application's log is printed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

from app_log import expect_quiet
from studio_bus import Shots, call, call_raw, expect, wait

STUDIO, QUARNEL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])

work = Path(tempfile.mkdtemp(prefix="quarnel-sent-e2e-"))
log_path = OUT / "sent-app.log"
shot = Shots(OUT, "sent")
apps = []


def gv(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)


def on_screen(title):
    return xdotool("search", "--onlyvisible", "--name", title).stdout.split()


def sync_state():
    return json.loads(call("SentSync"))


def tabs():
    return [t for w in json.loads(call("ListFolderWindows")) for t in w["tabs"]]


def notes_of(document):
    out = subprocess.run([str(QUARNEL), "notes", str(document), "--json"], capture_output=True, text=True,
                         timeout=60)
    return out.stdout


def device_writes(path, text):
    """As a sync tool delivers a file: written beside it, then renamed over it."""
    temporary = path.parent / f".syncthing.{path.name}.tmp"
    temporary.write_text(text)
    os.replace(temporary, path)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    sync = work / "Sync"
    sent = sync / "Documents" / "Sent"
    sent.mkdir(parents=True)
    config = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio"
    config.mkdir(parents=True, exist_ok=True)
    (config / "defaults.json").write_text(json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start", "sent.syncFolder": str(sync)}}))

    docs = work / "docs"
    docs.mkdir()
    origin = docs / "plan.md"
    origin.write_text("# Plan\n\nThe first paragraph.\n\nThe second paragraph.\n")
    subprocess.run([str(QUARNEL), "send", str(origin), "--to", str(sent)], check=True, timeout=60)
    listed = json.loads(subprocess.run([str(QUARNEL), "sent", "--to", str(sent), "--json"], capture_output=True,
                                       text=True, check=True, timeout=60).stdout)
    copy = Path(listed[0]["path"] if isinstance(listed, list) else listed["copies"][0]["path"])
    copied = copy / "plan.md"

    app = subprocess.Popen([str(STUDIO), str(origin)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=dict(os.environ, QUARNEL_STUDIO_TEST="1"))
    apps.append(app)
    wait("the first window", lambda: len(json.loads(call("ListDetails"))) == 1, timeout=90)
    state = wait("the synchroniser's start pass",
                 lambda: (s := sync_state()) and s["state"] == "available" and s["refreshes"] >= 1 and s, timeout=60)
    expect([c["path"] for c in state["copies"]] == [str(copy)], state)
    time.sleep(1)
    shot("document-sent-earlier")

    # Two quick edits of the original: one refresh, and the copy then equals the original.
    before = sync_state()["refreshes"]
    origin.write_text("# Plan\n\nThe first paragraph, edited.\n\nThe second paragraph.\n")
    time.sleep(0.5)
    origin.write_text("# Plan\n\nThe first paragraph, edited twice.\n\nThe second paragraph.\n")
    wait("the copy to follow its original", lambda: copied.read_text() == origin.read_text(), timeout=30)
    time.sleep(3)
    expect(sync_state()["refreshes"] == before + 1, f"refreshes: {before} -> {sync_state()['refreshes']}")

    # The other device adds a note to the copy; it reaches the original's notes.
    subprocess.run([str(QUARNEL), "note", "add", str(copied), "--quote", "The second paragraph.", "--text",
                    "Noted on the tablet"], check=True, timeout=60)
    sidecar = copy / "plan.review.md"
    text = sidecar.read_text()
    sidecar.unlink()
    device_writes(sidecar, text)
    wait("the tablet's note at the original", lambda: "Noted on the tablet" in notes_of(origin), timeout=30)
    time.sleep(2)
    shot("note-came-back")

    # Two devices changed the notes at once: Syncthing keeps a conflict copy beside them.
    base = sidecar.read_text()
    subprocess.run([str(QUARNEL), "note", "add", str(copied), "--quote", "The first paragraph, edited twice.",
                    "--text", "Noted on the phone"], check=True, timeout=60)
    conflict = copy / "plan.review.sync-conflict-20261221-101500-ABCDEF7.md"
    os.replace(sidecar, conflict)
    device_writes(sidecar, base)
    wait("the phone's note at the original", lambda: "Noted on the phone" in notes_of(origin), timeout=30)
    wait("the conflict copy to go", lambda: not conflict.exists(), timeout=30)

    # File > Send to Other Devices: a new copy, then the same document again updates it.
    other = docs / "notes.md"
    other.write_text("# Notes\n\nSent from the menu.\n")
    call_raw("Open", gv(str(other)))
    found = wait("the notes window on screen", lambda: on_screen("^Notes$"))
    xdotool("windowraise", found[-1])
    xdotool("windowfocus", "--sync", found[-1])
    xdotool("mousemove", "--window", found[-1], "131", "64", "click", "1")
    time.sleep(1)
    shot("file-menu-with-send")
    xdotool("key", "Escape")
    for expected in ("Sent to Other Devices.\nIt appears under Sent from Mac in Quarnel on your other devices.",
                     "Already sent \u2014 updated\nThe copy under Sent from Mac on your other devices now matches "
                     "this version."):
        xdotool("windowfocus", "--sync", found[-1])
        expect(call("Activate", gv("shell.send-to-devices")) is True, "the command ran")
        wait(f"the alert {expected!r}", lambda: call("LastAlert") == expected, timeout=60)
        time.sleep(1)
        shot("sent-alert")
        xdotool("key", "--clearmodifiers", "Return")
        time.sleep(1)
        origins = sorted(c["originPath"] for c in json.loads(subprocess.run(
            [str(QUARNEL), "sent", "--to", str(sent), "--json"], capture_output=True, text=True, check=True,
            timeout=60).stdout)["copies"])
        expect(origins == sorted([str(origin), str(other)]), origins)

    # Window > Sent Copies lists both copies; Stop Syncing on the first is kept in the defaults.
    expect(call("Activate", gv("shell.sent-copies")) is True, "Sent Copies opened")
    window = wait("the Sent Copies window", lambda: on_screen("^Sent Copies$"))
    xdotool("windowraise", window[-1])
    time.sleep(2)
    shot("sent-copies-window")
    # The first row's button, where the 640-point window lays it out.
    xdotool("mousemove", "--window", window[-1], "415", "110", "click", "1")
    stopped = wait("a copy stopped", lambda: [c["path"] for c in sync_state()["copies"] if c["stopped"]], timeout=30)
    wait("the stop list saved", lambda: json.loads((config / "defaults.json").read_text())["values"].get(
        "sent.stoppedCopies") == stopped, timeout=30)
    time.sleep(1)
    shot("copy-stopped")

    # Received: an archive handed over lands in the sync folder's Received folder, twice.
    received = sync / "Documents" / "Received"
    project = work / "Project.zip"
    with zipfile.ZipFile(project, "w") as z:
        z.writestr("README.md", "# Project\n\nThe mockups of the project.\n")
        z.writestr("index.html", "<!doctype html><title>Mockup</title><p>Home page</p>\n")
        z.writestr("Screen.png", bytes.fromhex(
            "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
            "1f15c4890000000d49444154789c6360000002000001e221bc330000000049454e44ae426082"))
        z.writestr("brief.pdf", "%PDF-1.4\n%%EOF\n")
        z.writestr(".hidden", "x")
    for name in ("Project", "Project 2"):
        subprocess.run([str(STUDIO), str(project)], timeout=60, check=True)
        wait(f"the folder window of {name}",
             lambda: any(Path(t["folder"]) == received / name for t in tabs()), timeout=60)
    time.sleep(2)
    shot("received-project-with-mockups-and-files")

    # Removing the copy whose original went: the last refresh finds no original, so the app
    # asks before the notes made on the devices are lost; Return keeps the copy.
    origin.unlink()
    xdotool("windowraise", window[-1])
    xdotool("mousemove", "--window", window[-1], "550", "158", "click", "1")
    first = wait("the removal question", lambda: on_screen("Remove the copy of"), timeout=30)
    time.sleep(1)
    shot("remove-copy-question")
    xdotool("windowfocus", "--sync", first[-1])
    xdotool("key", "--clearmodifiers", "Return")
    anyway = wait("the question of the lost notes", lambda: on_screen("Remove Anyway"), timeout=30)
    time.sleep(1)
    shot("remove-anyway-question")
    xdotool("windowfocus", "--sync", anyway[-1])
    xdotool("key", "--clearmodifiers", "Return")
    wait("the question answered", lambda: not on_screen("Remove Anyway"), timeout=30)
    time.sleep(1)
    expect(copy.exists(), "Return removed the copy")
    expect(str(copy) in [c["path"] for c in sync_state()["copies"]], sync_state())

    expect(app.poll() is None, "the application is still running")
    expect_quiet(log_path)
    print("sent copies end to end: ok")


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
