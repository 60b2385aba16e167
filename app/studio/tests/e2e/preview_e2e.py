#!/usr/bin/env python3
"""End-to-end run of quarnel-preview, the quick previewer, as a person meets it: a document
opens in a small window showing its headings, table, code and task list, and Space, Escape
or Ctrl+W close it (status 0). A hostile document reaches nothing: a local server counts no
request for its remote image, style sheet or frame, and its scripts leave the title alone. A
web link goes to the desktop's browser (a stub registered for http), the header bar's button
starts Quarnel Studio (a stub on PATH) with the file, files that cannot be read say why, and
without a file a chooser asks for one.

preview_e2e.py QUARNEL_PREVIEW OUT_DIR
Screenshots stay in OUT_DIR for a person to look at."""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

PREVIEW, OUT = Path(sys.argv[1]), Path(sys.argv[2])
OUT.mkdir(parents=True, exist_ok=True)
work = Path(tempfile.mkdtemp(prefix="quarnel-preview-e2e-"))
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait(what, probe, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


# A local server that counts what reaches it.
requests = []


class Counting(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802
        requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Counting)
threading.Thread(target=server.serve_forever, daemon=True).start()
PORT = server.server_address[1]

# Stubs: a browser registered for web links, and quarnel-studio on PATH; each writes down
# what it was given.
bin_dir = work / "bin"
bin_dir.mkdir()
browsed, studio_args = work / "browsed.txt", work / "studio.txt"
(bin_dir / "stub-browser").write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{browsed}"\n')
(bin_dir / "quarnel-studio").write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{studio_args}"\n')
for stub in bin_dir.iterdir():
    stub.chmod(0o755)
apps = Path(os.environ["XDG_DATA_HOME"]) / "applications"
apps.mkdir(parents=True, exist_ok=True)
(apps / "stub-browser.desktop").write_text(
    "[Desktop Entry]\nType=Application\nName=Stub Browser\n"
    f"Exec={bin_dir / 'stub-browser'} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
config = Path(os.environ["XDG_CONFIG_HOME"])
config.mkdir(parents=True, exist_ok=True)
(config / "mimeapps.list").write_text(
    "[Default Applications]\nx-scheme-handler/http=stub-browser.desktop\n"
    "x-scheme-handler/https=stub-browser.desktop\n")
env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}")

docs = work / "docs"
docs.mkdir()
(docs / "tour.md").write_text("""# Harbour Tour Notes

The morning tour leaves from the north pier at nine.

## Before boarding

- [x] Count the life jackets
- [ ] Hand out the route maps

| Stop | Arrives |
|------|---------|
| Lighthouse | 9:20 |
| Old dock | 9:50 |

```toml
[route]
name = "harbour"
```
""")
(docs / "hostile.md").write_text(f"""# Hostile page

![remote](http://127.0.0.1:{PORT}/x.png)

<script>document.title = "script ran"</script>

<img src="http://127.0.0.1:{PORT}/y.png" onerror="document.title = 'handler ran'">

<link rel="stylesheet" href="http://127.0.0.1:{PORT}/s.css">

<iframe src="http://127.0.0.1:{PORT}/frame"></iframe>

<video src="http://127.0.0.1:{PORT}/v.mp4" autoplay></video>
""")
# One big link at the top of the page, where a click finds it.
(docs / "link.md").write_text(f"# [Web link](http://127.0.0.1:{PORT}/linked)\n\nText.\n")
with open(docs / "big.md", "wb") as f:
    f.write(b"# Big\n" + b"x" * (25 * 1024 * 1024))
(docs / "folder.md").mkdir()


def start(path):
    # On a machine running many display tests at once the new server has now and then not
    # taken a client yet; the program then says so at once, with status 2, and is started again.
    for attempt in range(5):
        log = open(OUT / f"preview-{Path(path).stem}.log", "w")
        proc = subprocess.Popen([str(PREVIEW), str(path)], env=env, stdout=log,
                                stderr=subprocess.STDOUT)
        try:
            if proc.wait(timeout=1.0) == 2:
                time.sleep(1.0 + attempt)
                continue
        except subprocess.TimeoutExpired:
            pass
        return proc
    return proc


def window_named(name):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                       capture_output=True, text=True)
    ids = r.stdout.split()
    return ids[0] if ids else None


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                         text=True, check=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def shot(name):
    path = OUT / f"preview-{name}.png"
    subprocess.run(["import", "-window", "root", str(path)], check=True)
    return path


