#!/usr/bin/env python3
"""End-to-end run of the Accounts pane against a local HTTPS GitLab server, in the run's own
keyring: Control+comma opens the settings, the Accounts tab is clicked, a self-hosted server's
address typed; a refused token says so, a good one (with a line break) is listed and kept
trimmed; the glab import sheet refuses the command itself and an empty clipboard and takes a
token copied by xclip, leaving the clipboard empty; signing out deletes the token. Keys and
clicks by xdotool; screenshots stay in OUT.

Usage: settings_accounts_e2e.py STUDIO OUT   (under dbus-run-session, Xvfb and a keyring)
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import ssl
import urllib.request
from pathlib import Path

from studio_bus import call, expect, wait

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
ROOT = Path(__file__).resolve().parents[4]
TOKEN = "e2e-accounts-token-4d1e"
shots = 0


def make_ca(tmp):
    def ssl_run(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)
    ca, key, crt = tmp / "ca.pem", tmp / "server.key", tmp / "server.pem"
    ssl_run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=E2ECA",
            "-keyout", str(tmp / "ca.key"), "-out", str(ca))
    ssl_run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", str(key),
            "-out", str(tmp / "server.csr"))
    (tmp / "ext.cnf").write_text("subjectAltName=IP:127.0.0.1\n")
    ssl_run("x509", "-req", "-days", "1", "-in", str(tmp / "server.csr"), "-CA", str(ca), "-CAkey",
            str(tmp / "ca.key"), "-CAcreateserial", "-extfile", str(tmp / "ext.cnf"), "-out", str(crt))
    return ca, key, crt


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def shot(name):
    global shots
    shots += 1
    subprocess.run(["import", "-window", "root", str(OUT / f"accounts-{shots:02d}-{name}.png")])


def pane():
    return json.loads(call("SettingsPane", "'accounts'"))


def window_named(name):
    """The largest shown window of that title (the toolkit keeps small helper windows too)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                           capture_output=True, text=True).stdout.split()
    sized = [(geometry(w)[2] * geometry(w)[3], w) for w in found]
    return max(sized)[1] if sized and max(sized)[0] > 100 else None


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                         text=True).stdout
    g = dict(line.split("=") for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def clipboard():
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                          text=True).stdout


