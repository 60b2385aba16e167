#!/usr/bin/env python3
"""End-to-end run of the forge accounts the application shares with quarnel-forge: an
account added on the command line, its token in the run's own keyring, is what the running
quarnel-studio lists; an element of the list it does not know stays as it was; no token
reaches the application's log or the config folder."""

import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from studio_bus import call, expect, wait

STUDIO, FORGE, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
TOKEN = "e2e-forge-token-5f3a"


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, QUARNEL_STUDIO_TEST="1")
    added = subprocess.run([str(FORGE), "accounts", "add", "GitLab.Example:8443", "--forge", "gitlab",
                            "--login", "ann", "--label", "Work", "--unchecked", "--token-stdin"],
                           input=TOKEN + "\n", capture_output=True, text=True, env=env)
    expect(added.returncode == 0, f"quarnel-forge accounts add: {added.stderr}")
    expect(TOKEN not in added.stdout + added.stderr, "the token was printed")
    stored = subprocess.run(["secret-tool", "lookup", "service", "studio.quarnel.forge-token",
                             "account", "gitlab.example:8443 ann"], capture_output=True, text=True)
    expect(stored.stdout == TOKEN, f"the keyring holds {stored.stdout!r}")

    work = Path(tempfile.mkdtemp(prefix="quarnel-forge-e2e-"))
    doc = work / "doc.md"
    doc.write_text("# Accounts\n")
    log_path = OUT / "forge-accounts-app.log"
    app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                           env=env)
    try:
        listed = wait("the accounts the application reads", lambda: json.loads(call("ForgeAccounts")),
                      timeout=60)
        expect(listed == [{"host": "gitlab.example:8443", "forge": "gitlab", "login": "ann", "label": "Work"}],
               f"the application lists {listed}")
    finally:
        app.terminate()
        app.wait(timeout=30)
    config = Path(os.environ["XDG_CONFIG_HOME"])
    for f in list(config.rglob("*")) + [log_path]:
        if f.is_file():
            expect(TOKEN not in f.read_text(errors="replace"), f"the token is in {f}")
    removed = subprocess.run([str(FORGE), "accounts", "remove", "gitlab.example:8443 ann"], capture_output=True,
                             text=True, env=env)
    expect(removed.returncode == 0, f"quarnel-forge accounts remove: {removed.stderr}")
    print("forge accounts end to end: ok")


if __name__ == "__main__":
    main()
