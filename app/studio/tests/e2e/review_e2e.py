#!/usr/bin/env python3
"""End-to-end run of the review notes: quarnel-studio on a document of a Git repository made
here, with the real core. A passage is selected in the page, the page's "annotate" message is
injected through the test interface, key 3 picks the action; the note is read back with the
core, the Notes tab groups it, and the share sheet's E-mail reaches a stand-in e-mail portal
on this session bus. A screenshot is kept after each step; on failure the log is printed."""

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

STUDIO, QUARNEL, PORTAL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3]), Path(sys.argv[4])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-review-e2e-"))
repo = work / "repo"
log_path = OUT / "review-app.log"
step_no = 0
app = None
portal = None


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def reply(text):
    """The one value of a "(…,)" reply: GVariant's text form of a string or Boolean reads as Python's."""
    value = ast.literal_eval(text.replace("(true,)", "(True,)").replace("(false,)", "(False,)"))
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return reply(gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args))


def windows():
    return json.loads(call("ListWindows"))


def review():
    return windows()[0]["review"]


def script(body):
    return json.loads(call("RunScript", "0", body))


def share(audience="", press=""):
    return json.loads(call("ShareReview", "0", audience, press))


def wait(what, check, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def shot(name):
    global step_no
    step_no += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"review-{step_no:02d}-{name}.png")], check=False)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def notes_by_core(doc):
    out = subprocess.run([str(QUARNEL), "notes", str(doc), "--json"], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["notes"]


# Selects the passage in the page as a reader's drag would, and makes the message the page
# posts for a selection: its text, its block's source lines and where it sits in the view.
# gdbus reads backslashes in its arguments as escapes, so the script has none.
SELECT = """
const passage = 'quokka smiles at every visitor';
const p = [...document.querySelectorAll('[data-sourcepos]')].find(e => e.tagName === 'P' && e.textContent.includes(passage));
if (!p) return null;
const text = [...p.childNodes].find(n => n.nodeType === 3 && n.textContent.includes(passage));
const at = text.textContent.indexOf(passage);
const range = document.createRange();
range.setStart(text, at);
range.setEnd(text, at + passage.length);
const selection = getSelection();
selection.removeAllRanges();
selection.addRange(range);
const lines = /^([0-9]+):[0-9]+-([0-9]+):[0-9]+$/.exec(p.getAttribute('data-sourcepos'));
const box = range.getBoundingClientRect();
return { type: 'annotate', quote: selection.toString(), startLine: Number(lines[1]), endLine: Number(lines[2]),
         kind: 'selection', rect: { x: box.x, y: box.y, width: box.width, height: box.height } };
"""


def main():
    global app, portal
    repo.mkdir()
    doc = repo / "doc.md"
    doc.write_text("# Review Fixture\n\nThe quokka smiles at every visitor.\n\n## Later\n\nA second paragraph.\n")
    git = ["git", "-C", str(repo), "-c", "user.name=T", "-c", "user.email=t@example.org"]
    subprocess.run([*git, "init", "-q"], check=True)
    subprocess.run([*git, "add", "-A"], check=True)
    subprocess.run([*git, "commit", "-q", "-m", "fixture"], check=True)

    # The style manager would wait for the desktop portal's settings; the run does not need them.
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT, env=env)
    wait("the window", lambda: (w := windows()) and w[0]["title"] == "Review Fixture", timeout=60)
    wait("the page's heading", lambda: script("const h = document.querySelector('h1'); return h && h.textContent"),
         timeout=120)
    expect(review()["noteGroups"] == [], f"a new document has no notes: {review()['noteGroups']!r}")

    # The page is painted once the preview area is no longer one flat colour.
    def painted():
        probe = OUT / "review-probe.png"
        subprocess.run(["import", "-window", "root", "-crop", "800x700+30+80", "+repage", str(probe)], check=True)
        return float(subprocess.run(["convert", str(probe), "-format", "%[fx:standard_deviation]", "info:"],
                                    capture_output=True, text=True, check=True).stdout) > 0.02
    wait("the preview to be painted", painted)

    # A passage selected, its "annotate" message injected: the popover comes up at it.
    message = wait("the passage selected", lambda: script(SELECT))
    expect(message["quote"] == "quokka smiles at every visitor", f"selected {message['quote']!r}")
    text = json.dumps(message)
    expect("\\" not in text, f"a backslash would not reach the app: {text}")
    expect(call("InjectPageMessage", "0", text) is True, "the message was not taken")
    wait("the annotation popover", lambda: review()["popover"])
    shot("popover")
    # With the action grid focused, 3 saves the third action. Under a bare X server the
    # keyboard goes where the pointer is: over the window, clear of the popover.
    subprocess.run(["xdotool", "mousemove", "600", "800"], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "3"], check=True)
    wait("the popover to close", lambda: not review()["popover"])
    sidecar = repo / "doc.review.md"
    notes = wait("the note in the sidecar", lambda: sidecar.exists() and notes_by_core(doc))
    expect(len(notes) == 1, f"the sidecar holds {len(notes)} notes")
    note = notes[0]
    expect(note["action"] == "expand" and note["quote"] == "quokka smiles at every visitor" and note["note"] == "",
           f"the core reads {note!r}")
    expect((note["start_line"], note["end_line"]) == (3, 3), f"lines {note['start_line']}-{note['end_line']}")
    # The Notes tab lists it as waiting for the agent.
    state = wait("the note in the notes tab", lambda: (r := review())["notesTabGroups"] and r)
    expect(state["notesTabGroups"] == ["Waiting for the Agent"], f"groups {state['notesTabGroups']!r}")
    expect(state["noteGroups"] == [{"title": "Waiting for the Agent", "notes": [note["id"]]}],
           f"note groups {state['noteGroups']!r}")
    # The first note in a repository without a rule offers to ignore the sidecars.
    wait("the gitignore offer", lambda: review()["gitignore"])
    shot("noted")

    # Share for a message, then E-mail: the stand-in portal gets the text as the body.
    calls = work / "email-calls.jsonl"
    portal = subprocess.Popen([str(PORTAL), str(calls)], stdout=subprocess.PIPE, text=True)
    expect(portal.stdout.readline().strip() == "ready", "the stand-in portal did not take its name")
    sheet = wait("the share sheet's text", lambda: (s := share("message")) and s["text"] and s)
    expect(sheet["audience"] == "message", f"audience {sheet['audience']!r}")
    expect("quokka smiles at every visitor" in sheet["text"], f"the shared text: {sheet['text']!r}")
    expect(review()["shareSheet"], "the share sheet is not up")
    shot("share-sheet")
    share(press="email")
    line = wait("the e-mail call", lambda: calls.exists() and calls.read_text().splitlines())
    expect(len(line) == 1, f"{len(line)} e-mail calls")
    sent = json.loads(line[0])
    expect(sent["body"] == sheet["text"], f"the body {sent['body']!r} is not the text {sheet['text']!r}")
    expect(not sent["subject"] and not sent["addresses"] and not sent["attachments"], f"the call carried {sent!r}")
    shot("emailed")

    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")
    expect(len(notes_by_core(doc)) == 1, "the note is still in the sidecar after quitting")
    expect_quiet(log_path)
    # The lock each save took went with it: the folder holds the document and its notes.
    left = sorted(p.name for p in repo.iterdir() if p.name != ".git")
    expect(left == ["doc.md", "doc.review.md"], f"the folder holds {left} after quitting")
    print("review notes end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("review-*.png"):
        old.unlink()
    main()
except Exception:
    shot("failure")
    if log_path.exists():
        sys.stderr.write(log_path.read_text(errors="replace")[-6000:])
    raise
finally:
    for process in (app, portal):
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
    shutil.rmtree(work, ignore_errors=True)
