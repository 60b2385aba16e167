#!/usr/bin/env python3
"""End-to-end run of printing: quarnel-studio on a small document with the real core. The
page menu's Print… typesets the document and brings up GTK's print dialog; there "Print to
File" is chosen and the file printed, and the PDF written has the page count (pdfinfo) and
the text (pdftotext) of what `quarnel export --format pdf` writes. The dialog cancelled
prints nothing. A document the core refuses gives one "Can't print this document" and a
problem report offer of kind "export-failed", from the page menu and again from Control+P.
A screenshot is kept after each step; on failure the log is printed."""

import ast
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

STUDIO, CLI, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]


def private_folder():
    """A 0700 folder in the runtime folder (the cache without one)."""
    base = os.environ.get("XDG_RUNTIME_DIR") or str(Path.home() / ".cache")
    Path(base).mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix="quarnel-print-e2e-", dir=base))


work = private_folder()
log_path = OUT / "print-app.log"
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
    subprocess.run(["import", "-window", "root", str(OUT / f"print-{step_no:02d}-{name}.png")], check=False)


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


TRACK = """
if (!window.__tracking) {
  window.__tracking = true;
  addEventListener('mousemove', (e) => { window.__pointer = [e.clientX, e.clientY]; }, true);
}
window.__pointer = null;
return true;
"""


def page_origin():
    """Where the page's (0, 0) is on the screen, once two readings agree."""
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


def pick(items, title):
    entries = [t for t in items if t != "-"]
    for _ in range(entries.index(title)):
        xdotool("key", "Down")
    xdotool("key", "Return")


def print_dialog():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Print$"], capture_output=True, text=True)
    return r.stdout.split()


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, check=True).stdout
    return int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, text=True, check=True).stdout


def start_app(doc, title):
    global app
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    # GTK's "Print to File" writes output.pdf into the working folder unless told otherwise.
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=env, cwd=work)
    wait("the window", lambda: window()["title"] == title, timeout=60)
    wait("the page", lambda: script("return document.querySelectorAll('p').length") > 0, timeout=120)
    time.sleep(1.0)
    return centre_of("p[data-sourcepos]", page_origin())


def quit_app():
    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")


def focus_window(title):
    """No window manager runs here: the window is given the keyboard focus by hand."""
    found = wait(f"a window named {title!r}", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], capture_output=True,
        text=True).stdout.split())
    xdotool("windowfocus", "--sync", found[-1])
    time.sleep(0.3)


def choose_print(paragraph, look=None):
    items = open_menu(paragraph, "Annotate Block\u2026")
    expect(items[-2:] == ["Print\u2026", "Reload"], f"the menu ends in Print… and Reload: {items}")
    if look:
        shot(look)
    pick(items, "Print\u2026")


def dialog_geometry(dialog):
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", dialog], capture_output=True, text=True,
                         check=True).stdout
    g = dict(l.split("=", 1) for l in geo.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def alerts():
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Can't print this document$"],
                       capture_output=True, text=True)
    return r.stdout.split()


