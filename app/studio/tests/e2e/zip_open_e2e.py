#!/usr/bin/env python3
"""End-to-end run of archives handed to the app: a .zip given to a running quarnel-studio (as a
second instance's argument, as the file manager and `gio open` hand it over) is unpacked into
the app's "Received" folder and shown in a folder window at its entry document; a ".zip" that
is no archive, a bomb and one of 100,000 entries say "Couldn't open “x.zip”"; entries that
would land outside (".." paths, absolute paths, symbolic links) are left out and nothing is
written outside. Screenshots are kept in the output folder; on failure the application's log
is printed."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

from app_log import expect_quiet
from studio_bus import Shots, call, expect, wait

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])

work = Path(tempfile.mkdtemp(prefix="quarnel-zip-e2e-"))
log_path = OUT / "zip-app.log"
shot = Shots(OUT, "zip")
apps = []


def folder_windows():
    return json.loads(call("ListFolderWindows"))


def tabs():
    return [t for w in folder_windows() for t in w["tabs"]]


def last_alert():
    return call("LastAlert")


def hand(*paths):
    subprocess.run([str(STUDIO), *map(str, paths)], timeout=60, check=True)


def tree(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*"))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    received = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Received"
    start = work / "start"
    start.mkdir(parents=True)
    (start / "first.md").write_text("# First\n")

    notes = work / "Notes.zip"
    with zipfile.ZipFile(notes, "w") as z:
        z.writestr("Notes/README.md", "# Notes Readme\n\nThe archive's front page.\n")
        z.writestr("Notes/more/details.md", "# Details\n")
        z.writestr("Notes/picture.txt", "not a document\n")

    # The file manager's and GIO's handler of archives is the app's desktop file, pointed at
    # the program under test.
    applications = Path(os.environ["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    desktop = (Path(__file__).resolve().parents[4] / "dist" / "studio.quarnel.Studio.desktop").read_text()
    (applications / "studio.quarnel.Studio.desktop").write_text(desktop.replace("Exec=quarnel-studio", f"Exec={STUDIO}"))
    subprocess.run(["xdg-mime", "default", "studio.quarnel.Studio.desktop", "application/zip"], check=True)

    app = subprocess.Popen([str(STUDIO), str(start / "first.md")], stdout=open(log_path, "a"),
                           stderr=subprocess.STDOUT, env=dict(os.environ, QUARNEL_STUDIO_TEST="1"))
    apps.append(app)
    wait("the first window", lambda: len(json.loads(call("ListDetails"))) == 1, timeout=90)

    # Handed over: unpacked beside nothing else, shown at its readme in a folder window.
    hand(notes)
    tab = wait("the archive's folder window", lambda: [t for t in tabs() if t["document"].endswith("README.md")],
               timeout=60)[0]
    expect(Path(tab["folder"]) == received / "Notes", f"unpacked into {tab['folder']}")
    expect(tree(received / "Notes") == ["README.md", "more", "more/details.md", "picture.txt"],
           tree(received / "Notes"))
    expect(notes.exists(), "the archive was moved")
    time.sleep(2)
    shot("archive-folder-window")

    # A second time, through GIO as the file manager does: a folder of its own.
    subprocess.run(["gio", "open", str(notes)], timeout=60, check=False)
    wait("the second unpacking", lambda: any(Path(t["folder"]) == received / "Notes 2" for t in tabs()), timeout=60)

    # Not an archive: the alert, and nothing left in the received folder for it.
    fake = work / "fake.zip"
    fake.write_text("plain text, not an archive\n")
    before = sorted(p.name for p in received.iterdir())
    hand(fake)
    wait("the bad-zip alert", lambda: last_alert() == "Couldn't open \u201cfake.zip\u201d\nThis file isn't a zip archive.")
    time.sleep(1)
    shot("not-an-archive")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=False)
    expect(sorted(p.name for p in received.iterdir()) == before, "a non-archive left a folder")

    # Hostile entries: left out, nothing outside the unpacked folder.
    hostile = work / "hostile.zip"
    with zipfile.ZipFile(hostile, "w") as z:
        z.writestr("../escaped.md", "bad")
        z.writestr("/tmp/absolute-" + str(os.getpid()) + ".md", "bad")
        z.writestr("docs/../../up.md", "bad")
        link = zipfile.ZipInfo("link.md")
        link.create_system = 3
        link.external_attr = (stat.S_IFLNK | 0o777) << 16
        z.writestr(link, "/etc/passwd")
        z.writestr("index.md", "# Hostile Index\n")
    hand(hostile)
    wait("the hostile archive's window", lambda: any(Path(t["folder"]) == received / "hostile" for t in tabs()),
         timeout=60)
    expect(tree(received / "hostile") == ["index.md"], tree(received / "hostile"))
    expect(not (received / "escaped.md").exists() and not (received.parent / "up.md").exists(), "an entry escaped")
    expect(not Path("/tmp/absolute-" + str(os.getpid()) + ".md").exists(), "an absolute entry was written")
    time.sleep(1)
    shot("hostile-entries-left-out")

    # A bomb and an archive of 100,000 entries are refused whole.
    bomb = work / "bomb.zip"
    with zipfile.ZipFile(bomb, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.md", "fine")
        z.writestr("bomb.md", b"\0" * (50 << 20))
    many = work / "many.zip"
    with zipfile.ZipFile(many, "w") as z:
        for i in range(100_000):
            z.writestr(f"f{i}.md", "")
    for archive in (bomb, many):
        hand(archive)
        wait(f"the refusal of {archive.name}",
             lambda: last_alert() == f"Couldn't open \u201c{archive.name}\u201d\n"
                                     "This zip is too large to open (more than 500 MB or 2,000 files).", timeout=60)
        time.sleep(1)
        shot(f"{archive.stem}-refused")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=False)
        expect(not (received / archive.stem).exists(), f"{archive.name} left a folder")
    expect(app.poll() is None, "the application is still running")

    expect_quiet(log_path)
    print("zip open end to end: ok")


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
