#!/usr/bin/env python3
"""Previewer launch benchmark: alternates runs of (b) a bare GTK window whose web view loads
a document's standalone HTML page from a file, exiting once the load has finished, and (p)
quarnel-preview --perf-exit-after-first-paint on the same document, on the X server and
session bus it is started under (without a display it runs itself under xvfb-run and
dbus-run-session):

    bench/preview/first_paint.py BUILD [RUNS]

Prints the medians of "mapped" and "painted" from the spawn of each process and the ratio
the budget is about."""

import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import marks_of, past_first_launch  # noqa: E402

if not os.environ.get("DISPLAY") and not os.environ.get("QUARNEL_BENCH_NESTED"):
    os.environ["QUARNEL_BENCH_NESTED"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                           sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-preview-launch-"))
paragraph = ("Quarnel reads documents as they are written. " * 8).strip()
parts = []
for n in range(1, 400):
    parts.append(f"## Section {n}\n\n{paragraph}\n\n- one item\n- another item\n\n")
doc = work / "launch.md"
doc.write_text("# Launch document\n\n" + "".join(parts))
page = work / "launch.html"
subprocess.run([str(bin_dir / "quarnel"), "export", "--format", "html", str(doc), "-o", str(page)],
               check=True, stdout=subprocess.DEVNULL)

env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"),
           GDK_BACKEND="x11", GSETTINGS_BACKEND="memory", GTK_A11Y="none", NO_AT_BRIDGE="1")
if os.getuid() == 0:
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
for d in ("home", "config", "cache", "data"):
    (work / d).mkdir()
past_first_launch(work / "config")

commands = {
    "b": [str(bin_dir / "quarnel-launch-bare-webview"), str(page)],
    "p": [str(bin_dir / "quarnel-preview"), "--perf-exit-after-first-paint", str(doc)],
}


def one(cmd):
    return marks_of(cmd, env)


results = {k: {"mapped": [], "painted": []} for k in commands}
load_before = os.getloadavg()
for _ in range(runs):
    for key, cmd in commands.items():
        marks = one(cmd)
        for m in ("mapped", "painted"):
            if m in marks:
                results[key][m].append(marks[m])
load_after = os.getloadavg()
med = {k: {m: statistics.median(v) if v else float("nan") for m, v in r.items()} for k, r in results.items()}
print(f"load average {load_before[0]:.1f} before, {load_after[0]:.1f} after, on {os.cpu_count()} processors")
for key, label in (("b", "bare web view"), ("p", "quarnel-preview")):
    print(f"({key}) {label:15} mapped {med[key]['mapped']:8.1f} ms   painted {med[key]['painted']:8.1f} ms"
          f"   ({len(results[key]['painted'])} of {runs} runs painted)")
print(f"(p) painted / (b) painted = {med['p']['painted'] / med['b']['painted']:.2f}  (budget 1.5)")
subprocess.run(["rm", "-rf", str(work)])
