#!/usr/bin/env python3
"""End-to-end run of reading aloud: quarnel-studio on a three-section document, heard
through the real speech-dispatcher (its espeak-ng module, playing into a PulseAudio null
sink: no sound card needed). The page menu's Read Aloud → Read Document starts it; the
segments the page marks follow the core's speech script in order, every word event names a
word of its segment, the bar shows over the page and follows pause, speed and stop; Control
+Alt+R (the window's read-aloud action) stops it. Stopping midway keeps the file's place in "listenPositions", reading to the
end clears it. A document holding "<", "&" and tag-like text is spoken as text. A screenshot
is kept after each step; on failure the log is printed."""

import ast
import json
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
OUT.mkdir(parents=True, exist_ok=True)

work = Path(tempfile.mkdtemp(prefix="quarnel-read-aloud-e2e-"))
log_path = OUT / "read-aloud-app.log"
if log_path.exists():
    log_path.unlink()
step_no = 0
app = None
pulse = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def reply(text):
    value = ast.literal_eval(text.replace("(true,)", "(True,)").replace("(false,)", "(False,)"))
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return reply(gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args))


def reader(command="state"):
    state = json.loads(call("ReadAloud", "0", command))
    if "error" in state:
        raise AssertionError(f"ReadAloud {command}: {state['error']}")
    return state


def window():
    return json.loads(call("ListWindows"))[0]


def bar():
    return json.loads(call("ListDetails"))[0]["readAloudBar"]


def script(body):
    return json.loads(call("RunScript", "0", body))


def wait(what, check, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, IndexError,
                subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"read-aloud-{step_no:02d}-{name}.png")], check=False)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def start_speech_services():
    """PulseAudio with a null sink, and a speechd.conf choosing espeak-ng with pulse output;
    libspeechd starts speech-dispatcher itself on first use."""
    global pulse
    config = Path(os.environ["XDG_CONFIG_HOME"]) / "speech-dispatcher"
    config.mkdir(parents=True, exist_ok=True)
    (config / "speechd.conf").write_text(
        'AudioOutputMethod "pulse"\n'
        'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
        'DefaultModule espeak-ng\n'
        'LogLevel 3\n'
        'Timeout 60\n')
    pulse = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-level=error",
                              "-L", "module-null-sink sink_name=quiet", "-L", "module-native-protocol-unix"],
                             stdout=open(OUT / "read-aloud-pulse.log", "w"), stderr=subprocess.STDOUT)
    wait("PulseAudio", lambda: subprocess.run(["pactl", "info"], capture_output=True).returncode == 0, timeout=20)


def stop_speech_services():
    # The server libspeechd started for this run, by the pid it wrote in this run's folder.
    for pid_file in (Path(os.environ["XDG_RUNTIME_DIR"]) / "speech-dispatcher" / "pid").glob("*.pid"):
        try:
            os.kill(int(pid_file.read_text().strip()), 15)
        except (OSError, ValueError):
            pass
    if pulse and pulse.poll() is None:
        pulse.terminate()
        pulse.wait(timeout=10)


def start_app(doc, title):
    global app
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=env, cwd=work)
    wait("the window", lambda: window()["title"] == title, timeout=60)
    wait("the page", lambda: script("return document.querySelectorAll('p').length") > 0, timeout=120)
    time.sleep(1.0)


def quit_app():
    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")


TRACK = """
if (!window.__tracking) {
  window.__tracking = true;
  addEventListener('mousemove', (e) => { window.__pointer = [e.clientX, e.clientY]; }, true);
}
window.__pointer = null;
return true;
"""


def page_origin():
    script(TRACK)
    seen = None
    for n in range(10):
        at = (500 + 20 * (n % 2), 500 + 10 * (n % 2))
        script("window.__pointer = null; return true;")
        xdotool("mousemove", str(at[0]), str(at[1]))
        client = wait("the page to see the pointer", lambda: script("return window.__pointer"))
        origin = (at[0] - client[0], at[1] - client[1])
        if seen and abs(origin[0] - seen[0]) <= 1 and abs(origin[1] - seen[1]) <= 1:
            return origin
        seen = origin
        time.sleep(0.2)
    raise AssertionError("the page's offset on the screen never settled")


def centre_of(selector, origin):
    box = script(f"const r = document.querySelector('{selector}').getBoundingClientRect(); "
                 "return [r.x + r.width / 2, r.y + r.height / 2];")
    return round(origin[0] + box[0]), round(origin[1] + box[1])


