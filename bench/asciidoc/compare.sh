#!/bin/sh
# The command line's render of a ~10 MB AsciiDoc document against asciidoctor's on the
# same file (secure mode, embedded HTML), and the ratio of the two times. The floor is our
# Markdown road over the same bytes, timed in the same run. Each program's processor time
# (user + system) is printed too: on a loaded machine it is the steadier figure.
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
import resource
import subprocess
import sys
import time

quarnel, folder = sys.argv[1:]


def run(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


adoc = os.path.join(folder, "doc.adoc")
ours = run([quarnel, "render", adoc])
floor = run([quarnel, "render", os.path.join(folder, "doc.md")])
theirs = run(["asciidoctor", "-S", "secure", "-s", "-o", "/dev/null", adoc])
mb = os.path.getsize(adoc) / 1e6
print(f"{mb:.1f} MB: quarnel {ours[0]:.2f} s ({ours[0] / mb:.3f} s/MB), asciidoctor {theirs[0]:.2f} s, "
      f"ratio {ours[0] / theirs[0]:.3f}")
print(f"processor time: quarnel {ours[1]:.2f} s ({ours[1] / mb:.3f} s/MB), the Markdown road on the same text "
      f"{floor[1]:.2f} s, asciidoctor {theirs[1]:.2f} s")
print(f"floor / asciidoctor: wall {floor[0] / theirs[0]:.3f}, processor {floor[1] / theirs[1]:.3f}; "
      f"quarnel / floor, processor: {ours[1] / floor[1]:.2f}")
PY
