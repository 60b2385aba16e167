#!/usr/bin/env python3
"""End-to-end run of sent copies and received files on a sync folder: the sync folder is chosen
in the defaults; a document sent with the core's `quarnel send` is kept fresh by the running
app (an edit of the original reaches the copy, one refresh for two quick edits), a note that
the other device writes into the copy's notes comes back to the original, and a Syncthing
conflict copy of those notes is merged and removed. The other device is this script, writing
into the sync folder as a sync tool would (whole files, renamed into place). An archive handed
to the app is unpacked into the sync folder's Documents/Received, twice as "Project" and
"Project 2", and shown with its mockups and files. File > Send to Other Devices asks for the
folder first, reads "Sending to Other Devices…" while its outcome shows and follows a renamed
original; a stopped copy still reads "Not syncing" after a relaunch; a read-only copy and a
sync folder removed while syncing leave the app running; without a sync folder the item is
off with the reason as its help. File > Open in E-book Reader hands a stand-in reader, made
the default with xdg-mime, one book that epubcheck passes and that holds what `quarnel
export --format epub` writes; books older than a day go at launch. Screenshots are kept in
the output folder; on failure the application's log is printed."""

import json
import os
import re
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


def launch(*args):
    app = subprocess.Popen([str(STUDIO), *map(str, args)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=dict(os.environ, QUARNEL_STUDIO_TEST="1"))
    apps.append(app)
    return app


def quit_app(app):
    app.terminate()
    app.wait(timeout=30)
    wait("the bus name to go", lambda: subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", "studio.quarnel.Studio"], capture_output=True, text=True,
        timeout=30).stdout.strip() == "(false,)", timeout=30)


def listed_copies(sent):
    out = subprocess.run([str(QUARNEL), "sent", "--to", str(sent), "--json"], capture_output=True, text=True,
                         check=True, timeout=60).stdout
    return json.loads(out)["copies"]


def choose_folder(folder):
    """Answers the folder-access panel as a reader does: the location typed, then accepted."""
    title = "Allow access to this folder"
    ids = wait("the folder-access panel", lambda: xdotool("search", "--name", title).stdout.split(), timeout=30)
    geo = xdotool("getwindowgeometry", "--shell", ids[-1]).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    # Under a bare X server the keyboard goes to the window under the pointer.
    xdotool("mousemove", str(int(values["X"]) + 200), str(int(values["Y"]) + 20))
    time.sleep(0.3)
    shot("access-panel")
    xdotool("key", "--clearmodifiers", "ctrl+l")
    time.sleep(0.3)
    xdotool("type", "--delay", "10", str(folder) + "/")
    time.sleep(0.3)
    xdotool("key", "--clearmodifiers", "Return")
    time.sleep(0.5)
    # The location names a folder: the first Return enters it, the next accepts it.
    if xdotool("search", "--name", title).stdout.split():
        xdotool("key", "--clearmodifiers", "Return")
    wait("the panel to close", lambda: not xdotool("search", "--name", title).stdout.split(), timeout=20)


def row_of(copy):
    """The row of a copy: the window lists them in the synchroniser's order."""
    return [c["path"] for c in sync_state()["copies"]].index(str(copy))


def row_menu(window, row, item):
    """Opens the action menu of a row of the Sent Copies window and picks an item by keys."""
    xdotool("windowraise", window)
    xdotool("windowfocus", "--sync", window)
    # The menu button sits at the row's end; rows are about 75 points apart from 123 down.
    xdotool("mousemove", "--window", window, "605", str(123 + 75 * row), "click", "1")
    time.sleep(1)
    shot(f"row-menu-{row}")
    # The menu opens on its first item.
    for _ in range(item):
        xdotool("key", "--clearmodifiers", "Down")
        time.sleep(0.2)
    xdotool("key", "--clearmodifiers", "Return")


