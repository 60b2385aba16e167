#!/usr/bin/env python3
"""Reading aloud, against a bare speech-dispatcher client, through the real speech-dispatcher
and espeak-ng into a PulseAudio null sink (no sound card needed). Runs itself under xvfb-run
and dbus-run-session when there is no display:

    bench/read_aloud/run.py BUILD [ROUNDS]

(r) In quarnel-studio (a build with the test interface), "Read from here" at the top of a
    short document, until the first word event; the speech connection is warm after a first
    reading, as it is for every reading but a process's first.
(b) quarnel-read-aloud-bare-client, one warm connection speaking the same first segment as the
    same SSML with a mark before every word, from handing it over until the first mark.
(m) The same start on a 1 MB document: the longest the main loop went without a turn until the
    first word (against one frame, 16.7 ms), and the script held (against the file's size)."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from xml.sax.saxutils import escape

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import nest_under_display, past_first_launch, test_call as call, wait_for  # noqa: E402

nest_under_display(__file__)

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
bin_dir = build / "bin"
work = Path(tempfile.mkdtemp(prefix="quarnel-read-aloud-bench-"))
for d in ("home", "config", "cache", "data", "runtime"):
    (work / d).mkdir()
os.chmod(work / "runtime", 0o700)
past_first_launch(work / "config")
os.environ.update(HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"), XDG_CACHE_HOME=str(work / "cache"),
                  XDG_DATA_HOME=str(work / "data"), XDG_RUNTIME_DIR=str(work / "runtime"))
if os.geteuid() == 0:
    # WebKit's sandbox, run by root, writes /.flatpak-info into the real root.
    os.environ["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
def reader(index, command):
    return json.loads(call("ReadAloud", str(index), command))


def ssml(segment):
    words = segment["text"].split()
    heading = segment["kind"] == "heading"
    body = " ".join(f'<mark name="{i}"/>{escape(w)}' for i, w in enumerate(words))
    return ("<speak>" + ('<break time="250ms"/>' if heading else "") + body +
            ('<break time="350ms"/>' if heading else '<break time="120ms"/>') + "</speak>")


config = work / "config" / "speech-dispatcher"
config.mkdir(parents=True)
(config / "speechd.conf").write_text('AudioOutputMethod "pulse"\nAddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                                     'DefaultModule espeak-ng\nLogLevel 2\nTimeout 60\n')
pulse = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-level=error",
                          "-L", "module-null-sink sink_name=quiet", "-L", "module-native-protocol-unix"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wait_for(lambda: subprocess.run(["pactl", "info"], capture_output=True).returncode == 0, timeout=20)

short = work / "short.md"
short.write_text("Quarnel reads documents as they are written, a paragraph at a time.\n\n"
                 "## Later\n\nA second section follows the first.\n")
paragraph = ("Quarnel reads documents as they are written, and reads them aloud. " * 8).strip()
big = work / "big.md"
parts, size, n = ["# A long document\n\n"], 0, 0
while size < 1024 * 1024:
    n += 1
    block = f"## Section {n}\n\n{paragraph}\n\n- one item\n- another item\n\n"
    parts.append(block)
    size += len(block)
big.write_text("".join(parts))

studio = subprocess.Popen([str(bin_dir / "quarnel-studio"), str(short), str(big)],
                          env=dict(os.environ, QUARNEL_STUDIO_TEST="1", ADW_DISABLE_PORTAL="1"),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
results = {}
try:
    details = wait_for(lambda: (d := json.loads(call("ListDetails"))) and len(d) == 2 and d, timeout=120)
    if not details:
        print("read aloud: not measured (the studio cannot be asked: no test interface in this build)")
        sys.exit(0)
    index = {d["path"]: i for i, d in enumerate(details)}
    small_at, big_at = index[str(short)], index[str(big)]
    time.sleep(2)

    spoken = []

    def start_to_first_word(at):
        reader(at, "stop")
        time.sleep(0.5)
        reader(at, "menu:read_document")
        t = wait_for(lambda: (t := reader(at, "timing")) and t["firstWordAt"] and t, timeout=60)
        if at == small_at and not spoken:
            spoken.extend(reader(at, "state")["segments"])
        reader(at, "stop")
        return t

    start_to_first_word(small_at)  # the connection, made on first use
    studio_ms = []
    for _ in range(rounds):
        t = start_to_first_word(small_at)
        if t:
            studio_ms.append((t["firstWordAt"] - t["startedAt"]) / 1000)
    first = spoken[0]
    (work / "first.ssml").write_text(ssml(first))
    bare = subprocess.run([str(bin_dir / "quarnel-read-aloud-bare-client"), str(work / "first.ssml"), str(rounds + 1)],
                          capture_output=True, text=True, timeout=300).stdout
    bare_ms = [int(line.split()[1]) / 1000 for line in bare.splitlines() if line.startswith("first-mark-us ")][1:]

    t = start_to_first_word(big_at)
    if studio_ms and bare_ms:
        s, b = statistics.median(studio_ms), statistics.median(bare_ms)
        print(f"(r) studio, start to first word   {s:8.1f} ms   ({len(studio_ms)} of {rounds})")
        print(f"(b) bare client, say to first mark {b:8.1f} ms   ({len(bare_ms)} of {rounds})")
        print(f"(r) studio / (b) bare client = {s / b:.2f}")
    if t:
        stall = t["maxStallUs"] / 1000
        print(f"(m) 1 MB document: first word after {(t['firstWordAt'] - t['startedAt']) / 1000:.1f} ms, "
              f"longest main-loop stall {stall:.1f} ms, script {t['scriptBytes']} bytes "
              f"for {big.stat().st_size} ({t['segmentCount']} segments)")
        print(f"(m) longest main-loop stall / one frame = {stall / 16.7:.2f}")
        print(f"(m) script held / document size = {t['scriptBytes'] / big.stat().st_size:.2f}")
finally:
    studio.terminate()
    studio.wait(timeout=20)
    for pid_file in (work / "runtime" / "speech-dispatcher" / "pid").glob("*.pid"):
        try:
            os.kill(int(pid_file.read_text().strip()), 15)
        except (OSError, ValueError):
            pass
    pulse.terminate()
    pulse.wait(timeout=10)
