#!/usr/bin/env python3
"""A GitLab folder opened as a local copy by the running application's own store: a local
HTTPS GitLab server with a certificate authority made for the run, the account added by
quarnel-forge after its token check, MirrorOpen and Mirrors asked on the bus.

Usage: studio_mirrors_e2e.py STUDIO FORGE OUT   (under dbus-run-session, Xvfb and a keyring)
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request
import ssl
from pathlib import Path

from studio_bus import call, expect, wait
from forge_resolve_e2e import make_ca

STUDIO, FORGE, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
ROOT = Path(__file__).resolve().parents[4]
TOKEN = "e2e-mirror-token-5d1e"
COMMIT = "0123456789abcdef0123456789abcdef01234567"
FILES = {"docs/guide.md": "# Guide\n", "docs/more/notes.md": "# Notes\n"}


def git_blob(text):
    data = text.encode()
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-mirrors-e2e-"))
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
        tree = [{"id": "", "name": p.rsplit("/", 1)[-1], "type": "blob", "path": p, "mode": "100644"}
                for p in FILES]
        fixtures = {
            "/api/v4/user": {"status": 200, "body": '{"username":"ann"}', "token": TOKEN},
            base: {"status": 200, "body": '{"default_branch":"main"}', "token": TOKEN},
            base + "/repository/commits/main": {"status": 200, "token": TOKEN,
                                                "body": json.dumps({"id": COMMIT})},
            base + f"/repository/tree?recursive=true&ref={COMMIT}&per_page=100&page=1":
                {"status": 200, "token": TOKEN, "body": json.dumps(tree)},
        }
        for path, text in FILES.items():
            encoded = urllib.parse.quote(path, safe="")
            fixtures[base + f"/repository/files/{encoded}/raw?ref={COMMIT}"] = {
                "status": 200, "token": TOKEN, "body": text}
        get("/fixtures", json.dumps(fixtures).encode())
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        added = subprocess.run([str(FORGE), "accounts", "add", host, "--forge", "gitlab", "--ca-file", str(ca),
                                "--token-stdin"], input=TOKEN + "\n", capture_output=True, text=True, env=env)
        expect(added.returncode == 0, f"quarnel-forge accounts add: {added.stdout}{added.stderr}")

        doc = tmp / "doc.md"
        doc.write_text("# Mirrors\n")
        log_path = OUT / "mirrors-app.log"
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                               env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        got = json.loads(call("MirrorOpen", f"'https://{host}/g/p'"))
        expect("error" not in got, f"MirrorOpen gave {got}")
        expect(list(got)[-1] == "open_url", f"the folder to open comes last: {list(got)}")
        tree_dir = Path(got["open_url"])
        for path, text in FILES.items():
            expect((tree_dir / path).read_text() == text, f"{path} in the copy")
        blobs = json.loads((Path(got["root"]) / "qnstudio-blobs.json").read_text())
        for path, text in FILES.items():
            expect(blobs["files"][path]["blob"] == git_blob(text), f"the blob id of {path}")
        listed = json.loads(call("Mirrors"))
        expect([m["id"] for m in listed] == [got["id"]], f"Mirrors gave {listed}")
        stats = json.loads(get("/stats"))
        for seen_host, path, credential in stats["auth"]:
            expect(seen_host == host, f"{path} went to {seen_host}")
        # The token never reaches the application's log.
        expect(TOKEN not in log_path.read_text(errors="replace"), "the token was logged")
        removed = subprocess.run([str(FORGE), "accounts", "remove", f"{host} ann"], capture_output=True,
                                 text=True, env=env)
        expect(removed.returncode == 0, f"quarnel-forge accounts remove: {removed.stderr}")
        expect(not Path(got["root"]).exists(), "the copy went with the host's last account")
        print("studio mirrors end to end: ok")
    finally:
        if app:
            app.terminate()
            app.wait(timeout=30)
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
