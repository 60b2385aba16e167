#!/usr/bin/env python3
"""Launch benchmark: alternates ten runs each of (a) a bare GTK window exiting at its first
frame, (b) a bare web view showing the same rendered HTML from a file, exiting once its load
has finished, (c) quarnel-studio --perf-exit-after-first-paint on a 100 KB document, (b5) and
(c5) the same two on a 5 MB document, and (f) quarnel-studio --perf-exit-after-first-paint on
a folder whose first document is the 100 KB one, and (w) the floor of a studio window: a
libadwaita window of the studio's default size whose web view loads the 100 KB HTML, on the X
server and session bus it is started under (without a display it runs itself under xvfb-run
and dbus-run-session):

    bench/app_launch/run.py BUILD [RUNS]

Prints the medians of "mapped" (window on screen) and "painted" (the bare window's first frame;
for the web views, the document loaded in the page), measured
from the spawn of each process, and the ratios the launch budgets are about. The marks are the
program's own (printed under --perf-exit-after-first-paint), so a release build gives them.

Then, in one quarnel-studio with its test interface (a build with QUARNEL_TEST_INTERFACE),
ten outside saves of the same document: the time from the write until the page marks the
changed block, against the live file's settle delay plus one core render of the document."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import TEST, marks_of, past_first_launch, run_script, wait_for  # noqa: E402

if not os.environ.get("DISPLAY") and not os.environ.get("QUARNEL_BENCH_NESTED"):
    os.environ["QUARNEL_BENCH_NESTED"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                           sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-launch-"))

paragraph = ("Quarnel reads documents as they are written. " * 8).strip()


def document(path, size_bytes):
    parts, size, n = [], 0, 0
    while size < size_bytes:
        n += 1
        block = f"## Section {n}\n\n{paragraph}\n\n- one item\n- another item\n\n"
        parts.append(block)
        size += len(block)
    path.write_text("# Launch document\n\n" + "".join(parts))
    html = subprocess.run([str(bin_dir / "quarnel"), "render", str(path)], capture_output=True, text=True,
                          check=True).stdout
    page = path.with_suffix(".html")
    page.write_text(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>{html}</body></html>")
    return page


doc = work / "launch.md"
page = document(doc, 100 * 1024)
large = work / "large.md"
large_page = document(large, 5 * 1024 * 1024)
# A folder whose first document is the same 100 KB one.
folder = work / "folder"
folder.mkdir()
(folder / "README.md").write_text(doc.read_text())

env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"))
for d in ("home", "config", "cache", "data"):
    (work / d).mkdir()
past_first_launch(work / "config")

studio = [str(bin_dir / "quarnel-studio"), "--perf-exit-after-first-paint"]
commands = {
    "a": [str(bin_dir / "quarnel-launch-bare-window")],
    "b": [str(bin_dir / "quarnel-launch-bare-webview"), str(page)],
    "c": [*studio, str(doc)],
    "b5": [str(bin_dir / "quarnel-launch-bare-webview"), str(large_page)],
    "c5": [*studio, str(large)],
    "f": [*studio, str(folder)],
    "w": [str(bin_dir / "quarnel-launch-bare-adw-webview"), str(page)],
}


def one(cmd):
    return marks_of(cmd, env)


results = {k: {"mapped": [], "painted": []} for k in commands}
for _ in range(runs):
    for key, cmd in commands.items():
        marks = one(cmd)
        for m in ("mapped", "painted"):
            if m in marks:
                results[key][m].append(marks[m])

med = {k: {m: statistics.median(v) if v else float("nan") for m, v in r.items()} for k, r in results.items()}
for key, label in (("a", "bare window"), ("b", "bare web view"), ("c", "quarnel-studio"),
                   ("b5", "bare, 5 MB"), ("c5", "studio, 5 MB"), ("f", "studio, folder"),
                   ("w", "floor window")):
    print(f"({key}) {label:15} mapped {med[key]['mapped']:8.1f} ms   painted {med[key]['painted']:8.1f} ms"
          f"   ({len(results[key]['painted'])} of {runs} runs painted)")

print(f"(c) mapped / (a) mapped   = {med['c']['mapped'] / med['a']['mapped']:.2f}  (budget 2)")
print(f"(c) painted / (b) painted = {med['c']['painted'] / med['b']['painted']:.2f}  (budget 1.5)")
print(f"(c) painted / (a) painted = {med['c']['painted'] / med['a']['painted']:.2f}  (budget 6)")
print(f"(c5) painted / (b5) painted = {med['c5']['painted'] / med['b5']['painted']:.2f}  (budget 2)")
print(f"(f) painted / (c) painted = {med['f']['painted'] / med['c']['painted']:.2f}  (budget 1.5)")
# What no window of the studio's kind goes under: libadwaita and a web view at its size.
print(f"(w) mapped / (a) mapped   = {med['w']['mapped'] / med['a']['mapped']:.2f}  (the floor of (c) mapped / (a) mapped)")


# --- an outside save to its marked block ---
# The live file waits this long after the last change before reading (its base delay),
# and its folder watcher reports with this latency.
SETTLE_MS = 150 + 50
renders = []
for _ in range(runs):
    t0 = time.monotonic()
    subprocess.run([str(bin_dir / "quarnel"), "render", str(doc)], capture_output=True, check=True)
    renders.append((time.monotonic() - t0) * 1000)
render_ms = statistics.median(renders)

studio = subprocess.Popen([str(bin_dir / "quarnel-studio"), str(doc)], env=dict(env, QUARNEL_STUDIO_TEST="1"),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
saves = []
try:
    if not wait_for(lambda: run_script("return !!document.querySelector('h1')")):
        print("outside save: not measured (the page cannot be asked: no test interface in this build)")
    else:
        text = doc.read_text()
        for i in range(runs):
            marker = f"Outside save {i} here."
            # The page resolves once a marked block holds the new text; the call is made
            # before the write, so the mark cannot be missed.
            waiter = subprocess.Popen([*TEST, "--timeout", "30", "--method", "studio.quarnel.Studio.Test.RunScript",
                                       "0", "return new Promise(done => { const has = () => [...document.querySelectorAll("
                                       "'.qnv-change')].some(e => e.textContent.includes(" + json.dumps(marker) + "));"
                                       " if (has()) return done(true); new MutationObserver((m, o) => { if (has()) "
                                       "{ o.disconnect(); done(true); } }).observe(document.body, {subtree: true, "
                                       "childList: true, attributes: true, characterData: true}); })"],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(0.5)
            t0 = time.monotonic()
            doc.write_text(text.replace("## Section 3\n\n", f"## Section 3\n\n{marker} ", 1))
            waiter.wait(timeout=40)
            if waiter.returncode == 0:
                saves.append((time.monotonic() - t0) * 1000)
            # Back to the original, and let that settle before the next save.
            doc.write_text(text)
            time.sleep(1.0)
finally:
    studio.terminate()
    studio.wait(timeout=20)

if saves:
    save_ms = statistics.median(saves)
    print(f"outside save to marked block {save_ms:8.1f} ms   ({len(saves)} of {runs} saves marked)")
    print(f"settle {SETTLE_MS} ms + one core render {render_ms:.1f} ms (the CLI's, process start included)")
    print(f"save / (settle + render)  = {save_ms / (SETTLE_MS + render_ms):.2f}  (budget 1.5)")
