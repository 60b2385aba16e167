#!/usr/bin/env python3
"""Links opened in the running studio against the same work done by hand, same run, against
a local HTTPS server; needs a build with the test interface:

    bench/remote_open/run.py BUILD [RUNS]

  (1) a link to a GitLab project of 200 documents, followed and confirmed ("Open this document
      from HOST?"), until the copy's first document is painted in its folder window, against
      the copy made by the application's own store (no window) plus the studio opening that
      finished copy's folder until the same document is painted;
  (2) a link to a 100 KB Markdown document, followed and confirmed, until it is painted as a
      web document, against curl fetching it plus the studio opening the fetched file.

Each figure is taken in a studio started for it alone and settled, so every one pays for its
first web view alike. The start of the links' figures is the confirmation's answer, the end
the paint stamp of the document column, both taken by the studio with the monotonic clock
this script also reads; the store's copy is timed by the studio around its call. Without a
display the script runs itself under xvfb-run and dbus-run-session, with a keyring."""

import hashlib
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
from studio_bench import TEST, past_first_launch, test_call, wait_for  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]

if not os.environ.get("DISPLAY") and not os.environ.get("QUARNEL_BENCH_NESTED"):
    os.environ["QUARNEL_BENCH_NESTED"] = "1"
    keyring = ("command -v gnome-keyring-daemon >/dev/null && printf bench | "
               "gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec \"$@\"")
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--",
                           "sh", "-c", keyring, "sh", sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

build = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
bin_dir = build / "bin"
FILES = 200
PROJECT = "bench/handbook"
COMMIT = "3" * 40
work = Path(tempfile.mkdtemp(prefix="quarnel-remote-open-bench-"))


def page(i):
    # About 2 KB, as a documentation page.
    return f"# Page {i}\n\n" + "Some words of the page. " * 80 + "\n"


def blob(text):
    data = text.encode()
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def project_fixtures():
    files = {"README.md": "# Handbook\n\nWhere the pages start.\n\n" + "An opening line. " * 40 + "\n"}
    for i in range(FILES - 1):
        files[f"docs/s{i // 20}/p{i}.md"] = page(i)
    base = "/api/v4/projects/" + urllib.parse.quote(PROJECT, safe="")
    out = {base: {"status": 200, "body": '{"default_branch":"main"}'},
           base + "/repository/commits/main": {"status": 200, "body": json.dumps({"id": COMMIT})}}
    paths = list(files)
    pages = (len(paths) + 99) // 100
    for n in range(1, pages + 1):
        items = [{"id": blob(files[p]), "name": p.rsplit("/", 1)[-1], "type": "blob", "path": p, "mode": "100644"}
                 for p in paths[(n - 1) * 100:n * 100]]
        headers = [["x-next-page", str(n + 1)]] if n < pages else []
        out[base + f"/repository/tree?recursive=true&ref={COMMIT}&per_page=100&page={n}"] = {
            "status": 200, "headers": headers, "body": json.dumps(items)}
    for p, text in files.items():
        out[base + f"/repository/files/{urllib.parse.quote(p, safe='')}/raw?ref={COMMIT}"] = {
            "status": 200, "body": text}
    return out


def web_document():
    parts, n = [], 0
    while sum(map(len, parts)) < 100 * 1024:
        n += 1
        parts.append(f"## Section {n}\n\n" + "Quarnel reads documents as they are written. " * 8 + "\n\n")
    return "# Field guide\n\n" + "".join(parts)


def make_ca():
    ca, key, crt = work / "ca.pem", work / "server.key", work / "server.pem"

    def ssl_run(*args):
        subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True)
    ssl_run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=BenchCA",
            "-keyout", work / "ca.key", "-out", ca)
    ssl_run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key,
            "-out", work / "server.csr")
    (work / "ext.cnf").write_text("subjectAltName=IP:127.0.0.1\n")
    ssl_run("x509", "-req", "-days", "1", "-in", work / "server.csr", "-CA", ca, "-CAkey", work / "ca.key",
            "-CAcreateserial", "-extfile", work / "ext.cnf", "-out", crt)
    return ca, key, crt


def stamp(method, *args):
    """A test method answering a monotonic time in microseconds (-1 for none)."""
    r = subprocess.run([*TEST, "--method", f"studio.quarnel.Studio.Test.{method}", *args], capture_output=True,
                       text=True, timeout=60, check=True)
    return int(r.stdout.strip().strip("(),").replace("int64", "").strip())


def details():
    return json.loads(test_call("ListDetails"))


def painted(part):
    """The paint stamp of the document column showing a file whose path holds `part`."""
    for d in details():
        if part in str(d.get("path", "")) and d.get("paintedAt", 0) > 0:
            return d["paintedAt"]
    return None


class Studio:
    """One studio for one figure, on fresh data folders apart from the defaults."""

    def __init__(self, env):
        for sub in ("data", "cache", "state"):
            shutil.rmtree(work / sub, ignore_errors=True)
            (work / sub).mkdir(exist_ok=True)
        self.app = subprocess.Popen([str(bin_dir / "quarnel-studio")], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, env=env)
        if not wait_for(lambda: json.loads(test_call("ListWindows")), timeout=60):
            self.close()
            print("no figures: the studio is driven through its test interface, which this build does "
                  "not have (a release build never has it; benchmark a dev build)")
            sys.exit(2)
        # The launch's own work on the pool (the warm view, the catalog, the history) is over
        # before the clock runs: a fetch queued behind it took 200 ms more on a loaded machine.
        time.sleep(3)

    def close(self):
        self.app.terminate()
        try:
            self.app.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.app.kill()
            self.app.wait()