def spread(path, window, top=70, side=30):
    """Gray-level spread inside the window below its header bar, its borders and shadow
    left out: 0 for a page not drawn yet."""
    x, y, w, h = geometry(window)
    r = subprocess.run(["convert", str(path), "-crop",
                        f"{w - 2 * side}x{h - top - side}+{x + side}+{y + top}", "+repage",
                        "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"],
                       capture_output=True, text=True)
    try:
        return float(r.stdout.strip() or 0)
    except ValueError:
        return 0.0


def painted(name, window):
    """Waits until the page inside the window is drawn and answers the screenshot."""
    def probe():
        path = shot(name)
        return path if spread(path, window) > 0.005 else None
    return wait(f"{name} painted", probe)


def press(window, key):
    """A real key press (XTEST) into the window, which has the focus once the pointer is in it."""
    x, y, w, h = geometry(window)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)], check=True)
    subprocess.run(["xdotool", "key", key], check=True)


def ended(proc, what):
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        check(False, f"{what}: the process is still running")
        return
    check(status == 0, f"{what}: status {status}")


try:
    # The document, and each key that closes it.
    for key in ["space", "Escape", "ctrl+w"]:
        proc = start(docs / "tour.md")
        window = wait("the tour's window", lambda: window_named("Harbour Tour Notes"))
        painted(f"tour-{key.replace('+', '-')}", window)
        press(window, key)
        ended(proc, f"{key} closes the window")

    # Nothing leaves the hostile page, and its scripts do not run.
    proc = start(docs / "hostile.md")
    window = wait("the hostile page's window", lambda: window_named("Hostile page"))
    painted("hostile", window)
    # Whatever the page would load has been asked for by the time it is drawn; a little more
    # time for late ones.
    time.sleep(2)
    check(requests == [], f"the local server was asked for nothing: {requests}")
    check(window_named("Hostile page") == window, "the title stayed the document's")
    proc.terminate()
    proc.wait(timeout=30)

    # A web link goes to the browser; the page stays.
    proc = start(docs / "link.md")
    window = wait("the link page's window", lambda: window_named("Web link"))
    painted("link", window)
    x, y, w, h = geometry(window)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + 120), str(y + 105), "click", "1"],
                   check=True)
    wait("the stub browser", lambda: browsed.exists() and browsed.read_text().strip())
    check(browsed.read_text().split() == [f"http://127.0.0.1:{PORT}/linked"],
          f"the browser was given the link: {browsed.read_text().split()}")
    check(requests == [], f"the preview itself fetched nothing: {requests}")
    check(proc.poll() is None and window_named("Web link") == window, "the preview stayed open")

    # The header bar's button hands the file to Quarnel Studio.
    x, y, w, h = geometry(window)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w - 226), str(y + 26), "click", "1"],
                   check=True)
    wait("the stub quarnel-studio", lambda: studio_args.exists() and studio_args.read_text().strip())
    check(studio_args.read_text().split() == [str(docs / "link.md")],
          f"quarnel-studio was given the file: {studio_args.read_text().split()}")
    ended(proc, "the preview closes once the application has the file")

    # Files that cannot be shown say why, in the window and on stderr.
    for name, message in [("big.md", "larger than 20 MB"), ("folder.md", "not a regular file")]:
        proc = start(docs / name)
        window = wait(f"{name}'s window", lambda: window_named(name))
        painted(Path(name).stem, window)
        log = (OUT / f"preview-{Path(name).stem}.log").read_text()
        check(message in log, f"{name}: {message!r} in {log.strip()[-200:]!r}")
        press(window, "Escape")
        ended(proc, f"{name}: Escape closes the window")

    # Without a file, the desktop's chooser (GTK's own where no portal answers) asks for one;
    # cancelled, the program ends.
    proc = subprocess.Popen([str(PREVIEW)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    chooser = wait("the file chooser", lambda: window_named("Preview a Document"))
    painted("chooser", chooser)
    press(chooser, "Escape")
    ended(proc, "a cancelled chooser ends the program")
finally:
    server.shutdown()
    shutil.rmtree(work, ignore_errors=True)

print(f"{len(failures)} failures; screenshots in {OUT}")
sys.exit(1 if failures else 0)
