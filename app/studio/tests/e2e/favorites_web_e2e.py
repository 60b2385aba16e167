#!/usr/bin/env python3
"""Favorites and web documents as a person meets them in the running application: Control+D
in a document window adds the document to File → Favorites and removes it again, the
submenu and the Start window list it; an HTTPS link handed to the application asks "Open
this document from 127.0.0.1?", downloads the document from a local HTTPS server with a
certificate authority made for the run and opens it; Control+R gets it again (a second
request), and the failures of the server are worded in one alert. Keys by xdotool; the
dialogs answered by keys in them; screenshots kept in the output folder.

Usage: favorites_web_e2e.py STUDIO OUT   (under dbus-run-session and Xvfb)
"""
import base64
import json
import os
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path
from urllib.parse import quote

from app_log import expect_quiet
from studio_bus import Shots, call, expect, wait

STUDIO, OUT = Path(sys.argv[1]), Path(sys.argv[2])
ROOT = Path(__file__).resolve().parents[4]
shot = Shots(OUT, "favorites-web")
log_path = OUT / "favorites-web-app.log"


def make_ca(tmp):
    """A certificate authority of the run and a server certificate for 127.0.0.1."""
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


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30)


def on_screen(title):
    """`title` is a pattern, or a function giving the pattern as things stand now."""
    return xdotool("search", "--onlyvisible", "--name", title() if callable(title) else title).stdout.split()