def followed(link, part):
    """The link followed and confirmed; ms from the answer until a document at `part` is painted."""
    stamp("FollowLink", link)
    title = wait_for(lambda: (t := test_call("LastAlert").split("\n")[0]).startswith("Open this document") and t,
                     timeout=30)
    if not title:
        return None
    at = wait_for(lambda: (a := stamp("AnswerAlert", title, "0")) > 0 and a, timeout=30)
    end = wait_for(lambda: painted(part), timeout=60)
    if not (at and end):
        print(f"{link}: not painted (answered at {at}; last alert {test_call('LastAlert')!r}; "
              f"shown {[(d.get('path'), d.get('paintedAt')) for d in details()]})")
    return (end - at) / 1000 if at and end else None


def main():
    ca, key, crt = make_ca()
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().split()[0])
        host = f"127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))
        fixtures = project_fixtures()
        guide = web_document()
        fixtures["/guide.md"] = {"status": 200, "headers": [["Content-Type", "text/markdown"]], "body": guide}
        urllib.request.urlopen(urllib.request.Request(f"https://{host}/fixtures", data=json.dumps(fixtures).encode()),
                               context=context)
        for sub in ("home", "config", "runtime"):
            (work / sub).mkdir(mode=0o700)
        env = dict(os.environ, HOME=str(work / "home"), XDG_CONFIG_HOME=str(work / "config"),
                   XDG_DATA_HOME=str(work / "data"), XDG_CACHE_HOME=str(work / "cache"),
                   XDG_STATE_HOME=str(work / "state"), QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca),
                   ADW_DISABLE_PORTAL="1", GDK_BACKEND="x11", GSETTINGS_BACKEND="memory", GTK_A11Y="none",
                   NO_AT_BRIDGE="1")
        if os.geteuid() == 0:
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        past_first_launch(work / "config")
        defaults = work / "config" / "quarnel-studio" / "defaults.json"
        values = json.loads(defaults.read_text())
        values["values"]["remote.gitlabHosts"] = [host]
        defaults.write_text(json.dumps(values))
        link = f"https://{host}/{PROJECT}"
        web = f"https://{host}/guide.md"
        fetched = work / "fetched" / "guide.md"
        fetched.parent.mkdir()

        ours_open, store, opened, ours_web, curl, opened_web = [], [], [], [], [], []
        for _ in range(runs):
            studio = Studio(env)
            try:
                if (ms := followed(link, "/tree/")) is not None:
                    ours_open.append(ms)
            finally:
                studio.close()
            studio = Studio(env)
            try:
                made = json.loads(test_call("MirrorOpen", link, timeout=120))
                if "error" not in made:
                    tree = Path(made["root"]) / "tree"
                    at = stamp("OpenAt", str(tree))
                    end = wait_for(lambda: painted("/tree/"), timeout=60)
                    if not end:
                        print("the copy's folder: not painted", [(d.get("path"), d.get("paintedAt")) for d in details()])
                    if end:
                        store.append((made["answered_at"] - made["asked_at"]) / 1000)
                        opened.append((end - at) / 1000)
                else:
                    print("the store's copy failed:", made["error"])
            finally:
                studio.close()
            studio = Studio(env)
            try:
                if (ms := followed(web, ".md")) is not None:
                    ours_web.append(ms)
            finally:
                studio.close()
            start = time.monotonic_ns()
            subprocess.run(["curl", "-sS", "--fail", "--cacert", str(ca), "-o", str(fetched), web], check=True,
                           timeout=60)
            curl.append((time.monotonic_ns() - start) / 1e6)
            studio = Studio(env)
            try:
                at = stamp("OpenAt", str(fetched))
                end = wait_for(lambda: painted("/fetched/guide.md"), timeout=120)
                if end:
                    opened_web.append((end - at) / 1000)
            finally:
                studio.close()

        def median(values):
            return statistics.median(values) if values else float("nan")
        m = {k: median(v) for k, v in (("ours_open", ours_open), ("store", store), ("opened", opened),
                                       ("ours_web", ours_web), ("curl", curl), ("opened_web", opened_web))}
        print(f"{FILES} files, 100 KB web document; {runs} runs (medians)")
        print(f"link to the project until painted {m['ours_open']:8.1f} ms ({len(ours_open)} runs)   "
              f"store's copy {m['store']:8.1f} ms + its folder opened {m['opened']:8.1f} ms ({len(opened)} runs)")
        print(f"open link / (copy + open) = {m['ours_open'] / (m['store'] + m['opened']):.3f}  (budget 1.3)")
        print(f"link to the document until painted {m['ours_web']:8.1f} ms ({len(ours_web)} runs)   "
              f"curl {m['curl']:8.1f} ms + the file opened {m['opened_web']:8.1f} ms ({len(opened_web)} runs)")
        print(f"web document / (curl + open) = {m['ours_web'] / (m['curl'] + m['opened_web']):.3f}  (budget 1.2)")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
