"""The installed thumbnailer through GnomeDesktop's thumbnail factory, which runs it in its
bubblewrap sandbox, and through bwrap directly.

machinery.py QUARNEL_CLI FIXTURES OUT_DIR ELSEWHERE
"""

import os
import shutil
import subprocess
import sys
import tempfile

import gi

gi.require_version("GnomeDesktop", "4.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib, GnomeDesktop  # noqa: E402

cli, fixtures, out, elsewhere = sys.argv[1:5]
THUMBNAILER = "/usr/local/bin/quarnel-thumbnailer"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def gray_stats(pixbuf):
    """Mean and variance of the gray levels, and the share of pixels that are not white."""
    data = pixbuf.get_pixels()
    n, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    values = []
    for y in range(0, pixbuf.get_height(), 2):
        row = y * stride
        for x in range(0, pixbuf.get_width(), 2):
            p = row + x * n
            values.append((data[p] + data[p + 1] + data[p + 2]) // 3)
    mean = sum(values) / len(values)
    var = sum((v - mean) ** 2 for v in values) / len(values)
    inked = sum(1 for v in values if v < 200) / len(values)
    return mean, var, inked


documents = [
    (os.path.join(fixtures, "tour.md"), "text/markdown"),
    (os.path.join(fixtures, "guide.adoc"), "text/asciidoc"),
]
sizes = [
    (GnomeDesktop.DesktopThumbnailSize.LARGE, 256),
    (GnomeDesktop.DesktopThumbnailSize.XLARGE, 512),
    (GnomeDesktop.DesktopThumbnailSize.XXLARGE, 1024),
]

for size_enum, pixels in sizes:
    factory = GnomeDesktop.DesktopThumbnailFactory.new(size_enum)
    for path, mime in documents:
        uri = Gio.File.new_for_path(path).get_uri()
        name = os.path.basename(path)
        check(factory.can_thumbnail(uri, mime, 0), f"can_thumbnail {mime} at {pixels}")
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
        except GLib.Error as e:
            check(False, f"generate_thumbnail {name} at {pixels}: {e.message}")
            continue
        w, h = pixbuf.get_width(), pixbuf.get_height()
        check(max(w, h) == pixels and h > w, f"{name} at {pixels}: {w}x{h}, a portrait page")
        mean, var, inked = gray_stats(pixbuf)
        check(var > 100 and 0.003 < inked < 0.5,
              f"{name} at {pixels} is not blank (variance {var:.0f}, {inked:.1%} inked)")
        pixbuf.savev(os.path.join(out, f"{name}-{pixels}.png"), "png", [], [])
check(GnomeDesktop.DesktopThumbnailFactory.new(
    GnomeDesktop.DesktopThumbnailSize.LARGE).can_thumbnail(
        Gio.File.new_for_path(documents[0][0]).get_uri(), "text/x-markdown", 0),
      "can_thumbnail text/x-markdown")

# Beside each 1024-pixel thumbnail, page 1 of the command line's PDF of the whole document,
# for a person to compare.
for path, _ in documents:
    name = os.path.basename(path)
    pdf = os.path.join(out, name + ".pdf")
    subprocess.run([cli, "export", "--format", "pdf", path, "-o", pdf], check=True)
    subprocess.run(["pdftoppm", "-png", "-singlefile", "-f", "1", "-l", "1", "-scale-to", "1024",
                    pdf, os.path.join(out, name + "-export")], check=True)
    subprocess.run(["convert", os.path.join(out, f"{name}-1024.png"),
                    os.path.join(out, name + "-export.png"), "+append",
                    os.path.join(out, name + "-beside-export.png")], check=True)

# The same bytes with nothing but /usr and the two files: no HOME, network, fontconfig or
# anything else of the machine.
with tempfile.TemporaryDirectory() as t:
    src = documents[0][0]
    plain = os.path.join(t, "plain.png")
    subprocess.run([THUMBNAILER, "-s", "256", src, plain], check=True)
    boxed = os.path.join(t, "boxed")
    os.mkdir(boxed)
    run = subprocess.run(
        ["bwrap", "--unshare-all", "--clearenv", "--ro-bind", "/usr", "/usr",
         "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
         "--symlink", "usr/bin", "/bin", "--proc", "/proc", "--dev", "/dev",
         "--ro-bind", src, "/in.md", "--bind", boxed, "/out",
         THUMBNAILER, "-s", "256", "/in.md", "/out/t.png"],
        capture_output=True, text=True)
    check(run.returncode == 0, f"under bwrap: status {run.returncode} {run.stderr.strip()}")
    same = os.path.exists(os.path.join(boxed, "t.png")) and open(plain, "rb").read() == open(
        os.path.join(boxed, "t.png"), "rb").read()
    check(same, "under bwrap the same bytes as outside")
    check(os.listdir(boxed) == ["t.png"], "under bwrap nothing else left in the output folder")

# Installed anywhere but under /usr, the sandbox cannot see the program: the factory reports
# its status 1.
env = dict(os.environ, PATH=os.path.join(elsewhere, "bin") + ":/usr/bin:/bin",
           XDG_DATA_DIRS=os.path.join(elsewhere, "share") + ":/usr/share")
probe = subprocess.run(
    [sys.executable, "-c", """
import sys, gi
gi.require_version("GnomeDesktop", "4.0")
from gi.repository import GnomeDesktop, Gio, GLib
f = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
uri = Gio.File.new_for_path(sys.argv[1]).get_uri()
try:
    f.generate_thumbnail(uri, "text/markdown", None)
    print("made")
except GLib.Error as e:
    print(e.message)
""", documents[0][0]],
    env=env, capture_output=True, text=True)
check("exited with code 1" in probe.stdout, f"installed elsewhere: {probe.stdout.strip()}")

print(f"{len(failures)} failures; images in {out}")
sys.exit(1 if failures else 0)
