#!/usr/bin/env python3
"""End-to-end run of problem reports against a local HTTPS report service and the stand-in
e-mail portal. Help → Report a Rendering Problem… (clicked) opens the sheet, whose files are
the command line's for the same inputs; Preview… shows `quarnel anonymize`; nothing leaves
before Send. Send (Return) announces and puts the bundle, then "Report sent"; a service
answering 201 shows the error and gets no PUT; an http upload address mails the report. A
refused print offers a report in the bar above the page; "Review Report…" opens "Send a
Report?"; Escape is Don't Send. Without a usable endpoint the report is mailed with its ZIP,
whose entries are the command line's. Keys and clicks by xdotool; screenshots stay in OUT.

Usage: reports_e2e.py STUDIO QUARNEL PORTAL-STAND-IN OUT   (under dbus-run-session and Xvfb)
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
import zipfile
from pathlib import Path

from studio_bus import call, call_raw, expect, wait

STUDIO, QUARNEL, PORTAL, OUT = (Path(a) for a in sys.argv[1:5])
ROOT = Path(__file__).resolve().parents[4]
HELP_MESSAGE = "A rendering problem, reported from the Help menu."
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
    subprocess.run(["import", "-window", "root", str(OUT / f"reports-{shots:02d}-{name}.png")])


def window():
    return json.loads(call("ListWindows"))[0]


def sheet():
    return window().get("reportSheet")


def windows_named(name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$"],
                          capture_output=True, text=True).stdout.split()


def origin(xid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", xid], capture_output=True,
                         text=True).stdout
    g = dict(line.split("=") for line in out.split())
    return int(g["X"]), int(g["Y"])


def click_in(title, bounds):
    """A click in the middle of a widget of the window with that title."""
    xid = wait(f"the window {title!r}", lambda: windows_named(title))[-1]
    x, y = origin(xid)
    xdo("mousemove", str(x + bounds["x"] + bounds["width"] // 2),
        str(y + bounds["y"] + bounds["height"] // 2), "click", "1")


def focus(title):
    xid = wait(f"the window {title!r}", lambda: windows_named(title))[-1]
    xdo("windowfocus", "--sync", xid)
    time.sleep(0.3)


def cli_files(doc, kind, message, anonymize=True):
    """The files `quarnel report` lists for the same inputs, with its archive."""
    zip_path = doc.parent / f"cli-{kind}.zip"
    args = [str(QUARNEL), "report", "-o", str(zip_path), "--kind", kind, "--message", message,
            "--document", str(doc)]
    if anonymize:
        args.append("--anonymize")
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout.splitlines()
    return [line.split("\t")[0] for line in out[1:]], zip_path


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    tmp = Path(tempfile.mkdtemp(prefix="quarnel-reports-e2e-"))
    ca, key, crt = make_ca(tmp)
    server = subprocess.Popen([sys.executable, str(ROOT / "app/net/tests/https_server.py"), str(crt), str(key)],
                              stdout=subprocess.PIPE, text=True)
    calls = tmp / "email-calls.jsonl"
    portal = subprocess.Popen([str(PORTAL), str(calls)], stdout=subprocess.PIPE, text=True)
    app = None
    try:
        expect(portal.stdout.readline().strip() == "ready", "the stand-in portal did not take its name")
        port = int(server.stdout.readline().split()[0])
        base = f"https://127.0.0.1:{port}"
        context = ssl.create_default_context(cafile=str(ca))

        def service(path):
            return urllib.request.urlopen(base + path, context=context).read()

        def seen():
            return json.loads(service("/stats"))["reports"]

        docs = tmp / "docs"
        docs.mkdir(mode=0o700)
        doc = docs / "field-notes.md"
        doc.write_text("# Field Notes\n\nThe quokka smiles 42 times at every visitor.\n\n"
                       "```python\nprint('kept')\n```\n")

        # --- with the report service ---
        env = dict(os.environ, QUARNEL_STUDIO_TEST="1", QUARNEL_FORGE_CA_FILE=str(ca),
                   QUARNEL_TEST_REPORT_ENDPOINT=f"{base}/report")
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(OUT / "reports-app.log", "w"),
                               stderr=subprocess.STDOUT, env=env)
        wait("the window", lambda: json.loads(call("ListWindows")) and window().get("paintedAt"), timeout=90)
        time.sleep(1)
        title = "Field Notes"
        focus(title)
        # Help in the window's menu bar, then its sixth item (after a separator and one more).
        xid = windows_named(title)[-1]
        xdo("mousemove", "--window", xid, "354", "65", "click", "1")
        time.sleep(0.7)
        shot("help-menu")
        xdo("mousemove", "--window", xid, "435", "236", "click", "1")
        opened = wait("the report sheet", sheet, timeout=30)
        time.sleep(1.5)
        shot("sheet")
        expect(opened["title"] == "Report a Rendering Problem", f"the sheet is {opened['title']!r}")
        names, _ = cli_files(doc, "user", HELP_MESSAGE)
        listed = [f["name"] for f in opened["files"]]
        expect(listed == names, f"the sheet lists {listed}, the command line {names}")
        expect(opened["document"]["active"] and opened["anonymize"]["active"], f"{opened}")
        expect(seen() == [], "nothing left before Send")

        # Preview… shows what `quarnel anonymize` prints.
        # A window just mapped may miss its first click.
        for _ in range(5):
            click_in("Report a Rendering Problem", sheet()["bounds"]["preview"])
            time.sleep(1)
            if sheet()["preview"] is not None:
                break
        shown = wait("the preview", lambda: (sheet() or {}).get("preview") is not None and sheet()["preview"])
        time.sleep(0.5)
        shot("preview")
        anonymized = subprocess.run([str(QUARNEL), "anonymize", str(doc)], capture_output=True, text=True,
                                    check=True).stdout
        expect(shown == anonymized, f"the preview {shown!r} is not the command line's {anonymized!r}")
        expect("quokka" not in shown and "```python" in shown, "words replaced, structure kept")
        focus("Document Preview")
        xdo("key", "Return")  # Done
        wait("the preview to close", lambda: sheet()["preview"] is None)

        # A service answering 201: its error under the form, no PUT, the sheet stays.
        service("/report-mode?mode=created")
        focus("Report a Rendering Problem")
        xdo("key", "Return")
        failed = wait("the error", lambda: sheet()["error"])
        time.sleep(0.5)
        shot("status-201")
        expect("201" in failed, f"the error is {failed!r}")
        expect([r[0] for r in seen()] == ["POST"], f"the service saw {seen()}")

        # Sent: the announcement, then the bundle; "Report sent" names the bundle's id.
        service("/report-mode?mode=ok")
        xdo("key", "Return")
        wait("the confirmation", lambda: windows_named("Report sent"), timeout=30)
        time.sleep(0.5)
        shot("sent")
        state = sheet()
        got = seen()
        expect([r[0] for r in got] == ["POST", "POST", "PUT"], f"the service saw {got}")
        announced = json.loads(got[1][3])
        expect(set(announced) == {"id", "size"} and announced["id"] == state["sent"], f"{announced}")
        expect(got[2][2] == "application/zip" and str(got[2][3]) == announced["size"], f"{got[2]}")
        focus("Report sent")
        xdo("key", "Return")
        wait("the sheet to close", lambda: sheet() is None)
        print(f"sent {announced['id']} ({announced['size']} bytes)")

        # A refused print offers a report above the page.
        focus(title)
        service("/reset")
        # Escape is Don't Send: nothing goes.
        expect(call("Activate", "'win.report-problem'") is True, "the Help command ran")
        wait("the sheet again", sheet)
        time.sleep(1)
        focus("Report a Rendering Problem")
        xdo("key", "Escape")
        wait("the sheet to close on Escape", lambda: sheet() is None)
        expect(seen() == [], "Escape sent nothing")

        # An http upload address: no PUT, one log line, the report goes by mail.
        service("/report-mode?mode=http")
        expect(call("Activate", "'win.report-problem'") is True, "the Help command ran")
        wait("the sheet a third time", sheet)
        time.sleep(1)
        focus("Report a Rendering Problem")
        xdo("key", "Return")
        lines = wait("the mailed report", lambda: calls.exists() and calls.read_text().splitlines())
        wait("the sheet to close after mailing", lambda: sheet() is None)
        expect([r[0] for r in seen()] == ["POST"], f"no PUT after an http address: {seen()}")
        message = json.loads(lines[-1])
        expect(message["subjectText"].startswith("Quarnel Studio report QNV-"), f"{message['subjectText']!r}")
        expect(message["attachments"] and len(message["files"]) == 1, f"{message}")
        log = (OUT / "reports-app.log").read_text()
        expect(log.count("non-HTTPS upload URL") == 1, "one log line for the http address")
        expect(not windows_named("Report sent"), "no confirmation after mailing")
        _, cli_zip = cli_files(doc, "user", HELP_MESSAGE)
        mailed = zipfile.ZipFile(message["files"][0]).namelist()
        expect(mailed == zipfile.ZipFile(cli_zip).namelist(), f"the mailed ZIP holds {mailed}")
        shot("mailed")

        # The offer bar: a document whose settings refuse printing its uncommitted changes.
        repo = tmp / "repo"
        repo.mkdir(mode=0o700)
        refused = repo / "refused.md"
        refused.write_text("---\ndirty: refuse\n---\n# Refused Fixture\n\nNot to be printed.\n")
        git = ["git", "-C", str(repo), "-c", "user.name=Test", "-c", "user.email=test@example.org"]
        subprocess.run([*git, "init", "-q"], check=True)
        subprocess.run([*git, "add", "refused.md"], check=True)
        subprocess.run([*git, "commit", "-qm", "first"], check=True)
        refused.write_text(refused.read_text() + "\nChanged since.\n")
        call_raw("Open", f"'{refused}'")
        wait("the refused window", lambda: windows_named("Refused Fixture"), timeout=60)
        wait("its page", lambda: len(json.loads(call("ListWindows"))) >= 2 and
             all(w.get("paintedAt") for w in json.loads(call("ListWindows"))[:2]), timeout=90)
        focus("Refused Fixture")
        xdo("key", "--clearmodifiers", "ctrl+p")
        wait("the print alert", lambda: windows_named("Can't print this document"), timeout=120)
        time.sleep(1)
        focus("Can't print this document")
        xdo("key", "Return")

        def refused_window():
            return next(w for w in json.loads(call("ListWindows")) if w.get("path", "").endswith("refused.md"))
        bar = wait("the offer bar", lambda: (refused_window().get("reportOfferBar") or {}).get("mapped")
                   and refused_window()["reportOfferBar"])
        time.sleep(0.5)
        shot("offer-bar")
        expect(bar["title"] == "Export failed. Send a report?", f"the bar says {bar['title']!r}")
        expect(bar["message"], "the bar gives the failure's message")
        for _ in range(5):
            click_in("Refused Fixture", refused_window()["reportOfferBar"]["review"])
            time.sleep(1)
            if refused_window().get("reportSheet"):
                break
        offered = wait("the offered sheet", lambda: refused_window().get("reportSheet"))
        time.sleep(1)
        shot("offered-sheet")
        expect(offered["title"] == "Send a Report?", f"the offered sheet is {offered['title']!r}")
        expect(refused_window()["reportOffer"] is None, "reviewing ends the offer")
        focus("Send a Report?")
        xdo("key", "Escape")
        wait("the offered sheet to close", lambda: refused_window().get("reportSheet") is None)

        # --- without an endpoint (the build sets none): mailed, nothing posted ---
        app.terminate()
        app.wait(timeout=30)
        service("/reset")
        env.pop("QUARNEL_TEST_REPORT_ENDPOINT")
        app = subprocess.Popen([str(STUDIO), str(doc)], stdout=open(OUT / "reports-app-2.log", "w"),
                               stderr=subprocess.STDOUT, env=env)
        wait("the window again", lambda: json.loads(call("ListWindows")) and window().get("paintedAt"),
             timeout=90)
        expect(call("Activate", "'win.report-problem'") is True, "the Help command ran")
        wait("the sheet without an endpoint", sheet)
        time.sleep(1)
        focus("Report a Rendering Problem")
        xdo("key", "Return")
        lines = wait("the second mail", lambda: len(calls.read_text().splitlines()) == 2 and
                     calls.read_text().splitlines())
        wait("the sheet to close", lambda: sheet() is None)
        message = json.loads(lines[-1])
        expect(re.fullmatch(r"Quarnel Studio report QNV-[0-9A-F]{12}", message["subjectText"]),
               f"{message['subjectText']!r}")
        expect(message["body"] == "Report " + message["subjectText"].split()[-1] + " is attached.",
               f"{message['body']!r}")
        expect(zipfile.ZipFile(message["files"][0]).namelist() == zipfile.ZipFile(cli_zip).namelist(),
               "the mailed ZIP's entries")
        expect(seen() == [], f"nothing posted without an endpoint: {seen()}")
        expect(not windows_named("Report sent"), "no confirmation after mailing")
        print("reports end to end: ok")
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
