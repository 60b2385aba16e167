#!/bin/sh
# Installs the application's desktop files to a temporary prefix and asks the desktop's own
# tools about them: the desktop files are valid, GIO offers the app and the previewer for
# Markdown, and the MIME package makes .adoc files text/asciidoc.
set -eu
build=$1
source_dir=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
desktop-file-validate "$source_dir/dist/studio.quarnel.Studio.desktop"
desktop-file-validate "$source_dir/dist/studio.quarnel.Preview.desktop"
cmake --install "$build" --prefix "$t/prefix" --component studio --strip >/dev/null
test -x "$t/prefix/bin/quarnel-studio"
test -x "$t/prefix/libexec/quarnel-studio-app"
# The programs find the core's library (and shared modules) in their own folder.
for program in "$t/prefix/bin/"quarnel-* "$t/prefix/libexec/"quarnel-*; do
  if ldd "$program" | grep -q "not found"; then
    echo "$program misses libraries:"; ldd "$program" | grep "not found"; exit 1
  fi
done
test -f "$t/prefix/lib/quarnel-studio/libquarnel_studio_ffi.so"
# What a package's install triggers run.
update-mime-database "$t/prefix/share/mime" >/dev/null 2>&1
update-desktop-database "$t/prefix/share/applications"
mkdir -p "$t/home" "$t/data"
export HOME="$t/home" XDG_DATA_HOME="$t/data" XDG_CONFIG_HOME="$t/home/.config"
export XDG_DATA_DIRS="$t/prefix/share:/usr/share"
# GIO lists a desktop file only when its program is on the PATH.
export PATH="$t/prefix/bin:$PATH"
gio mime text/markdown | grep -q "studio.quarnel.Studio.desktop" || { echo "GIO does not offer the app for text/markdown"; gio mime text/markdown; exit 1; }
gio mime text/asciidoc | grep -q "studio.quarnel.Studio.desktop" || { echo "GIO does not offer the app for text/asciidoc"; exit 1; }
# The previewer, where it is built, is offered beside the application ("Open With").
if [ -x "$t/prefix/bin/quarnel-preview" ]; then
  for type in text/markdown text/x-markdown text/asciidoc; do
    gio mime "$type" | grep -q "studio.quarnel.Preview.desktop" || { echo "GIO does not offer the previewer for $type"; gio mime "$type"; exit 1; }
  done
  test -f "$t/prefix/share/thumbnailers/quarnel-studio.thumbnailer"
fi
for scheme in quarnel-studio quarnel-view; do
  gio mime "x-scheme-handler/$scheme" | grep -q "studio.quarnel.Studio.desktop" || { echo "GIO does not offer the app for $scheme: links"; exit 1; }
done
printf '= Title\n' > "$t/guide.adoc"
type=$(gio info -a standard::content-type "$t/guide.adoc" | sed -n 's/^ *standard::content-type: //p')
[ "$type" = "text/asciidoc" ] || { echo ".adoc reads as '$type'"; exit 1; }
# The icon the desktop file names, in both forms, and the AppStream entry.
test -f "$t/prefix/share/icons/hicolor/scalable/apps/studio.quarnel.Studio.svg"
test -f "$t/prefix/share/icons/hicolor/symbolic/apps/studio.quarnel.Studio-symbolic.svg"
grep -q "^Icon=studio.quarnel.Studio$" "$t/prefix/share/applications/studio.quarnel.Studio.desktop"
desktop-file-validate "$t/prefix/share/applications/studio.quarnel.Studio.desktop"
# The launcher's actions: the Start window, then the two shortcuts that read aloud, each
# running its action in the app.
desktop="$t/prefix/share/applications/studio.quarnel.Studio.desktop"
grep -qx "Actions=start-window;listen;read-newest;" "$desktop"
grep -A2 -x "\[Desktop Action listen\]" "$desktop" | grep -qx "Name=Listen"
grep -A2 -x "\[Desktop Action listen\]" "$desktop" | grep -qx "Exec=quarnel-studio --action listen"
grep -A2 -x "\[Desktop Action read-newest\]" "$desktop" | grep -qx "Name=Read the Newest"
grep -qx "Exec=quarnel-studio --action read-newest" "$t/prefix/share/applications/studio.quarnel.Studio.desktop"
# The shell's search provider names the desktop file and the object the app serves; the
# bus's service file starts the installed program.
ini="$t/prefix/share/gnome-shell/search-providers/studio.quarnel.Studio.search-provider.ini"
grep -qx "DesktopId=studio.quarnel.Studio.desktop" "$ini"
grep -qx "BusName=studio.quarnel.Studio" "$ini"
grep -qx "ObjectPath=/studio/quarnel/Studio/SearchProvider" "$ini"
grep -qx "Version=2" "$ini"
service="$t/prefix/share/dbus-1/services/studio.quarnel.Studio.service"
grep -qx "Name=studio.quarnel.Studio" "$service"
grep -qx "Exec=$t/prefix/bin/quarnel-studio --gapplication-service" "$service" || { cat "$service"; exit 1; }
test -f "$t/prefix/share/quarnel-studio/Welcome.md"
test -f "$t/prefix/share/quarnel-studio/CHANGELOG.md"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$t/prefix/share/metainfo/studio.quarnel.Studio.metainfo.xml" >/dev/null ||
    { appstreamcli validate --no-net "$t/prefix/share/metainfo/studio.quarnel.Studio.metainfo.xml"; exit 1; }
  grep -q '<release version="' "$t/prefix/share/metainfo/studio.quarnel.Studio.metainfo.xml"
fi
echo "desktop files install and register"