def focus(title):
    """No window manager runs here: the pointer goes over the window, which is raised and
    given the focus by hand."""
    found = wait(f"a window named {title!r}", lambda: on_screen(title))
    geo = xdotool("getwindowgeometry", "--shell", found[-1]).stdout
    values = dict(line.split("=", 1) for line in geo.split() if "=" in line)
    xdotool("mousemove", int(values["X"]) + int(values["WIDTH"]) // 2, int(values["Y"]) + 10)
    xdotool("windowraise", found[-1])
    xdotool("windowfocus", "--sync", found[-1])
    time.sleep(0.4)
    return found[-1]


def key_in(title, *keys):
    focus(title)
    for key in keys:
        xdotool("key", "--clearmodifiers", key)
        time.sleep(0.3)


def answer(title, key):
    key_in(title, key)
    wait(f"the dialog {title!r} closed", lambda: not on_screen(title))


def title_of(path):
    """The title of the window showing the file, as a pattern xdotool matches exactly; read
    again at each look, since a window is renamed after its heading once the page is read."""
    import re

    def current():
        shown = [w["windowTitle"] for w in json.loads(call("ListWindows"))
                 if w.get("path") == str(path) and w.get("windowTitle")]
        return "^" + re.escape(shown[0]) + "$" if shown else "^$no window"
    wait(f"the window of {path}", lambda: current() != "^$no window")
    return current


def favorites():
    return json.loads(call("Favorites"))


def details():
    return json.loads(call("ListDetails"))


def stored_favorites():
    path = Path(os.environ["XDG_CONFIG_HOME"]) / "quarnel-studio" / "defaults.json"
    try:
        value = json.loads(path.read_text())["values"].get("favorites.v1")
        return base64.b64decode(value["qnv.data"]).decode() if value else None
    except (OSError, ValueError, KeyError, TypeError):
        return None


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-favorites-web-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    app = None
    try:
        port = int(server.stdout.readline().split()[0])
        base = f"https://127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))

        def get(path, data=None):
            return urllib.request.urlopen(urllib.request.Request(base + path, data=data), context=context).read()

        def serve(body):
            markdown = [["Content-Type", "text/markdown; charset=utf-8"]]
            get("/fixtures", json.dumps({
                "/notes/guide.md": {"status": 200, "headers": markdown, "body": body},
                "/page.html": {"status": 200, "headers": [["Content-Type", "text/html"]], "body": "<p>x</p>"},
                "/data.json": {"status": 200, "headers": [["Content-Type", "application/json"]], "body": "{}"},
            }).encode())

        def guide_requests():
            return json.loads(get("/stats"))["paths"].count("/notes/guide.md")

        serve("# Web guide\n\nThe first version.\n")

        project = tmp / "project"
        project.mkdir()
        doc = project / "local.md"
        doc.write_text("# Local\n\nA document of this machine.\n")
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca))
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                               env=env)
        wait("the document window", lambda: any(d["path"] == str(doc) for d in details()), timeout=60)
        time.sleep(1)

        # Control+D adds the document; the stored text is compact with sorted keys.
        expect(favorites()["menu"]["toggle"] == "Add to Favorites", f"menu: {favorites()}")
        local = title_of(doc)
        key_in(local, "ctrl+d")
        got = wait("the favorite", lambda: favorites()["items"])
        expect(got[0]["name"] == "local.md" and got[0]["path"] == str(doc), f"favorite: {got}")
        expect(favorites()["menu"] == {"open": ["local.md"], "toggle": "Remove from Favorites",
                                       "remove": ["local.md"]}, f"menu: {favorites()['menu']}")
        text = wait("the stored favorites", stored_favorites, timeout=10)
        expect(text.startswith('{"items":[{"addedWithToken":false,"id":"') and text.endswith('],"version":1}')
               and " " not in text.replace("local.md", ""), f"stored: {text}")

        # File → Favorites: the menu bar's File clicked, then the submenu by the keyboard.
        window = focus(local)
        xdotool("mousemove", "--window", window, 130, 64, "click", "1")
        time.sleep(0.8)
        shot("file-menu")
        # "Favorites", the sixth item of the menu.
        xdotool("mousemove", "--window", window, 160, 261, "click", "1")
        time.sleep(0.8)
        shot("favorites-submenu")
        for _ in range(3):
            xdotool("key", "Escape")
            time.sleep(0.2)

        # Control+D again removes it; a third time adds it back.
        key_in(local, "ctrl+d")
        wait("the favorite removed", lambda: not favorites()["items"])
        key_in(local, "ctrl+d")
        wait("the favorite back", lambda: favorites()["items"])

        # The Start window lists it in its own group.
        expect(call("Activate", '"app.start-window"'), "the Start window command ran")
        state = wait("the Start window's favorites",
                     lambda: [s for s in json.loads(call("StartWindowDo", '"documents"', '""'))["sections"]
                              if s["title"] == "Favorites"])
        expect([r["name"] for r in state[0]["rows"]] == ["local.md"], f"Start window: {state}")
        time.sleep(0.5)
        shot("start-window-favorites")
        key_in("^Quarnel Studio$", "Escape")

        # A web document: asked first, then downloaded and opened.
        link = base + "/notes/guide.md#part"
        subprocess.run([str(STUDIO), "quarnel-studio://open?url=" + quote(link, safe="")], env=env, timeout=60,
                       check=True)
        question = "Open this document from 127.0.0.1?\nA link asked Quarnel Studio to download and show:\n" + link
        wait("the question", lambda: call("LastAlert") == question)
        time.sleep(0.5)
        shot("web-question")
        expect(guide_requests() == 0, "fetched before the question was answered")
        answer("^Open this document", "Return")
        downloaded = Path(os.environ["XDG_DATA_HOME"]) / "quarnel-studio" / "Downloaded"
        web = wait("the web document's window",
                   lambda: [d for d in details() if d["path"].startswith(str(downloaded))], timeout=60)[0]
        expect(Path(web["path"]).read_text() == "# Web guide\n\nThe first version.\n", "the stored text")
        expect(guide_requests() == 1, "one request for the document")
        time.sleep(1.5)
        shot("web-document")

        # Reload gets it again: a second request, and the window shows the new text.
        serve("# Web guide\n\nThe second version.\n")
        key_in(title_of(web["path"]), "ctrl+r")
        wait("the second request", lambda: guide_requests() == 2, timeout=30)
        wait("the new text on disk", lambda: "second" in Path(web["path"]).read_text(), timeout=30)
        time.sleep(1.5)
        shot("web-document-reloaded")

        # A web page is refused in one alert; a declined question fetches nothing.
        before = len(json.loads(get("/stats"))["paths"])
        subprocess.run([str(STUDIO), "quarnel-studio://open?url=" + quote(base + "/page.html", safe="")],
                       env=env, timeout=60, check=True)
        wait("the page's question", lambda: call("LastAlert").startswith("Open this document from 127.0.0.1?"))
        answer("^Open this document", "Return")
        refused = ("Couldn't open the document\nThe link is a web page, not a Markdown file. On GitHub and "
                   "similar sites, use the file's Raw link.")
        wait("the web page alert", lambda: call("LastAlert") == refused, timeout=30)
        time.sleep(0.5)
        shot("web-page-refused")
        answer("^Couldn't open the document", "Return")
        subprocess.run([str(STUDIO), "quarnel-studio://open?url=" + quote(base + "/data.json", safe="")],
                       env=env, timeout=60, check=True)
        wait("the question again", lambda: call("LastAlert").endswith("/data.json"))
        answer("^Open this document", "Escape")
        time.sleep(1)
        paths = json.loads(get("/stats"))["paths"]
        expect("/data.json" not in paths[before:], f"Cancel still fetched: {paths[before:]}")

        # A favorite whose file has gone: the alert offers to remove it, and Remove does.
        favorite = favorites()["items"][0]
        doc.unlink()
        expect(call("Activate", '"shell.open-favorite::' + favorite["id"] + '"'), "the favorite opened")
        gone = "\u201clocal.md\u201d can't be found.\nThis favorite can't be found. Remove it from Favorites."
        wait("the missing favorite's alert", lambda: call("LastAlert") == gone)
        time.sleep(0.5)
        shot("favorite-gone")
        answer("can't be found", "Return")
        wait("the favorite removed", lambda: not favorites()["items"])

        expect_quiet(log_path)
        print("favorites and web documents: ok")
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
