#!/usr/bin/env python3
"""End-to-end run of the export sheet: quarnel-studio on a small document with the real core.
Control+Shift+E (the window's "win.export") opens the sheet; each format is picked in the
Format picker with the pointer and keys, "Export…" brings up the save dialog, a path is typed
there, and the file written is checked against `quarnel export` of the same document: the
PDF's page count and text, the Word and EPUB packages' parts, the HTML page's text. A
read-only folder shows the error and keeps the sheet; a document the core refuses disables
"Export…". The choices are kept for the next opening. A screenshot is kept after each step;
on failure the log is printed."""

import ast
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

STUDIO, CLI, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]
FORMATS = ["pdf", "docx", "html", "epub"]  # the Format picker's order


def private_folder():
    """A 0700 folder in the runtime folder (the cache without one)."""
    base = os.environ.get("XDG_RUNTIME_DIR") or str(Path.home() / ".cache")
    Path(base).mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix="quarnel-export-e2e-", dir=base))


work = private_folder()
log_path = OUT / "export-app.log"
if log_path.exists():
    log_path.unlink()
step_no = 0
app = None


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


def window():
    return json.loads(call("ListWindows"))[0]


def sheet():
    return window()["exportSheet"]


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
    subprocess.run(["import", "-window", "root", str(OUT / f"export-{step_no:02d}-{name}.png")], check=False)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def windows_named(pattern):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True, text=True)
    return r.stdout.split()


def activate(action):
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio/window/1", "--method",
          "org.gtk.Actions.Activate", action, "[]", "{}")


def geometry(xid):
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", xid], capture_output=True, text=True,
                         check=True).stdout
    g = dict(l.split("=", 1) for l in geo.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def click_spot(name):
    """Clicks the middle of the sheet's widget `name`, as the test interface places it."""
    xid = windows_named("^Export$")[0]
    x, y, _, _ = geometry(xid)
    spot = sheet()["spots"][name]
    expect(spot, f"{name} is drawn")
    xdotool("mousemove", str(round(x + spot["x"] + spot["width"] / 2)),
            str(round(y + spot["y"] + spot["height"] / 2)), "click", "1")


def open_sheet():
    main = windows_named("Export Fixture|Refused Fixture|Charted")[0]
    xdotool("windowfocus", "--sync", main)
    xdotool("key", "ctrl+shift+e")
    wait("the sheet", lambda: (s := sheet()) and s["shown"] and windows_named("^Export$"), timeout=30)
    wait("the resolved settings", lambda: sheet().get("resolved") or sheet().get("refusal"), timeout=60)
    time.sleep(0.8)


def pick_format(fmt):
    """The Format picker opened with a click, the entry reached with the arrow keys from the
    list's first row, which has the focus."""
    click_spot("format")
    time.sleep(0.8)
    shot(f"format-list-{fmt}")
    for key in ["Down", "Up"] + ["Down"] * FORMATS.index(fmt):
        xdotool("key", key)
        time.sleep(0.1)
    xdotool("key", "Return")
    wait(f"the format {fmt}", lambda: sheet()["format"] == fmt)
    time.sleep(0.5)


def save_as(path):
    """"Export…" clicked; in the save dialog the offered name is replaced by a full path."""
    click_spot("export")
    dialog = wait("the save dialog", lambda: windows_named("^Export As$"), timeout=30)[0]
    time.sleep(1.2)
    shot("save-dialog")
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", str(path))
    time.sleep(0.4)
    xdotool("key", "Return")
    wait("the save dialog to close", lambda: not windows_named("^Export As$"), timeout=30)


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True).stdout
    return int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, text=True, check=True).stdout


def parts(path):
    listing = subprocess.run(["unzip", "-l", str(path)], capture_output=True, text=True, check=True).stdout
    return sorted(re.findall(r"\s(\S+)$", listing, re.M)[2:-1])


