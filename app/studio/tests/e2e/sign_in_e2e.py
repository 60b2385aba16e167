#!/usr/bin/env python3
"""End-to-end run of the browser sign-in to a self-hosted GitLab with the device flow, against
a local HTTPS server, in the run's own keyring: the server's address typed in the Accounts
pane, "Sign in with GitLab…" clicked; the sheet asks for the Application ID ("Continue" held
back while it is blank), then shows the code; "Copy Code and Open GitLab" hands the page to
the stand-in OpenURI portal; the server approves and the sheet says "Signed in as LOGIN", the
account is listed and its token kept. Cancel while waiting saves nothing, even once the server
approves. Keys and clicks by xdotool; screenshots stay in OUT.

Usage: sign_in_e2e.py STUDIO OPEN-URI-STAND-IN OUT   (under dbus-run-session, Xvfb and a keyring)
"""
import json
import os
import re
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

from studio_bus import call, expect, wait

STUDIO, PORTAL, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
ROOT = Path(__file__).resolve().parents[4]
SHEET = "Sign in with GitLab"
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
    subprocess.run(["import", "-window", "root", str(OUT / f"sign-in-{shots:02d}-{name}.png")])


def pane():
    return json.loads(call("SettingsPane", "'accounts'"))


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                         text=True).stdout
    g = dict(line.split("=") for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def window_named(name):
    """The largest shown window of that title (the toolkit keeps small helper windows too)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                           capture_output=True, text=True).stdout.split()
    sized = [(geometry(w)[2] * geometry(w)[3], w) for w in found]
    return max(sized)[1] if sized and max(sized)[0] > 100 else None


def secret(account):
    return subprocess.run(["secret-tool", "lookup", "service", "studio.quarnel.forge-token", "account",
                           account], capture_output=True, text=True).stdout


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-sign-in-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    opened = tmp / "open-uri-calls.jsonl"
    portal = subprocess.Popen([str(PORTAL), str(opened)], stdout=subprocess.PIPE, text=True)
    app = None
    try:
        expect(portal.stdout.readline().strip() == "ready", "the stand-in portal did not take its name")
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))

        def service(path, data=None):
            return urllib.request.urlopen(urllib.request.Request(f"https://{host}{path}", data=data),
                                          context=context).read()
        fixtures = {"/api/v4/user": {"status": 200, "body": '{"username":"dana"}', "token": "device-tok"}}
        service("/fixtures", json.dumps(fixtures).encode())
        service("/mode?approve=hold")  # the reader approves when the test says so
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        doc = tmp / "doc.md"
        doc.write_text("# Sign In\n")
        log_path = OUT / "sign-in-app.log"
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                               env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        time.sleep(1)
        xdo("key", "ctrl+comma")
        settings = wait("the settings window", lambda: window_named("Settings"), timeout=30)
        time.sleep(3)
        x, y, w, h = geometry(settings)
        for _ in range(10):
            xdo("mousemove", str(x + w * 11 // 14), str(y + h - 28), "click", "1")
            time.sleep(1)
            if pane().get("shown"):
                break
        expect(call("SettingsChoose", "'accounts'", "'Server'", "'GitLab server'") is True, "GitLab server")
        time.sleep(0.5)
        xdo("mousemove", str(x + w * 2 // 3), str(y + 319), "click", "1")
        xdo("type", "--delay", "20", host)
        time.sleep(0.5)
        shot("pane")

        def sign_in(button_y):
            # A window just mapped may miss its first click.
            for _ in range(5):
                xdo("mousemove", str(x + 407), str(y + button_y), "click", "1")
                for _ in range(10):
                    time.sleep(0.5)
                    if window_named(SHEET):
                        return window_named(SHEET)
            shot("no-sheet")
            raise AssertionError("no sign-in sheet")

        sheet = sign_in(425)
        time.sleep(2)
        shot("application-id")
        sx, sy, sw, sh = geometry(sheet)
        xdo("key", "Return")  # a blank Application ID continues nowhere
        time.sleep(0.5)
        expect(not opened.exists(), "nothing opened before the code")
        xdo("mousemove", str(sx + sw // 2), str(sy + 230), "click", "1")
        xdo("type", "--delay", "20", "e2e-application")
        xdo("key", "Return")
        time.sleep(2)
        shot("code")
        # The code's button, under the code, opens the page through the portal.
        sx, sy, sw, sh = geometry(window_named(SHEET))
        for _ in range(5):
            xdo("mousemove", str(sx + 131), str(sy + 167), "click", "1")
            time.sleep(1)
            if opened.exists():
                break
        lines = wait("the page opened", lambda: opened.exists() and opened.read_text().splitlines(), timeout=30)
        expect(json.loads(lines[0])["uri"] == f"https://{host}/oauth/device", f"the portal opened {lines}")
        expect(json.loads(call("ForgeAccounts")) == [], "an account before the approval")
        service("/mode?approve=now")
        wait("the account saved", lambda: "dana" in call("ForgeAccounts"), timeout=30)
        time.sleep(1)
        shot("signed-in")
        kept = json.loads(secret(f"{host} dana") or "{}")
        expect(kept.get("access") == "device-tok" and kept.get("refresh") == "device-ref" and kept.get("oauth"),
               f"the keyring holds {kept!r}")
        xdo("windowfocus", "--sync", window_named(SHEET))
        xdo("key", "Return")  # Done
        wait("the sheet to close", lambda: not window_named(SHEET), timeout=30)
        wait("the account listed", lambda: any(r["title"] == "dana" for r in pane()["rows"]), timeout=30)
        shot("listed")

        # Again, and Cancel while the server has not approved yet: nothing saved,
        # even once it approves.
        service("/reset")
        service("/fixtures", json.dumps(fixtures).encode())
        service("/mode?approve=hold")
        accounts_before = json.loads(call("ForgeAccounts"))
        sheet = sign_in(460)  # below the account's row now
        time.sleep(2)
        shot("waiting")
        xdo("key", "Escape")  # Cancel
        wait("the sheet to close on Cancel", lambda: not window_named(SHEET), timeout=30)
        service("/mode?approve=now")
        time.sleep(4)  # polled again, the grant would now be given
        expect(json.loads(call("ForgeAccounts")) == accounts_before, "Cancel saved an account")
        for f in list(Path(os.environ["XDG_CONFIG_HOME"]).rglob("*")) + [log_path]:
            if f.is_file():
                expect("device-tok" not in f.read_text(errors="replace"), f"the token is in {f}")
        print("sign-in end to end: ok")
    finally:
        if app:
            app.terminate()
            app.wait(timeout=30)
        portal.terminate()
        portal.wait()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
