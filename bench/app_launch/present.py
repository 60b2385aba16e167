#!/usr/bin/env python3
"""Entering presenting, against a bare sidebar toggle (without a display it runs itself under
xvfb-run and dbus-run-session; needs a build with the test interface):

    bench/app_launch/present.py BUILD [RUNS]

In one quarnel-studio showing a document with headings: (p) View > Present, from running the
action until the window's next frame is painted, against (t) View > Show Sidebar (hiding or
showing it) until the same. Each round presents and ends presenting, and toggles the sidebar
twice; medians of RUNS rounds; the ratio (p) / (t)."""

import atexit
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
from studio_bench import nest_under_display, past_first_launch, test_call, wait_for  # noqa: E402

nest_under_display(__file__)

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
work = Path(tempfile.mkdtemp(prefix="quarnel-present-bench-"))
atexit.register(shutil.rmtree, work, True)
doc = work / "talk.md"
doc.write_text("# The Talk\n\n" + "".join(f"## Part {n}\n\n" + "A line of the talk.\n\n" * 20 for n in range(40)))
env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"),
           XDG_STATE_HOME=str(work / "state"), QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
for d in ("home", "config", "cache", "data", "state"):
    (work / d).mkdir()
past_first_launch(work / "config")
if os.geteuid() == 0:
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"

app = subprocess.Popen([str(build / "bin" / "quarnel-studio"), str(doc)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env)
try:
    if not wait_for(lambda: (d := json.loads(test_call("ListDetails", env=env))) and d[0]["paintedAt"],
                    timeout=120):
        print("(p) presenting: not measured (the window cannot be asked: no test interface in this build)")
        sys.exit(0)
    time.sleep(1)

    def timed(action):
        return json.loads(test_call("TimeAction", json.dumps(action), env=env))["us"] / 1000.0

    present, toggle = [], []
    for _ in range(runs):
        present.append(timed("win.present"))
        time.sleep(0.3)
        timed("win.present")
        time.sleep(0.3)
        for _ in range(2):
            toggle.append(timed("win.toggle-sidebar"))
            time.sleep(0.3)
finally:
    app.terminate()
    app.wait(timeout=30)
p, t = statistics.median(present), statistics.median(toggle)
print(f"(p) entering presenting until the next frame: {p:.2f} ms (median of {len(present)})")
print(f"(t) a sidebar toggle until the next frame: {t:.2f} ms (median of {len(toggle)})")
print(f"(p) presenting / (t) sidebar toggle = {p / t:.2f}")
