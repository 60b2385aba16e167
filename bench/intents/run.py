#!/usr/bin/env python3
"""The desktop's search over 1,000 documents and a shortcut action, against their floors in
the same run:

    bench/intents/run.py BUILD [RUNS]

  (1) the shell's search (GetInitialResultSet) once the titles are cached, the same terms
      again and new terms, against a bare round trip to the studio (Peer.Ping) plus the
      folding of those 1,000 titles into words as the catalog folds them;
  (2) the first search, the titles unread, against the core reading those 1,000 titles;
  (3) `quarnel-studio --action what-changed` until it has printed its answer, against
      `gdbus call` of an empty method (Peer.Ping) on the studio.

The 1,000 documents are half in the studio's recent documents (GTK's recent files, as a run
that opened them leaves them) and half among the received documents: the catalog lists at
most 500 of each. Every run starts a studio of its own as the bus would for the shell, with
no window, so that its first search is the first to read the titles; the searches and their
floors are timed by quarnel-intents-peer, the action and gdbus here, beside the program's
start alone (`--version`) for the record. No test interface is needed: a release build will
do. Without a display the
script runs itself under xvfb-run and dbus-run-session."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timedelta, timezone
from pathlib import Path
from urllib.parse import quote

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import nest_under_display, past_first_launch  # noqa: E402

nest_under_display(__file__)

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
bin_dir = build / "bin"
DOCUMENTS = 1000
PING = ["gdbus", "call", "--session", "--dest", "studio.quarnel.Studio", "--object-path", "/",
        "--method", "org.freedesktop.DBus.Peer.Ping"]
WORDS = ["harbour", "ledger", "orchard", "lantern", "meadow", "quarry", "signal", "timber"]
work = Path(tempfile.mkdtemp(prefix="quarnel-intents-bench-"))


def document(i):
    # A field report of a few sections, its title the first heading.
    word = WORDS[i % len(WORDS)]
    body = "".join(f"## Section {s}\n\nNotes of the {word} taken on the day. " * 4 + "\n\n" for s in range(3))
    return f"# Field Report {i:04d} on the Café {word.capitalize()}\n\n{body}"


def recent_list(paths):
    """GTK's recent files as the studio leaves them, the newest last."""
    start = datetime.now(timezone.utc) - timedelta(days=1)
    items = []
    for n, p in enumerate(paths):
        when = (start + timedelta(seconds=n)).strftime("%Y-%m-%dT%H:%M:%S.000000Z")
        items.append(
            f'  <bookmark href="file://{quote(str(p))}" added="{when}" modified="{when}" visited="{when}">\n'
            '    <info><metadata owner="http://freedesktop.org">\n'
            '      <mime:mime-type type="text/markdown"/>\n'
            '      <bookmark:applications>\n'
            f'        <bookmark:application name="quarnel-studio" exec="&apos;quarnel-studio %u&apos;" '
            f'modified="{when}" count="1"/>\n'
            '      </bookmark:applications>\n'
            '    </metadata></info>\n  </bookmark>\n')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<xbel version="1.0"\n'
            '      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"\n'
            '      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">\n'
            + "".join(items) + "</xbel>\n")


def owned(env):
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                        "studio.quarnel.Studio"], capture_output=True, text=True, env=env)
    return "true" in r.stdout


def figures(text):
    out = {}
    for line in text.splitlines():
        name, _, value = line.rpartition(" ")
        if value == "ms":
            name, _, value = name.rpartition(" ")
            out[name] = float(value)
    return out


def timed(cmd, env):
    start = time.monotonic_ns()
    r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=60)
    return (time.monotonic_ns() - start) / 1e6, r


def main():
    recent, received = work / "docs", work / "data" / "quarnel-studio" / "Received"
    recent.mkdir(parents=True)
    received.mkdir(parents=True)
    paths = []
    for i in range(DOCUMENTS):
        p = (recent if i % 2 == 0 else received) / f"report-{i:04d}.md"
        p.write_text(document(i))
        paths.append(p)
    for sub in ("home", "config", "cache", "state", "runtime"):
        (work / sub).mkdir(mode=0o700, exist_ok=True)
    (work / "data" / "recently-used.xbel").write_text(recent_list([p for p in paths if p.parent == recent]))
    env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
               XDG_DATA_HOME=str(work / "data"), XDG_CACHE_HOME=str(work / "cache"),
               XDG_STATE_HOME=str(work / "state"), ADW_DISABLE_PORTAL="1", GDK_BACKEND="x11",
               GSETTINGS_BACKEND="memory", GTK_A11Y="none", NO_AT_BRIDGE="1")
    if os.geteuid() == 0:
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    past_first_launch(work / "config")
    peer = [str(bin_dir / "quarnel-intents-peer")]
    folders = [str(recent), str(received)]
    studio_bin = str(bin_dir / "quarnel-studio")

    got = {}
    for run in range(runs):
        app = subprocess.Popen([studio_bin, "--gapplication-service"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=env)
        try:
            deadline = time.monotonic() + 60
            while not owned(env) and time.monotonic() < deadline:
                time.sleep(0.05)
            # The launch's own work is over before the clock runs.
            time.sleep(3)
            for mode in ("first", "cached"):
                r = subprocess.run([*peer, mode, *folders], capture_output=True, text=True, env=env, timeout=600)
                if r.returncode != 0:
                    print(f"run {run}: quarnel-intents-peer {mode} failed: {r.stdout}{r.stderr}")
                    sys.exit(2)
                if run == 0:
                    print(r.stdout.splitlines()[0])
                for k, v in figures(r.stdout).items():
                    got.setdefault(k, []).append(v)
            for _ in range(5):
                ms, r = timed([studio_bin, "--action", "what-changed"], env)
                if r.returncode != 0 or not r.stdout:
                    print(f"--action what-changed: {r.returncode} {r.stdout!r} {r.stderr[-400:]!r}")
                    sys.exit(2)
                got.setdefault("what-changed", []).append(ms)
                ms, r = timed(PING, env)
                if r.returncode != 0:
                    print(f"gdbus Ping: {r.stderr}")
                    sys.exit(2)
                got.setdefault("gdbus ping", []).append(ms)
                # For the record: the program's own start, which every action pays first.
                ms, r = timed([studio_bin, "--version"], env)
                got.setdefault("version", []).append(ms)
        finally:
            app.terminate()
            try:
                app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                app.kill()
                app.wait()

    m = {k: statistics.median(v) for k, v in got.items()}
    print(f"{DOCUMENTS} documents; {runs} runs (medians, ms); load {os.getloadavg()[0]:.2f}")
    cached = max(m["cached search same terms"], m["cached search new terms"])
    floor = m["round trip"] + m["fold titles"]
    print(f"cached search: same terms {m['cached search same terms']:.2f}, new terms "
          f"{m['cached search new terms']:.2f}; round trip {m['round trip']:.3f} + fold {m['fold titles']:.2f}")
    print(f"cached search / (round trip + fold) = {cached / floor:.3f}  (budget 1.5)")
    print(f"first search {m['first search']:.2f}; core reading the titles {m['core titles']:.2f}")
    print(f"first search / core titles = {m['first search'] / m['core titles']:.3f}  (budget 1.2)")
    print(f"--action what-changed {m['what-changed']:.2f}; gdbus call {m['gdbus ping']:.2f}")
    print(f"what-changed / gdbus call = {m['what-changed'] / m['gdbus ping']:.3f}  (budget 1.5)")
    print(f"quarnel-studio --version {m['version']:.2f} (the program's start alone)")


if __name__ == "__main__":
    try:
        main()
    finally:
        shutil.rmtree(work, ignore_errors=True)
