#!/usr/bin/env python3
"""Folder window benchmark over a folder of 5,000 documents, on the X server and session bus it
is started under, with a build that has the test interface:

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bench/folder_window/run.py BUILD

Prints the medians and the ratios the budgets are about:
  (1) quarnel-studio FOLDER until its files tree holds the folder, against `quarnel tree FOLDER`
      plus a bare GTK window's first frame, and against the tree plus the studio window's own
      first frame (the app's start-up, the floor no list can go under);
  (2) a search until its answer is in the sidebar, against `quarnel search` alone plus the
      0.15 s debounce;
  (3) a keystroke in quick open until the list for the new text is painted, against the core's
      quick open of the same texts on an open folder (quarnel-folder-live, from bench/folder_live),
      and against its floor: the window's own core call for that keystroke, and that call plus
      one frame of the window's frame clock (an answer is on screen at the next frame, not
      before). The keystroke is taken apart (to the worker, the core call, back to the main
      loop, to the painted frame), and the core's quick open is timed again while another thread
      polls the folder, to show whether the poll holds queries up.
The end of each is the paint the window stamps with the monotonic clock this script also reads,
so polling the test interface (one gdbus process per look) adds nothing to the figures; while a
keystroke is on its way the script does not look at all, as every look runs on the window's main
loop. The core alone runs as the command line tool, whose start-up counts against it.
Without a display the script runs itself under xvfb-run and dbus-run-session."""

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
# Made by bench/app_launch; another build's will do.
bare_window = os.environ.get("QUARNEL_BARE_WINDOW", str(bin_dir / "quarnel-launch-bare-window"))
folder_live = os.environ.get("QUARNEL_FOLDER_LIVE", str(bin_dir / "quarnel-folder-live"))
KEYS = "doc-042"
work = Path(tempfile.mkdtemp(prefix="quarnel-folder-bench-"))
docs = work / "docs"
DEBOUNCE_MS = 150
TEST = ["gdbus", "call", "--session", "--dest", "studio.quarnel.Studio", "--object-path",
        "/studio/quarnel/Studio/Test"]

# 50 folders of 100 documents, each with a few headings and a word the search finds.
for f in range(50):
    folder = docs / f"part-{f:02d}"
    folder.mkdir(parents=True)
    for d in range(100):
        (folder / f"doc-{d:03d}.md").write_text(
            f"# Document {f}-{d}\n\nSome text about quokkas and folders.\n\n## Details {d}\n\nMore text.\n")

env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
           XDG_CACHE_HOME=str(work / "cache"), XDG_DATA_HOME=str(work / "data"), QUARNEL_STUDIO_TEST="1",
           ADW_DISABLE_PORTAL="1")
for d in ("home", "config", "cache", "data"):
    (work / d).mkdir()
past_first_launch(work / "config")


def ms(start_ns):
    return (time.monotonic_ns() - start_ns) / 1e6


def timed(cmd):
    start = time.monotonic_ns()
    subprocess.run(cmd, capture_output=True, env=env, timeout=120, check=True)
    return ms(start)


def folders():
    r = subprocess.run([*TEST, "--method", "studio.quarnel.Studio.Test.ListFolderWindows"], capture_output=True,
                       text=True, timeout=30)
    if r.returncode != 0:
        return []
    value = ast.literal_eval(r.stdout.strip())
    return json.loads(value[0] if isinstance(value, tuple) else value)


