#!/usr/bin/env python3
"""Runs quarnel-accounts-pane-bench on its own X server and session bus, with a fresh HOME and
XDG folders, and prints what it prints:

    python3 bench/reports/run_accounts.py BUILD [ROUNDS]
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import run_program_on_display  # noqa: E402

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
rounds = sys.argv[2] if len(sys.argv) > 2 else "5"
sys.exit(run_program_on_display(build / "bin" / "quarnel-accounts-pane-bench", [rounds],
                                "quarnel-accounts-pane-bench-"))
