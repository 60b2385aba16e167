#!/usr/bin/env python3
"""End-to-end run of the desktop shell's search: the app is installed to a prefix whose share
folder is on XDG_DATA_DIRS of a session bus of its own, so the bus starts it from the installed
service file for the first call, as GNOME Shell's overview does. The received documents are the
catalog; the result sets, metas, an activation that opens a window and one of a deleted file,
and the Start window filtered by LaunchSearch are checked; screenshots are kept in the output
folder, and on failure the application's log is printed."""

import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from app_log import expect_quiet
from studio_bus import Shots, call, expect, gdbus, reply, wait

INNER = "QUARNEL_SEARCH_E2E_PREFIX"
PROVIDER = ["--dest", "studio.quarnel.Studio", "--object-path", "/studio/quarnel/Studio/SearchProvider"]
IFACE = "org.gnome.Shell.SearchProvider2"


def outer(build, out):
    # The installed copy is about 100 MB: it goes when the run ends, whatever its outcome.
    with tempfile.TemporaryDirectory(prefix="quarnel-search-e2e-") as scratch:
        prefix = Path(scratch) / "prefix"
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix), "--component", "studio"],
                       check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ, XDG_DATA_DIRS=f"{prefix}/share:/usr/share", QUARNEL_STUDIO_TEST="1")
        env[INNER] = str(prefix)
        # The bus started below reads its service folders once, from this environment, and
        # passes the environment on to the programs it starts.
        log = out / "search-app.log"
        with open(log, "w") as app_log:
            r = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, str(build), str(out)],
                               env=env, stderr=app_log, timeout=500)
    if r.returncode != 0:
        print(log.read_text(errors="replace")[-8000:])
    return r.returncode


def provider(method, *args, timeout=60):
    text = gdbus(*PROVIDER, "--method", f"{IFACE}.{method}", *args, timeout=timeout)
    if text == "()":
        return None
    # GVariant's text form: typed empty arrays, and variants in angle brackets (the fixture's
    # texts hold none).
    text = text.replace("@as ", "").replace("@aa{sv} ", "").replace("<'", "'").replace("'>", "'")
    return reply(text)


def terms(*words):
    return "[" + ",".join(repr(w) for w in words) + "]" if words else "@as []"


def has_owner(name):
    return reply(gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                       "--method", "org.freedesktop.DBus.NameHasOwner", name))


