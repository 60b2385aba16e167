#!/usr/bin/env python3
"""A mockup window until its page has loaded, against a bare web view loading the same page
(without a display it runs itself under xvfb-run and dbus-run-session; needs a build with
the test interface):

    bench/app_launch/mockup.py BUILD [RUNS]

(m) In one running quarnel-studio, a mockup window opened on a 100 KB page, from the moment
    its viewer is made until the page has finished loading (its rules installed, its files
    served by the qnmock scheme), against (b) quarnel-launch-bare-webview on the same page as
    a file, from its spawn until the page has finished loading. Medians of RUNS each; the
    ratio (m) / (b)."""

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
from studio_bench import TEST, marks_of, nest_under_display, past_first_launch, test_call, wait_for  # noqa: E402

nest_under_display(__file__)

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-mockup-bench-"))
atexit.register(shutil.rmtree, work, True)
site = work / "site"
site.mkdir()
rows = "".join(f"<section><h2>Screen {n}</h2><p>{'A mockup paragraph to read. ' * 12}</p></section>"
               for n in range(120))
page = site / "landing.html"
page.write_text(f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Landing</title>"
                f"<style>section {{ padding: 8px; }}</style></head><body>{rows}</body></html>")
doc = work / "notes.md"
doc.write_text("# Notes\n\nThe app's first window.\n")
env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"),
           XDG_STATE_HOME=str(work / "state"), QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1")
for d in ("home", "config", "cache", "data", "state"):
    (work / d).mkdir()
past_first_launch(work / "config")
if os.geteuid() == 0:
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"


def gdbus(method, *args):
    subprocess.run([*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args], env=env, check=True,
                   capture_output=True, timeout=60)


app = subprocess.Popen([str(bin_dir / "quarnel-studio"), str(doc)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env)
mockup, bare = [], []
try:
    if not wait_for(lambda: (d := json.loads(test_call("ListDetails", env=env))) and d[0]["paintedAt"],
                    timeout=120):
        print("(m) mockup: not measured (the app cannot be asked: no test interface in this build)")
        sys.exit(0)
    # Once, so that the shared blocking rules are compiled and stored as at any later launch.
    gdbus("OpenMockup", json.dumps(str(site)), json.dumps(str(page)))
    wait_for(lambda: (m := json.loads(test_call("ListMockups", env=env))) and m[0]["loadedAfterUs"], timeout=60)
    gdbus("CloseMockups")
    for _ in range(runs):
        wait_for(lambda: not json.loads(test_call("ListMockups", env=env)), timeout=30)
        gdbus("OpenMockup", json.dumps(str(site)), json.dumps(str(page)))
        got = wait_for(lambda: (ms := json.loads(test_call("ListMockups", env=env))) and ms[0]["loadedAfterUs"],
                       timeout=60)
        mockup.append(got / 1000.0)
        gdbus("CloseMockups")
        t = marks_of([str(bin_dir / "quarnel-launch-bare-webview"), str(page)], env).get("painted")
        if t is not None:
            bare.append(t)
        time.sleep(0.3)
finally:
    app.terminate()
    app.wait(timeout=30)
if not mockup or not bare:
    sys.exit("a page did not load")
m, b = statistics.median(mockup), statistics.median(bare)
print(f"(m) mockup window until its page loaded: {m:.1f} ms (median of {len(mockup)})")
print(f"(b) bare web view until the page loaded: {b:.1f} ms (median of {len(bare)})")
print(f"(m) mockup / (b) bare web view = {m / b:.2f}")