def has_test_interface(timeout=30):
    """Whether the started program answers on its test interface (asked until it is on the bus)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run([*TEST, "--method", "studio.quarnel.Studio.Test.ListFolderWindows"], capture_output=True,
                           text=True, timeout=30)
        if r.returncode == 0:
            return True
        # On the bus, yet no such object: only a build without the interface stays that way.
        if "ServiceUnknown" not in r.stderr and "was not provided" not in r.stderr:
            deadline = min(deadline, time.monotonic() + 10)
        time.sleep(0.1)
    return False


def painted(key, tab=0):
    return folders()[0]["tabs"][tab]["painted"][key]


def poll(check, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            if check():
                return True
        except (ValueError, KeyError, IndexError, SyntaxError):
            pass
        # The figures come from the window's own paint stamps; looking less often only keeps
        # the looks from competing with the window for its main loop.
        time.sleep(0.05)
    return False


tree = json.loads(subprocess.run([str(bin_dir / "quarnel"), "tree", "--json", str(docs)], capture_output=True,
                                 text=True, check=True).stdout)
rows = 0
stack = list(tree["nodes"])
while stack:
    node = stack.pop()
    rows += 1
    stack.extend(node.get("children") or [])

core_tree, bare, studio, first_frame, core_search, shown_search, keystroke = [], [], [], [], [], [], []
parts = []  # per keystroke: where its time went
for _ in range(runs):
    core_tree.append(timed([str(bin_dir / "quarnel"), "tree", str(docs)]))
    bare.append(timed([bare_window]))
    shutil.rmtree(work / "config", ignore_errors=True)
    (work / "config").mkdir()
    past_first_launch(work / "config")
    start = time.monotonic_ns()
    app = subprocess.Popen([str(bin_dir / "quarnel-studio"), str(docs)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=env)
    try:
        if not has_test_interface():
            print("no figures: the folder window is driven through its test interface, which this build "
                  "does not have (a release build never has it; benchmark a dev build with --build build)")
            sys.exit(2)
        if poll(lambda: painted("tree_rows") == rows):
            studio.append((painted("tree_at") * 1000 - start) / 1e6)
            first_frame.append((folders()[0]["first_painted_at"] * 1000 - start) / 1e6)
        core_search.append(timed([str(bin_dir / "quarnel"), "search", str(docs), "quokkas"]) + DEBOUNCE_MS)
        start = time.monotonic_ns()
        subprocess.run([*TEST, "--method", "studio.quarnel.Studio.Test.FolderSearch", "0", "quokkas", "false"],
                       capture_output=True, check=True)
        if poll(lambda: painted("search_query") == "quokkas" and painted("search_at") * 1000 > start):
            shown_search.append((painted("search_at") * 1000 - start) / 1e6)
        # Quick open, one key at a time; under a bare X server the keys go where the pointer is.
        subprocess.run(["xdotool", "mousemove", "700", "500"], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+shift+o"], check=True)
        if poll(lambda: folders()[0]["tabs"][0]["quick_open_rows"] >= 0, timeout=30):
            for i, key in enumerate(KEYS):
                text = KEYS[:i + 1]
                before = painted("quick_open_typed_at")
                subprocess.run(["xdotool", "type", key], check=True)
                time.sleep(0.25)
                p = None
                for _ in range(300):
                    p = folders()[0]["tabs"][0]["painted"]
                    if p["quick_open_typed_at"] != before and p["quick_open_at"] > p["quick_open_typed_at"]:
                        break
                    time.sleep(0.1)
                a = p.get("quick_open_answer", {})
                if p["quick_open_at"] > p["quick_open_typed_at"] and a.get("query") == text:
                    keystroke.append((p["quick_open_at"] - p["quick_open_typed_at"]) / 1000)
                    parts.append({"to_worker": (a["started_at"] - p["quick_open_typed_at"]) / 1000,
                                  "call": (a["ended_at"] - a["started_at"]) / 1000,
                                  "back": (a["answered_at"] - a["ended_at"]) / 1000,
                                  "to_paint": (p["quick_open_at"] - a["answered_at"]) / 1000,
                                  "frame": p["quick_open_frame"] / 1000, "beside_poll": a["beside_poll"]})
    finally:
        app.terminate()
        app.wait(timeout=30)

prefixes = [KEYS[:i] for i in range(1, len(KEYS) + 1)]


def live_ms(mode):
    r = subprocess.run([folder_live, str(docs), mode, *prefixes], capture_output=True, text=True, env=env)
    return float(r.stdout.split()[0]) * 1000 if r.returncode == 0 else float("nan")


core_quick, core_quick_polled, core_quick_held = live_ms("quick"), live_ms("quick-polled"), live_ms("quick-held")


def median(values):
    return statistics.median(values) if values else float("nan")


m = {k: median(v) for k, v in
     (("tree", core_tree), ("bare", bare), ("studio", studio), ("first", first_frame), ("core_search", core_search),
      ("search", shown_search), ("keystroke", keystroke))}
part = {k: median([x[k] for x in parts]) for k in ("to_worker", "call", "back", "to_paint", "frame")}
floor = median([x["call"] + x["frame"] for x in parts])
polled = [x for x in parts if x["beside_poll"]]
print(f"{rows} rows; {runs} runs")
print(f"quarnel tree {m['tree']:8.1f} ms   bare window {m['bare']:8.1f} ms   studio tree drawn {m['studio']:8.1f} ms")
print(f"tree drawn / (tree + bare window)   = {m['studio'] / (m['tree'] + m['bare']):.2f}  (budget 1.3)")
print(f"studio's own first frame {m['first']:8.1f} ms (its start-up: libadwaita, the services, the window)")
print(f"tree drawn / (tree + studio first frame) = {m['studio'] / (m['tree'] + m['first']):.2f}")
print(f"quarnel search + debounce {m['core_search']:8.1f} ms   search shown {m['search']:8.1f} ms")
print(f"search shown / (search + debounce)  = {m['search'] / m['core_search']:.2f}  (budget 1.5)")
print(f"core quick open {core_quick:8.2f} ms   keystroke to painted list {m['keystroke']:8.2f} ms "
      f"({len(keystroke)} keys)")
print(f"keystroke / core quick open        = {m['keystroke'] / core_quick:.2f}  (budget 2)")
print(f"keystroke, medians: to the worker {part['to_worker']:.2f} ms, core call {part['call']:.2f} ms, "
      f"back to the main loop {part['back']:.2f} ms, to the painted frame {part['to_paint']:.2f} ms "
      f"(frame interval {part['frame']:.2f} ms)")
print(f"keystroke / the window's core call = {m['keystroke'] / part['call']:.2f}")
print(f"keystroke / (core call + one frame) = {m['keystroke'] / floor:.2f}")
print(f"core quick open beside a running poll {core_quick_polled:8.2f} ms "
      f"({core_quick_polled / core_quick:.2f}x alone); beside a poll holding the lock through its walk "
      f"{core_quick_held:8.2f} ms ({core_quick_held / core_quick:.2f}x)")
print(f"keys asked while the window polled: {len(polled)} of {len(parts)}, their core call "
      f"{median([x['call'] for x in polled]):.2f} ms")
shutil.rmtree(work, ignore_errors=True)
