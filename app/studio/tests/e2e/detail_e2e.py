#!/usr/bin/env python3
"""End-to-end run of the document column, the same in both windows: one table of steps run
against a document window (quarnel-studio FILE) and then against a folder window's tab
(quarnel-studio FOLDER), each over its own Git repository made here, with the real core and
WebKitGTK. Driven by keys and pointer clicks (xdotool) and read through the test interface,
which reports a tab's document column with a document window's state record. A screenshot is
kept after each step; on failure the application's log is printed."""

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
from pointer import steady, until

STUDIO, QUARNEL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-detail-e2e-"))
log_path = OUT / "detail-app.log"
step_no = 0
app = None

# A chapter as a book keeps it: wrapped lines, emphasis inside sentences, several sections.
CHAPTER = """# The Keeper

## Arrival

The boat came in at dawn, and the quokka on the jetty watched it the way it watched
everything, without hurry. Nobody on the mainland believed that the lighthouse keeper
*never* left the island in forty years, yet the harbour log said so, page after page.

The second paragraph speaks of the weather, which was grey, and of the tide, which was
late. A quokka slept under the steps.

## The Lamp

Every evening the lamp was lit at the same minute. The keeper wrote the minute down,
and the wind, and the ships that passed. The last quokka of the story appears here.
"""
# Long enough to wrap in the column whatever sans-serif face fontconfig picks.
QUOTE = "lighthouse keeper never left the island in forty years, yet the harbour log said so"


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def reply(text):
    """The one value of a "(…,)" reply: GVariant's text form of a string or Boolean reads as Python's."""
    text = text.replace("(true,)", "(True,)").replace("(false,)", "(False,)").replace("(uint32 ", "(")
    value = ast.literal_eval(text)
    if isinstance(value, tuple):
        return value[0] if value else None
    return value


def call(method, *args):
    return reply(gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args))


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
    subprocess.run(["import", "-window", "root", str(OUT / f"detail-{step_no:02d}-{name}.png")], check=False)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def keys(*names, at=(700, 500)):
    # Under a bare X server the keyboard goes where the pointer is.
    subprocess.run(["xdotool", "mousemove", str(at[0]), str(at[1])], check=True)
    for k in names:
        subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def notes_by_core(doc):
    out = subprocess.run([str(QUARNEL), "notes", str(doc), "--json"], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)["notes"]


def git(repo, *args):
    subprocess.run(["git", "-C", str(repo), "-c", "user.name=T", "-c", "user.email=t@example.org", *args],
                   check=True, capture_output=True)


class Frame:
    """One window kind: how its document column and its notes list are read."""

    def __init__(self, kind, doc):
        self.kind, self.doc, self.index = kind, doc, 0

    def state(self):
        return json.loads(call("ListDetails"))[self.index]

    def script(self, body):
        return json.loads(call("RunScript", str(self.index), body))

    def window(self):
        if self.kind == "document":
            return json.loads(call("ListWindows"))[0]
        folder = json.loads(call("ListFolderWindows"))[0]
        return folder["tabs"][folder["selected"]]

    def note_groups(self):
        w = self.window()
        return w["review"]["notesTabGroups"] if self.kind == "document" else w["review"]["notes_groups"]

    def sidebar_tab(self):
        w = self.window()
        return w["review"]["sidebarTab"] if self.kind == "document" else w["sidebar"]

    def gitignore(self):
        return self.state()["review"]["gitignore"]