def inner(out):
    prefix = Path(os.environ[INNER])
    shot = Shots(out, "search")
    received = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Received"
    received.mkdir(parents=True, exist_ok=True)
    docs = {
        "Café Notes.md": ("# Café Notes\n\nMenus and opening hours.\n", 1_000),
        "Notes on Cafe Life.md": ("# Notes on Cafe Life\n\nA diary.\n", 2_000),
        "Plan.md": ("# Plan\n\nNothing about coffee.\n", 3_000),
    }
    for i in range(7):
        docs[f"draft {i}.md"] = (f"# Cafe Notes Draft {i}\n", 500 + i)
    now = time.time()
    for name, (text, age) in docs.items():
        p = received / name
        p.write_text(text)
        os.utime(p, (now - age, now - age))
    cafe, life = str(received / "Café Notes.md"), str(received / "Notes on Cafe Life.md")

    expect(not has_owner("studio.quarnel.Studio"), "the app runs before the first search")
    pid = None
    try:
        # The first call starts the app through the installed service file.
        first = provider("GetInitialResultSet", terms("cafe", "notes"), timeout=120)
        pid = int(gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                        "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                        "studio.quarnel.Studio").strip("(,)").split()[-1])
        expect(has_owner("studio.quarnel.Studio"), "the bus did not start the app")
        # A search in the overview brings up no window: past the launch's decision, none.
        time.sleep(3)
        expect(json.loads(call("ListWindows")) == [], "a window came up for a search")
        shot("started-for-search")
        # The installed quarnel-studio, which runs the application in its own place.
        exe = os.readlink(f"/proc/{pid}/exe")
        expect(exe == str(prefix / "libexec" / "quarnel-studio-app"), f"the bus started {exe}")
        # Best first, at most five; equal scores the most recently opened first.
        expect(len(first) == 5, f"five results for 'cafe notes': {first}")
        expect(first[0] == cafe, f"the exact title is first: {first}")
        drafts = [str(received / f"draft {i}.md") for i in range(7)]
        expect(first[1:] == drafts[:4], f"then the drafts, newest first: {first}")
        cases = [
            # The words reversed match every title holding both, the newest first.
            (("notes", "café"), drafts[:5]),
            (("NOTES", "Cafe", "life"), [life]),
            (("note",), []),
            (("!!!",), []),
            ((), []),
            (("plan", "in", "received"), [str(received / "Plan.md")]),
        ]
        for words, want in cases:
            got = provider("GetInitialResultSet", terms(*words))
            expect(got == want, f"{words}: {got} (wanted {want})")
        sub = provider("GetSubsearchResultSet", terms(*first), terms("cafe", "life"))
        expect(sub == [life], f"subsearch: {sub}")

        metas = provider("GetResultMetas", terms(cafe, life, "/nowhere.md"))
        expect([(m["id"], m["name"], m["description"]) for m in metas] ==
               [(cafe, "Café Notes", "Received"), (life, "Notes on Cafe Life", "Received")],
               f"metas: {metas}")

        # Bad input: a phrase of 10,000 words, and many calls in a row, each answered once.
        long_terms = "[" + ",".join(["'cafe'"] * 10_000) + "]"
        expect(provider("GetInitialResultSet", long_terms) == drafts[:5],
               "10,000 words of one kind")
        for _ in range(100):
            provider("GetInitialResultSet", terms("plan"))

        # The shortcut actions from the command line, answered by the app the bus started.
        studio = str(prefix / "bin" / "quarnel-studio")

        def action(*args):
            return subprocess.run([studio, *args], capture_output=True, text=True, timeout=120)

        listed = action("--list-actions")
        expect(listed.returncode == 0 and len(listed.stdout.splitlines()) == 10,
               f"--list-actions: {listed.stdout!r}")
        expect([l.split()[0] for l in listed.stdout.splitlines()] ==
               ["listen", "read-document", "what-changed", "read-newest", "add-note", "mark",
                "pause-listening", "resume-listening", "next-section", "previous-section"],
               f"the shortcuts' order: {listed.stdout!r}")
        for args, reply_text in [(("what-changed",), "Open a document in Quarnel Studio first.\n"),
                                 (("listen",), "Open a document in Quarnel Studio first.\n"),
                                 (("read-newest",), "Nothing new in your folders.\n")]:
            r = action("--action", *args)
            expect((r.returncode, r.stdout) == (0, reply_text), f"--action {args}: {r}")
        for args in [("nope",), ("add-note",), ("mark", "x"), ("add-note", "a", "b"),
                     ("add-note", "x" * 100_000), ()]:
            r = action("--action", *args)
            expect(r.returncode == 2 and "usage: quarnel-studio" in r.stderr,
                   f"--action {args}: {r.returncode} {r.stderr[:200]!r}")
        try:
            gdbus("--dest", "studio.quarnel.Studio", "--object-path", "/studio/quarnel/Studio",
                  "--method", "studio.quarnel.Studio.Intents1.Perform", "nope", "")
            raise AssertionError("Perform of an unknown name answered")
        except RuntimeError as e:
            expect("InvalidArguments" in str(e), f"Perform nope: {e}")
        expect(json.loads(call("ListDetails")) == [], "an action opened a window")

        provider("ActivateResult", repr(cafe), terms("cafe", "notes"), "0")
        windows = wait("the activated document's window",
                       lambda: [w for w in json.loads(call("ListWindows")) if "Café Notes" in json.dumps(w, ensure_ascii=False)],
                       timeout=60)
        expect(len(windows) == 1, f"one window: {windows}")
        time.sleep(1.5)
        shot("activated")
        doc_windows = len(json.loads(call("ListDetails")))

        # A result whose file went since: it says so, and no window opens for it.
        Path(life).unlink()
        provider("ActivateResult", repr(life), terms("life"), "0")
        wait("the alert about the deleted file",
             lambda: "isn't available any more" in call("LastAlert"), timeout=30)
        expect(len(json.loads(call("ListDetails"))) == doc_windows, "a window for a deleted file")
        shot("deleted")
        provider("ActivateResult", repr("/etc/passwd"), terms("passwd"), "0")
        expect(len(json.loads(call("ListDetails"))) == doc_windows, "a path the catalog never listed opened")

        provider("LaunchSearch", terms("cafe", "draft"), "0")
        start = wait("the Start window filtered",
                     lambda: [w for w in json.loads(call("ListWindows")) if w.get("filter") == "cafe draft"],
                     timeout=30)
        time.sleep(1)
        shot("launch-search")
        print("search provider: all cases passed")
    finally:
        if pid:
            subprocess.run(["kill", str(pid)], check=False)


if __name__ == "__main__":
    build, out = Path(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    if INNER in os.environ:
        inner(out)
    else:
        code = outer(build, out)
        if code == 0:
            expect_quiet(out / "search-app.log")
        sys.exit(code)