def refused_document():
    """A document in a repository with uncommitted changes whose settings refuse that: the
    core refuses the export, and printing says so once."""
    repo = work / "repo"
    repo.mkdir(mode=0o700)
    doc = repo / "refused.md"
    doc.write_text("---\ndirty: refuse\n---\n# Refused Fixture\n\nNot to be printed.\n")
    doc.chmod(0o600)
    git = ["git", "-C", str(repo), "-c", "user.name=Test", "-c", "user.email=test@example.org"]
    subprocess.run([*git, "init", "-q"], check=True)
    subprocess.run([*git, "add", "refused.md"], check=True)
    subprocess.run([*git, "commit", "-qm", "first"], check=True)
    doc.write_text(doc.read_text() + "\nChanged since.\n")
    paragraph = start_app(doc, "Refused Fixture")
    choose_print(paragraph)
    wait("the alert", alerts, timeout=120)
    time.sleep(1.5)
    shot("refused")
    expect(len(alerts()) == 1, f"one alert, not {alerts()}")
    expect(not print_dialog(), "no print dialog for a refused export")
    expect(not (work / "output.pdf").exists(), "nothing printed")
    # The failure is also offered as a problem report in the window, with the core's reason.
    offer = wait("the report offer", lambda: window()["reportOffer"])
    expect(offer["kind"] == "export-failed", f"the offer's kind is {offer['kind']!r}")
    expect(offer["message"], "the offer says why")

    # Dismissed, and printed again from the window's Control+P: again one alert, and the
    # offer is replaced by a new one.
    xdotool("windowfocus", "--sync", alerts()[0])
    xdotool("key", "Return")
    wait("the alert to close", lambda: not alerts())
    focus_window("Refused Fixture")
    xdotool("key", "--clearmodifiers", "ctrl+p")
    wait("the alert again", alerts, timeout=120)
    time.sleep(1.5)
    shot("refused-again")
    expect(len(alerts()) == 1, f"one alert, not {alerts()}")
    again = wait("a new report offer", lambda: (o := window()["reportOffer"]) and o["id"] != offer["id"] and o)
    expect(again["kind"] == "export-failed" and again["message"] == offer["message"],
           f"the second offer is {again!r}")
    quit_app()


def main():
    docs = work / "docs"
    docs.mkdir(mode=0o700)
    doc = docs / "printing-guide.md"
    body = "# Printing Fixture\n\nThe quokka smiles at every visitor.\n\n"
    body += "".join(f"Paragraph {i} of the printed guide, long enough to fill a line or two of the page.\n\n"
                    for i in range(60))
    doc.write_text(body)
    doc.chmod(0o600)
    expected = work / "expected.pdf"
    subprocess.run([str(CLI), "export", "--format", "pdf", str(doc), "-o", str(expected)], check=True)
    expected.chmod(0o600)
    want_pages, want_text = pdf_pages(expected), pdf_text(expected)
    expect(want_pages >= 2, f"the fixture is {want_pages} page(s) long")

    refused_document()

    paragraph = start_app(doc, "Printing Fixture")
    printed = work / "output.pdf"

    # Print… typesets the document and brings up the dialog; "Print to File" is picked.
    choose_print(paragraph, look="page-menu")
    dialog = wait("the print dialog", print_dialog, timeout=120)[0]
    time.sleep(1.5)  # drawn a moment after it maps
    shot("print-dialog")
    x, y, w, h = dialog_geometry(dialog)
    xdotool("mousemove", str(x + 80), str(y + 96), "click", "1")  # the printer list's first row
    time.sleep(1.0)
    shot("print-to-file")
    x, y, w, h = dialog_geometry(dialog)
    xdotool("mousemove", str(x + w - 40), str(y + h - 24), "click", "1")  # Print
    wait("the printed file", lambda: printed.exists() and not print_dialog() and printed.stat().st_size > 0,
         timeout=60)
    time.sleep(1.0)  # written to its end
    expect(pdf_pages(printed) == want_pages, f"{pdf_pages(printed)} pages printed, {want_pages} exported")
    got_text = pdf_text(printed)
    expect(got_text == want_text, f"the printed text differs:\n{got_text[:400]!r}\n{want_text[:400]!r}")
    shot("printed")

    # Cancelled, the dialog prints nothing; it opens on the printer chosen last time.
    printed.unlink()
    choose_print(paragraph)
    dialog = wait("the print dialog again", print_dialog, timeout=120)[0]
    time.sleep(1.5)
    shot("print-dialog-again")
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "Escape")
    wait("the print dialog to close", lambda: not print_dialog())
    time.sleep(2.0)
    expect(not printed.exists(), "a cancelled dialog printed")
    expect(not alerts(), "a cancelled dialog is no failure")
    quit_app()
    print("print end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("print-*.png"):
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
