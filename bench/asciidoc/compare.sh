#!/bin/sh
# The command line's render of a ~10 MB AsciiDoc document against asciidoctor's on the
# same file (secure mode, embedded HTML), and the ratio of the two times. The floor is our
# Markdown road over the same bytes, timed in the same run. Each program's processor time
# (user + system) is printed too: on a loaded machine it is the steadier figure; and each
# one's peak memory.
#   bench/asciidoc/compare.sh QUARNEL
set -eu
quarnel=${1:?path of the quarnel program}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: > "$dir/doc.adoc"
while [ "$(stat -c %s "$dir/doc.adoc")" -lt 10485760 ]; do
  for f in /usr/share/doc/git-doc/*.txt; do cat "$f"; printf '\n\n'; done >> "$dir/doc.adoc"
done
cp "$dir/doc.adoc" "$dir/doc.md"
python3 - "$quarnel" "$dir" <<'PY'
import os
import subprocess
import sys
import time

quarnel, folder = sys.argv[1:]


def run(command):
    # wait4 gives this child's own usage: its peak memory is not the largest child's so far.
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{command[0]} failed")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


adoc = os.path.join(folder, "doc.adoc")
ours = run([quarnel, "render", adoc])
floor = run([quarnel, "render", os.path.join(folder, "doc.md")])
theirs = run(["asciidoctor", "-S", "secure", "-s", "-o", "/dev/null", adoc])
mb = os.path.getsize(adoc) / 1e6
print(f"{mb:.1f} MB: quarnel {ours[0]:.2f} s ({ours[0] / mb:.3f} s/MB), asciidoctor {theirs[0]:.2f} s, "
      f"ratio {ours[0] / theirs[0]:.3f}")
print(f"processor time: quarnel {ours[1]:.2f} s ({ours[1] / mb:.3f} s/MB), the Markdown road on the same text "
      f"{floor[1]:.2f} s, asciidoctor {theirs[1]:.2f} s")
print(f"peak memory: quarnel {ours[2]:.0f} MB, the Markdown road {floor[2]:.0f} MB, asciidoctor {theirs[2]:.0f} MB")
print(f"floor / asciidoctor: wall {floor[0] / theirs[0]:.3f}, processor {floor[1] / theirs[1]:.3f}; "
      f"quarnel / floor, processor: {ours[1] / floor[1]:.2f}")
PY
