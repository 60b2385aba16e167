#!/bin/sh
# The desktop's own thumbnail machinery over the installed thumbnailer: the program and its
# entry are installed under /usr/local (the factory's sandbox binds only /usr), here into a
# mount namespace of the test's own so that the machine's /usr/local is left alone.
#   machinery.sh BUILD_DIR QUARNEL_CLI FIXTURES OUT_DIR
# Exits 77 (skipped) where the tools are missing or mounts cannot be made.
set -eu
build=$1 cli=$2 fixtures=$3 out=$4
here=$(dirname "$0")
for tool in unshare bwrap pdftoppm convert; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("GnomeDesktop", "4.0")' 2>/dev/null ||
  { echo "no GnomeDesktop 4.0 for python3-gi"; exit 77; }
unshare --mount true 2>/dev/null || { echo "no mount namespaces"; exit 77; }

stage="$build/preview/thumbnailer/stage"
rm -rf "$stage" "$out"
mkdir -p "$out"
DESTDIR="$stage" cmake --install "$build" --prefix /usr/local --component studio --strip >/dev/null
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/home" "$t/cache" "$t/elsewhere"
export HOME="$t/home" XDG_CACHE_HOME="$t/cache" XDG_DATA_HOME="$t/home/.local/share"
unset XDG_DATA_DIRS
exec unshare --mount --propagation private sh -c '
  set -eu
  mount --bind "$1/usr/local" /usr/local
  mount --bind "$1/usr/local" "$2/elsewhere"
  shift 2
  exec /usr/bin/python3 "$@"' sh "$stage" "$t" "$here/machinery.py" "$cli" "$fixtures" "$out" "$t/elsewhere"
