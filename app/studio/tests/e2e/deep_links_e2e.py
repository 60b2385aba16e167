#!/usr/bin/env python3
"""End-to-end run of the app's own links: quarnel-studio started over a project folder, then
handed "quarnel-studio:" links as a second instance's arguments and through `gio open` and
`xdg-open` once the desktop file is the scheme's handler. A file in the granted folder opens
at its anchor unasked, one outside asks first, the home folder and the root ask the broad
question, a "show" link jumps in an open document or waits for its window, a web address is
asked about before anything is fetched, and bad links change nothing. Screenshots are kept in the
output folder; on failure the application's log is printed."""

import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import quote

from app_log import expect_quiet
from studio_bus import Shots, expect, reply, wait
from studio_bus import call_raw as call

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])

work = Path(tempfile.mkdtemp(prefix="quarnel-links-e2e-"))
log_path = OUT / "links-app.log"
shot = Shots(OUT, "links")
apps = []


def details():
    return json.loads(reply(call("ListDetails")))


def detail_for(path):
    found = [d for d in details() if d["path"] == str(path)]
    return found[0] if found else None


def last_alert():
    return reply(call("LastAlert"))


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)


def on_screen(title):
    return xdotool("search", "--onlyvisible", "--name", title).stdout.split()


def answer(title, key):
    """Presses a key in the dialog named `title`; under a bare X server the keyboard goes to
    the window under the pointer, so the pointer goes there first."""
    found = wait(f"the dialog {title!r}", lambda: on_screen(title))
    geo = xdotool("getwindowgeometry", "--shell", found[-1]).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    xdotool("mousemove", str(int(values["X"]) + int(values["WIDTH"]) // 2), str(int(values["Y"]) + 10))
    xdotool("windowraise", found[-1])
    xdotool("windowfocus", "--sync", found[-1])
    time.sleep(0.4)
    xdotool("key", "--clearmodifiers", key)
    wait(f"the dialog {title!r} closed", lambda: not on_screen(title))


def link(action, path=None, anchor=None, **more):
    query = []
    if path is not None:
        query.append("path=" + quote(str(path), safe="/"))
    if anchor is not None:
        query.append("anchor=" + quote(anchor, safe=""))
    query += [f"{k}={v}" for k, v in more.items()]
    return f"quarnel-studio://{action}?" + "&".join(query)


def hand(*links):
    """A second instance given the links, as a terminal or another program runs it."""
    subprocess.run([str(STUDIO), *links], timeout=60, check=True)


def document(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    return path


def long_document(title, sections):
    parts = [f"# {title}\n"]
    for name in sections:
        parts.append(f"\n## {name.title()}\n\n" + "\n\n".join(f"{name.title()} paragraph {i}." for i in range(40)))
    return "\n".join(parts) + "\n"


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    project = work / "project"
    guide = document(project / "guide.md", long_document("Guide", ["install", "usage", "later"]))
    other = document(project / "other.md", long_document("Other", ["alpha", "omega"]))
    document(project / "index.md", "# Project\n\nThe project's front page.\n")
    third = document(project / "third.md", "# Third\n")
    fourth = document(project / "fourth.md", "# Fourth\n")
    far = document(work / "outside" / "far.md", "# Far Away\n\nOutside every granted folder.\n")

    # The scheme's handler is the app's desktop file, pointed at the program under test.
    applications = Path(os.environ["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    desktop = (Path(__file__).resolve().parents[4] / "dist" / "studio.quarnel.Studio.desktop").read_text()
    (applications / "studio.quarnel.Studio.desktop").write_text(desktop.replace("Exec=quarnel-studio", f"Exec={STUDIO}"))
    subprocess.run(["xdg-mime", "default", "studio.quarnel.Studio.desktop", "x-scheme-handler/quarnel-studio"],
                   check=True)

    # Handed over, the project folder is granted and shows in its folder window.
    app = subprocess.Popen([str(STUDIO), str(project)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=dict(os.environ, QUARNEL_STUDIO_TEST="1"))
    apps.append(app)
    wait("the folder window", lambda: len(json.loads(reply(call("ListFolderWindows")))) == 1, timeout=90)

    # "open" of a granted file: its own window at the anchor, nothing asked.
    hand(link("open", guide, "usage"))
    d = wait("the guide at Usage", lambda: (d := detail_for(guide)) and d["section"] == "usage" and d, timeout=60)
    expect(d["frame"] == "document", f"the guide opened in {d['frame']}")
    expect(not on_screen("^A link asked"), "a granted file asked before opening")
    time.sleep(2)
    shot("open-granted-at-anchor")

    # "show" of the open document through GIO: the same window jumps.
    subprocess.run(["gio", "open", link("show", guide, "later")], timeout=60, check=True)
    wait("the guide at Later", lambda: detail_for(guide)["section"] == "later")
    expect(len([x for x in details() if x["path"] == str(guide)]) == 1, "show opened a second guide")
    time.sleep(0.5)
    shot("gio-show-jumps")
    # The jump is a step back: Go → Back returns to Usage.
    expect(reply(call("Activate", '"win.back"')), "Back ran after the link's jump")
    wait("the guide back at Usage", lambda: detail_for(guide)["section"] == "usage")
    # And through xdg-open, as a GNOME desktop hands it over.
    subprocess.run(["xdg-open", link("show", guide, "install")], env=dict(os.environ, XDG_CURRENT_DESKTOP="GNOME"),
                   timeout=60, check=False)
    wait("the guide at Install", lambda: detail_for(guide)["section"] == "install")

    # "show" of a document that is not open opens nothing; its anchor waits for its window.
    hand(link("show", other, "omega"))
    time.sleep(2)
    expect(detail_for(other) is None, "show opened a document that was not open")
    hand(str(other))
    wait("the other document at Omega", lambda: (d := detail_for(other)) and d["section"] == "omega", timeout=60)
    time.sleep(2)
    shot("waiting-anchor-applied")

    # A file outside every granted folder: asked first; Cancel leaves it closed, Open opens it.
    hand(link("open", far))
    title = "A link asked Quarnel Studio to open \u201cfar.md\u201d"
    wait("the open question", lambda: last_alert() == title + "\n" + str(far))
    time.sleep(0.5)
    shot("open-outside-asks")
    answer("^A link asked", "Escape")
    time.sleep(1)
    expect(detail_for(far) is None, "Cancel opened the file")
    hand(link("open", far))
    answer("^A link asked", "Return")
    wait("the far document", lambda: detail_for(far), timeout=60)
    shot("open-outside-confirmed")

    # The home folder (the account's, not $HOME), the root and a folder the link calls broad
    # ask the broad question.
    home = pwd.getpwuid(os.getuid()).pw_dir
    for target, shown in [(Path(home), home), (Path("/"), "/")]:
        hand(link("open", target))
        wait(f"the broad question for {shown}",
             lambda: last_alert().startswith(f"Give Quarnel Studio access to all of {shown}?\n"))
        expect(not on_screen("^A link asked"), "a broad folder asked the open question")
        shot("broad-question")
        answer("^Give Quarnel Studio access", "Escape")
    hand(link("show", project, broad="1"))
    wait("the broad question for the flagged folder",
         lambda: last_alert().startswith(f"Give Quarnel Studio access to all of {project}?"))
    answer("^Give Quarnel Studio access", "Escape")
    # Handed over as a path (the command line, the file manager), the root asks the same, and
    # declined, no folder window opens for it.
    folder_windows = len(json.loads(reply(call("ListFolderWindows"))))
    hand("/")
    wait("the broad question for / handed over",
         lambda: last_alert().startswith("Give Quarnel Studio access to all of /?\n"))
    shot("broad-question-path")
    answer("^Give Quarnel Studio access", "Escape")
    time.sleep(1)
    expect(len(json.loads(reply(call("ListFolderWindows")))) == folder_windows,
           "the declined root opened a folder window")

    # A web address is asked about first; Cancel fetches and opens nothing.
    windows = len(details())
    hand("quarnel-studio://open?url=" + quote("https://example.org/guide.md", safe=""))
    wait("the web address question", lambda: last_alert() == (
        "Open this document from example.org?\nA link asked Quarnel Studio to download and show:\n"
        "https://example.org/guide.md"))
    shot("web-address")
    answer("^Open this document", "Escape")
    time.sleep(1)
    expect(len(details()) == windows, "Cancel opened a web document")

    # A missing file in the granted folder is reported.
    hand(link("open", project / "gone.md"))
    wait("the not-found alert", lambda: last_alert().startswith("\u201cgone.md\u201d could not be found."))

    # Bad links change nothing: bad escapes, NUL, 100 kB, relative paths, unknown actions.
    windows_before = len(details())
    bad = [
        "quarnel-studio://show?path=" + quote(str(guide), safe="/") + "%ZZ%2",
        "quarnel-studio://open?path=" + quote(str(guide), safe="/") + "%00.md",
        "quarnel-studio://open?path=/" + "x" * (100 * 1024),
        "quarnel-studio://open?path=relative.md",
        "quarnel-studio://frob?path=" + quote(str(guide), safe="/"),
        "quarnel-studio://show?path=%FF%FE.md",
        "quarnel-studio:",
    ]
    for text in bad:
        hand(text)
    # Twenty links at once, each acted on once: three new documents and jumps in the guide.
    burst = []
    for i in range(20):
        burst.append(link("open", [third, fourth][(i // 4) % 2]) if i % 4 == 0 else link("show", guide, ["usage", "later"][i % 2]))
    burst.append(link("show", guide, "usage"))
    hand(*burst)
    wait("the burst's documents", lambda: detail_for(third) and detail_for(fourth), timeout=60)
    time.sleep(2)
    expect(len(details()) == windows_before + 2, f"the burst opened {len(details()) - windows_before} windows")
    wait("the guide at the burst's last anchor", lambda: detail_for(guide)["section"] == "usage")
    expect(app.poll() is None, "the application is still running")
    shot("after-bad-links")

    # Open from Clipboard: without text, or with only white space, "Nothing to open"; text is
    # saved as a document of its own and opened, two saves in one second under two names.
    def clip(data):
        subprocess.run(["xclip", "-selection", "clipboard"], input=data, timeout=10, check=True)
        time.sleep(0.3)

    def activate(action):
        return reply(call("Activate", '"' + action + '"'))

    # Nothing has been copied in this X session yet: no owner, no text.
    expect(activate("shell.open-from-clipboard"), "Open from Clipboard ran")
    nothing = "Nothing to open\nThe clipboard has no text. Copy some Markdown, then choose Open from Clipboard again."
    wait("Nothing to open without text", lambda: last_alert() == nothing)
    clip(b"  \n\t\n ")
    saved = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Clipboard"
    expect(activate("shell.open-from-clipboard"), "Open from Clipboard ran")
    time.sleep(1)
    expect(not saved.exists() or not any(saved.iterdir()), "white space was saved")
    shot("clipboard-nothing")
    before = len(details())
    clip("# From the Clipboard\n\nCopied text.\n".encode())
    expect(activate("shell.open-from-clipboard"), "Open from Clipboard ran")
    expect(activate("shell.open-from-clipboard"), "Open from Clipboard ran again")
    wait("two clipboard documents", lambda: len([d for d in details() if d["title"] == "From the Clipboard"]) == 2,
         timeout=60)
    files = sorted(p.name for p in saved.iterdir())
    expect(len(files) == 2 and all(f.startswith("Clipboard ") and f.endswith(".md") for f in files), files)
    expect(all((saved / f).read_text() == "# From the Clipboard\n\nCopied text.\n" for f in files), "the text changed")
    expect(len(details()) == before + 2, "Open from Clipboard opened other windows")
    time.sleep(2)
    shot("clipboard-documents")

    expect_quiet(log_path)
    print("deep links end to end: ok")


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