def standin_reader():
    """The default EPUB reader for this run: a script that keeps a copy of each book given."""
    got = work / "reader-got"
    got.mkdir()
    script = work / "reader.py"
    script.write_text("import shutil, sys\nfor p in sys.argv[1:]:\n    shutil.copy(p, %r)\n" % str(got))
    apps_dir = Path(os.environ["XDG_DATA_HOME"]) / "applications"
    apps_dir.mkdir(parents=True, exist_ok=True)
    (apps_dir / "standin-reader.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Stand-in Reader\n"
        f"Exec={sys.executable} {script} %f\nMimeType=application/epub+zip;\nNoDisplay=true\n")
    subprocess.run(["xdg-mime", "default", "standin-reader.desktop", "application/epub+zip"], check=True, timeout=60)
    return got


def book_differences(a, b):
    """The files of two books that differ; the zip's own dates and the book's modification
    stamp say when each was made, and may."""
    stamp = re.compile(rb'<meta property="dcterms:modified">[^<]*</meta>')

    def files(book):
        with zipfile.ZipFile(book) as z:
            return {n: stamp.sub(b"", z.read(n)) for n in z.namelist()}

    fa, fb = files(a), files(b)
    return sorted(n for n in set(fa) | set(fb) if fa.get(n) != fb.get(n))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    sync = work / "Sync"
    sent = sync / "Documents" / "Sent"
    sent.mkdir(parents=True)
    config = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio"
    config.mkdir(parents=True, exist_ok=True)
    (config / "defaults.json").write_text(json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start", "sent.syncFolder": str(sync)}}))
    reader_got = standin_reader()
    # Books of earlier runs: the one more than a day old goes at launch, the other stays.
    books = Path(os.environ["XDG_RUNTIME_DIR"]) / "quarnel-studio" / "tmp" / "Books"
    books.mkdir(parents=True)
    os.chmod(books.parent, 0o700)
    for name, age in (("0ld0ld00", 90000), ("fresh000", 3600)):
        (books / name).mkdir()
        (books / name / "Old.epub").write_bytes(b"x")
        os.utime(books / name, (time.time() - age, time.time() - age))

    docs = work / "docs"
    docs.mkdir()
    origin = docs / "plan.md"
    origin.write_text("# Plan\n\nThe first paragraph.\n\nThe second paragraph.\n")
    subprocess.run([str(QUARNEL), "send", str(origin), "--to", str(sent)], check=True, timeout=60)
    copy = Path(listed_copies(sent)[0]["path"])
    copied = copy / "plan.md"

    app = launch(origin)
    wait("the first window", lambda: len(json.loads(call("ListDetails"))) == 1, timeout=90)
    state = wait("the synchroniser's start pass",
                 lambda: (s := sync_state()) and s["state"] == "available" and s["refreshes"] >= 1 and s, timeout=60)
    expect([c["path"] for c in state["copies"]] == [str(copy)], state)
    item = wait("the send item", lambda: sync_state().get("sendItem"))
    expect(item == {"enabled": True, "title": "Send to Other Devices\u2026",
                    "help": "Send a copy to Quarnel on your other devices; review notes made there come back here."},
           item)
    wait("the books of earlier runs cleaned", lambda: not (books / "0ld0ld00").exists(), timeout=30)
    expect((books / "fresh000").exists(), "a book of today went")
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

    # File > Open in E-book Reader: the page as a book in the stand-in reader, the same book
    # `quarnel export` writes.
    first = wait("the plan window on screen", lambda: on_screen("^Plan$"))
    xdotool("windowraise", first[-1])
    xdotool("windowfocus", "--sync", first[-1])
    expect(call("Activate", gv("shell.open-in-ebook-reader")) is True, "the book command ran")
    got = wait("the book in the reader", lambda: list(reader_got.iterdir()), timeout=60)
    expect([p.name for p in got] == ["Plan.epub"], got)
    check = subprocess.run(["java", "-jar", "/usr/share/java/epubcheck.jar", "--quiet", str(got[0])],
                           capture_output=True, text=True, timeout=300)
    findings = [line for line in (check.stdout + check.stderr).splitlines()
                if line.startswith(("ERROR", "WARNING", "FATAL"))]
    expect(check.returncode == 0 and not findings, check.stdout[-2000:] + check.stderr[-2000:])
    exported = work / "plan-export.epub"
    subprocess.run([str(QUARNEL), "export", "--format", "epub", str(origin), "-o", str(exported)], check=True,
                   timeout=120)
    differences = book_differences(got[0], exported)
    expect(not differences, f"the book differs from quarnel export's in {differences}")
    made = [p for p in books.iterdir() if (p / "Plan.epub").exists()]
    expect(len(made) == 1 and (made[0].stat().st_mode & 0o777) == 0o700
           and ((made[0] / "Plan.epub").stat().st_mode & 0o777) == 0o600, made)
    expect((books.stat().st_mode & 0o777) == 0o700, oct(books.stat().st_mode))

    # File > Send to Other Devices: the folder-access panel first, then a new copy; the same
    # document again updates it without asking.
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
    for n, expected in enumerate((
            "Sent to Other Devices.\nIt appears under Sent from Mac in Quarnel on your other devices.",
            "Already sent \u2014 updated\nThe copy under Sent from Mac on your other devices now matches "
            "this version.")):
        xdotool("windowfocus", "--sync", found[-1])
        expect(call("Activate", gv("shell.send-to-devices")) is True, "the command ran")
        if n == 0:
            choose_folder(docs)
        wait(f"the alert {expected!r}", lambda: call("LastAlert") == expected, timeout=60)
        sending = wait("the item while the outcome shows", lambda: sync_state()["sendItem"])
        expect(sending == {"enabled": False, "title": "Sending to Other Devices\u2026",
                           "help": "A copy is being sent."}, sending)
        time.sleep(1)
        shot("sent-alert")
        xdotool("key", "--clearmodifiers", "Return")
        wait("the item back", lambda: sync_state()["sendItem"]["enabled"], timeout=30)
        origins = sorted(c["originPath"] for c in listed_copies(sent))
        expect(origins == sorted([str(origin), str(other)]), origins)
    notes_copy = Path(next(c["path"] for c in listed_copies(sent) if c["originPath"] == str(other)))

    # The original renamed in its folder: the copy follows it there.
    renamed = docs / "notes renamed.md"
    os.rename(other, renamed)
    time.sleep(1)
    renamed.write_text("# Notes\n\nRenamed, then edited.\n")
    wait("the copy to follow the renamed original",
         lambda: any(p.read_text() == renamed.read_text() for p in notes_copy.glob("*.md")
                     if not p.name.endswith(".review.md")), timeout=60)
    expect(not any(c["originMissing"] for c in sync_state()["copies"]), sync_state())

    # Window > Sent Copies lists both copies; Stop Syncing on the first is kept in the defaults.
    expect(call("Activate", gv("shell.sent-copies")) is True, "Sent Copies opened")
    window = wait("the Sent Copies window", lambda: on_screen("^Sent Copies$"))
    xdotool("windowraise", window[-1])
    time.sleep(2)
    shot("sent-copies-window")
    row_menu(window[-1], row_of(copy), 1)
    stopped = wait("a copy stopped", lambda: [c["path"] for c in sync_state()["copies"] if c["stopped"]], timeout=30)
    expect(stopped == [str(copy)], stopped)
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

    # The whole folder as one book, from its folder window.
    folder_window = wait("a Project window", lambda: on_screen("Project"))
    xdotool("windowraise", folder_window[-1])
    xdotool("windowfocus", "--sync", folder_window[-1])
    expect(call("Activate", gv("shell.open-in-ebook-reader")) is True, "the book command ran in the folder")
    asked = wait("the question of what goes in the book", lambda: on_screen("Open in E-book Reader"), timeout=30)
    time.sleep(1)
    shot("page-or-whole-folder")
    xdotool("windowfocus", "--sync", asked[-1])
    # "This Page" has the focus; the next button is "Whole Folder".
    xdotool("key", "--clearmodifiers", "Tab")
    xdotool("key", "--clearmodifiers", "Return")
    books_given = wait("the folder's book in the reader", lambda: len(list(reader_got.iterdir())) == 2 and
                       sorted(p.name for p in reader_got.iterdir()), timeout=120)
    folder_book = next(p for p in reader_got.iterdir() if p.name != "Plan.epub")
    with zipfile.ZipFile(folder_book) as z:
        expect(z.read("mimetype") == b"application/epub+zip", books_given)

    # A relaunch: the stopped copy still reads "Not syncing"; a document the phone sent is
    # listed with its date.
    device_writes(received / "From the phone.md", "# From the phone\n\nWritten on the train.\n")
    quit_app(app)
    app = launch()
    wait("the synchroniser again", lambda: sync_state()["state"] == "available", timeout=90)
    expect([c["path"] for c in sync_state()["copies"] if c["stopped"]] == stopped, sync_state())
    time.sleep(2)
    expect(call("Activate", gv("shell.sent-copies")) is True, "Sent Copies opened again")
    window = wait("the Sent Copies window again", lambda: on_screen("^Sent Copies$"))
    xdotool("windowraise", window[-1])
    time.sleep(2)
    shot("not-syncing-after-relaunch")

    # Removing the copy whose original went: the last refresh finds no original, so the app
    # asks before the notes made on the devices are lost; Return keeps the copy.
    origin.unlink()
    # Its original can't be shown either.
    row_menu(window[-1], row_of(copy), 0)
    wait("the missing original's alert", lambda: call("LastAlert") == (
        "The action couldn't be completed.\nThe original of \u201cplan\u201d can't be found. It was deleted, "
        "or moved where Quarnel Studio can't follow it."), timeout=30)
    time.sleep(1)
    shot("original-not-found")
    xdotool("key", "--clearmodifiers", "Return")
    time.sleep(1)
    row_menu(window[-1], row_of(copy), 2)
    asked = wait("the removal question", lambda: on_screen("Remove the copy of"), timeout=30)
    time.sleep(1)
    shot("remove-copy-question")
    xdotool("windowfocus", "--sync", asked[-1])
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

    # A copy the sync tool left read-only: its refresh fails and says so in its row. Then
    # the whole sync folder goes while its copies are being refreshed.
    document = next(p for p in notes_copy.glob("*.md") if not p.name.endswith(".review.md"))
    if os.geteuid() == 0:
        # Modes do not hold root back: a folder where the document was stops the write.
        document.unlink()
        (document / "in-the-way").mkdir(parents=True)
    for p in [notes_copy, *notes_copy.iterdir()]:
        os.chmod(p, 0o555 if p.is_dir() else 0o444)
    renamed.write_text("# Notes\n\nEdited while the copy is read-only.\n")
    wait("the refresh's error", lambda: str(notes_copy) in sync_state()["errors"], timeout=60)
    time.sleep(2)
    shot("read-only-copy")
    renamed.write_text("# Notes\n\nEdited as the sync folder goes.\n")
    time.sleep(1.2)
    for p in [notes_copy, *notes_copy.iterdir()]:
        os.chmod(p, 0o755 if p.is_dir() else 0o644)
    shutil.rmtree(sync)
    wait("the copies gone with their folder", lambda: sync_state()["copies"] == [], timeout=60)
    expect(app.poll() is None, "the application is still running")
    expect(renamed.read_text() == "# Notes\n\nEdited as the sync folder goes.\n", "the original changed")

    # Without a sync folder the item is off, the reason its help.
    quit_app(app)
    app = launch()
    off = wait("the send item without a sync folder", lambda: sync_state()["sendItem"], timeout=90)
    expect(off == {"enabled": False, "title": "Send to Other Devices\u2026",
                   "help": "No sync folder is chosen, so documents can't be sent."}, off)
    expect(call("Activate", gv("shell.sent-copies")) is True, "Sent Copies opened without a sync folder")
    window = wait("the Sent Copies window", lambda: on_screen("^Sent Copies$"))
    xdotool("windowraise", window[-1])
    time.sleep(2)
    shot("no-sync-folder")
    # The reason is the item's help: its tooltip in the File menu.
    start = wait("the Start window", lambda: on_screen("^Quarnel Studio$"))
    xdotool("windowraise", start[-1])
    xdotool("windowfocus", "--sync", start[-1])
    xdotool("mousemove", "--window", start[-1], "131", "64", "click", "1")
    time.sleep(1)
    xdotool("mousemove", "--window", start[-1], "205", "543")
    time.sleep(2)
    shot("send-item-off-with-its-reason")
    xdotool("key", "Escape")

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
