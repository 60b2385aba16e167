#!/usr/bin/env python3
"""A remote favorite kept offline in the running application, against a local HTTPS GitLab
server: the copy's folder window starred with Control+D, File → Favorites then shows "Keep
Offline", which pins the copy and brings its picture in; turned off again the copy keeps its
files; a folder inside the copy in a window of its own is not starred ("Star the folder instead"). Keys by xdotool; screenshots kept in OUT.

Usage: favorites_offline_e2e.py STUDIO FORGE OUT   (under dbus-run-session, Xvfb, a keyring)
"""
import hashlib
import json
import os
import re
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

from app_log import expect_quiet
from favorites_web_e2e import make_ca
from studio_bus import Shots, call, expect, wait

STUDIO, FORGE, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
ROOT = Path(__file__).resolve().parents[4]
TOKEN = "e2e-favorites-offline-token-51b9"
COMMIT = "4444444444444444444444444444444444444444"
PICTURE = ('<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120">'
           '<rect width="240" height="120" fill="#1060d0"/></svg>\n')
FILES = {"guide.md": "# Guide\n\n![a blue box](pic.svg)\n", "pic.svg": PICTURE, "sub/more.md": "# More\n"}
shot = Shots(OUT, "favorites-offline")


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)


def git_blob(text):
    data = text.encode()
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def fixtures():
    base = "/api/v4/projects/g%2Fp"
    tree = [{"id": git_blob(text), "name": p.rsplit("/", 1)[-1], "type": "blob", "path": p, "mode": "100644"}
            for p, text in FILES.items()]
    out = {
        "/api/v4/user": {"status": 200, "body": '{"username":"ann"}', "token": TOKEN},
        base: {"status": 200, "body": '{"default_branch":"main"}', "token": TOKEN},
        base + "/repository/commits/main": {"status": 200, "token": TOKEN, "body": json.dumps({"id": COMMIT})},
        base + f"/repository/tree?recursive=true&ref={COMMIT}&per_page=100&page=1":
            {"status": 200, "token": TOKEN, "body": json.dumps(tree)},
        base + f"/repository/tree?ref={COMMIT}&per_page=100&page=1":
            {"status": 200, "token": TOKEN, "body": json.dumps(tree)},
    }
    for path, text in FILES.items():
        encoded = urllib.parse.quote(path, safe="")
        out[base + f"/repository/files/{encoded}/raw?ref={COMMIT}"] = {"status": 200, "token": TOKEN, "body": text}
    return out


def favorites():
    return json.loads(call("Favorites"))


def window_of(tree):
    return next((w for w in json.loads(call("ListFolderWindows"))
                 if w["tabs"] and w["tabs"][0]["folder"] == str(tree) + "/"), None)


