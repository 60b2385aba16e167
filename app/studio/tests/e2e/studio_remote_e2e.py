#!/usr/bin/env python3
"""Remote open as a reader meets it in the running application, against a local HTTPS
GitLab server: File > Open URL… by Control+L, a copied link pasted and opened as a copy
in a folder window with its source bar (two accounts: the read-as menu), Refresh pressed twice while the repository moved
on (one refresh reaches the server; "Updated: 1 file changed", then "Up to date"),
Control+R refreshing the copy, the star of the bar (Control+D and a click) adding the copy's
folder to File > Favorites, a copied lone link opened as its copy, a web link pasted into Open
URL opened as a web document and fetched again by Control+R, a file link opened as its
copy in a document window showing that file, the GitLab question for an unknown
host cancelled, and an http link refused. Screenshots are kept in OUT.

Usage: studio_remote_e2e.py STUDIO FORGE OUT   (under dbus-run-session, Xvfb, a keyring)
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request
import ssl
from pathlib import Path

from studio_bus import Shots, call, expect, wait
from forge_resolve_e2e import make_ca
# The fixtures of a GitLab repository, answered for that run's token.
from studio_mirror_windows_e2e import TOKEN, git_blob, gitlab_fixtures

STUDIO, FORGE, OUT = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
ROOT = Path(__file__).resolve().parents[4]
PROJECT = "group/sub/project"
FIRST = "1111111111111111111111111111111111111111"
SECOND = "2222222222222222222222222222222222222222"
SECOND_TOKEN = "e2e-remote-second-token-93fe"
AT_FIRST = {"docs/a.md": "# A\n\nThe first edition.\n", "docs/b.md": "# B\n", "README.md": "# Project\n"}
AT_SECOND = {**AT_FIRST, "docs/a.md": "# A\n\nThe second edition.\n"}
WEB_GUIDE = "# Web guide\n\nServed beside the repository.\n"
shot = Shots(OUT, "remote")


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)


def on_screen(title):
    return xdotool("search", "--onlyvisible", "--name", title).stdout.split()


def focus(wid):
    geo = xdotool("getwindowgeometry", "--shell", wid).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    xdotool("mousemove", int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + 10)
    xdotool("windowraise", wid)
    xdotool("windowfocus", "--sync", wid)
    time.sleep(0.4)
    return values


def keys_in(title, *keys):
    """Presses keys in the window named `title`; the keyboard follows the pointer there."""
    found = wait(f"the window {title!r}", lambda: on_screen(title))
    focus(found[-1])
    for key in keys:
        xdotool("key", "--clearmodifiers", key)
        time.sleep(0.2)


def copy_to_clipboard(text):
    # xclip stays in the background serving the text until another owner takes it.
    subprocess.run(["xclip", "-selection", "clipboard"], input=text, text=True, check=True, timeout=10)


def folder_windows():
    return json.loads(call("ListFolderWindows"))


def copy_window():
    return next((w for w in folder_windows() if w.get("source_bar")), None)


def copy_title():
    return "^" + re.escape(copy_window()["title"]) + "$"


def press(window_title, bounds):
    found = wait(f"the window {window_title!r}", lambda: on_screen("^" + window_title))
    geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", found[0]).stdout.split())
    x = int(geometry["X"]) + int(bounds["x"] + bounds["width"] / 2)
    y = int(geometry["Y"]) + int(bounds["y"] + bounds["height"] / 2)
    xdotool("mousemove", x, y, "click", "1")


def open_url(host_title, link):
    """Control+L in the window, the link pasted over what the field holds, Open."""
    copy_to_clipboard(link)
    keys_in(host_title, "ctrl+l")
    wait("the Open URL dialog", lambda: on_screen("^Open URL$"))
    keys_in("^Open URL$", "ctrl+a", "ctrl+v")
    time.sleep(0.3)
    shot("open-url-" + str(len(link)))
    keys_in("^Open URL$", "Return")
    wait("the Open URL dialog closed", lambda: not on_screen("^Open URL$"))


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-remote-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    app = None
    log_path = OUT / "remote-app.log"
    try:
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))

        def get(path, data=None):
            req = urllib.request.Request(f"https://{host}{path}", data=data)
            return urllib.request.urlopen(req, context=context).read()

        def serve(commit, files, head_wait=0.0):
            fixtures = {"/api/v4/user": {"status": 200, "body": '{"username":"ann"}', "token": TOKEN}}
            fixtures.update(gitlab_fixtures(PROJECT, commit, files, list(files)))
            # The branch head's answer held back: a refresh is then still on its way when
            # the next press comes, however busy the machine.
            fixtures[f"/api/v4/projects/{PROJECT.replace('/', '%2F')}/repository/commits/main"]["wait"] = head_wait
            # A file link's ref is found among the branches.
            fixtures[f"/api/v4/projects/{PROJECT.replace('/', '%2F')}/repository/branches?search=%5Emain"
                     "&per_page=100&page=1"] = {"status": 200, "token": TOKEN,
                                               "body": json.dumps([{"name": "main", "commit": {"id": commit}}])}
            fixtures[f"/api/v4/projects/{PROJECT.replace('/', '%2F')}/repository/tags?search=%5Emain"
                     "&per_page=100&page=1"] = {"status": 200, "token": TOKEN, "body": "[]"}
            # A file link's copy lists the files directly in each folder above the file.
            for folder in ("", "docs"):
                items = [{"id": git_blob(text), "name": p.rsplit("/", 1)[-1], "type": "blob", "path": p,
                          "mode": "100644"} for p, text in files.items() if p.rpartition("/")[0] == folder]
                query = f"ref={commit}&per_page=100" + (f"&path={folder}" if folder else "") + "&page=1"
                fixtures[f"/api/v4/projects/{PROJECT.replace('/', '%2F')}/repository/tree?{query}"] = {
                    "status": 200, "token": TOKEN, "body": json.dumps(items)}
            # A second account of the host reads the same repository.
            for answer in fixtures.values():
                answer["by_token"] = {SECOND_TOKEN: {k: v for k, v in answer.items() if k != "token"}}
            fixtures["/api/v4/user"]["by_token"][SECOND_TOKEN]["body"] = '{"username":"bo"}'
            # A document on the same host that is no repository: one path segment.
            fixtures["/guide.md"] = {"status": 200, "headers": [["Content-Type", "text/markdown"]],
                                     "body": WEB_GUIDE}
            get("/reset")
            get("/fixtures", json.dumps(fixtures).encode())

        serve(FIRST, AT_FIRST)
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        added = subprocess.run([str(FORGE), "accounts", "add", host, "--forge", "gitlab", "--ca-file", str(ca),
                                "--token-stdin"], input=TOKEN + "\n", capture_output=True, text=True, env=env)
        expect(added.returncode == 0, f"quarnel-forge accounts add: {added.stdout}{added.stderr}")
        added = subprocess.run([str(FORGE), "accounts", "add", host, "--forge", "gitlab", "--ca-file", str(ca),
                                "--token-stdin"], input=SECOND_TOKEN + "\n", capture_output=True, text=True, env=env)
        expect(added.returncode == 0, f"quarnel-forge accounts add (second): {added.stdout}{added.stderr}")

        app = subprocess.Popen([str(STUDIO), "--start-window"], stdout=open(log_path, "w"),
                               stderr=subprocess.STDOUT, env=env)
        wait("the test interface", lambda: call("ForgeAccounts"), timeout=60)
        wait("the Start window", lambda: on_screen("Quarnel Studio"), timeout=60)

        # A repository link pasted into File > Open URL… opens as a copy in a folder window.
        open_url("Quarnel Studio", f"  https://{host}/{PROJECT}\n")
        try:
            window = wait("the copy's folder window", copy_window, timeout=30)
        except AssertionError:
            sys.stderr.write(get("/stats").decode()[:3000] + "\n")
            raise
        bar = window["source_bar"]
        expect(bar["source"] == f"{host} \u00b7 {PROJECT} \u00b7 main @ {FIRST[:10]}", f"the source line: {bar}")
        expect(bar["status"] == "" and not bar["refreshing"], f"a fresh copy: {bar}")
        expect(bar["read_as"] and sorted(bar["accounts"]) == ["ann", "bo"], f"two accounts, a read-as menu: {bar}")
        # The window is named after the repository, not after the copy's own folder.
        title = wait("the copy's window title", lambda: (t := copy_window()["title"]).startswith("project") and t)
        time.sleep(1.0)
        shot("copy-opened")

        # The repository moves on; Refresh pressed twice starts one refresh.
        serve(SECOND, AT_SECOND, head_wait=2.0)
        bounds = wait("the Refresh button placed", lambda: copy_window()["source_bar"]["refresh_bounds"])
        press(title, bounds)
        press(title, bounds)
        bar = wait("the refresh's outcome",
                   lambda: (b := copy_window()["source_bar"])["status"] not in ("", "Refreshing\u2026") and b,
                   timeout=60)
        expect(bar["status"] == "Updated: 1 file changed", f"after one change: {bar}")
        paths = json.loads(get("/stats"))["paths"]
        heads = [p for p in paths if p.endswith("/repository/commits/main")]
        expect(len(heads) == 1, f"one refresh reached the server: {heads}")
        time.sleep(0.5)
        shot("updated")
        press(title, bounds)
        wait("Up to date", lambda: copy_window()["source_bar"]["status"] == "Up to date", timeout=60)
        shot("up-to-date")

        # File > Reload (Control+R) in a copy's window refreshes it from its service.
        def heads():
            return len([p for p in json.loads(get("/stats"))["paths"] if p.endswith("/repository/commits/main")])
        before = heads()
        keys_in(copy_title(), "ctrl+r")
        wait("a refresh by Control+R", lambda: heads() == before + 1, timeout=30)
        wait("Up to date again", lambda: copy_window()["source_bar"]["status"] == "Up to date", timeout=60)

        # The page's own Reload, from its context menu, refreshes the copy as well.
        def detail():
            return copy_window()["tabs"][0]["detail"]
        before = heads()
        wid = wait("the copy's window", lambda: on_screen(copy_title()))[-1]
        at = focus(wid)
        origin = detail()["pageOrigin"]
        requests = detail()["contextMenuRequests"]
        xdotool("mousemove", int(at["X"]) + int(origin["x"]) + 80, int(at["Y"]) + int(origin["y"]) + 70, "click", "3")
        wait("the page's menu asked for", lambda: detail()["contextMenuRequests"] > requests)
        items = wait("the page's menu", lambda: (m := detail()["contextMenu"]) and m[-1] == "Reload" and m)
        time.sleep(0.3)
        shot("page-menu")
        for _ in range(len([t for t in items if t != "-"]) - 1):
            xdotool("key", "Down")
        xdotool("key", "Return")
        wait("a refresh by the page's Reload", lambda: heads() == before + 1, timeout=30)
        wait("Up to date after the page's Reload",
             lambda: copy_window()["source_bar"]["status"] == "Up to date", timeout=60)

        # The bar's star: Control+D in the copy's window adds the copy's folder to File >
        # Favorites and the star fills (the focused Refresh button went insensitive meanwhile,
        # so the window has no focus widget); a click on the star removes it, another adds it.
        def favorites():
            return json.loads(call("Favorites"))
        bar = copy_window()["source_bar"]
        expect(bar["star"] and not bar["favorite"], f"an unstarred copy shows its star: {bar}")
        keys_in(copy_title(), "ctrl+d")
        items = wait("the copy's favorite", lambda: favorites()["items"])
        expect(len(items) == 1 and items[0]["remote"] and items[0]["name"] == "project"
               and items[0]["url"] == f"https://{host}/{PROJECT}", f"the favorite: {items}")
        wait("the star filled", lambda: copy_window()["source_bar"]["favorite"])
        menu = favorites()["menu"]
        expect(menu["open"] == ["project"] and menu["toggle"] == "Remove from Favorites", f"the menu: {menu}")
        time.sleep(0.5)
        shot("starred")
        star = copy_window()["source_bar"]["star_bounds"]
        press(copy_window()["title"], star)
        wait("the favorite removed by the star", lambda: not favorites()["items"])
        wait("the star emptied", lambda: not copy_window()["source_bar"]["favorite"])
        press(copy_window()["title"], star)
        wait("the favorite added by the star", lambda: len(favorites()["items"]) == 1)
        wait("the star filled again", lambda: copy_window()["source_bar"]["favorite"])

        # A copied lone forge link opens as its copy, not as a saved text document.
        copy_to_clipboard(f"https://{host}/{PROJECT}\n")
        documents_before = len(json.loads(call("ListWindows")))
        expect(call("Activate", '"shell.open-from-clipboard"'), "Open from Clipboard ran")
        time.sleep(2.0)
        expect(len(json.loads(call("ListWindows"))) == documents_before,
               "the lone link was not saved and opened as a document")
        expect(copy_window(), "the copy's window is still there")

        # A link to a document that is no repository opens as a web document, unasked; Control+R
        # in its window fetches it again.
        def guide_requests():
            return json.loads(get("/stats"))["paths"].count("/guide.md")
        downloaded = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Downloaded"

        def web_window():
            return next((w for w in json.loads(call("ListWindows"))
                         if str(w.get("path", "")).startswith(str(downloaded)) and w.get("windowTitle")), None)
        open_url(copy_title(), f"https://{host}/guide.md")
        # The window is named after the document's heading once it is read; until then after
        # its stored file, so the name is taken once it has settled.
        web = wait("the web document's window named after its heading",
                   lambda: (w := web_window()) and w["windowTitle"] == "Web guide" and w, timeout=60)
        expect(Path(web["path"]).read_text() == WEB_GUIDE, "the stored text")
        expect(guide_requests() == 1, "one request for the web document")
        time.sleep(1.5)
        shot("web-document")
        keys_in("^" + re.escape(web["windowTitle"]) + "$", "ctrl+r")
        wait("Control+R fetched it again", lambda: guide_requests() == 2, timeout=30)

        # A forge file link opens that file's copy in a document window showing the file, never
        # in a folder window.
        folders_before = len(folder_windows())
        remote_folder = str(Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Remote")

        def file_window():
            return next((w for w in json.loads(call("ListWindows"))
                         if str(w.get("path", "")).startswith(remote_folder)
                         and str(w["path"]).endswith("/docs/a.md")), None)
        open_url(copy_title(), f"https://{host}/{PROJECT}/-/blob/main/docs/a.md")
        shown = wait("the file link's document painted",
                     lambda: (w := file_window()) and w.get("paintedAt", 0) > 0 and w, timeout=60)
        expect(Path(shown["path"]).read_text() == AT_SECOND["docs/a.md"], "the copy's file as the server has it")
        expect(shown.get("source_bar"), f"the file's source bar: {shown.get('source_bar')}")
        expect(len(folder_windows()) == folders_before, "a file link opened a folder window")
        time.sleep(1.0)
        shot("file-link")

        # The starred copy opens from its favorite through the open flow: its window closed
        # (the web document's keeps the application running), the favorite brings it back.
        favorite = favorites()["items"][0]
        alert_before = call("LastAlert")
        wid = wait("the copy's window", lambda: on_screen(copy_title()))[-1]
        at = focus(wid)
        xdotool("mousemove", int(at["X"]) + int(at["WIDTH"]) - 29, int(at["Y"]) + 27, "click", "1")
        wait("the copy's window closed", lambda: copy_window() is None)
        expect(call("Activate", '"shell.open-favorite::' + favorite["id"] + '"'), "the favorite opened")
        window = wait("the copy's window from its favorite", copy_window, timeout=30)
        expect(window["source_bar"]["favorite"], f"the reopened copy is starred: {window['source_bar']}")
        expect(call("LastAlert") == alert_before, "opening the favorite said something")

        # An unknown host that reads like GitLab is asked about; Cancel opens nothing.
        windows_before = len(json.loads(call("ListWindows")))
        alert_before = call("LastAlert")
        open_url(copy_title(), f"https://localhost:{port}/g/p/-/tree/main")
        question = f"Is localhost:{port} a GitLab server?"
        wait("the GitLab question", lambda: on_screen(question))
        shot("gitlab-question")
        keys_in(question, "Escape")
        wait("the question gone", lambda: not on_screen(question))
        time.sleep(1.0)
        expect(len(json.loads(call("ListWindows"))) == windows_before, "Cancel opened nothing")
        expect(call("LastAlert") == alert_before, "Cancel said nothing")

        # A link without transport security is refused.
        open_url(copy_title(), f"http://{host}/{PROJECT}")
        wait("the refusal", lambda: call("LastAlert").startswith("Couldn't open the link"))
        shot("refused")
        keys_in("Couldn't open the link", "Return")

        logged = log_path.read_text(errors="replace")
        expect(TOKEN not in logged and SECOND_TOKEN not in logged, "a token was logged")
        print("studio remote end to end: ok")
    except Exception:
        shot("failed")
        try:
            sys.stderr.write("paths: " + json.dumps(json.loads(get("/stats"))["paths"]) + "\n")
        except Exception:
            pass
        try:
            sys.stderr.write("last alert: " + call("LastAlert") + "\n")
            sys.stderr.write(call("ListFolderWindows")[:3000] + "\n")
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
