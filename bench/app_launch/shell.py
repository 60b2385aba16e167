#!/usr/bin/env python3
"""The application shell's three timings, on the X server and session bus it is started under
(without a display it runs itself under xvfb-run and dbus-run-session):

    bench/app_launch/shell.py BUILD [RUNS]

(d) quarnel-studio --perf-exit-after-first-paint without files, until the Start window is
    mapped, alternated with (a) a bare GTK window until it is mapped. The launch decides about
    the Start window 1.5 s after it began (the time restored windows get to show up), so that
    wait is taken off (d) before the two are compared.

(l) In one quarnel-studio showing a long document, a second instance handed a
    "quarnel-studio://show?path=…&anchor=…" link, from its spawn until the anchor's heading is
    in view in the page, against (s) a second instance handed the document's path, from its
    spawn until it has handed the path over and the window showing it has been brought forward
    (the second instance exits then). Needs the test interface (a build with
    QUARNEL_TEST_INTERFACE) to ask the page.

(k) A keystroke in the Start window's filter over 500 rows, against a bare GtkFilterListModel
    of them (quarnel-start-filter-bench)."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from urllib.parse import quote

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import TEST, marks_of, nest_under_display, past_first_launch, run_script, wait_for  # noqa: E402

nest_under_display(__file__)

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-shell-bench-"))
LAUNCH_WAIT_MS = 1500.0

env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"))
for d in ("home", "config", "cache", "data"):
    (work / d).mkdir()
past_first_launch(work / "config")
if os.geteuid() == 0:
    # WebKit's sandbox, run by root, writes /.flatpak-info into the real root.
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"


def median(values):
    return statistics.median(values) if values else float("nan")


# --- (d) the Start window at launch, (a) the bare window ---
bare = [str(bin_dir / "quarnel-launch-bare-window")]
start = [str(bin_dir / "quarnel-studio"), "--perf-exit-after-first-paint"]
marks_of(start, env)  # the first launch writes the defaults; the runs below are later launches
a_mapped, d_mapped, d_own = [], [], []
for _ in range(runs):
    m = marks_of(bare, env)
    if "mapped" in m:
        a_mapped.append(m["mapped"])
    m = marks_of(start, env)
    if "mapped" in m and "decided" in m:
        d_mapped.append(m["mapped"])
        d_own.append(m["mapped"] - LAUNCH_WAIT_MS)
print(f"(a) bare window   mapped {median(a_mapped):8.1f} ms   ({len(a_mapped)} of {runs} runs)")
print(f"(d) start window  mapped {median(d_mapped):8.1f} ms, less the launch's {LAUNCH_WAIT_MS:.0f} ms wait "
      f"{median(d_own):8.1f} ms   ({len(d_own)} of {runs} runs)")
print(f"(d) start window mapped, less the wait / (a) mapped = {median(d_own) / median(a_mapped):.2f}")

# --- (k) a filter keystroke over 500 rows ---
k = subprocess.run([str(bin_dir / "quarnel-start-filter-bench"), str(max(3, runs // 2))], capture_output=True,
                   text=True, env=env, timeout=600).stdout
for line in k.splitlines():
    if "filter" in line:
        print(f"(k) {line}")

# --- (l) a show link to an open document, (s) a second instance handed its path ---
sections = [f"Section {n}" for n in range(1, 301)]
guide = work / "guide.md"
guide.write_text("# Guide\n\n" + "".join(
    f"## {s}\n\n" + ("Quarnel reads documents as they are written. " * 12) + "\n\n" for s in sections))
anchors = ["section-280", "section-40"]
IN_VIEW = ("return new Promise(done => { const step = () => { const e = document.getElementById(%s);"
           " if (e) { const r = e.getBoundingClientRect(); if (r.top >= -1 && r.top < innerHeight / 2)"
           " return done(true); } requestAnimationFrame(step); }; step(); })")
studio = subprocess.Popen([str(bin_dir / "quarnel-studio"), str(guide)], env=dict(env, QUARNEL_STUDIO_TEST="1"),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
links, seconds = [], []
try:
    if not wait_for(lambda: run_script("return !!document.getElementById('section-300')", env)):
        print("(l) show link: not measured (the page cannot be asked: no test interface in this build)")
    else:
        time.sleep(1.0)
        for i in range(runs):
            anchor = anchors[i % 2]
            run_script("window.scrollTo(0, 0); return true", env)
            time.sleep(0.3)
            waiter = subprocess.Popen([*TEST, "--timeout", "30", "--method", "studio.quarnel.Studio.Test.RunScript",
                                       "0", IN_VIEW % json.dumps(anchor)],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
            time.sleep(0.3)
            link = f"quarnel-studio://show?path={quote(str(guide), safe='/')}&anchor={anchor}"
            t0 = time.monotonic()
            subprocess.Popen([str(bin_dir / "quarnel-studio"), link], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
            waiter.wait(timeout=40)
            if waiter.returncode == 0:
                links.append((time.monotonic() - t0) * 1000)
            time.sleep(0.5)
            t0 = time.monotonic()
            subprocess.run([str(bin_dir / "quarnel-studio"), str(guide)], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            seconds.append((time.monotonic() - t0) * 1000)
            time.sleep(0.5)
finally:
    studio.terminate()
    studio.wait(timeout=20)
if links and seconds:
    print(f"(l) show link until its anchor is in view {median(links):8.1f} ms   ({len(links)} of {runs} links)")
    print(f"(s) second instance handed the path        {median(seconds):8.1f} ms")
    print(f"(l) show link / (s) second instance = {median(links) / median(seconds):.2f}")
