#!/usr/bin/env python3
"""A GitLab link resolved by the running application through its own clients, keyring and
routing: a local HTTPS GitLab server with a certificate authority made for the run, the
account added by quarnel-forge after its token check, and ForgeResolve asked on the bus.

Usage: forge_resolve_e2e.py STUDIO FORGE OUT   (under dbus-run-session, Xvfb and a keyring)
"""
import json
import os
import subprocess
import sys
import tempfile
import urllib.request
import ssl
from pathlib import Path

from studio_bus import call, expect, wait

STUDIO, FORGE, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
ROOT = Path(__file__).resolve().parents[4]
TOKEN = "e2e-resolve-token-81c2"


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


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-resolve-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    app = None
    try:
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))

        def get(path, data=None):
            req = urllib.request.Request(f"https://{host}{path}", data=data)
            return urllib.request.urlopen(req, context=context).read()

        base = "/api/v4/projects/g%2Fp"
        fixtures = {
            "/api/v4/user": {"status": 200, "body": '{"username":"ann"}', "token": TOKEN},
            base: {"status": 200, "body": '{"default_branch":"main"}', "token": TOKEN},
            base + "/repository/commits/main": {"status": 200, "token": TOKEN,
                                                "body": '{"id":"c0ffee","committed_date":"2024-05-01T12:00:00Z"}'},
        }
        get("/fixtures", json.dumps(fixtures).encode())
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        added = subprocess.run([str(FORGE), "accounts", "add", host, "--forge", "gitlab", "--ca-file", str(ca),
                                "--token-stdin"], input=TOKEN + "\n", capture_output=True, text=True, env=env)
        expect(added.returncode == 0, f"quarnel-forge accounts add: {added.stdout}{added.stderr}")
        get("/reset")
        get("/fixtures", json.dumps(fixtures).encode())

        doc = tmp / "doc.md"
        doc.write_text("# Resolve\n")
        log_path = OUT / "forge-resolve-app.log"
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                               env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        got = json.loads(call("ForgeResolve", f"'https://{host}/g/p'"))
        expect(got == {"ref": "main", "commit": "c0ffee", "path": ""}, f"ForgeResolve gave {got}")
        stats = json.loads(get("/stats"))
        expect(stats["auth"], "no request reached the server")
        for seen_host, path, credential in stats["auth"]:
            expect(seen_host == host and credential == TOKEN, f"{path} went to {seen_host} with {credential!r}")
        removed = subprocess.run([str(FORGE), "accounts", "remove", f"{host} ann"], capture_output=True,
                                 text=True, env=env)
        expect(removed.returncode == 0, f"quarnel-forge accounts remove: {removed.stderr}")
        print("forge resolve end to end: ok")
    finally:
        if app:
            app.terminate()
            app.wait(timeout=30)
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
