#!/usr/bin/env python3
"""A launch that brings back the last run's windows, against the same windows handed over
(without a display it runs itself under xvfb-run and dbus-run-session):

    bench/app_launch/restore.py BUILD [RUNS]

(r) quarnel-studio --perf-exit-after-first-paint without files, its state file naming ten
    document windows of 20 KB documents, from its spawn until every one of them has painted,
    alternated with (o) quarnel-studio --perf-exit-after-first-paint handed the same ten
    documents, until every one has painted. Medians of RUNS each; the ratio (r) / (o)."""

import atexit
import json
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import marks_of, nest_under_display, past_first_launch  # noqa: E402

nest_under_display(__file__)

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-restore-bench-"))
atexit.register(shutil.rmtree, work, True)

docs = []
for n in range(10):
    path = work / f"doc-{n:02d}.md"
    body = "".join(f"## Part {k}\n\nA paragraph of document {n}, part {k}, to read.\n\n" for k in range(200))
    path.write_text(f"# Document {n}\n\n{body}")
    docs.append(str(path.resolve()))

env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"),
           XDG_STATE_HOME=str(work / "state"))
for d in ("home", "config", "cache", "data", "state"):
    (work / d).mkdir()
if os.geteuid() == 0:
    env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
state = work / "state" / "quarnel-studio" / "windows.json"
state.parent.mkdir(parents=True)
studio = [str(bin_dir / "quarnel-studio"), "--perf-exit-after-first-paint"]


def restored():
    # The Start window is not chosen, so the state file's windows come back.
    (work / "config" / "quarnel-studio" / "defaults.json").write_text(
        json.dumps({"version": 1, "values": {"welcomeShown": True}}))
    state.write_text(json.dumps({"version": 1, "windows": [
        {"kind": "document", "tabs": [d], "selected": 0, "width": 900, "height": 700, "maximised": False}
        for d in docs]}))
    return marks_of(studio, env).get("painted")


def handed_over():
    past_first_launch(work / "config")
    return marks_of(studio + docs, env).get("painted")


past_first_launch(work / "config")
handed_over()  # caches warm for both
times = {"r": [], "o": []}
for _ in range(runs):
    for key, run in (("r", restored), ("o", handed_over)):
        t = run()
        if t is not None:
            times[key].append(t)
if not times["r"] or not times["o"]:
    sys.exit("a launch did not paint its windows")
r, o = statistics.median(times["r"]), statistics.median(times["o"])
print(f"(r) ten restored windows painted: {r:.1f} ms (median of {len(times['r'])})")
print(f"(o) ten handed-over windows painted: {o:.1f} ms (median of {len(times['o'])})")
print(f"(r) restored / (o) handed over = {r / o:.2f}")
