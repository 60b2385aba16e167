#!/usr/bin/env python3
"""End-to-end run of what a document may reach on disk: its local images and chart data in
the preview, links beside it and the folder-access bar, once as an ordinary desktop program
(the document's folder is its own) and once with the sandbox probe forced on (only granted
folders count). Every click and key is a real input event; what is checked is on screen or
in the page the app shows. Screenshots are kept in the output folder."""

import ast
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from pathlib import Path

from pointer import steady, until

STUDIO, QUARNEL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]

work = Path(tempfile.mkdtemp(prefix="quarnel-access-")).resolve()
top = work / "top"
mid = top / "mid"
docs = mid / "docs"
outside = work / "outside"
log_path = OUT / "access-app.log"
step_no = 0
app = None

# Each picture is one solid colour, so its pixels can be counted in a screenshot.
COLOURS = {"pic": (224, 48, 30), "sub": (30, 160, 90), "both": (30, 90, 224), "up": (160, 0, 200),
           "out": (200, 160, 0)}
W, H = 120, 60


def png(path, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * W for _ in range(H))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def gvariant(text):
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) else value


def call(method, *args):
    return gdbus(*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args)


def windows():
    return json.loads(gvariant(call("ListWindows")))


def folder_windows():
    return [json.loads(w) if isinstance(w, str) else w for w in json.loads(gvariant(call("ListFolderWindows")))]


def script(index, body):
    return json.loads(gvariant(call("RunScript", str(index), body)))


def wait(what, check, timeout=30.0):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, IndexError, OSError,
                subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


def shot(name):
    global step_no
    step_no += 1
    path = OUT / f"access-{step_no:02d}-{name}.png"
    subprocess.run(["import", "-window", "root", str(path)], check=False)
    return path


def colour_counts(path):
    """Pixels of each fixture colour in a screenshot, by ImageMagick's histogram."""
    text = subprocess.run(["convert", str(path), "-alpha", "off", "-format", "%c", "histogram:info:-"],
                          capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in text.splitlines():
        count, _, rest = line.strip().partition(":")
        for name, rgb in COLOURS.items():
            if "#%02X%02X%02X" % rgb in rest:
                counts[name] = counts.get(name, 0) + int(count)
    return counts


def shot_with(name, shown):
    """A screenshot once every picture of `shown` is painted (the page paints a little after
    it has decoded them), with the pixel counts of every fixture colour in it."""
    probe = OUT / "access-probe.png"

    def painted():
        subprocess.run(["import", "-window", "root", str(probe)], check=True)
        counts = colour_counts(probe)
        return all(counts.get(n, 0) >= 0.9 * W * H for n in shown) and counts

    counts = wait(f"{', '.join(shown)} painted", painted, timeout=30)
    shot(name)
    return counts


def window_origin(title):
    """The screen position of the X window whose name is `title` exactly."""
    ids = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True).stdout.split()
    expect(ids, f"no X window named {title!r}")
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1"], check=True)


def notice_spot(state, bar, label):
    return next((b for b in state()["noticeButtons"] if b["bar"] == bar and b["label"] == label), None)


def click_notice(title, state, bar, label):
    """A click on a notice bar's button; `state` reads the window (or tab) that shows it."""
    spot = steady(f"the {label!r} button on the {bar} bar", lambda: notice_spot(state, bar, label))
    x0, y0 = window_origin(title)
    click(x0 + spot["x"] + spot["width"] / 2, y0 + spot["y"] + spot["height"] / 2)


def dismiss_notice(title, state, bar, done):
    """"Not Now" until `done`: pressed again only while the button is still there."""
    def press():
        if notice_spot(state, bar, "Not Now"):
            click_notice(title, state, bar, "Not Now")
    until(f"the {bar} bar dismissed", press, done)


def click_in_page(index, title, selector):
    """A real click on the middle of the element the selector names, scrolled into view."""
    rect = script(index, "const e = document.querySelector(" + json.dumps(selector) + ");"
                         "if (!e) return null; e.scrollIntoView({block: 'center'});"
                         "const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height];")
    expect(rect, f"nothing in the page matches {selector}")
    view = windows()[index]["previewSpot"]
    x0, y0 = window_origin(title)
    click(x0 + view[0] + rect[0] + rect[2] / 2, y0 + view[1] + rect[1] + rect[3] / 2)


