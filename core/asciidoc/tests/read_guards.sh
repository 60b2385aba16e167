#!/bin/sh
# quarnel-asciidoc on inputs that are not documents: a named pipe, a device, a sparse file
# far past the limit, an endless standard input, and a document under a memory limit. Each
# ends at once with the reader's message; none hangs, grows or aborts.
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# expect NAME STATUS TEXT COMMAND...: the command exits with STATUS and says TEXT.
expect() {
  name=$1 status=$2 text=$3
  shift 3
  timeout 20 "$@" >"$dir/out" 2>"$dir/err"
  got=$?
  if [ "$got" -ne "$status" ] || { [ -n "$text" ] && ! grep -qF "$text" "$dir/err"; }; then
    echo "FAIL $name: status $got (wanted $status), stderr: $(cat "$dir/err")"
    failed=1
  fi
}

mkfifo "$dir/pipe"
expect fifo 1 "not a regular file" "$program" "$dir/pipe"
expect device 1 "not a regular file" "$program" /dev/zero
truncate -s 2G "$dir/sparse.adoc"
expect sparse 1 "larger than 20 MB" "$program" "$dir/sparse.adoc"
expect missing 1 "No such file" "$program" "$dir/none.adoc"
expect stdin 1 "larger than 20 MB" sh -c "head -c 30000000 /dev/zero | '$program' -"
printf '== Fine\n\nText.\n' >"$dir/fine.adoc"
expect fine 0 "" "$program" "$dir/fine.adoc"

# A memory limit the parse of a large document cannot live within: a failure, not a crash.
# A sanitised build reserves its shadow memory far past any such limit, so it skips this.
if [ -n "${QUARNEL_SANITIZED:-}" ]; then exit $failed; fi
awk 'BEGIN { for (i = 0; i < 400000; i++) print "* item *" i "* with _a_ link:x[y] and `c`" }' \
  >"$dir/large.adoc"
( ulimit -v 120000; timeout 60 "$program" "$dir/large.adoc" --json >/dev/null 2>"$dir/err" )
got=$?
echo "under a memory limit: status $got $(cat "$dir/err")"
if [ "$got" -ne 0 ] && { [ "$got" -ne 1 ] || ! grep -q "out of memory" "$dir/err"; }; then
  echo "FAIL memory limit: status $got, stderr: $(cat "$dir/err")"
  failed=1
fi
exit $failed
