"""What every end-to-end run asks of the application's log: GTK said nothing was wrong."""

import re
from pathlib import Path

# "(quarnel-studio:123): Gtk-WARNING **: 07:15:01.234: ..." and any domain's CRITICAL.
TROUBLE = re.compile(r"\bGtk-WARNING\b|-CRITICAL\b")


def expect_quiet(log_path):
    lines = [line for line in Path(log_path).read_text(errors="replace").splitlines() if TROUBLE.search(line)]
    if lines:
        raise AssertionError("the application's log has GTK warnings:\n" + "\n".join(lines[:20]))
