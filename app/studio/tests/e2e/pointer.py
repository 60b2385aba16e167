"""Pointer input that survives a loaded machine: bounds are read until they hold still, and a
click whose effect can be asked for again is repeated when the first one went nowhere."""

import subprocess
import time

# What a read of the application's state can raise while a window is still being built.
TRANSIENT = (RuntimeError, ValueError, SyntaxError, TypeError, KeyError, IndexError, StopIteration, OSError,
             subprocess.TimeoutExpired)


def steady(what, read, timeout=30.0, settle=0.3):
    """The first answer of `read` that is not empty and equals the one before it.

    Widget bounds read while a frame's layout is still pending are those of the last frame
    (or none), and a click there lands beside the widget.
    """
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            now = read()
        except TRANSIENT as e:
            now = None
            last = e
        if now and now == last:
            return now
        last = now
        time.sleep(settle)
    raise AssertionError(f"timed out waiting for {what} to hold still (last: {last!r})")


def until(what, act, done, tries=3, timeout=10.0):
    """Runs `act` until `done` answers, at most `tries` times.

    Only for acts that are harmless twice (a jump to a row, a dismissing button that is gone
    once pressed): under load a click can reach a widget the list has just replaced.
    """
    last = None
    for _ in range(tries):
        act()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                last = done()
                if last:
                    return last
            except TRANSIENT as e:
                last = e
            time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what} after {tries} tries (last: {last!r})")