def open_menu(at, expected_first):
    for _ in range(3):
        requests = window()["contextMenuRequests"]
        xdotool("mousemove", str(at[0]), str(at[1]), "click", "3")
        try:
            wait("a new context menu request", lambda: window()["contextMenuRequests"] > requests, timeout=6.0)
            items = wait("the menu's items", lambda: (m := window()["contextMenu"]) and m[0] == expected_first and m,
                         timeout=6.0)
            time.sleep(0.3)
            return items
        except AssertionError:
            xdotool("key", "Escape")
    raise AssertionError(f"no context menu starting with {expected_first!r}")


def read_document_from_menu(at):
    """Right-click → Read Aloud → Whole Document (a paragraph's submenu in a section: its
    header, From Here, Section, Whole Document)."""
    items = open_menu(at, "Annotate Block\u2026")
    expect("Read Aloud" in items, f"the menu has Read Aloud: {items}")
    entries = [t for t in items if t != "-"]
    for _ in range(entries.index("Read Aloud")):
        xdotool("key", "Down")
    xdotool("key", "Right")
    time.sleep(0.5)
    shot("read-aloud-submenu")
    xdotool("key", "Down", "Down", "Down", "Return")


def playerctl(*args):
    r = subprocess.run(["playerctl", "-p", "QuarnelStudio", *args], capture_output=True, text=True, timeout=20)
    return r.stdout.strip()


def check_reading(state, doc_segments):
    """The segments marked so far are the script's, in order; every word is one of its segment's."""
    # A restart (pause and play, a new speed) marks its segment again.
    shown = [t for i, t in enumerate(state["highlighted"]) if i == 0 or state["highlighted"][i - 1] != t]
    texts = [s["text"] for s in doc_segments]
    expect(shown == texts[:len(shown)], f"highlighted {shown} against the script {texts}")
    for word, segment in state["wordsIn"]:
        expect(word in segment.split(), f"the word {word!r} is not one of {segment!r}")


