#!/usr/bin/env python3
"""Runs quarnel-export-app-bench on its own X server and session bus, with a fresh HOME and
XDG folders, and prints what it prints:

    python3 bench/export_app/run.py BUILD [ROUNDS]

As root WebKit's bubblewrap sandbox writes /.flatpak-info into the real root, after which
GLib takes every process for a sandboxed one; runs by root therefore go without it, as the
display tests do."""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = sys.argv[2] if len(sys.argv) > 2 else "5"
program = build / "bin" / "quarnel-export-app-bench"

with tempfile.TemporaryDirectory(prefix="quarnel-export-app-bench-") as t:
    env = dict(os.environ, GDK_BACKEND="x11", GSETTINGS_BACKEND="memory", GTK_A11Y="none", NO_AT_BRIDGE="1",
               LIBGL_ALWAYS_SOFTWARE="1")
    for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                     ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime")):
        (Path(t) / sub).mkdir(mode=0o700)
        env[var] = str(Path(t) / sub)
    if os.geteuid() == 0:
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--", str(program), str(build / "bin" / "quarnel"), runs],
                       env=env, capture_output=True, text=True)
    sys.stdout.write(p.stdout)
    if p.returncode != 0:
        sys.stderr.write(p.stderr[-4000:])
    sys.exit(p.returncode)