# Selects the quoted passage in the page as a reader's drag would and answers the message the
# page posts for a selection, with the rectangles of the selected text per line. gdbus reads
# backslashes in its arguments as escapes, so the script has none.
SELECT = """
const quote = '%s';
const p = [...document.querySelectorAll('p[data-sourcepos]')].find(e => e.textContent.split(' ').join('').includes('keeper'));
if (!p) return null;
const walker = document.createTreeWalker(p, 4);
const at = []; let text = ''; let space = true; let n;
while ((n = walker.nextNode())) {
  for (let i = 0; i < n.data.length; i++) {
    const white = n.data[i].trim() === '';
    if (white && space) continue;
    space = white; text += white ? ' ' : n.data[i]; at.push([n, i]);
  }
}
const start = text.indexOf(quote);
if (start < 0) return null;
const range = document.createRange();
range.setStart(at[start][0], at[start][1]);
const last = at[start + quote.length - 1];
range.setEnd(last[0], last[1] + 1);
const selection = getSelection();
selection.removeAllRanges();
selection.addRange(range);
const lines = /^([0-9]+):[0-9]+-([0-9]+):[0-9]+$/.exec(p.getAttribute('data-sourcepos'));
const box = range.getBoundingClientRect();
const rects = [...range.getClientRects()].filter(r => r.width > 0).map(r => [r.left, r.top, r.right, r.bottom]);
return { message: { type: 'annotate', quote: selection.toString(), startLine: Number(lines[1]), endLine: Number(lines[2]),
                    kind: 'selection', rect: { x: box.x, y: box.y, width: box.width, height: box.height } },
         rects };
""" % QUOTE

# The marks of a note as the page draws them: their text and rectangles, and whether a band
# is drawn over the block.
MARKS = """
const marks = [...document.querySelectorAll('mark[data-qnv-note="%s"]')];
const block = marks.length ? marks[0].closest('[data-sourcepos]') : null;
return { text: marks.map(m => m.textContent).join(''),
         rects: marks.flatMap(m => [...m.getClientRects()]).filter(r => r.width > 0).map(r => [r.left, r.top, r.right, r.bottom]),
         band: block ? block.classList.contains('qnv-noted') : null,
         first: marks.length ? (r => [r.left + 2, r.top + r.height / 2])(marks[0].getBoundingClientRect()) : null };
"""


def by_line(rects):
    """Rectangles merged per line of text: a line's extent from its leftmost to its rightmost box."""
    lines = {}
    for left, top, right, bottom in rects:
        key = round((top + bottom) / 2)
        near = next((k for k in lines if abs(k - key) <= 2), key)
        l, r = lines.get(near, (left, right))
        lines[near] = (min(l, left), max(r, right))
    return sorted((k, l, r) for k, (l, r) in lines.items())


def window_id(title, timeout=20.0):
    """The visible X window of that title; on a loaded machine a window just shown again can
    take a moment to be mapped."""
    deadline = time.monotonic() + timeout
    while True:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True,
                             text=True).stdout.split()
        if ids or time.monotonic() >= deadline:
            return ids[0] if ids else None
        time.sleep(0.2)


def click_page(frame, x, y):
    """A pointer click at a point the page gives in its own coordinates."""
    origin = frame.state()["pageOrigin"]
    wid = window_id(frame.window_title)
    expect(wid, f"no window titled {frame.window_title!r}")
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(origin["x"] + x)), str(int(origin["y"] + y)),
                    "click", "1"], check=True)


# --- the steps, each run in both windows ------------------------------------------------------

def step_toolbar(f):
    s = wait("the column's toolbar items and status bar", lambda: (s := f.state())["pill"] and s["statusBar"] and s)
    expect(s["compareMenu"], "the compare menu is in the header bar")
    expect(s["title"] == "The Keeper", f"title {s['title']!r}")
    wait("the status refreshed once the file was read", lambda: f.state()["statusRefreshes"] >= 1)


def step_find(f):
    keys("ctrl+f")
    wait("the find bar", lambda: f.state()["findVisible"])
    type_text("quokka")
    wait("1 of 3", lambda: f.state()["findStatus"] == "1 of 3")
    shot(f"{f.kind}-find")
    keys("Escape")
    wait("the find bar to close", lambda: not f.state()["findVisible"])