def choose_folder(folder):
    """Answers the folder chooser as a reader does: the location typed, then accepted."""
    ids = wait("the folder chooser", lambda: subprocess.run(
        ["xdotool", "search", "--name", "Allow access to this folder"], capture_output=True,
        text=True).stdout.split(), timeout=20)
    geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]], capture_output=True, text=True,
                         check=True).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    # Under a bare X server the keyboard goes to the window under the pointer.
    subprocess.run(["xdotool", "mousemove", str(int(values["X"]) + 200), str(int(values["Y"]) + 20)], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "10", str(folder) + "/"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True)
    time.sleep(0.5)
    # The location names a folder: the first Return enters it, the next accepts it.
    if subprocess.run(["xdotool", "search", "--name", "Allow access to this folder"], capture_output=True,
                      text=True).stdout.split():
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True)
    wait("the chooser to close", lambda: not subprocess.run(
        ["xdotool", "search", "--name", "Allow access to this folder"], capture_output=True,
        text=True).stdout.split(), timeout=20)


def granted_paths(config):
    """The folders the app keeps as granted, read from its stored bookmarks."""
    import base64
    store = json.loads((config / "quarnel-studio" / "defaults.json").read_text())
    paths = []
    for value in store.get("values", {}).get("grantedFolderBookmarks", []):
        data = base64.b64decode(value["qnv.data"]).decode()
        paths.append(Path(data.splitlines()[-1]))
    return paths


# What the page shows for each image: loaded with pixels, or its placeholder.
IMAGES = """
const out = {};
for (const img of document.querySelectorAll('#qnv-content img')) {
  const alt = img.getAttribute('alt');
  const next = img.nextSibling;
  const placeholder = next && next.classList && next.classList.contains('qnv-image-missing') ? next.textContent : null;
  out[alt] = img.complete && img.naturalWidth > 0 ? 'shown' : placeholder ? 'placeholder' : 'loading';
}
return out;
"""

CHARTS = """
return [...document.querySelectorAll('figure[data-qnv-diagram], pre.qnv-diagram-error')].map(e =>
  e.tagName === 'FIGURE' ? 'chart' : 'error: ' + e.getAttribute('data-qnv-error'));
"""

