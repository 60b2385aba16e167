#!/bin/sh
# The command line's render of a ~10 MB AsciiDoc document against asciidoctor's on the
# same file (secure mode, embedded HTML), and the ratio of the two times. The floor is our
# Markdown road over the same bytes, timed in the same run. Each program's processor time
# (user + system) is printed too: on a loaded machine it is the steadier figure; and each
# one's peak memory. Each program runs RUNS times (default 3), interleaved, and its best run
# counts; each timed run follows an untimed one of the same command. On the machines this
# runs on, the first run of a program after another program or a pause takes up to twice
# its time in mapping its memory in again; for a run of a fifth of a second that decides the
# ratio, for asciidoctor's seconds it does not.
#   bench/asciidoc/compare.sh QUARNEL [RUNS]
set -eu
quarnel=${1:?path of the quarnel program}
runs=${2:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: > "$dir/doc.adoc"
while [ "$(stat -c %s "$dir/doc.adoc")" -lt 10485760 ]; do
  for f in /usr/share/doc/git-doc/*.txt; do cat "$f"; printf '\n\n'; done >> "$dir/doc.adoc"
done
cp "$dir/doc.adoc" "$dir/doc.md"
python3 - "$quarnel" "$dir" "$runs" <<'PY'
import os
import subprocess
import sys
import time

quarnel, folder, runs = sys.argv[1:]
runs = max(1, int(runs))


def run(command):
    # wait4 gives this child's own usage: its peak memory is not the largest child's so far.
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{command[0]} failed")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def best(commands):
    # Interleaved, so that a slow spell of the machine falls on all of them alike; each
    # figure is its program's lowest.
    results = {}
    for _ in range(runs):
        for name, command in commands.items():
            run(command)
            got = run(command)
            results[name] = tuple(map(min, zip(results[name], got))) if name in results else got
    return results


adoc = os.path.join(folder, "doc.adoc")
figures = best({
    "ours": [quarnel, "render", adoc],
    "floor": [quarnel, "render", os.path.join(folder, "doc.md")],
    "theirs": ["asciidoctor", "-S", "secure", "-s", "-o", "/dev/null", adoc],
})
ours, floor, theirs = figures["ours"], figures["floor"], figures["theirs"]
mb = os.path.getsize(adoc) / 1e6
print(f"best of {runs}")
print(f"{mb:.1f} MB: quarnel {ours[0]:.2f} s ({ours[0] / mb:.3f} s/MB), asciidoctor {theirs[0]:.2f} s, "
      f"ratio {ours[0] / theirs[0]:.3f}")
print(f"processor time: quarnel {ours[1]:.2f} s ({ours[1] / mb:.3f} s/MB), the Markdown road on the same text "
      f"{floor[1]:.2f} s, asciidoctor {theirs[1]:.2f} s")
print(f"peak memory: quarnel {ours[2]:.0f} MB, the Markdown road {floor[2]:.0f} MB, asciidoctor {theirs[2]:.0f} MB")
print(f"floor / asciidoctor: wall {floor[0] / theirs[0]:.3f}, processor {floor[1] / theirs[1]:.3f}; "
      f"quarnel / floor, processor: {ours[1] / floor[1]:.2f}")
PY