def step_zoom(f):
    shows = f.state()["zoomBadgeShows"]
    keys("ctrl+plus")
    wait("115%", lambda: (s := f.state())["zoomBadge"] == "115%" and s["zoomBadgeShows"] > shows)
    shot(f"{f.kind}-zoom")
    keys("ctrl+minus", "ctrl+minus")
    wait("85%", lambda: f.state()["zoomBadge"] == "85%")
    keys("ctrl+0")
    wait("100%", lambda: f.state()["zoomBadge"] == "100%" and f.state()["zoom"] == 1)


def step_note(f):
    picked = wait("the passage selected", lambda: f.script(SELECT))
    expect(" ".join(picked["message"]["quote"].split()) == QUOTE, f"selected {picked['message']['quote']!r}")
    text = json.dumps(picked["message"]).replace("\\n", " ")
    expect("\\" not in text, f"a backslash would not reach the app: {text}")
    expect(call("InjectPageMessage", str(f.index), text) is True, "the message was not taken")
    wait("the annotation popover", lambda: f.state()["review"]["popover"])
    shot(f"{f.kind}-popover")
    # With the action grid focused, 1 saves the first action (fix).
    keys("1", at=(900, 900))
    wait("the popover to close", lambda: not f.state()["review"]["popover"])
    notes = wait("the note in the sidecar", lambda: f.doc.with_name("doc.review.md").exists() and notes_by_core(f.doc))
    expect(len(notes) == 1 and notes[0]["action"] == "fix", f"the core reads {notes!r}")
    expect(" ".join(notes[0]["quote"].split()) == QUOTE, f"quote {notes[0]['quote']!r}")
    f.note = notes[0]["id"]
    # The mark covers the quoted words exactly, line by line, and no band is drawn.
    marks = wait("the note's mark", lambda: (m := f.script(MARKS % f.note))["rects"] and m)
    expect(" ".join(marks["text"].split()) == QUOTE, f"marked {marks['text']!r}")
    want, got = by_line(picked["rects"]), by_line(marks["rects"])
    expect(len(want) == len(got) >= 2, f"the quote spans lines alike: {want} against {got}")
    for (wy, wl, wr), (gy, gl, gr) in zip(want, got):
        expect(abs(wy - gy) <= 1 and abs(wl - gl) <= 1 and abs(wr - gr) <= 1,
               f"the mark {got} is not the quote's text {want}")
    expect(marks["band"] is False, "a band is drawn over the quoted block")
    f.mark_at = marks["first"]
    wait("the note in the notes list", lambda: f.note_groups() == ["Waiting for the Agent"])
    # The first note of a repository offers to ignore the sidecars; Escape is "Not Now".
    wait("the gitignore offer", lambda: f.gitignore() == "offer")
    shot(f"{f.kind}-gitignore-offer")
    keys("Escape", at=(60, 40))
    wait("the offer answered", lambda: f.gitignore() == "")


def step_note_answered(f):
    # The agent answers: the note waits for the reader, which the title counts.
    subprocess.run([str(QUARNEL), "note", "resolve", str(f.doc), f.note, "--summary", "Reworded."], check=True)
    wait("the answered note", lambda: f.note_groups() == ["For You"])
    if f.kind == "document":
        titles = wait("the counted titles", lambda: (t := f.window()["sidebarTitles"]) and "Notes (1)" in t and t)
        expect(titles == ["Outline", "Changes", "Notes (1)", "Issues"], f"titles {titles!r}")
    # A click on the note's mark opens it in the Notes tab.
    expect(f.sidebar_tab() == ("outline" if f.kind == "document" else "files"),
           f"the sidebar starts at {f.sidebar_tab()!r}")
    x, y = f.mark_at
    click_page(f, x, y)
    wait("the Notes tab after a click on the mark", lambda: f.sidebar_tab() == "notes")
    shot(f"{f.kind}-note-opened")


