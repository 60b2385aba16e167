"""What the studio's display benchmarks share: running under a virtual X server and session
bus when there is no display, reading a program's launch marks, and asking a running studio
(a build with the test interface) through its test object."""

import ast
import json
import os
import subprocess
import sys
import time

TEST = ["gdbus", "call", "--session", "--dest", "studio.quarnel.Studio", "--object-path",
        "/studio/quarnel/Studio/Test"]


def past_first_launch(config_home):
    """The app's defaults as a run after the first has left them: the Welcome document has
    been shown, and the Start window comes up in place of the last run's windows, so that
    every launch of a benchmark opens what it names and nothing else."""
    from pathlib import Path
    folder = Path(config_home) / "quarnel-studio"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "defaults.json").write_text(
        json.dumps({"version": 1, "values": {"welcomeShown": True, "atLaunch": "start"}}))


def nest_under_display(script):
    """Runs `script` again under xvfb-run and dbus-run-session when there is no display."""
    if not os.environ.get("DISPLAY") and not os.environ.get("QUARNEL_BENCH_NESTED"):
        os.environ["QUARNEL_BENCH_NESTED"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                               sys.executable, os.path.abspath(script), *sys.argv[1:]])


def marks_of(cmd, env, timeout=60):
    """The "NAME-monotonic-us N" marks a program prints, in ms from its spawn."""
    start = time.monotonic_ns() // 1000
    try:
        out = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=timeout).stdout
    except subprocess.TimeoutExpired as e:
        # A run that never got there counts as missed.
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
    marks = {}
    for line in out.splitlines():
        name, _, value = line.partition("-monotonic-us ")
        if value:
            marks[name] = (int(value) - start) / 1000.0
    return marks


def test_call(method, *args, env=None, timeout=60):
    """A method of the studio's test object; its one string answer."""
    r = subprocess.run([*TEST, "--timeout", str(timeout), "--method", f"studio.quarnel.Studio.Test.{method}", *args],
                       capture_output=True, text=True, timeout=timeout + 5, env=env)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.strip())
    value = ast.literal_eval(r.stdout.strip().replace("(true,)", "(True,)").replace("(false,)", "(False,)"))
    return value[0] if isinstance(value, tuple) else value


def run_script(body, env=None, timeout=30):
    """Runs JavaScript in the first document's page; its JSON answer."""
    return json.loads(test_call("RunScript", "0", body, env=env, timeout=timeout))


def wait_for(check, timeout=120):
    """Asks `check` until it answers something true; None after `timeout`, or after 20 s on a
    bus whose studio has no test interface (a release build, which will never answer)."""
    deadline = time.monotonic() + timeout
    no_interface_since = None
    while time.monotonic() < deadline:
        try:
            got = check()
            if got:
                return got
        except RuntimeError as e:
            if "UnknownMethod" in str(e) or "UnknownObject" in str(e) or "No such interface" in str(e):
                no_interface_since = no_interface_since or time.monotonic()
                if time.monotonic() - no_interface_since > 20:
                    return None
        except (ValueError, SyntaxError, KeyError, IndexError, subprocess.TimeoutExpired):
            pass
        time.sleep(0.05)
    return None


def run_program_on_display(program, args, prefix):
    """Runs a benchmark program on its own X server and session bus, with a fresh HOME and XDG
    folders, passing on what it prints; returns its exit status. As root WebKit's bubblewrap
    sandbox writes /.flatpak-info into the real root, after which GLib takes every process for
    a sandboxed one; runs by root therefore go without it, as the display tests do."""
    import tempfile
    from pathlib import Path
    with tempfile.TemporaryDirectory(prefix=prefix) as t:
        env = dict(os.environ, GDK_BACKEND="x11", GSETTINGS_BACKEND="memory", GTK_A11Y="none",
                   NO_AT_BRIDGE="1", LIBGL_ALWAYS_SOFTWARE="1")
        for var, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state"), ("XDG_RUNTIME_DIR", "runtime")):
            (Path(t) / sub).mkdir(mode=0o700)
            env[var] = str(Path(t) / sub)
        if os.geteuid() == 0:
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                            str(program), *[str(a) for a in args]], env=env, capture_output=True, text=True)
        sys.stdout.write(p.stdout)
        if p.returncode != 0:
            sys.stderr.write(p.stderr[-4000:])
        return p.returncode
