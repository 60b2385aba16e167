#!/usr/bin/env python3
"""The second document of a folder window: from the pick of its row until its page is painted,
with the window's warm web view and with warm views off (QUARNEL_STUDIO_WARM_VIEWS=0), against
a bare web view loading the same rendered HTML from a file (bench/app_launch's (b), from the
spawn of its process until its load has finished). Runs alternate; the document is the 100 KB
one bench/app_launch uses. Needs a build with the test interface:

    bench/folder_window/pick.py BUILD [RUNS]

The end of a pick is the paint stamp the document column takes with the monotonic clock this
script also reads. Without a display the script runs itself under xvfb-run and dbus-run-session."""

import ast
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import past_first_launch  # noqa: E402

if not os.environ.get("DISPLAY") and not os.environ.get("QUARNEL_BENCH_NESTED"):
    os.environ["QUARNEL_BENCH_NESTED"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                           sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-pick-bench-"))
TEST = ["gdbus", "call", "--session", "--dest", "studio.quarnel.Studio", "--object-path",
        "/studio/quarnel/Studio/Test"]
paragraph = ("Quarnel reads documents as they are written. " * 8).strip()


def document(title, size_bytes):
    parts, size, n = [], 0, 0
    while size < size_bytes:
        n += 1
        block = f"## Section {n}\n\n{paragraph}\n\n- one item\n- another item\n\n"
        parts.append(block)
        size += len(block)
    return f"# {title}\n\n" + "".join(parts)


folder = work / "folder"
folder.mkdir()
(folder / "a-first.md").write_text(document("First", 100 * 1024))
second = folder / "b-second.md"
second.write_text(document("Second", 100 * 1024))
html = subprocess.run([str(bin_dir / "quarnel"), "render", str(second)], capture_output=True, text=True,
                      check=True).stdout
page = work / "second.html"
page.write_text(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>{html}</body></html>")

env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"), QUARNEL_STUDIO_TEST="1",
           ADW_DISABLE_PORTAL="1")
for d in ("home", "config", "cache", "data"):
    (work / d).mkdir()
past_first_launch(work / "config")


def test(method, *args):
    r = subprocess.run([*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args], capture_output=True,
                       text=True, timeout=30)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.strip())
    text = r.stdout.strip().replace("(true,)", "(True,)").replace("(false,)", "(False,)")
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) and value else value


def poll(check, timeout=60, every=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = check()
            if found:
                return found
        except (RuntimeError, ValueError, KeyError, IndexError, SyntaxError, subprocess.TimeoutExpired):
            pass
        time.sleep(every)
    return None


def bare():
    start = time.monotonic_ns() // 1000
    out = subprocess.run([str(bin_dir / "quarnel-launch-bare-webview"), str(page)], capture_output=True, text=True,
                         env=env, timeout=60).stdout
    for line in out.splitlines():
        name, _, value = line.partition("-monotonic-us ")
        if name == "painted" and value:
            return (int(value) - start) / 1000.0
    return None


def pick(warm):
    """One studio on the folder: its first document painted (and the warm view loaded), then
    the second picked in the files sidebar; the milliseconds until that one is painted."""
    shutil.rmtree(work / "config", ignore_errors=True)
    (work / "config").mkdir()
    past_first_launch(work / "config")
    run_env = dict(env, QUARNEL_STUDIO_WARM_VIEWS="1" if warm else "0")
    app = subprocess.Popen([str(bin_dir / "quarnel-studio"), str(folder)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=run_env)
    try:
        windows = poll(lambda: (w := json.loads(test("ListFolderWindows"))) and w, timeout=60)
        if windows is None:
            print("no figures: the folder window is driven through its test interface, which this build "
                  "does not have (benchmark a dev build)")
            sys.exit(2)
        if not poll(lambda: (d := json.loads(test("ListDetails"))) and d[0]["paintedAt"] > 0, timeout=60):
            return None
        if warm and not poll(lambda: json.loads(test("ListFolderWindows"))[0]["warm"]["ready"], timeout=60):
            return None
        # The page of the first document settles before the pick.
        time.sleep(1.0)
        rows = json.loads(test("ListFolderWindows"))[0]["tabs"][0]["files"]
        row = next(i for i, r in enumerate(rows) if "Second" in r)
        start = time.monotonic_ns() // 1000
        test("PickFileRow", "0", str(row), "false")
        shown = poll(lambda: (d := json.loads(test("ListDetails"))[0])["path"] == str(second) and
                     d["paintedAt"] > 0 and d)
        if not shown:
            return None
        if shown["adopted"] != warm:
            print(f"the pick {'did not take' if warm else 'took'} the warm view")
            sys.exit(1)
        return (shown["paintedAt"] - start) / 1000.0
    finally:
        app.terminate()
        app.wait(timeout=30)


bare_ms, warm_ms, cold_ms = [], [], []
for _ in range(runs):
    for series, measure in ((bare_ms, bare), (warm_ms, lambda: pick(True)), (cold_ms, lambda: pick(False))):
        value = measure()
        if value is not None:
            series.append(value)


def median(values):
    return statistics.median(values) if values else float("nan")


b, w, c = median(bare_ms), median(warm_ms), median(cold_ms)
print(f"{runs} runs; a 100 KB document")
print(f"(b) bare web view painted    {b:8.1f} ms   ({len(bare_ms)} of {runs})")
print(f"(w) pick painted, warm view  {w:8.1f} ms   ({len(warm_ms)} of {runs})")
print(f"(o) pick painted, warm off   {c:8.1f} ms   ({len(cold_ms)} of {runs})")
print(f"pick warm / bare web view = {w / b:.2f}  (budget 1.0)")
print(f"pick warm / warm off      = {w / c:.2f}  (budget 0.6)")
shutil.rmtree(work, ignore_errors=True)