def step_note_edit(f):
    expect(call("NotesChoose", str(f.index), f.note, "reopen", "Shorter, please.") is True, "reopen was offered")
    note = wait("the follow-up in the sidecar", lambda: (n := notes_by_core(f.doc)[0])["status"] == "open" and n)
    expect(note["thread"][-1]["text"] == "Shorter, please.", f"the thread {note['thread']!r}")
    subprocess.run([str(QUARNEL), "note", "resolve", str(f.doc), f.note, "--summary", "Shortened."], check=True)
    wait("answered again", lambda: f.note_groups() == ["For You"])
    expect(call("NotesChoose", str(f.index), f.note, "accept", "") is True, "accept was offered")
    wait("the note accepted in the sidecar", lambda: notes_by_core(f.doc)[0]["status"] == "accepted")
    shot(f"{f.kind}-note-accepted")
    # A second note in the same repository asks nothing more.
    picked = wait("the passage selected again", lambda: f.script(SELECT))
    call("InjectPageMessage", str(f.index), json.dumps(picked["message"]).replace("\\n", " "))
    wait("the popover", lambda: f.state()["review"]["popover"])
    keys("2", at=(900, 900))
    wait("two notes in the sidecar", lambda: len(notes_by_core(f.doc)) == 2)
    time.sleep(1)
    expect(f.gitignore() == "", "the gitignore offer came twice for one repository")


def step_missing(f):
    saved = f.doc.read_text()
    f.doc.unlink()
    wait("the missing capsule", lambda: f.state()["missing"])
    shot(f"{f.kind}-missing")
    f.doc.write_text(saved)
    wait("the capsule to go", lambda: not f.state()["missing"])


def step_crashes(f):
    for n in range(3):
        call("KillWebProcess", str(f.index))
        if n < 2:
            wait(f"the page back after kill {n + 1}", lambda: f.script("return !!document.querySelector('h1')"))
    wait("the stopped view", lambda: f.state()["stopped"])
    shot(f"{f.kind}-stopped")
    call("RetryPreview", str(f.index))
    wait("the page after Try Again", lambda: not f.state()["stopped"] and
         f.script("return !!document.querySelector('h1')"))


def step_registered(f):
    # The registry knows the one document on screen, whichever window shows it.
    expect(call("RegisteredDocuments") == 1, f"{call('RegisteredDocuments')} documents registered")


def step_jump_to_heading(f):
    if f.kind != "document":
        return  # a folder window's jump is quick open over the folder
    keys("ctrl+shift+o")
    rows = wait("the Jump to Heading sheet", lambda: f.state()["jumpRows"])
    expect(rows == ["*The Keeper", "Arrival", "The Lamp"], f"rows {rows!r}")
    type_text("lamp")
    wait("the ranked heading", lambda: f.state()["jumpRows"] == ["*The Lamp"])
    shot("document-jump-to-heading")
    before = f.state()["section"]
    keys("Return", at=(640, 400))
    wait("the jump", lambda: (s := f.state())["jumpRows"] is None and s["section"] == "the-lamp")
    keys("ctrl+bracketleft")
    wait("Back to where the jump started", lambda: f.state()["section"] == before)
    # Spaces list every heading; Escape only closes.
    keys("ctrl+shift+o")
    wait("the sheet again", lambda: f.state()["jumpRows"])
    type_text("   ")
    wait("every heading for spaces", lambda: len(f.state()["jumpRows"]) == 3)
    keys("Escape", at=(640, 400))
    wait("the sheet closed", lambda: f.state()["jumpRows"] is None)
    expect(f.state()["section"] == before, "Escape jumped")


def window_geometry(title):
    wid = window_id(title)
    expect(wid, f"no window titled {title!r}")
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True,
                         check=True).stdout
    geometry = dict(line.split("=") for line in out.split())
    return wid, int(geometry["X"]), int(geometry["Y"])