def main():
    start_speech_services()
    notes = work / "Notes"
    notes.mkdir(mode=0o700)
    doc = notes / "plan.md"
    doc.write_text(
        "Before the first heading comes this short line.\n\n"
        "# Setup\n\nInstall the parts first.\n\n"
        "Then check the list twice, and once more slowly, reading each line of it aloud to the person beside you "
        "before you go on to the next part of the work.\n\n"
        "# Use\n\nPress start and listen.\n\n"
        "# Care\n\nKeep it dry and warm.\n")
    doc.chmod(0o600)
    start_app(doc, "Setup")
    shot("opened")

    # The Read Aloud pane of a fresh installation.
    gdbus(*TEST, "--method", "studio.quarnel.Studio.Test.ShowSettings")
    settings = wait("the Read Aloud pane", lambda: json.loads(call("SettingsPane", '"readAloud"')))
    rows = {r["title"]: r for r in settings["rows"]}
    expect(rows["Voice"]["selected"] == "System (Spoken Content)", f"the voice: {rows['Voice']}")
    expect("1\u00d7" in settings["labels"], f"the speed: {settings['labels']}")
    expect(not rows["Read code blocks"]["active"] and not rows["Skip tables"]["active"]
           and rows["Highlight words as they are spoken"]["active"], f"the switches: {rows}")
    time.sleep(1.0)
    # The pane's tab, the last of the four at the window's foot.
    geo = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Settings$", "getwindowgeometry",
                          "--shell"], capture_output=True, text=True).stdout
    g = dict(l.split("=", 1) for l in geo.split() if "=" in l)
    if g:
        xdotool("mousemove", str(int(g["X"]) + int(int(g["WIDTH"]) * 0.79)), str(int(g["Y"]) + int(g["HEIGHT"]) - 28),
                "click", "1")
        time.sleep(1.0)
    shot("settings-pane")
    settings_window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Settings$"],
                                     capture_output=True, text=True).stdout.split()
    for w in settings_window:
        xdotool("windowfocus", "--sync", w)
        xdotool("key", "Escape")
    wait("the settings window closed", lambda: not subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Settings$"], capture_output=True, text=True).stdout.split())
    reader("clear")
    idle = reader()
    expect(not idle["active"] and bar() and not bar()["shown"], f"idle at start: {idle}, bar {bar()}")

    # Right-click → Read Aloud → Read Document.
    origin = page_origin()
    paragraph = centre_of("p[data-sourcepos^=\"5:\"]", origin)
    read_document_from_menu(paragraph)
    # The page shows the first segment once its voice begins.
    state = wait("reading to start", lambda: (s := reader()) and s["active"] and s["highlighted"] and s)
    expect(state["highlighted"][:1] == ["Before the first heading comes this short line."],
           f"the whole document from its start: {state['highlighted']}")
    expect(state["section"] is None, f"no section before the first heading: {state['section']}")

    # The desktop's media controls (MPRIS): paused on the first segment, before any heading,
    # the title is the file's name and the artist its folder.
    playerctl("play-pause")
    wait("paused by the media controls", lambda: reader()["paused"])
    expect(reader()["index"] == 0, f"still the first segment: {reader()['index']}")
    expect(playerctl("status") == "Paused", f"status {playerctl('status')!r}")
    expect(playerctl("metadata", "title") == "plan", f"title {playerctl('metadata', 'title')!r}")
    expect(playerctl("metadata", "artist") == "Notes", f"artist {playerctl('metadata', 'artist')!r}")
    playerctl("play-pause")
    wait("speaking after the media controls", lambda: not reader()["paused"])
    expect(playerctl("status") == "Playing", f"status {playerctl('status')!r}")
    segments = state["segments"]
    expect([s["kind"] for s in segments].count("heading") == 3, f"three headings in the script: {segments}")
    wait("the first word events", lambda: len(reader()["words"]) >= 2, timeout=60)
    wait("the bar", lambda: bar()["shown"])
    marked = wait("the page's marks", lambda: script(
        "const b = document.querySelector('.qnv-reading'); const w = document.querySelector('mark.qnv-reading-word');"
        " return b && [b.textContent, w ? w.textContent : null]"), timeout=30)
    shot("reading")
    state = reader()
    check_reading(state, segments)
    expect(marked[0].strip() != "", f"a block is marked: {marked}")

    # The bar: speed, limits and the label; pause and resume.
    reader("rate:1.25")
    wait("the label 1.3×", lambda: bar()["rate"] == "1.3\u00d7")
    reader("rate:0.5")
    b = wait("Slower off at 0.5×", lambda: (x := bar()) and not x["slower"] and x)
    expect(b["faster"] and b["rate"] == "0.5\u00d7", f"the bar at 0.5×: {b}")
    reader("rate:2")
    b = wait("Faster off at 2×", lambda: (x := bar()) and not x["faster"] and x)
    expect(b["slower"] and b["rate"] == "2\u00d7", f"the bar at 2×: {b}")
    shot("bar-fastest")
    reader("rate:1")
    reader("toggle")
    wait("paused", lambda: reader()["paused"] and bar()["paused"])
    time.sleep(1.5)
    words = len(reader()["words"])
    time.sleep(2.0)
    expect(len(reader()["words"]) == words, "no word events while paused")
    shot("paused")
    reader("toggle")
    wait("speaking again", lambda: not reader()["paused"] and not bar()["paused"])
    # Next goes one paragraph on; inside a section the artist is its heading.
    at = reader()["index"]
    playerctl("next")
    wait("the next paragraph", lambda: reader()["index"] > at)
    wait("a section as the artist", lambda: reader()["section"] and
         playerctl("metadata", "artist") == reader()["section"], timeout=30)

    check_reading(reader(), segments)

    # Control+Alt+R stops midway: the events end, the bar goes, the place is kept.
    wait("the long paragraph", lambda: reader()["current"].startswith("Then check"), timeout=60)
    # Notes by voice on the passage being spoken, as the desktop's note actions make them.
    reader("note:fix the wording")
    reader("mark")
    noted = wait("the spoken note and the mark", lambda: len(reader()["spokenNotes"]) == 2 and reader()["spokenNotes"])
    expect(noted == [{"outcome": "added", "section": "Setup"}, {"outcome": "marked", "section": ""}],
           f"the spoken notes: {noted}")
    sidecar = (notes / "plan.review.md").read_text()
    expect('"action":"fix","note":"\U0001f399 the wording"' in sidecar and '"action":"note","note":""' in sidecar
           and sidecar.count('"quote":"Then check the list twice') == 2,
           f"the note and the mark on the spoken passage: {sidecar}")
    # The window's "read-aloud" action (Control+Alt+R, the Edit menu's item) toggles it off.
    # Under the bare X server here the Alt modifier of xdotool's key never reaches GTK, so
    # the action is activated as the desktop's menus would, over the session bus.
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio/window/1", "--method",
          "org.gtk.Actions.Activate", "read-aloud", "[]", "{}")
    wait("stopped by the read-aloud action", lambda: not reader()["active"], timeout=5)
    wait("the bar gone", lambda: not bar()["shown"])
    wait("the page's mark gone", lambda: script("return !document.querySelector('.qnv-reading')"))
    after = len(reader()["words"])
    expect(playerctl("status") == "Stopped", f"status when stopped {playerctl('status')!r}")
    expect(playerctl("metadata", "title") == "", "no metadata when stopped")
    playerctl("play")
    time.sleep(2.0)
    expect(not reader()["active"], "play while idle changes nothing")
    expect(len(reader()["words"]) == after, "no word events after stopping")
    kept = reader()
    expect(kept["remembered"] is not None and kept["remembered"] > 1, f"the place kept: {kept}")
    shot("stopped")
    # With nothing read, a dictation is not saved; "listen" goes on with the last document.
    reader("clear")
    reader("note:fix the wording")
    noted = wait("the refused note", lambda: reader()["spokenNotes"])
    expect(noted == [{"outcome": "nothingBeingRead", "section": ""}], f"nothing being read: {noted}")
    reader("listen")
    expect(reader()["listened"] == ["playing"], f"listen again: {reader()['listened']}")
    wait("listening again", lambda: reader()["active"])
    reader("stop")
    wait("stopped again", lambda: not reader()["active"])

    # Read to the end (Read from Here on the last paragraph): the place is forgotten.
    reader("clear")
    last = centre_of("p[data-sourcepos^=\"15:\"]", origin)
    items = open_menu(last, "Annotate Block\u2026")
    entries = [t for t in items if t != "-"]
    for _ in range(entries.index("Read Aloud")):
        xdotool("key", "Down")
    xdotool("key", "Right")
    time.sleep(0.3)
    xdotool("key", "Down", "Return")  # From Here
    state = wait("reading the last paragraph", lambda: (s := reader()) and s["active"] and s["highlighted"] and s)
    expect(state["highlighted"][:1] == ["Keep it dry and warm."], f"read from here: {state['highlighted']}")
    wait("the end", lambda: not reader()["active"], timeout=60)
    words = reader()["words"]
    expect(words and all(w in "Keep it dry and warm.".split() for w in words), f"its words: {words}")
    expect(reader()["remembered"] is None, f"the place forgotten: {reader()['remembered']}")
    quit_app()

    # Text that looks like markup is spoken as text.
    odd = notes / "odd.md"
    odd.write_text("# Odd\n\nFish & chips < 5 <mark name=\"x\"/> <speak>done</speak>\n")
    odd.chmod(0o600)
    start_app(odd, "Odd")
    reader("clear")
    reader("menu:read_document")
    wait("reading the odd document to its end", lambda: reader()["active"])
    wait("the end of the odd document", lambda: not reader()["active"], timeout=60)
    words = reader()["words"]
    expect("&" in words and "<" in words, f"the odd words reached the page: {words}")
    shot("odd")

    # OpenUri of a document no window shows: it is read in the background, then closed.
    reader("clear")
    playerctl("open", doc.resolve().as_uri())
    state = wait("listening to plan.md", lambda: (s := reader()) and s["active"] and s, timeout=30)
    expect(state["document"] == str(doc.resolve()), f"the document listened to: {state['document']}")
    expect(len(json.loads(call("ListWindows"))) == 1, "no window for a document only listened to")
    expect(playerctl("metadata", "title") == "plan", f"title {playerctl('metadata', 'title')!r}")
    # Opening that document now gives its window the reading going on: the bar, the passage
    # marked on the page, and the window stays when the reading ends.
    gdbus(*TEST, "--method", "studio.quarnel.Studio.Test.Open", json.dumps(str(doc.resolve())))
    wait("a window for plan.md", lambda: len(json.loads(call("ListWindows"))) == 2, timeout=60)
    details = lambda: json.loads(call("ListDetails"))
    wait("its bar", lambda: details()[1]["readAloudBar"]["shown"], timeout=60)
    wait("the passage marked in its page", lambda: json.loads(call(
        "RunScript", "1", "return !!document.querySelector('.qnv-reading')")), timeout=60)
    expect(reader()["active"] and reader()["document"] == str(doc.resolve()), "still the same reading")
    shot("adopted")
    wait("the end of listening", lambda: not reader()["active"], timeout=120)
    expect(reader()["highlighted"][-1:] == ["Keep it dry and warm."], f"read to its end: {reader()['highlighted']}")
    time.sleep(0.5)
    expect(len(json.loads(call("ListWindows"))) == 2, "the window that took the reading over stays")

    # An empty document: nothing starts, nothing is stored.
    empty = notes / "empty.md"
    empty.write_text("")
    empty.chmod(0o600)
    quit_app()
    start_app_empty(empty)
    reader("menu:read_document")
    time.sleep(1.0)
    expect(not reader()["active"], "an empty document is not read")
    expect(reader()["remembered"] is None, "nothing stored for an empty document")
    quit_app()


def start_app_empty(doc):
    global app
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=env, cwd=work)
    wait("the window", lambda: window(), timeout=60)
    time.sleep(2.0)


try:
    main()
    print("read aloud end-to-end run passed")
except Exception:
    if log_path.exists():
        sys.stderr.write(log_path.read_text()[-6000:])
    raise
finally:
    if app and app.poll() is None:
        app.terminate()
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
    stop_speech_services()
    shutil.rmtree(work, ignore_errors=True)