def html_text(text):
    return " ".join(re.sub(r"<[^>]+>", " ", re.sub(r"(?s)<(style|script)[^>]*>.*?</\1>", " ", text)).split())


def check_file(fmt, got, want):
    if fmt == "pdf":
        subprocess.run(["qpdf", "--check", str(got)], capture_output=True, check=True)
        expect(pdf_pages(got) == pdf_pages(want), f"{pdf_pages(got)} pages, the command line {pdf_pages(want)}")
        expect(pdf_text(got) == pdf_text(want), "the PDF's text differs from the command line's")
    elif fmt in ("docx", "epub"):
        expect(parts(got) == parts(want), f"{fmt} parts {parts(got)} != {parts(want)}")
        names = parts(got)
        expect(("word/document.xml" in names) if fmt == "docx" else ("META-INF/container.xml" in names),
               f"{fmt} package parts: {names}")
        with zipfile.ZipFile(got) as z:
            body = " ".join(z.read(n).decode("utf-8", "replace") for n in z.namelist() if n.endswith((".xml", ".xhtml")))
        expect("quokka smiles" in body, f"the {fmt} holds the document's text")
    else:
        got_text, want_text = html_text(got.read_text()), html_text(want.read_text())
        expect("The quokka smiles at every visitor." in got_text, "the page holds the document's text")
        expect(got_text == want_text, "the page's text differs from the command line's")


def fake_file_manager():
    """A folder handler that notes what it was asked to show: the session has no file
    manager, and revealing the exported file opens its folder."""
    script = work / "show-folder"
    script.write_text(f"#!/bin/sh\necho \"$@\" >> {work / 'revealed'}\n")
    script.chmod(0o700)
    apps = Path(os.environ["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "fake-files.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Files\n"
        f"Exec={script} %U\nMimeType=inode/directory;\n")
    config = Path(os.environ["XDG_CONFIG_HOME"])
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text("[Default Applications]\ninode/directory=fake-files.desktop\n")
    subprocess.run(["update-desktop-database", str(apps)], check=False, capture_output=True)


def revealed():
    path = work / "revealed"
    return path.read_text() if path.exists() else ""


def start_app(doc, title):
    global app
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=env, cwd=work)
    wait("the window", lambda: window()["title"] == title, timeout=60)
    wait("the page", lambda: window()["paintedAt"], timeout=120)
    time.sleep(1.0)


def quit_app():
    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")


def refused_document():
    """A repository with uncommitted changes whose document refuses them: the sheet shows
    the core's refusal and "Export…" stays disabled."""
    repo = work / "repo"
    repo.mkdir(mode=0o700)
    doc = repo / "refused.md"
    doc.write_text("---\ndirty: refuse\n---\n# Refused Fixture\n\nNot to be exported.\n")
    git = ["git", "-C", str(repo), "-c", "user.name=Test", "-c", "user.email=test@example.org"]
    subprocess.run([*git, "init", "-q"], check=True)
    subprocess.run([*git, "add", "refused.md"], check=True)
    subprocess.run([*git, "commit", "-qm", "first"], check=True)
    doc.write_text(doc.read_text() + "\nChanged since.\n")
    start_app(doc, "Refused Fixture")
    open_sheet()
    state = wait("the refusal", lambda: (s := sheet()).get("refusal") and s)
    shot("refused")
    expect(not state["exportEnabled"], "a refused export cannot be started")
    xdotool("key", "Escape")
    wait("the sheet to close", lambda: sheet() is None)
    quit_app()