def click_widget(frame, bounds):
    """A pointer click in the middle of a widget, at the place the window draws it."""
    wid, _, _ = window_geometry(frame.window_title)
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(bounds["x"] + bounds["width"] / 2)),
                    str(int(bounds["y"] + bounds["height"] / 2)), "click", "1"], check=True)


def sidebar_tab_bounds(label):
    return steady(f"the {label} tab", lambda: next(
        t for t in json.loads(call("ListFolderWindows"))[0]["layout"]["tabs"] if t["label"] == label)["bounds"])


def drawn_row(drawn, text, part="bounds"):
    """A drawn outline row's part, once the list's layout holds still."""
    return steady(f"the row {text!r}", lambda: next(r for r in drawn() if r["text"] == text)[part])


def dark_on_light(picture, bounds, origin):
    out = subprocess.run(["convert", str(picture), "-crop",
                          f"{max(1, int(bounds['width']))}x{max(1, int(bounds['height']))}"
                          f"+{origin[0] + int(bounds['x'])}+{origin[1] + int(bounds['y'])}", "+repage",
                          "-colorspace", "Gray", "-format", "%[fx:mean] %[fx:minima]", "info:"],
                         capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]) > 0.5 and float(out[1]) < 0.35


def step_outline(f):
    # The outline as a reader meets it: its rows on screen, a click jumps and selects, the
    # arrow keys move through it, a heading's button closes and opens it.
    if f.kind == "folder":
        until("the Outline tab", lambda: click_widget(f, sidebar_tab_bounds("Outline")),
              lambda: f.sidebar_tab() == "outline")
    drawn = (lambda: f.window()["review"]["outlineDrawn"]) if f.kind == "document" else \
        (lambda: f.window()["outline_drawn"])
    rows = wait("the outline's rows on screen",
                lambda: (d := drawn()) and [r["text"] for r in d] == ["The Keeper", "Arrival", "The Lamp"] and d)
    time.sleep(0.5)  # the frame that draws them
    picture = OUT / f"detail-{f.kind}-outline.png"
    subprocess.run(["import", "-window", "root", str(picture)], check=True)
    _, x, y = window_geometry(f.window_title)
    for row in rows:
        expect(dark_on_light(picture, row["bounds"], (x, y)), f"no text drawn for the row {row!r}")
    # Short titles take one line each: a title squeezed to its longest word would take two.
    heights = [r["bounds"]["height"] for r in rows]
    expect(max(heights) < 1.5 * min(heights), f"rows of unequal height: {rows!r}")
    until("the jump by a click on a row", lambda: click_widget(f, drawn_row(drawn, "The Lamp")),
          lambda: f.state()["section"] == "the-lamp" and
          [r["text"] for r in drawn() if r["selected"]] == ["The Lamp"])
    shot(f"{f.kind}-outline-picked")
    # The pointer stays on the row it clicked: under a bare X server the keys go there.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Up"], check=True)
    wait("the row above by the Up key", lambda: f.state()["section"] == "arrival" and
         [r["text"] for r in drawn() if r["selected"]] == ["Arrival"])
    top = next(r for r in drawn() if r["text"] == "The Keeper")
    expect(top["disclose"], f"the top heading has no button: {top!r}")
    click_widget(f, drawn_row(drawn, "The Keeper", "disclose"))
    wait("the heading closed by its button", lambda: [r["text"] for r in drawn()] == ["The Keeper"])
    shot(f"{f.kind}-outline-closed")
    click_widget(f, drawn_row(drawn, "The Keeper", "disclose"))
    wait("the heading open again", lambda: len(drawn()) == 3)
    until("back at the top", lambda: click_widget(f, drawn_row(drawn, "The Keeper")),
          lambda: f.state()["section"] == "the-keeper")
    if f.kind == "folder":
        until("the Files tab again", lambda: click_widget(f, sidebar_tab_bounds("Files")),
              lambda: f.sidebar_tab() == "files")


