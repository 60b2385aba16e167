#!/usr/bin/env python3
"""A document with a large review-notes sidecar, against the same document without one:
quarnel-studio --perf-exit-after-first-paint on a 900-paragraph document, alternately
with a sidecar of 68,000 notes (about 7.8 MiB, inside the sidecar's size limit) beside it
and without. For each run, the peak resident memory of the application and every process
it started (the web processes), sampled from /proc, and the time from the spawn to the
painted page. Prints the medians and their ratios:

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bench/notes_sidecar/run.py BUILD [RUNS]

Without a display the script runs itself under xvfb-run and dbus-run-session."""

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
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
notes = int(os.environ.get("QUARNEL_BENCH_NOTES", "68000"))
studio = build / "bin" / "quarnel-studio"
work = Path(tempfile.mkdtemp(prefix="quarnel-notes-bench-"))
PAGE = 4096


PARAGRAPHS = 900


def make_document(folder):
    folder.mkdir()
    lines = ["# Notes benchmark", ""]
    for i in range(1, PARAGRAPHS + 1):
        lines += [f"Paragraph {i} holds the words w{i} and v{i} for the notes to quote.", ""]
    doc = folder / "doc.md"
    doc.write_text("\n".join(lines))
    return doc


def base36(n):
    digits = ""
    while n:
        digits = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36] + digits
        n //= 36
    return digits


def write_sidecar(doc, count):
    """A sidecar of short notes, each quoting a word of one paragraph: the smallest records
    the reader takes, so that 68,000 of them stay inside the sidecar's size limit."""
    out = ["---", "qnview_review: 1", f'document: "{doc.name}"', "---", ""]
    for n in range(1, count + 1):
        p = (n % PARAGRAPHS) + 1
        record = {"id": base36(n), "kind": "text", "action": "fix", "quote": f"w{p}", "start_line": 2 * p + 1,
                  "end_line": 2 * p + 1, "status": "open"}
        out.append(f"<!-- qnview {json.dumps(record, separators=(',', ':'))} -->")
    sidecar = doc.with_name(doc.stem + ".review.md")
    sidecar.write_text("\n".join(out) + "\n")
    return sidecar


def tree_rss(root):
    """Resident bytes of `root` and its descendants."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        try:
            with open(f"/proc/{pid}/statm") as f:
                total += int(f.read().split()[1]) * PAGE
        except OSError:
            pass
        todo += parents.get(pid, [])
    return total


def one(doc, env):
    start = time.monotonic()
    process = subprocess.Popen([str(studio), "--perf-exit-after-first-paint", str(doc)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, env=env)
    peak = 0
    while process.poll() is None and time.monotonic() - start < 120:
        peak = max(peak, tree_rss(process.pid))
        time.sleep(0.02)
    if process.poll() is None:
        process.kill()
    out = process.communicate()[0]
    painted = None
    for line in out.splitlines():
        name, _, value = line.partition("-monotonic-us ")
        if name == "painted" and value:
            painted = int(value) / 1000.0 - start * 1000.0
    return peak, painted


def main():
    env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
               XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"),
               XDG_STATE_HOME=str(work / "state"))
    for d in ("home", "config", "cache", "data", "state"):
        (work / d).mkdir()
    past_first_launch(work / "config")
    plain = make_document(work / "plain")
    noted = make_document(work / "noted")
    sidecar = write_sidecar(noted, notes)
    results = {"without": ([], []), "with": ([], [])}
    for _ in range(runs):
        for key, doc in (("without", plain), ("with", noted)):
            peak, painted = one(doc, env)
            results[key][0].append(peak)
            if painted is not None:
                results[key][1].append(painted)
    med = {k: (statistics.median(m), statistics.median(p) if p else float("nan")) for k, (m, p) in results.items()}
    print(f"sidecar: {notes} notes, {sidecar.stat().st_size / 1048576:.1f} MiB")
    for key in ("without", "with"):
        print(f"{key:8} notes: peak memory {med[key][0] / 1048576:8.1f} MiB   painted {med[key][1]:8.1f} ms"
              f"   ({len(results[key][1])} of {runs} runs painted)")
    print(f"peak memory with notes / without = {med['with'][0] / med['without'][0]:.2f}  (budget 1.5)")
    print(f"painted with notes / without     = {med['with'][1] / med['without'][1]:.2f}  (budget 2)")


try:
    main()
finally:
    shutil.rmtree(work, ignore_errors=True)