def presets_pane(presets):
    """Settings → Export: a copy of the built-in Draft named in the editor. A built-in name is
    refused (Save stays disabled), a free one is stored in presets.toml with Draft's values."""
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "preferences", "[]", "{}")
    settings = wait("the settings window", lambda: windows_named("^Settings$"))[0]
    time.sleep(1.0)
    x, y, w, h = geometry(settings)
    xdotool("mousemove", str(x + w * 9 // 14), str(y + h - 30), "click", "1")  # the fifth of seven tabs, Export
    time.sleep(1.0)
    shot("settings-export")
    xdotool("mousemove", str(x + 72), str(y + 530), "click", "1")  # New Preset, under the defaults and the one preset
    time.sleep(0.8)
    shot("new-preset-menu")
    xdotool("key", "Down", "Return")  # the menu's second item, "Copy of Draft"
    editor = wait("the preset editor", lambda: windows_named("^Preset$"))[0]
    time.sleep(0.8)
    xdotool("windowfocus", "--sync", editor)
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", " CLIENT ")
    time.sleep(0.5)
    shot("name-taken")
    xdotool("key", "Return")
    time.sleep(0.8)
    expect(windows_named("^Preset$"), "a built-in name cannot be saved")
    expect("CLIENT" not in presets.read_text(), "nothing stored under a taken name")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", "  Board Pack ")
    xdotool("key", "Tab")
    xdotool("type", "--delay", "20", "Board Inc.")
    shot("editor-filled")
    xdotool("key", "shift+Tab", "Return")
    wait("the editor to close", lambda: not windows_named("^Preset$"))
    text = wait("the stored preset", lambda: "Board Pack" in presets.read_text() and presets.read_text())
    expect('[presets."Board Pack"]' in text and 'company = "Board Inc."' in text, text)
    expect('watermark = "DRAFT"' in text, f"the copy keeps Draft's values: {text}")
    expect(text.index("Board Pack") < text.index("Quokka Report"), f"presets sorted by name: {text}")
    time.sleep(0.5)
    shot("preset-saved")
    xdotool("windowfocus", "--sync", settings)
    xdotool("key", "Escape")
    wait("the settings window to close", lambda: not windows_named("^Settings$"))


def main():
    docs = work / "docs"
    docs.mkdir(mode=0o700)
    doc = docs / "export-guide.md"
    body = "# Export Fixture\n\nThe quokka smiles at every visitor.\n\n"
    body += "".join(f"## Part {i}\n\nParagraph {i} of the exported guide, long enough for a line.\n\n"
                    for i in range(30))
    doc.write_text(body)
    expected = {}
    for fmt in FORMATS:
        expected[fmt] = work / f"expected.{fmt}"
        subprocess.run([str(CLI), "export", "--format", fmt, str(doc), "-o", str(expected[fmt])], check=True)

    fake_file_manager()
    # The reader's own preset, which the core offers beside its built-in ones.
    presets = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "presets.toml"
    presets.parent.mkdir(parents=True, exist_ok=True)
    presets.write_text('[presets."Quokka Report"]\ncompany = "Quokka Inc."\n')
    refused_document()

    start_app(doc, "Export Fixture")
    out = work / "out"
    out.mkdir(mode=0o700)

    # A fresh install starts at PDF with no preset; the name offered is the document's.
    open_sheet()
    state = sheet()
    shot("sheet-pdf")
    expect(state["format"] == "pdf" and state["presets"][0] == "", f"fresh choices: {state}")
    expect(state["proposedName"] == "export-guide.pdf", state["proposedName"])
    expect(state["themeShown"] and state["paperShown"], "Theme and Paper are shown for a PDF")
    expect("Quokka Report" in state["presets"], f"the reader's preset is offered: {state['presets']}")
    # A second request while the sheet is up brings the same sheet forward.
    main = windows_named("Export Fixture")[0]
    xdotool("windowfocus", "--sync", main)
    xdotool("key", "ctrl+shift+e")
    time.sleep(1.0)
    expect(len(windows_named("^Export$")) == 1 and sheet()["shown"], "one sheet per window")

    for fmt in FORMATS:
        if sheet() is None:
            open_sheet()
        if fmt != sheet()["format"]:
            pick_format(fmt)
        state = sheet()
        shot(f"sheet-{fmt}")
        expect(state["themeShown"] == (fmt != "epub"), f"Theme row for {fmt}")
        expect(state["readingThemeShown"] == (fmt == "html"), f"reading theme row for {fmt}")
        expect(state["proposedName"] == f"export-guide.{fmt}", state["proposedName"])
        if fmt == "html":
            # The reader's theme goes into the page instead of the export's.
            for _ in range(3):  # the row appears with the format: its place may still move
                time.sleep(0.5)
                click_spot("readingTheme")
                try:
                    wait("the reading theme on", lambda: sheet()["readingThemeOn"], timeout=5)
                    break
                except AssertionError:
                    pass
            expect(sheet()["readingThemeOn"], "the reading theme is on")
            shot("reading-theme")
        target = out / f"by-sheet.{fmt}"
        save_as(target)
        wait(f"the {fmt} file and the sheet closed", lambda: target.exists() and sheet() is None, timeout=120)
        check_file(fmt, target, expected[fmt])
        if fmt == "html":
            marker = b'name="qnview:reading-theme"'
            expect(marker in target.read_bytes() and marker not in expected[fmt].read_bytes(),
                   "the page carries the reading theme")
        if fmt == "docx":
            expect(target.read_bytes() == expected[fmt].read_bytes(), "the command line's bytes")
        wait("the file's folder shown", lambda: str(out) in revealed(), timeout=30)
        (work / "revealed").unlink()

    # The choice is kept: the next sheet opens on the last format.
    open_sheet()
    expect(sheet()["format"] == "epub", "the format chosen last is kept")
    pick_format("pdf")

    # A folder that cannot be written: the error shows and the sheet stays with its choices.
    # (root writes anywhere but in /proc).
    locked = work / "locked"
    locked.mkdir(mode=0o500)
    target = locked / "refused.pdf" if os.geteuid() != 0 else Path("/proc/refused.pdf")
    save_as(target)
    state = wait("the write error", lambda: (s := sheet()) and s["error"] and s, timeout=120)
    shot("write-error")
    expect(state["shown"] and state["format"] == "pdf", "the sheet stays open")
    expect("refused.pdf" in state["error"], state["error"])
    expect(not target.exists(), "nothing written")
    expect(not list(locked.iterdir()), "no partial file left")
    # Cancel closes it without a file.
    click_spot("cancel")
    wait("the sheet to close", lambda: sheet() is None)
    shot("cancelled")

    # Control+P ("win.print") brings up the print dialog for the typeset PDF.
    main = windows_named("Export Fixture")[0]
    xdotool("windowfocus", "--sync", main)
    xdotool("key", "ctrl+p")
    dialog = wait("the print dialog", lambda: windows_named("^Print$"), timeout=120)[0]
    time.sleep(1.0)
    shot("print-dialog")
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "Escape")
    wait("the print dialog to close", lambda: not windows_named("^Print$"))

    presets_pane(presets)
    quit_app()

    # A document with a chart: the HTML export holds the picture the export page drew, and a
    # second export of it takes the picture from the cache without making the page.
    charted = docs / "charted.md"
    charted.write_text("# Charted\n\n```mermaid\nflowchart LR\n  Quokka --> Wombat\n```\n\n## Later\n\n"
                       + "".join(f"Paragraph {i} after the chart, long enough to fill a line.\n\n" for i in range(220)))
    start_app(charted, "Charted")
    for round_no in (1, 2):
        open_sheet()
        if sheet()["format"] != "html":
            pick_format("html")
        target = out / f"charted-{round_no}.html"
        save_as(target)
        wait(f"the charted page {round_no}", lambda: target.exists() and sheet() is None, timeout=120)
        page = target.read_text()
        # Without the export page's picture the chart stays a block of its source.
        expect("<svg" in page and 'data-lang="mermaid"><code>' not in page and "Quokka</tspan>" in page,
               f"the chart in the page: {page[-3000:]}")
        open_sheet()
        expect(sheet()["diagramPages"] == 1, f"one export page made: {sheet()}")
        click_spot("cancel")
        wait("the sheet to close", lambda: sheet() is None)
    expect(target.read_text() == (out / "charted-1.html").read_text(), "the cached chart is the same page")
    shot("charted")

    # File → Export as Image: the visible page and the current section as PNG files. The
    # page scrolled to its end, "Later" is the current section.
    x, y, w, h = geometry(windows_named("Charted")[0])
    xdotool("mousemove", str(x + w * 3 // 4), str(y + h // 2), "click", "1")
    xdotool("key", "End")
    wait("the current section", lambda: window().get("section") == "later", timeout=30)
    time.sleep(0.5)
    inner = json.loads(call("RunScript", "0", "return [window.innerWidth, window.innerHeight]"))
    zoom = window()["zoom"]
    # "Later" runs past 16,384 pixels: its picture stops there, and the dialog says so.
    for item, name, title in (("export-image-visible", "visible.png", "^Save Image$"),
                              ("export-image-section", "section.png", "^This section is taller than 16")):
        activate(item)
        dialog = wait("the image's save dialog", lambda: windows_named(title), timeout=60)[0]
        time.sleep(1.2)
        shot(f"image-dialog-{name}")
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", str(out / name))
        xdotool("key", "Return")
        wait(f"the {name} written", lambda: (out / name).exists() and not windows_named(title), timeout=30)
        expect((out / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n", f"{name} is a PNG")
        # From the PNG's header: ImageMagick's default policy refuses pictures 16,384 tall.
        size = list(struct.unpack(">II", (out / name).read_bytes()[16:24]))
        shutil.copy(out / name, OUT / f"export-image-{name}")
        if name == "visible.png":
            expected = [round(inner[0] * 2 * zoom), round(inner[1] * 2 * zoom)]
            expect(all(abs(a - b) <= 2 for a, b in zip(size, expected)),
                   f"the visible page is twice the view's size: {size}, view {inner} at {zoom}")
        else:
            expect(size[1] == 16384, f"the section stops at 16,384 pixels: {size}")

    # A second request while a picture is being made does nothing: one dialog.
    activate("export-image-visible")
    activate("export-image-visible")
    dialog = wait("one save dialog", lambda: windows_named("^Save Image$"), timeout=60)[0]
    time.sleep(1.0)
    expect(len(windows_named("^Save Image$")) == 1, "a second request while one runs made nothing")
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "Escape")
    wait("the dialog closed", lambda: not windows_named("^Save Image$"))
    time.sleep(1.0)
    expect(not windows_named("^Save Image$"), "no second dialog after the first")

    # The current section gone from the page by the time it is pictured. The dialogs above may
    # have left the page elsewhere on a busy display: it goes back to its end, "Later" current.
    if window().get("section") != "later":
        x, y, w, h = geometry(windows_named("Charted")[0])
        xdotool("mousemove", str(x + w * 3 // 4), str(y + h // 2), "click", "1")
        xdotool("key", "End")
    wait("the current section again", lambda: window().get("section") == "later", timeout=30)
    # The heading loses its id rather than leaving the page: removing the last section shortens
    # the page, whose scroll then makes the section before it current, and that one exports.
    call("RunScript", "0", "document.getElementById('later').removeAttribute('id'); return true")
    activate("export-image-section")
    alert = wait("the alert", lambda: windows_named("^The image couldn't be made\\.$"), timeout=60)[0]
    time.sleep(0.8)
    shot("image-section-gone")
    expect(not windows_named("^Save Image$"), "no dialog for a section that is gone")
    xdotool("windowfocus", "--sync", alert)
    xdotool("key", "Return")
    quit_app()
    print("export end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("export-*.png"):
        old.unlink()
    main()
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