CHART = """
```vegalite
{"data": {"url": "sales.csv"}, "mark": "bar",
 "encoding": {"x": {"field": "month", "type": "nominal"}, "y": {"field": "sold", "type": "quantitative"}}}
```
"""


def step_data_file(f):
    # Opening a chart's data draws nothing twice; a change on disk tells the page once.
    saved = f.doc.read_text()
    data = f.doc.parent / "sales.csv"
    data.write_text("month,sold\nMay,3\nJune,5\n")
    f.doc.write_text(saved + CHART)
    wait("the chart in the page", lambda: f.script("return !!document.querySelector('pre, .qnv-chart, svg, canvas')"))
    time.sleep(1)
    expect(f.state()["chartRefreshes"] == 0, f"{f.state()['chartRefreshes']} chart refreshes before any change")
    data.write_text("month,sold\nMay,3\nJune,8\n")
    wait("the charts refreshed", lambda: f.state()["chartRefreshes"] == 1)
    shot(f"{f.kind}-chart-data-changed")
    f.doc.write_text(saved)
    wait("the chart gone", lambda: f.script("return !document.body.textContent.includes('sales.csv')"))


def step_compare_targets(f):
    # The offered versions were gathered on opening; a burst of saves gathers them once more.
    time.sleep(1.5)  # the last step's own save settles first
    before = f.state()["compareRefreshes"]
    expect(before >= 1, "the versions were not gathered on opening")
    saved = f.doc.read_text()
    for n in range(3):
        f.doc.write_text(saved + "\n" + "More. " * (n + 1) + "\n")
        time.sleep(0.1)
    wait("one refresh after the burst", lambda: f.state()["compareRefreshes"] > before)
    time.sleep(1.5)
    expect(f.state()["compareRefreshes"] == before + 1, f"{f.state()['compareRefreshes'] - before} refreshes for one burst")
    f.doc.write_text(saved)


COMPARED = {}


def pick_compare(f, title):
    """The compare menu opened by a click on its button and an entry picked with the keys."""
    button = wait("the compare button", lambda: f.state()["compare"]["button"])
    wid = window_id(f.window_title)
    expect(wid, f"no window titled {f.window_title!r}")
    for _ in range(3):
        subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(button["x"] + button["width"] / 2)),
                        str(int(button["y"] + button["height"] / 2)), "click", "1"], check=True)
        try:
            wait("the compare menu open", lambda: f.state()["compare"]["menu_open"], timeout=8)
            break
        except AssertionError:
            continue
    items = [t for t in f.state()["compare"]["menu"] if t != "-"]
    expect(title in items, f"no {title!r} in the compare menu: {items!r}")
    # Down through the entries until the keys are on the one wanted.
    label = title.replace(" \u25B8", "")
    for _ in range(len(items) + 2):
        if f.state()["compare"]["menu_focus"] == label:
            break
        subprocess.run(["xdotool", "key", "Down"], check=True)
        time.sleep(0.15)
    expect(f.state()["compare"]["menu_focus"] == label, f"the keys did not reach {title!r}")
    subprocess.run(["xdotool", "key", "Return"], check=True)
    wait("the compare menu closed", lambda: not f.state()["compare"]["menu_open"])


