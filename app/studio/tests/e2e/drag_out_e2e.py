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


def main():
    global app, drop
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
    wait("the diagram", lambda: script(f"return document.querySelectorAll('{FIGURE} svg').length") > 0,
         timeout=120)
    time.sleep(1.0)
    origin = page_origin()
    x, y, w, h = diagram_box()
    centre = (round(origin[0] + x + w / 2), round(origin[1] + y + h / 2))
    page_svg = script(f"return new XMLSerializer().serializeToString(document.querySelector('{FIGURE} svg'))")

    # The drop target, over the window's top left corner, away from the diagram.
    drop = subprocess.Popen([str(DROP), str(dropped)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT,
                            env=env)
    wait("the drop target", lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                                    "^Drop Target$"], capture_output=True, text=True).stdout.split())
    time.sleep(1.0)
    shot("ready")
    target = (120, 120)

    # With Alt: the SVG text itself.
    drag(centre, target, alt=True)
    svg_file = dropped / "Diagram.svg"
    wait("Diagram.svg", lambda: svg_file.exists() and svg_file.stat().st_size > 0)
    shot("svg-dropped")
    expect(svg_file.read_bytes() == page_svg.encode("utf-8"), "Diagram.svg is not the page's SVG")

    # Plainly: a picture of the whole diagram.
    drag(centre, target, alt=False)
    png_file = dropped / "Diagram.png"
    wait("Diagram.png", lambda: png_file.exists() and png_file.stat().st_size > 0)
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