SELECT = """
const passage = 'quokka reads every page';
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


def fixture():
    (docs / "sub").mkdir(parents=True)
    (mid / "sibling").mkdir()
    outside.mkdir()
    png(docs / "pic.png", COLOURS["pic"])
    png(docs / "sub" / "sub.png", COLOURS["sub"])
    png(docs / "both.png", COLOURS["both"])
    png(top / "up.png", COLOURS["up"])
    png(outside / "o.png", COLOURS["out"])
    os.symlink(outside / "o.png", docs / "out.png")
    os.symlink("/dev/zero", docs / "zero.png")
    os.mkfifo(docs / "fifo.png")
    (outside / "far.md").write_text("# Far\n")
    os.symlink(outside / "far.md", docs / "far.md")
    (docs / "other.md").write_text("# Other Document\n\nBeside it.\n")
    (docs / "data.json").write_text('[{"a": "x", "b": 3}, {"a": "y", "b": 5}]\n')
    (mid / "mid.json").write_text('[{"a": "x", "b": 1}]\n')
    chart = '{"data": {"url": "%s"}, "mark": "bar", "encoding": {"x": {"field": "a", "type": "nominal"}, ' \
            '"y": {"field": "b", "type": "quantitative"}}}'
    doc = docs / "doc.md"
    doc.write_text(
        "# Access Fixture\n\n"
        "![beside](pic.png) ![below](sub/sub.png) ![dotdot](sub/../both.png) "
        "![two up](../../up.png) ![symlink out](out.png) ![zero](zero.png) ![fifo](fifo.png) "
        "![encoded](sub/%2e%2e/%2e%2e/%2e%2e/%2e%2e/outside/o.png)\n\n"
        "The quokka reads every page.\n\n"
        "[Sibling](other.md) and [far away](far.md).\n\n"
        "```vega-lite\n" + chart % "data.json" + "\n```\n\n"
        "```vega-lite\n" + chart % "../mid.json" + "\n```\n")
    return doc


def launch(doc, env):
    return subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "a"), stderr=subprocess.STDOUT, env=env)


def quit_app():
    gdbus("--dest", DEST, "--object-path", "/studio/quarnel/Studio", "--method", "org.gtk.Actions.Activate",
          "quit", "[]", "{}")
    expect(app.wait(timeout=30) == 0, "quit ends the application")


def bar(index=0):
    w = windows()[index]
    return w["folderAccess"] if "folderAccess" in w["notices"] else None


def main():
    global app
    doc = fixture()
    base_env = dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")

    # --- an ordinary desktop program: the document's own folder needs no asking ---
    app = launch(doc, dict(base_env, QUARNEL_STUDIO_SANDBOX="0"))
    wait("the window", lambda: (w := windows()) and w[0]["title"] == "Access Fixture", timeout=60)
    wait("the page", lambda: script(0, "return !!document.querySelector('h1')"), timeout=120)
    images = wait("every image decided", lambda: (i := script(0, IMAGES)) and "loading" not in i.values() and i,
                  timeout=30)
    expect(images == {"beside": "shown", "below": "shown", "dotdot": "shown", "two up": "placeholder",
                      "symlink out": "placeholder", "zero": "placeholder", "fifo": "placeholder",
                      "encoded": "placeholder"}, f"images: {images!r}")
    charts = wait("both charts drawn or refused", lambda: (c := script(0, CHARTS)) and len(c) == 2 and c)
    expect(charts[0] == "chart" and charts[1].startswith("error:"), f"charts: {charts!r}")
    # The image beside it, one below and one reached through ".." show their own pixels;
    # nothing of the ones refused is drawn.
    counts = shot_with("images", ("pic", "sub", "both"))
    for name in ("up", "out"):
        expect(counts.get(name, 0) == 0, f"{name} is on screen: {counts!r}")
    # Each refused form, asked of the page's own route as the page asks for a file.
    probes = script(0, "const base = new URL('.', document.querySelector('img[alt=beside]').src); const forms = " + json.dumps([
        "pic.png", f"/fs{outside}/o.png", "out.png", "zero.png", "fifo.png", "data.json", "../mid.json",
        "sub/%2e%2e/%2e%2e/%2e%2e/%2e%2e/outside/o.png", "sub/%252e%252e/pic.png"]) + ";"
        "const out = []; for (const f of forms) { try { const r = await fetch(new URL(f, base), {cache: 'no-store'});"
        "out.push(r.status); } catch (e) { out.push(String(e)); } } return out;")
    expect(probes == [200, 404, 404, 404, 404, 200, 404, 404, 404], f"route answers: {probes!r}")

    # The image two folders up asks for its folder; "Not Now" hides it for this document.
    lines = wait("the images bar", lambda: bar())
    expect(lines[0] == "This document shows images from \u201ctop\u201d.", f"bar: {lines!r}")
    shot("images-bar")
    dismiss_notice("Access Fixture", lambda: windows()[0], "folderAccess", lambda: bar() is None)
    doc.write_text(doc.read_text() + "\nOne more line.\n")
    wait("the new text", lambda: script(0, "return document.body.textContent.includes('One more line')"))
    time.sleep(0.5)
    expect(bar() is None, "the dismissed images bar came back")

    # The sibling link opens its document at once.
    click_in_page(0, "Access Fixture", "a[href='other.md']")
    wait("the sibling's window", lambda: any(w["title"] == "Other Document" for w in windows()))
    expect(bar() is None, "the sibling link asked for access")
    shot("sibling")

    # The same document in a folder window's tab: the bar is there too.
    subprocess.run([str(STUDIO), str(docs)], env=dict(base_env, QUARNEL_STUDIO_SANDBOX="0"), timeout=30, check=True)
    rows = wait("the folder window's rows", lambda: (f := folder_windows()) and f[0]["tabs"] and
                "Access Fixture" in [r.strip() for r in f[0]["tabs"][0]["files"]] and f[0]["tabs"][0]["files"],
                timeout=60)
    row = [r.strip() for r in rows].index("Access Fixture")
    expect(call("PickFileRow", "0", str(row), "false") == "(true,)", "the pick was taken")
    tab = wait("the tab's images bar", lambda: (t := folder_windows()[0]["tabs"][0]) and
               "folderAccess" in t["notices"] and t)
    expect(tab["folderAccess"][0] == "This document shows images from \u201ctop\u201d.", f"tab bar: {tab!r}")
    shot("folder-tab-bar")
    dismiss_notice(folder_windows()[0]["title"], lambda: folder_windows()[0]["tabs"][0], "folderAccess",
                   lambda: "folderAccess" not in folder_windows()[0]["tabs"][0]["notices"])
    quit_app()

    # --- with the sandbox probe forced on: only granted folders count ---
    config = work / "sandboxed-config"
    # Past the first launch, as every run starts.
    (config / "quarnel-studio").mkdir(parents=True, exist_ok=True)
    (config / "quarnel-studio" / "defaults.json").write_text(
        json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start"}}))
    env = dict(base_env, QUARNEL_STUDIO_SANDBOX="1", XDG_CONFIG_HOME=str(config))
    doc.write_text(doc.read_text().replace("\nOne more line.\n", ""))
    app = launch(doc, env)
    wait("the window", lambda: (w := windows()) and w[0]["title"] == "Access Fixture", timeout=60)
    wait("the page", lambda: script(0, "return !!document.querySelector('h1')"), timeout=120)
    lines = wait("the images bar", lambda: bar())
    expect(lines == ["This document shows images from \u201cdocs\u201d.", "Allow access to the folder to display them."],
           f"bar: {lines!r}")
    images = wait("every image decided", lambda: (i := script(0, IMAGES)) and "loading" not in i.values() and i)
    expect(set(images.values()) == {"placeholder"}, f"images without a grant: {images!r}")

    # A note that cannot be saved asks first, before a link that was clicked after it.
    message = wait("the passage selected", lambda: script(0, SELECT))
    expect(call("InjectPageMessage", "0", json.dumps(message)) == "(true,)", "the message was not taken")
    wait("the annotation popover", lambda: windows()[0]["review"]["popover"])
    subprocess.run(["xdotool", "mousemove", "600", "800"], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "3"], check=True)
    lines = wait("the notes bar", lambda: (b := bar()) and b[0].startswith("Review notes") and b)
    expect(lines[0] == "Review notes are saved beside the document, in \u201cdocs\u201d.", f"bar: {lines!r}")
    expect(not (docs / "doc.review.md").exists(), "a note was written outside the granted folders")
    click_in_page(0, "Access Fixture", "a[href='other.md']")
    time.sleep(1)
    expect(bar()[0].startswith("Review notes"), f"the link asked before the note: {bar()!r}")
    expect(len(windows()) == 1, "the sibling opened without access")
    shot("notes-bar")
    # Dismissed, the note gives the link its turn: the sibling still asks here.
    click_notice("Access Fixture", lambda: windows()[0], "folderAccess", "Not Now")
    lines = wait("the links bar", lambda: (b := bar()) and b[0].startswith("This link") and b)
    expect(lines[0] == "This link opens another file in or near \u201cdocs\u201d.", f"bar: {lines!r}")
    click_notice("Access Fixture", lambda: windows()[0], "folderAccess", "Not Now")
    wait("the images bar again", lambda: (b := bar()) and b[0].startswith("This document shows"))

    # A link through a symbolic link out names the folder it leads into.
    click_in_page(0, "Access Fixture", "a[href='far.md']")
    lines = wait("the far link's bar", lambda: (b := bar()) and b[0].startswith("This link") and b)
    expect(lines[0] == "This link opens another file in or near \u201coutside\u201d.", f"bar: {lines!r}")
    shot("symlink-link-bar")

    # A sibling folder chosen is granted but does not cover: the bar says so.
    click_notice("Access Fixture", lambda: windows()[0], "folderAccess", "Grant Access\u2026")
    choose_folder(mid / "sibling")
    lines = wait("the not-covering text", lambda: (b := bar()) and b[1].startswith("Choose the folder") and b)
    expect(lines[1] == "Choose the folder that contains \u201coutside\u201d, or a folder above it.", f"bar: {lines!r}")
    wait("the sibling folder to stay granted", lambda: mid / "sibling" in granted_paths(config))
    shot("not-covering")

    # Granting the folder above the document shows its images and its own chart data; data
    # above its folder stays refused though granted.
    click_notice("Access Fixture", lambda: windows()[0], "folderAccess", "Not Now")
    wait("the images bar", lambda: (b := bar()) and b[0].startswith("This document shows"))
    click_notice("Access Fixture", lambda: windows()[0], "folderAccess", "Grant Access\u2026")
    choose_folder(top)
    wait("the bar to go", lambda: bar() is None)
    # A new rendering asks for the charts' data again.
    doc.write_text(doc.read_text() + "\nGranted.\n")
    images = wait("the images shown", lambda: (i := script(0, IMAGES)) and i["beside"] == "shown" and
                  i["two up"] == "shown" and i)
    expect(images["symlink out"] == "placeholder" and images["zero"] == "placeholder" and
           images["fifo"] == "placeholder", f"images after the grant: {images!r}")
    # The charts of the earlier rendering were refused too: wait for the new one's.
    charts = wait("the chart over the document's own data", lambda: (c := script(0, CHARTS)) and len(c) == 2 and
                  c[0] == "chart" and c)
    expect(charts[1].startswith("error:"), f"charts after the grant: {charts!r}")
    counts = shot_with("granted", ("pic", "sub", "both", "up"))
    expect(counts.get("out", 0) == 0, f"the symlink's target is on screen: {counts!r}")
    wait("the folder above granted", lambda: top in granted_paths(config))
    quit_app()


if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.glob("access-*.png"):
        old.unlink()
    try:
        main()
        print(f"access end-to-end run passed; screenshots in {OUT}")
    except Exception as e:  # noqa: BLE001 — every failure ends the same way
        shot("failure")
        traceback.print_exc()
        print(f"FAILED: {e}\n--- application log ({log_path}) ---")
        print(log_path.read_text(errors="replace")[-8000:] if log_path.exists() else "(none)")
        sys.exit(1)
    finally:
        if app and app.poll() is None:
            app.kill()
        shutil.rmtree(work, ignore_errors=True)