def step_compare_last_commit(f):
    # Edits since the last commit, compared: both windows count them alike.
    saved = f.doc.read_text()
    f.doc.write_text(saved.replace("The second paragraph speaks", "The second paragraph plainly speaks") +
                     "\nA closing line.\n")
    wait("the edit in the page", lambda: f.script("return document.body.textContent.includes('A closing line.')"))
    wait("the last commit offered", lambda: "Uncommitted Edits" in f.state()["compare"]["menu"])
    pick_compare(f, "Uncommitted Edits")
    # The bar shows before the comparison has run; its counts come once it has.
    bar = wait("the compare bar's counts",
               lambda: (b := f.state()["compare"]["bar"]) and b["counts"] not in ("", "No changes") and b)
    expect(bar["title"] == "Compared with the last commit", f"bar {bar!r}")
    COMPARED[f.kind] = bar["counts"]
    expect(COMPARED.get("document") == bar["counts"], f"counts {COMPARED!r}")
    shot(f"{f.kind}-compared-with-last-commit")
    pick_compare(f, "Off \u00b7 Read It Fresh")
    wait("the compare bar gone", lambda: f.state()["compare"]["bar"] is None)
    f.doc.write_text(saved)
    wait("the edit gone", lambda: f.script("return !document.body.textContent.includes('A closing line.')"))


def step_bad_input(f):
    # Bytes that are not UTF-8 are shown with replacement characters, in a window of its own.
    if f.kind != "document":
        return
    broken = work / "broken.md"
    broken.write_bytes(b"# Broken\n\nA caf\xe9 by the sea.\n")

    def detail_of(path):
        found = [(n, d) for n, d in enumerate(json.loads(call("ListDetails"))) if d["path"] == str(path)]
        return found[0] if found else None

    call("Open", str(broken))
    index, _ = wait("the broken file's window", lambda: detail_of(broken))
    text = wait("the replacement character", lambda: json.loads(call(
        "RunScript", str(index), "const p = document.querySelector('p'); return p && p.textContent")))
    expect(text == "A caf\ufffd by the sea.", f"broken text {text!r}")
    time.sleep(1)  # the first paint of a new window
    shot("document-bad-input")
    expect(call("RegisteredDocuments") == 2, f"{call('RegisteredDocuments')} documents registered")


def set_navigation(style):
    """The keyboard navigation setting, written while the app is not running."""
    path = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio" / "defaults.json"
    try:
        store = json.loads(path.read_text())
    except (OSError, ValueError):
        store = {"version": 1, "values": {"welcomeShown": True, "atLaunch": "start"}}
    store.setdefault("values", {})["keyboardNavigation"] = style
    tmp = path.with_name("defaults.json.e2e")
    tmp.write_text(json.dumps(store))
    os.replace(tmp, path)


def click_blank(index, title):
    """A click on the page below its text, as a reader gives the page the keys."""
    state = json.loads(call("ListDetails"))[index]
    bounds = state["pageBounds"]
    wid = window_id(title)
    expect(wid, f"no window titled {title!r}")
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(int(bounds["x"] + bounds["width"] / 2)),
                    str(int(bounds["y"] + bounds["height"] - 30)), "click", "1"], check=True)


def vim_close():
    for k in ("colon", "q", "Return"):
        subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)


def step_tabs(f):
    # Two hundred documents opened beside the first and closed with vim's ":q": the registry
    # counts the first one alone afterwards.
    other = f.doc.with_name("other.md")
    other.write_text("# Other\n\nAnother page.\n")
    restart(f, "vim")
    base = call("RegisteredDocuments")

    def other_at(painted):
        for n, d in enumerate(json.loads(call("ListDetails"))):
            if d["path"] == str(other) and (d["paintedAt"] > 0 or not painted):
                return n
        return None

    row = None
    if f.kind == "folder":
        def other_row():
            rows = f.window()["files"]
            return next((i for i, r in enumerate(rows) if "Other" in r), None)
        row = wait("other.md in the files tree", lambda: (r := other_row()) is not None and (r,))[0]
    for n in range(200):
        if f.kind == "document":
            call("Open", str(other))
        else:
            expect(call("PickFileRow", "0", str(row), "true") is True, "the row was not picked")
        # Two hundred tabs in a row: on a starved machine one can take a while to paint.
        index = wait(f"tab {n + 1} painted", lambda: (i := other_at(True)) is not None and (i,),
                     timeout=90)[0]
        count = call("RegisteredDocuments")
        expect(count == base + 1, f"{count} documents registered with tab {n + 1}, {base} before")
        if f.kind == "folder":
            click_blank(index, "^repo-folder")
        wait(f"tab {n + 1} takes the keys", lambda: json.loads(call("ListDetails"))[index]["focusInPage"])
        if n == 0:
            shot(f"{f.kind}-second-tab")
        # On a starved display a key of the three can come late enough to miss the command
        # line; Escape clears what was typed and ":q" is given once more.
        for attempt in range(3):
            vim_close()
            try:
                wait(f"tab {n + 1} closed", lambda: other_at(False) is None, timeout=20 if attempt < 2 else 30)
                break
            except AssertionError:
                if attempt == 2:
                    raise
                if other_at(False) is None:
                    break
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], check=True)
                wait(f"tab {n + 1} takes the keys again",
                     lambda: json.loads(call("ListDetails"))[index]["focusInPage"])
    wait("the registry back where it was", lambda: call("RegisteredDocuments") == base)
    other.unlink()


