#!/bin/sh
# Renders every AsciiDoc source that installed Debian packages ship (git-doc's pages, any
# .adoc or .asciidoc file under /usr/share) and fails when any render does not exit 0;
# with asciidoctor installed, reports the files whose structure differs from its output.
#   real_documents.sh QUARNEL ORACLE
set -u
quarnel=$1
oracle=$2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
n=0
# asciidoctor's own data files are not documents to take as samples.
for f in /usr/share/doc/git-doc/*.txt $(find /usr/share -xdev \( -name '*.adoc' -o -name '*.asciidoc' \) \
    -not -path '*asciidoctor*' 2>/dev/null); do
  [ -f "$f" ] || continue
  n=$((n + 1))
  cp "$f" "$dir/$n-$(basename "${f%.*}").adoc"
done
if [ "$n" -eq 0 ]; then echo "no AsciiDoc documents installed; skipped"; exit 77; fi
failed=0
for f in "$dir"/*.adoc; do
  if ! "$quarnel" render "$f" > /dev/null 2> "$dir/err"; then
    failed=$((failed + 1))
    echo "render failed: $f: $(head -c 200 "$dir/err")"
  fi
done
echo "$n documents, $failed failed"
if command -v asciidoctor > /dev/null; then python3 "$oracle" "$quarnel" "$dir"/*.adoc | tail -1; fi
[ "$failed" -eq 0 ]