def secret(account):
    return subprocess.run(["secret-tool", "lookup", "service", "studio.quarnel.forge-token", "account",
                           account], capture_output=True, text=True).stdout


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-accounts-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    app = None
    try:
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))
        def user_checks():
            with urllib.request.urlopen(f"https://{host}/stats", context=context) as r:
                return sum(1 for p in json.loads(r.read())["paths"] if p.startswith("/api/v4/user"))

        fixtures = {"/api/v4/user": {"status": 200, "body": '{"username":"ann"}', "token": TOKEN}}
        urllib.request.urlopen(urllib.request.Request(f"https://{host}/fixtures",
                                                      data=json.dumps(fixtures).encode()), context=context)
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        doc = tmp / "doc.md"
        doc.write_text("# Accounts\n")
        log_path = OUT / "settings-accounts-app.log"
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                               env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        time.sleep(1)
        xdo("key", "ctrl+comma")
        settings = wait("the settings window", lambda: window_named("Settings"), timeout=30)
        time.sleep(3)  # mapped, then ready for the pointer
        x, y, w, h = geometry(settings)
        # The view switcher along the bottom: seven tabs, Accounts the sixth.
        # A window just mapped may miss its first click; a second on the same tab is harmless.
        empty = "No accounts. Public repositories open without one."
        for _ in range(10):
            xdo("mousemove", str(x + w * 11 // 14), str(y + h - 28), "click", "1")
            time.sleep(1)
            if pane().get("shown"):
                break
        expect(empty in pane()["labels"], f"{pane()}")
        shot("empty")

        expect(call("SettingsChoose", "'accounts'", "'Server'", "'GitLab server'") is True, "GitLab server")
        time.sleep(0.5)
        # The Host and Token fields stand at the right of their rows, below the Server row.
        xdo("mousemove", str(x + w * 2 // 3), str(y + 319), "click", "1")
        xdo("type", "--delay", "20", f"https://{host}/group/project")
        xdo("mousemove", str(x + w * 2 // 3), str(y + 374), "click", "1")
        xdo("type", "--delay", "20", "wrong-token")
        shot("typed")
        xdo("key", "Return")  # adds nothing
        time.sleep(0.5)
        expect(json.loads(call("ForgeAccounts")) == [], "Return in the token field added an account")
        xdo("mousemove", str(x + w - 82), str(y + 468), "click", "1")
        refused = f"{host} didn't accept this token. Check it and its scopes."
        try:
            wait("the refusal", lambda: refused in pane()["labels"], timeout=30)
        except AssertionError:
            shot("no-refusal")
            print(pane()["labels"])
            raise
        shot("refused")

        xdo("mousemove", str(x + w * 2 // 3), str(y + 374), "click", "1")
        xdo("key", "ctrl+a", "BackSpace")
        xdo("type", "--delay", "20", f" {TOKEN} ")
        xdo("mousemove", str(x + w - 82), str(y + 468), "click", "1")
        wait("the new row", lambda: any(r["title"] == "ann" for r in pane()["rows"]), timeout=30)
        expect(secret(f"{host} ann") == TOKEN, f"the keyring holds {secret(host + ' ann')!r}")
        listed = pane()
        expect(TOKEN not in json.dumps(listed), "the token is shown after saving")
        shot("added")

        # The glab import of the same account: the command itself refused, then the token
        # as the command puts it there (one paste served, a line break after it).
        xdo("mousemove", str(x + w * 2 // 3), str(y + 354), "click", "1")
        xdo("type", "--delay", "20", host)
        time.sleep(0.5)
        xdo("mousemove", str(x + 233), str(y + 461), "click", "1")
        sheet = wait("the import sheet", lambda: window_named("Use My glab Login"), timeout=30)
        time.sleep(2)
        command = f"glab config get token -h {host} | xclip -selection clipboard -loops 1"
        subprocess.run(["xclip", "-selection", "clipboard"], input=command, text=True, check=True)
        xdo("key", "Return")  # Paste from Clipboard, the default button
        time.sleep(1)
        shot("import-command-itself")
        expect(clipboard() == command, "the command was taken off the clipboard")
        copier = subprocess.Popen(["xclip", "-selection", "clipboard", "-loops", "1"], stdin=subprocess.PIPE,
                                  text=True)
        copier.stdin.write(TOKEN + "\n")
        copier.stdin.close()
        time.sleep(0.5)
        # The keyring already holds this token from the row added above, so only the server
        # tells that the pasted one was checked.
        checks = user_checks()
        xdo("key", "Return")
        wait("the pasted token checked", lambda: user_checks() > checks, timeout=30)
        expect(secret(f"{host} ann") == TOKEN, f"the keyring holds {secret(host + ' ann')!r}")
        time.sleep(1)
        shot("imported")
        expect(clipboard() == "", f"the clipboard still holds {len(clipboard())} characters")
        # Done replaces Paste once the account is stored and the clipboard looked at again,
        # which a busy display can take a while to show; Return while still checking does
        # nothing, so it is pressed again until the sheet goes.
        for _ in range(6):
            xdo("key", "Return")  # Done
            try:
                wait("the sheet to close", lambda: not window_named("Use My glab Login"), timeout=10)
                break
            except AssertionError:
                shot("import-still-open")
        expect(not window_named("Use My glab Login"), "Done did not close the import sheet")
        expect(len(json.loads(call("ForgeAccounts"))) == 1, "the import replaced the account in place")

        # Signing out of the host's last account: its token goes.
        xdo("mousemove", str(x + 428), str(y + 142), "click", "1")
        wait("the sign-out question", lambda: window_named(f"Sign out of ann on {host}?"), timeout=30)
        time.sleep(1)
        shot("sign-out")
        xdo("key", "Return")  # Sign Out, the default
        wait("the list emptied", lambda: "No accounts. Public repositories open without one." in pane()["labels"],
             timeout=30)
        expect(secret(f"{host} ann") == "", "the token is still in the keyring")
        shot("signed-out")
        for f in list(Path(os.environ["XDG_CONFIG_HOME"]).rglob("*")) + [log_path]:
            if f.is_file():
                expect(TOKEN not in f.read_text(errors="replace"), f"the token is in {f}")
        print("settings accounts end to end: ok")
    finally:
        if app:
            app.terminate()
            app.wait(timeout=30)
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
