#!/bin/sh
# The command line's render of a ~10 MB AsciiDoc document against asciidoctor's on the
# same file (secure mode, embedded HTML), and the ratio of the two times.
#   bench/asciidoc/compare.sh QUARNEL
set -eu
quarnel=${1:?path of the quarnel program}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
: > "$dir/doc.adoc"
while [ "$(stat -c %s "$dir/doc.adoc")" -lt 10485760 ]; do
  for f in /usr/share/doc/git-doc/*.txt; do cat "$f"; printf '\n\n'; done >> "$dir/doc.adoc"
done
now() { date +%s.%N; }
t0=$(now); "$quarnel" render "$dir/doc.adoc" > /dev/null; t1=$(now)
asciidoctor -S secure -s -o /dev/null "$dir/doc.adoc" 2> /dev/null; t2=$(now)
python3 - "$t0" "$t1" "$t2" "$(stat -c %s "$dir/doc.adoc")" <<'PY'
import sys
t0, t1, t2, size = map(float, sys.argv[1:])
ours, theirs = t1 - t0, t2 - t1
print(f"{size / 1e6:.1f} MB: quarnel {ours:.2f} s ({ours / (size / 1e6):.3f} s/MB), asciidoctor {theirs:.2f} s, ratio {ours / theirs:.3f}")
PY