def restart(f, navigation):
    """The app quit and started again on the frame's target with a keyboard navigation."""
    global app
    if app.poll() is None:
        quit_app()
    set_navigation(navigation)
    app = launch(f.target)
    wait("the page after the restart", lambda: f.script("return !!document.querySelector('h1')"), timeout=120)


def step_close_and_restart(f):
    # vim's ":q" closes the window (a folder window's last tab), the next start shows what
    # changed while it was closed, and emacs's "C-x k" closes it again.
    global app
    click_blank(f.index, f.window_title)
    time.sleep(0.3)
    vim_close()
    # The window was the app's last: the app ends with it.
    expect(app.wait(timeout=30) == 0, ":q did not close the last window")
    f.doc.write_text(f.doc.read_text().replace("The second paragraph speaks", "The second paragraph now speaks"))
    restart(f, "emacs")
    notice = wait("the unread bar", lambda: "unread" in (s := f.state())["notices"] and s["notice"], timeout=60)
    expect(notice.startswith("1 change since you last read"), f"unread notice: {notice!r}")
    shot(f"{f.kind}-unread-after-restart")
    click_blank(f.index, f.window_title)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+x", "k"], check=True)
    expect(app.wait(timeout=30) == 0, "C-x k did not close the last window")
    set_navigation("off")


STEPS = [step_toolbar, step_registered, step_find, step_zoom, step_jump_to_heading, step_outline, step_note,
         step_note_answered, step_note_edit, step_data_file, step_compare_targets, step_compare_last_commit,
         step_missing, step_crashes, step_bad_input, step_tabs, step_close_and_restart]


def launch(target):
    # The style manager would wait for the desktop portal's settings; the run does not need them.
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    return subprocess.Popen([str(STUDIO), str(target)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                            env=env)


def quit_app():
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")


def repository(name):
    repo = work / name
    repo.mkdir()
    (repo / "doc.md").write_text(CHAPTER)
    git(repo, "init", "-q")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "chapter")
    return repo / "doc.md"


def run_frame(frame, target):
    global app
    app = launch(target)
    wait("the page's heading", lambda: frame.script("const h = document.querySelector('h1'); return h && h.textContent"),
         timeout=120)
    frame.window_title = "^The Keeper$" if frame.kind == "document" else "^repo-folder"
    frame.target = target
    shot(f"{frame.kind}-opened")
    for step in STEPS:
        step(frame)
    if app.poll() is None:
        quit_app()


def main():
    document = Frame("document", repository("repo-document"))
    folder = Frame("folder", repository("repo-folder"))
    run_frame(document, document.doc)
    run_frame(folder, folder.doc.parent)
    print("document column end-to-end: all steps passed in both windows")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    log_path.write_text("")
    for old in OUT.glob("detail-*.png"):
        old.unlink()
    main()
    expect_quiet(log_path)
except Exception:
    shot("failure")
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
