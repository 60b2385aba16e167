"""What the end-to-end runs share: the studio's test interface on the session bus, waiting
for a state to arrive, failing with a message, and numbered screenshots of the screen."""

import ast
import subprocess
import time
from pathlib import Path

DEST = "studio.quarnel.Studio"
TEST = ["--dest", DEST, "--object-path", "/studio/quarnel/Studio/Test"]


def gdbus(*args, timeout=60):
    r = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise RuntimeError(f"gdbus {' '.join(args)}: {r.stderr.strip()}")
    return r.stdout.strip()


def reply(text):
    """gdbus prints a tuple of one value, ('...',) or (true,); this is the value."""
    if text in ("(true,)", "(false,)"):
        return text == "(true,)"
    value = ast.literal_eval(text)
    return value[0] if isinstance(value, tuple) else value


def call_raw(method, *args):
    return gdbus(*TEST, "--method", f"{DEST}.Test.{method}", *args)


def call(method, *args):
    return reply(call_raw(method, *args))


def wait(what, check, timeout=30.0):
    """Asks `check` until it answers something true; a state not there yet may also show as
    a failed call or a missing key, which counts as not yet."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, IndexError,
                subprocess.TimeoutExpired) as e:
            last = e
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} (last: {last!r})")


def expect(cond, message):
    if not cond:
        raise AssertionError(message)


class Shots:
    """Screenshots of the whole screen, numbered in the order taken: OUT/prefix-NN-name.png."""

    def __init__(self, folder, prefix):
        self.folder, self.prefix, self.count = Path(folder), prefix, 0

    def __call__(self, name):
        self.count += 1
        path = self.folder / f"{self.prefix}-{self.count:02d}-{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], check=False)
