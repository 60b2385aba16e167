#!/usr/bin/env python3
"""End-to-end run of dragging a diagram out of the page: quarnel-studio shows a document with
a Mermaid diagram, and a stand-in window that copies whatever files are dropped on it sits
beside it. The diagram dragged with Alt held drops "Diagram.svg", byte for byte the SVG the
page drew; dragged plainly it drops "Diagram.png", a picture of the whole diagram. A
screenshot is kept after each step; on failure the log is printed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from studio_bus import DEST, Shots, call, expect, gdbus, wait

STUDIO, DROP, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])


def private_folder():
    """A 0700 folder in the runtime folder (the cache without one)."""
    base = os.environ.get("XDG_RUNTIME_DIR") or str(Path.home() / ".cache")
    Path(base).mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix="quarnel-drag-e2e-", dir=base))


work = private_folder()
log_path = OUT / "drag-app.log"
if log_path.exists():
    log_path.unlink()
shot = Shots(OUT, "drag")
app = drop = None


def window():
    return json.loads(call("ListWindows"))[0]


def script(body):
    return json.loads(call("RunScript", "0", body))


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
        at = (500 + 20 * (n % 2), 600 + 10 * (n % 2))
        script("window.__pointer = null; return true;")
        xdotool("mousemove", str(at[0]), str(at[1]))
        client = wait("the page to see the pointer", lambda: script("return window.__pointer"))
        origin = (at[0] - client[0], at[1] - client[1])
        if seen and abs(origin[0] - seen[0]) <= 1 and abs(origin[1] - seen[1]) <= 1:
            return origin
        seen = origin
        time.sleep(0.2)
    raise AssertionError("the page's offset on the screen never settled")


FIGURE = "figure[data-qnv-diagram]"


def diagram_box():
    return script(f"const r = document.querySelector('{FIGURE}').getBoundingClientRect(); "
                  "return [r.x, r.y, r.width, r.height];")


def drag(start, end, alt):
    """Press on the diagram, move in small steps to the drop target and let go there."""
    if alt:
        xdotool("keydown", "alt")
    xdotool("mousemove", str(start[0]), str(start[1]))
    time.sleep(0.3)
    xdotool("mousedown", "1")
    time.sleep(0.2)
    for i in range(1, 31):
        nx = round(start[0] + (end[0] - start[0]) * i / 30)
        ny = round(start[1] + (end[1] - start[1]) * i / 30)
        xdotool("mousemove", str(nx), str(ny))
        time.sleep(0.05)
    time.sleep(0.5)
    shot("dragging-svg" if alt else "dragging-png")
    xdotool("mouseup", "1")
    if alt:
        xdotool("keyup", "alt")


def png_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


def content_ends():
    """How many times the app's log says the page's content process ended."""
    return log_path.read_text(errors="replace").count("preview's content process")


def drag_out(alt, name, box, reloaded):
    """Drags the diagram, at `box` on the page, out until `name` lands. The page's content
    process, WebKit's own, may end under a loaded machine; the app then reloads the page,
    and the drag is made once more on the page `reloaded` waits for. Returns the box the
    drag was made from."""
    ends = content_ends()
    for attempt in range(2):
        if attempt:
            print(f"the page's content process ended while dragging {name}; dragging again")
            box = reloaded()
            ends = content_ends()
        x, y, w, h = box
        drag((round(page_at[0] + x + w / 2), round(page_at[1] + y + h / 2)), (120, 120), alt=alt)
        file = dropped / name
        if wait(name, lambda: (file.exists() and file.stat().st_size > 0) or
                (content_ends() > ends and "ended")) is True:
            return box
    raise AssertionError(f"{name} was not dropped")


def main():
    global app, drop, dropped, page_at
    docs = work / "docs"
    docs.mkdir(mode=0o700)
    doc = docs / "diagram-guide.md"
    doc.write_text("# Diagram Fixture\n\nA chart to drag out.\n\n"
                   "```mermaid\ngraph TD\n  A[Start] --> B[Read]\n  B --> C[Drag]\n  C --> D[Drop]\n```\n\n"
                   "After the chart.\n")
    doc.chmod(0o600)
    dropped = work / "dropped"
    dropped.mkdir(mode=0o700)

    env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                           env=env, cwd=work)
    wait("the window", lambda: window()["title"] == "Diagram Fixture", timeout=60)

    def diagram_ready():
        global page_at
        wait("the diagram", lambda: script(f"return document.querySelectorAll('{FIGURE} svg').length") > 0,
             timeout=120)
        time.sleep(1.0)
        page_at = page_origin()
        return diagram_box()

    box = diagram_ready()
    page_svg = script(f"return new XMLSerializer().serializeToString(document.querySelector('{FIGURE} svg'))")

    # The drop target, over the window's top left corner, away from the diagram.
    drop = subprocess.Popen([str(DROP), str(dropped)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                            env=env)
    wait("the drop target", lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                                    "^Drop Target$"], capture_output=True, text=True).stdout.split())
    time.sleep(1.0)
    shot("ready")

    # With Alt: the SVG text itself.
    box = drag_out(True, "Diagram.svg", box, diagram_ready)
    svg_file = dropped / "Diagram.svg"
    shot("svg-dropped")
    expect(svg_file.read_bytes() == page_svg.encode("utf-8"), "Diagram.svg is not the page's SVG")

    # Plainly: a picture of the whole diagram.
    x, y, w, h = drag_out(False, "Diagram.png", box, diagram_ready)
    png_file = dropped / "Diagram.png"
    time.sleep(0.5)
    shot("png-dropped")
    shutil.copy(png_file, OUT / "drag-dropped.png")
    # At zoom 1 on a screen of scale 1, a view point is a pixel.
    pw, ph = png_size(png_file)
    expect(abs(pw - w) <= 2 and abs(ph - h) <= 2, f"the PNG is {pw}x{ph}, the diagram {w}x{h}")

    expect(app.poll() is None, "the application is still running")
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")
    print("drag-out end-to-end: all steps passed")


try:
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("drag-*.png"):
        old.unlink()
    main()
except Exception:
    shot("failure")
    if log_path.exists():
        sys.stderr.write(log_path.read_text(errors="replace")[-6000:])
    raise
finally:
    for p in (app, drop):
        if p and p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
    shutil.rmtree(work, ignore_errors=True)
