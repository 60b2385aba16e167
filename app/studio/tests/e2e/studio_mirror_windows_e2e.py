#!/usr/bin/env python3
"""Remote copies as a reader meets them in the running application, against a local HTTPS
GitLab server holding a repository at two commits: the copy's folder window, an image the
copy lacks fetched into it, the notes sidebar of a copy, a refresh's what's new in the
Files sidebar and marking it seen, the Start window's "GitHub and GitLab" rows, no recent
folder, and the launch's clean-up of a copy opened 8 days ago while one shown in a window
stays. Screenshots are kept in OUT.

Usage: studio_mirror_windows_e2e.py STUDIO FORGE OUT   (under dbus-run-session, Xvfb, a keyring)
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import ssl
from datetime import datetime, timedelta, timezone
from pathlib import Path

from studio_bus import Shots, call, expect, wait
from forge_resolve_e2e import make_ca
from pointer import steady

STUDIO, FORGE, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
ROOT = Path(__file__).resolve().parents[4]
TOKEN = "e2e-mirror-windows-token-7c2a"
FIRST = "1111111111111111111111111111111111111111"
SECOND = "2222222222222222222222222222222222222222"
PICTURE = ('<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120">'
           '<rect width="240" height="120" fill="#d01010"/></svg>\n')
AT_FIRST = {"guide.md": "# Guide\n\nThe first edition.\n\n![a red box](pic.svg)\n",
            "more/notes.md": "# Notes\n", "old.md": "# Old\n"}
AT_SECOND = {"guide.md": "# Guide\n\nThe second edition.\n\n![a red box](pic.svg)\n",
             "more/notes.md": "# Notes\n"}
shot = Shots(OUT, "mirror-windows")


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, check=True).stdout


def folder_windows():
    return json.loads(call("ListFolderWindows"))


def start_window():
    return next(w for w in json.loads(call("ListWindows")) if w.get("kind") == "start")


def window_of(tree):
    return next((w for w in folder_windows() if w["tabs"] and w["tabs"][0]["folder"] == str(tree) + "/"), None)


def click_in(tree, bounds):
    """A click in the middle of `bounds` in the copy's folder window. Its title follows the
    document shown, so it is read again for each click and the window looked up by it until
    the screen has caught up."""
    def found():
        title = window_of(tree)["title"]
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title)],
                              capture_output=True, text=True).stdout.split()
    wid = wait("the copy's window on screen under its current title", found, timeout=30)
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", wid[0]).split())
    x = int(geometry["X"]) + int(bounds["x"] + bounds["width"] / 2)
    y = int(geometry["Y"]) + int(bounds["y"] + bounds["height"] / 2)
    xdotool("mousemove", x, y, "click", "1")


def git_blob(text):
    data = text.encode()
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def gitlab_fixtures(project, commit, files, listed):
    base = "/api/v4/projects/" + urllib.parse.quote(project, safe="")
    tree = [{"id": git_blob(files.get(p, PICTURE)), "name": p.rsplit("/", 1)[-1], "type": "blob", "path": p,
             "mode": "100644"} for p in listed]
    out = {
        base: {"status": 200, "body": '{"default_branch":"main"}', "token": TOKEN},
        base + "/repository/commits/main": {"status": 200, "token": TOKEN, "body": json.dumps({"id": commit})},
        base + f"/repository/tree?recursive=true&ref={commit}&per_page=100&page=1":
            {"status": 200, "token": TOKEN, "body": json.dumps(tree)},
    }
    for path, text in files.items():
        encoded = urllib.parse.quote(path, safe="")
        out[base + f"/repository/files/{encoded}/raw?ref={commit}"] = {"status": 200, "token": TOKEN, "body": text}
    return out


def age_copy(root, days):
    """The copy reads as last opened `days` ago."""
    path = Path(root) / "qnstudio-remote.json"
    meta = json.loads(path.read_text())
    meta["opened"] = (datetime.now(timezone.utc) - timedelta(days=days)).strftime("%Y-%m-%dT%H:%M:%SZ")
    path.write_text(json.dumps(meta, sort_keys=True, indent=2))


def opened_days_ago(root):
    meta = json.loads((Path(root) / "qnstudio-remote.json").read_text())
    opened = datetime.strptime(meta["opened"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
    return (datetime.now(timezone.utc) - opened) / timedelta(days=1)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-mirror-windows-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    app = None
    log_path = OUT / "mirror-windows-app.log"
    try:
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))

        def get(path, data=None):
            req = urllib.request.Request(f"https://{host}{path}", data=data)
            return urllib.request.urlopen(req, context=context).read()

        fixtures = {"/api/v4/user": {"status": 200, "body": '{"username":"ann"}', "token": TOKEN}}
        listed = [*AT_FIRST, "pic.svg"]
        fixtures.update(gitlab_fixtures("g/p", FIRST, {**AT_FIRST, "pic.svg": PICTURE}, listed))
        for project in ("g/old", "g/shown"):
            fixtures.update(gitlab_fixtures(project, FIRST, {"guide.md": "# Kept\n"}, ["guide.md"]))
        get("/fixtures", json.dumps(fixtures).encode())
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        added = subprocess.run([str(FORGE), "accounts", "add", host, "--forge", "gitlab", "--ca-file", str(ca),
                                "--token-stdin"], input=TOKEN + "\n", capture_output=True, text=True, env=env)
        expect(added.returncode == 0, f"quarnel-forge accounts add: {added.stdout}{added.stderr}")

        # Two copies made before the launch, both last opened 8 days ago.
        old = {}
        for project in ("g/old", "g/shown"):
            made = subprocess.run([str(FORGE), "mirror", "open", f"https://{host}/{project}", "--ca-file", str(ca)],
                                  capture_output=True, text=True, env=env)
            expect(made.returncode == 0, f"quarnel-forge mirror open {project}: {made.stdout}{made.stderr}")
            old[project] = json.loads(made.stdout)
            age_copy(old[project]["root"], 8)

        launched = time.monotonic()
        app = subprocess.Popen([str(STUDIO), "--start-window"], stdout=open(log_path, "w"),
                               stderr=subprocess.STDOUT, env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        # The copy opened 8 days ago whose document a window shows stays.
        shown_doc = Path(old["g/shown"]["open_url"]) / "guide.md"
        subprocess.run([str(STUDIO), str(shown_doc)], env=env, check=True, timeout=60)
        wait("the shown copy's window", lambda: any(
            w.get("path") == str(shown_doc) for w in json.loads(call("ListWindows"))), timeout=60)
        # Showing it starts its age again.
        wait("the shown copy touched", lambda: opened_days_ago(old["g/shown"]["root"]) < 1, timeout=30)
        expect(opened_days_ago(old["g/old"]["root"]) > 7, "the copy no window shows was not touched")

        got = json.loads(call("MirrorOpen", f"'https://{host}/g/p'"))
        expect("error" not in got, f"MirrorOpen gave {got}")
        root, tree = Path(got["root"]), Path(got["open_url"].rstrip("/"))
        expect(not (tree / "pic.svg").exists(), "the picture is not part of the first download")

        # The copy opens like any folder and lists its documents.
        subprocess.run([str(STUDIO), str(tree)], env=env, check=True, timeout=60)
        window = wait("the copy's folder window", lambda: window_of(tree), timeout=60)
        rows = wait("the copy's documents in the sidebar",
                    lambda: (w := window_of(tree))["tabs"][0]["tree"] and w["tabs"][0]["tree"], timeout=30)
        expect(any("Guide" in str(r) or "guide" in str(r) for r in rows), f"guide.md listed: {rows}")
        shot("copy-window")

        # Picking the guide shows it; its picture, which the copy lacks, is fetched into it.
        guide = steady("the guide's row", lambda: next(
            r for r in window_of(tree)["layout"]["rows"] if r["text"] in ("Guide", "guide.md"))["bounds"])
        click_in(tree, guide)
        wait("the guide shown", lambda: window_of(tree)["tabs"][0]["document"].endswith("guide.md"), timeout=30)
        wait("the picture in the copy's tree", lambda: (tree / "pic.svg").exists(), timeout=60)
        # The picture lands in the tree a moment before the blob map is rewritten.
        wait("the picture in the blob map",
             lambda: "pic.svg" in json.loads((root / "qnstudio-blobs.json").read_text())["files"], timeout=30)
        time.sleep(1.5)
        shot("guide-with-fetched-picture")

        # The notes sidebar takes notes: they live outside the copy, by host and project.
        notes = steady("the Notes tab", lambda: next(
            t for t in window_of(tree)["layout"]["tabs"] if t["name"] == "notes")["bounds"])
        click_in(tree, notes)
        wait("the notes sidebar", lambda: window_of(tree)["tabs"][0]["sidebar"] == "notes")
        time.sleep(0.5)
        shot("notes-sidebar")

        # The repository moves on: the guide changed, old.md went.
        get("/fixtures", json.dumps({
            **gitlab_fixtures("g/p", SECOND, AT_SECOND, [*AT_SECOND, "pic.svg"]),
            f"/api/v4/projects/g%2Fp/repository/merge_base?refs%5B%5D={FIRST}&refs%5B%5D={SECOND}":
                {"status": 200, "token": TOKEN, "body": json.dumps({"id": FIRST})},
            f"/api/v4/projects/g%2Fp/repository/compare?from={FIRST}&to={SECOND}&straight=false":
                {"status": 200, "token": TOKEN, "body": json.dumps({
                    "commits": [{"id": SECOND, "author_name": "Ann"}, {"id": "3" * 40, "author_name": "Bo"}],
                    "diffs": [{"old_path": "guide.md", "new_path": "guide.md", "new_file": False,
                               "renamed_file": False, "deleted_file": False},
                              {"old_path": "old.md", "new_path": "old.md", "new_file": False,
                               "renamed_file": False, "deleted_file": True}]})},
        }).encode())
        refreshed = json.loads(call("MirrorRefresh", f"'{got['id']}'"))
        expect(refreshed == {"updated": True, "changed": 1, "removed": 1}, f"MirrorRefresh gave {refreshed}")
        expect("second edition" in (tree / "guide.md").read_text(), "the changed guide in the copy")
        expect(not (tree / "old.md").exists(), "old.md left the copy")

        # The folder's list of what is new heads the Files sidebar.
        files_tab = steady("the Files tab", lambda: next(
            t for t in window_of(tree)["layout"]["tabs"] if t["name"] == "files")["bounds"])
        click_in(tree, files_tab)
        review = wait("What's New in the sidebar", lambda: (r := window_of(tree)["tabs"][0]["review"]).get(
            "whats_new_shown") and r["whats_new_shown"]["mark"] and r, timeout=30)
        shown = review["whats_new_shown"]
        expect(shown["title"].startswith("What's New since"), f"the list's title: {shown['title']!r}")
        # The title carries the commits line, the list one row per listed change.
        expect("2 commits" in shown["title"], f"the commits line in the title: {shown['title']!r}")
        expect(review["whats_new"] == 2, f"guide.md and old.md listed: {review['whats_new']}")
        time.sleep(0.5)
        shot("whats-new")
        click_in(tree, shown["mark"])
        wait("the list cleared", lambda: not window_of(tree)["tabs"][0]["review"].get("whats_new_shown"), timeout=30)
        wait("whats_new dropped from the metadata",
             lambda: "whats_new" not in json.loads((root / "qnstudio-remote.json").read_text()), timeout=30)
        shot("marked-seen")

        # The Start window lists the copies by repository; no recent folder was added.
        call("Activate", '"app.start-window"')
        start = wait("the Start window's copies", lambda: next(
            (s for s in start_window()["sections"] if s["title"] == "GitHub and GitLab" and s["rows"]), None))
        details = [r["detail"] for r in start["rows"]]
        expect(any(r["name"] == "p" and r["detail"] == f"{host} \u00b7 g/p" for r in start["rows"]),
               f"the copy listed as p, host \u00b7 project: {start['rows']}")
        others = [r for s in start_window()["sections"] if s["title"] != "GitHub and GitLab" for r in s["rows"]]
        expect(not any("Remote" in (r["detail"] + r["name"]) for r in others), f"a copy among the others: {others}")
        time.sleep(0.5)
        shot("start-window")

        # 61 s after the launch the copy not opened for 8 days is gone; the shown one stays.
        time.sleep(max(0.0, launched + 61 - time.monotonic()))
        wait("the old copy pruned", lambda: not Path(old["g/old"]["root"]).exists(), timeout=30)
        expect(Path(old["g/shown"]["root"]).exists(), "the copy a window shows was kept")
        expect(root.exists(), "the copy opened today was kept")
        expect(TOKEN not in log_path.read_text(errors="replace"), "the token was logged")
        print("studio mirror windows end to end: ok")
    except Exception:
        try:
            sys.stderr.write(call("ListWindows")[:3000] + "\n")
        except Exception:
            pass
        if log_path.exists():
            sys.stderr.write(log_path.read_text(errors="replace")[-4000:])
        raise
    finally:
        if app:
            app.terminate()
            app.wait(timeout=30)
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