def focus(title):
    """Focuses the window named `title`, or named what `title()` answers now: a folder window
    is renamed once it is known to be inside a copy, so its name is read again on each look."""
    def named():
        name = title() if callable(title) else title
        return xdotool("search", "--onlyvisible", "--name", "^" + re.escape(name) + "$").stdout.split()
    found = wait(f"a window named {title if isinstance(title, str) else 'as the test interface says'!r}", named)
    xdotool("windowraise", found[-1])
    xdotool("windowfocus", "--sync", found[-1])
    time.sleep(0.4)
    return found[-1]


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-favorites-offline-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    app = None
    log_path = OUT / "favorites-offline-app.log"
    try:
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))
        urllib.request.urlopen(urllib.request.Request(f"https://{host}/fixtures", data=json.dumps(fixtures()).encode()),
                               context=context).read()
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        added = subprocess.run([str(FORGE), "accounts", "add", host, "--forge", "gitlab", "--ca-file", str(ca),
                                "--token-stdin"], input=TOKEN + "\n", capture_output=True, text=True, env=env)
        expect(added.returncode == 0, f"quarnel-forge accounts add: {added.stdout}{added.stderr}")

        app = subprocess.Popen([str(STUDIO), "--start-window"], stdout=open(log_path, "w"),
                               stderr=subprocess.STDOUT, env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        got = json.loads(call("MirrorOpen", f"'https://{host}/g/p'"))
        expect("error" not in got, f"MirrorOpen gave {got}")
        root, tree = Path(got["root"]), Path(got["open_url"].rstrip("/"))
        expect(not (tree / "pic.svg").exists(), "the picture is not part of the first download")
        subprocess.run([str(STUDIO), str(tree)], env=env, check=True, timeout=60)
        wait("the copy's folder window", lambda: window_of(tree), timeout=60)

        # The star of the copy's window: a remote favorite of the copy's link. The window is
        # renamed once it is known to be inside a copy, which may come after it is listed.
        wid = focus(lambda: window_of(tree)["title"])
        xdotool("key", "--clearmodifiers", "ctrl+d")
        items = wait("the remote favorite", lambda: favorites()["items"])
        expect(items[0]["remote"] and items[0]["name"] == "p" and items[0]["url"] == f"https://{host}/g/p",
               f"favorite: {items}")
        menu = wait("Keep Offline in the menu", lambda: (m := favorites()["menu"]) and "keep_offline" in m and m)
        expect(menu["keep_offline"] is False and menu["toggle"] == "Remove from Favorites", f"menu: {menu}")

        # Keep Offline: the copy pinned, its picture brought in.
        expect(call("Activate", '"shell.keep-offline"'), "Keep Offline ran")
        wait("kept offline", lambda: favorites()["items"][0]["keep_offline"], timeout=60)
        expect((tree / "pic.svg").read_text() == PICTURE, "the picture came with the pinned copy")
        expect(json.loads((root / "qnstudio-remote.json").read_text())["pinned"], "the copy is pinned")
        # The window's title follows the document it shows: it is found by its id now.
        xdotool("windowraise", wid)
        xdotool("windowfocus", "--sync", wid)
        time.sleep(0.4)
        xdotool("mousemove", "--window", wid, 130, 64, "click", "1")
        time.sleep(0.8)
        xdotool("mousemove", "--window", wid, 160, 261, "click", "1")
        time.sleep(0.8)
        shot("keep-offline-on")
        for _ in range(3):
            xdotool("key", "Escape")
            time.sleep(0.2)

        # Off again: unpinned, the files stay.
        expect(call("Activate", '"shell.keep-offline"'), "Keep Offline ran again")
        wait("no longer offline", lambda: not favorites()["items"][0]["keep_offline"], timeout=60)
        expect(not json.loads((root / "qnstudio-remote.json").read_text())["pinned"], "the copy is unpinned")
        expect((tree / "pic.svg").exists(), "unpinning kept the picture")
        # A folder inside the copy, in a window of its own, is not starred: the copy's is.
        sub = tree / "sub"
        subprocess.run([str(STUDIO), str(sub)], env=env, check=True, timeout=60)
        wait("the inner folder's window", lambda: window_of(sub), timeout=60)
        focus(lambda: window_of(sub)["title"])
        xdotool("key", "--clearmodifiers", "ctrl+d")
        instead = ("Star the folder instead\nThis page is part of a GitHub or GitLab copy. Use the star in the "
                   "folder window's source bar to keep the whole copy in Favorites.")
        wait("the star's refusal", lambda: call("LastAlert") == instead)
        time.sleep(0.5)
        shot("star-the-folder-instead")
        alert = wait("the alert", lambda: xdotool("search", "--onlyvisible", "--name", "^Star the folder").stdout.split())
        xdotool("windowfocus", "--sync", alert[-1])
        time.sleep(0.3)
        xdotool("key", "Return")
        expect(len(favorites()["items"]) == 1, "the page was starred")

        expect_quiet(log_path)
        print("favorites kept offline: ok")
    except BaseException:
        if log_path.exists():
            print(log_path.read_text()[-6000:], file=sys.stderr)
        raise
    finally:
        if app:
            app.terminate()
            try:
                app.wait(timeout=20)
            except subprocess.TimeoutExpired:
                app.kill()
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    main()
