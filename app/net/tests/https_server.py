#!/usr/bin/env python3
"""A local HTTPS server for the transfer tests. Prints its port, then serves:

/bytes?n=N[&announce=L][&chunk=1][&type=T][&status=S][&bad=1]   N bytes of "x" (the first
                       one 0xFF with bad=1: not UTF-8)
/stall                 headers, then nothing
/redirect?to=URL[&code=C]
/cookie                sets a cookie and redirects to /seen
/seen                  records whether a Cookie header came
/slow?n=N              waits before answering (for counting concurrent requests)
/reset                 clears the counts
/stats                 JSON: requests, max concurrent, cookies seen, bytes written

Forge routes (the credential headers each request carried are kept in stats "auth"):
/answer?status=S[&header=Name:Value]...[&body=TEXT]   any answer
/allow?at=N            403 whose body has "IP allow list" at byte N
/api/private           200 when the request carries the valid token, else 401
/mode?renew=new|same|error[&wait=SECONDS][&valid=TOKEN][&approve=hold|now]   how /oauth/token
                       renews, and whether device grants stay pending until approved
POST /oauth/token      refresh and device grants (bodies kept in stats "posts")
POST /oauth/authorize_device   a device code whose page is on this server
POST /report?mode=M    a report announcement (kept in stats "reports"); M: ok (the default),
                       created (201), http (an http upload URL), number ("reportID": 5),
                       noid, extra, put204 (the upload answers 204), big (10 MB), bad, stall
/report-mode?mode=M    the mode of later announcements without one
PUT /upload/ID[?status=S]   a report's bundle: its length and type kept in stats "reports"
/bigheader             a header line of 1 MB
/cut                   announces 1000 bytes, sends 10 and closes
POST /fixtures         JSON {"PATH?QUERY": {"status", "headers": [[name, value]], "body",
                       "token", "by_token", "wait"}}: answers for exactly those request targets
                       until /reset; with "token", a request without that credential gets 401;
                       "by_token" maps a credential to its own answer; "wait" holds the answer
                       that many seconds

With "--ports N" after the key file the server listens on N ports (printed on one line),
sharing routes and counts; stats "auth" names the Host of each request.
"""
import json, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse, parse_qs

lock = threading.Lock()
stats = {"requests": 0, "paths": [], "running": 0, "max_running": 0, "cookies": 0, "written": 0,
         "auth": [], "posts": [], "reports": []}
forge = {"valid": "tok-1", "renew": "new", "wait": 0.0, "polls": 0, "report_mode": "ok", "hold": False}
fixtures = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlparse(self.path)
        q = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/reset":
            with lock:
                stats.update({"requests": 0, "paths": [], "max_running": stats["running"], "cookies": 0, "written": 0,
                              "auth": [], "posts": [], "reports": []})
                forge.update({"valid": "tok-1", "renew": "new", "wait": 0.0, "polls": 0, "report_mode": "ok",
                              "hold": False})
                fixtures.clear()
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/report-mode":
            with lock:
                forge["report_mode"] = q.get("mode", "ok")
            self.send(200)
            return
        if url.path == "/stats":
            body = json.dumps(stats).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with lock:
            stats["requests"] += 1
            stats["paths"].append(self.path)
            stats["running"] += 1
            stats["max_running"] = max(stats["max_running"], stats["running"])
            if self.headers.get("Cookie"):
                stats["cookies"] += 1
            stats["auth"].append([self.headers.get("Host", ""), url.path,
                                  self.headers.get("Authorization") or self.headers.get("PRIVATE-TOKEN") or ""])
        try:
            if not self.forge_answer(url, parse_qs(url.query), q):
                self.answer(url.path, q)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        finally:
            with lock:
                stats["running"] -= 1

    def send(self, status, body=b"", headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def forge_answer(self, url, lists, q):
        path = url.path
        with lock:
            fixture = fixtures.get(self.path)
        if fixture is not None:
            auth = self.headers.get("PRIVATE-TOKEN") or (self.headers.get("Authorization") or "")
            if auth.startswith("Bearer "):
                auth = auth[len("Bearer "):]
            fixture = fixture.get("by_token", {}).get(auth, fixture)
            time.sleep(float(fixture.get("wait", 0)))
            if "token" in fixture and auth != fixture["token"]:
                self.send(401, '{"message":"401 Unauthorized"}')
            else:
                self.send(fixture.get("status", 200), fixture.get("body", ""),
                          [tuple(h) for h in fixture.get("headers", [])])
            return True
        if path == "/answer":
            headers = [h.split(":", 1) for h in lists.get("header", [])]
            self.send(int(q.get("status", "200")), q.get("body", ""), headers)
        elif path == "/allow":
            at = int(q.get("at", "0"))
            self.send(403, "x" * at + "IP allow list" + "y" * 100)
        elif path == "/api/private":
            auth = self.headers.get("Authorization") or ""
            if auth == "Bearer " + forge["valid"]:
                self.send(200, '{"ok":true}', [("Content-Type", "application/json")])
            else:
                self.send(401, '{"message":"Bad credentials"}')
        elif path == "/mode":
            with lock:
                forge["renew"] = q.get("renew", forge["renew"])
                forge["wait"] = float(q.get("wait", forge["wait"]))
                forge["valid"] = q.get("valid", forge["valid"])
                forge["hold"] = q.get("approve", "now" if not forge["hold"] else "hold") == "hold"
            self.send(200)
        elif path == "/bigheader":
            self.send_response(200)
            self.send_header("X-Big", "a" * 1_000_000)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            self.close_connection = True
        else:
            return False
        return True

    def do_POST(self):
        url = urlparse(self.path)
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode()
        if url.path == "/fixtures":
            with lock:
                fixtures.update(json.loads(body))
            self.send(200)
            return
        if url.path == "/report":
            self.report(body, {k: v[0] for k, v in parse_qs(url.query).items()})
            return
        form = dict(kv.split("=", 1) for kv in body.split("&") if "=" in kv)
        with lock:
            stats["requests"] += 1
            stats["paths"].append(self.path)
            stats["posts"].append([url.path, body, self.headers.get("Content-Type", "")])
        try:
            if url.path == "/oauth/token" and form.get("grant_type") == "refresh_token":
                time.sleep(forge["wait"])
                with lock:
                    mode = forge["renew"]
                    if mode == "new":
                        forge["valid"] = "tok-2"
                if mode == "error":
                    self.send(200, '{"error":"invalid_grant"}')
                else:
                    token = "tok-2" if mode == "new" else "tok-1"
                    self.send(200, json.dumps({"access_token": token, "expires_in": 7200}))
            elif url.path == "/oauth/token":
                with lock:
                    forge["polls"] += 1
                    polls = forge["polls"]
                if polls < 2 or forge["hold"]:
                    self.send(400, '{"error":"authorization_pending"}')
                else:
                    self.send(200, json.dumps({"access_token": "device-tok", "refresh_token": "device-ref",
                                               "expires_in": 7200}))
            elif url.path == "/oauth/authorize_device":
                host = self.headers.get("Host", "")
                self.send(200, json.dumps({"device_code": "dev-1", "user_code": "WXYZ-1234",
                                           "verification_uri": "https://" + host + "/oauth/device",
                                           "interval": 1, "expires_in": 60}))
            elif url.path == "/redirect":
                self.send(302, "", [("Location", parse_qs(url.query)["to"][0])])
            else:
                self.send(404)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def report(self, body, q):
        with lock:
            stats["reports"].append(["POST", self.path, self.headers.get("Content-Type", ""), body])
        with lock:
            mode = q.get("mode", forge["report_mode"])
        host = self.headers.get("Host", "")
        ticket = {"uploadURL": "https://" + host + "/upload/r1", "reportID": "R-1"}
        status = 200
        try:
            if mode == "created":
                status = 201
            elif mode == "http":
                ticket["uploadURL"] = "http://" + host + "/upload/r1"
            elif mode == "number":
                ticket["reportID"] = 5
            elif mode == "noid":
                del ticket["reportID"]
            elif mode == "extra":
                ticket["reportID"] = None
                ticket["expires"] = 3600
            elif mode == "put204":
                ticket["uploadURL"] += "?status=204"
            elif mode == "big":
                self.send(200, b" " * (10 << 20))
                return
            elif mode == "bad":
                self.send(200, "{uploadURL")
                return
            elif mode == "stall":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
                time.sleep(30)
                return
            self.send(status, json.dumps(ticket), [("Content-Type", "application/json")])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def do_PUT(self):
        url = urlparse(self.path)
        q = {k: v[0] for k, v in parse_qs(url.query).items()}
        length = int(self.headers.get("Content-Length", "0"))
        left, received = length, 0
        while left > 0:
            part = self.rfile.read(min(left, 1 << 20))
            if not part:
                break
            received += len(part)
            left -= len(part)
        with lock:
            stats["reports"].append(["PUT", self.path, self.headers.get("Content-Type", ""), received])
        try:
            self.send(int(q.get("status", "200")) if url.path.startswith("/upload/") else 404)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def answer(self, path, q):
        if path in ("/bytes", "/slow"):
            if path == "/slow":
                time.sleep(float(q.get("wait", "0.5")))
            n = int(q.get("n", "0"))
            self.send_response(int(q.get("status", "200")))
            self.send_header("Content-Type", q.get("type", "image/png"))
            if "announce" in q:
                self.send_header("Content-Length", q["announce"])
            elif q.get("chunk") != "1":
                self.send_header("Content-Length", str(n))
            if q.get("chunk") == "1" and "announce" not in q:
                self.send_header("Connection", "close")
            self.end_headers()
            piece = b"x" * 65536
            left = n
            first = q.get("bad") == "1"
            while left > 0:
                part = piece[: min(left, len(piece))]
                if first:
                    part = b"\xff" + part[1:]
                    first = False
                self.wfile.write(part)
                with lock:
                    stats["written"] += len(part)
                left -= len(part)
            if q.get("chunk") == "1":
                self.close_connection = True
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(30)
        elif path == "/redirect":
            self.send_response(int(q.get("code", "302")))
            self.send_header("Location", q["to"])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/cookie":
            self.send_response(302)
            self.send_header("Set-Cookie", "session=1; Path=/")
            self.send_header("Location", "/seen")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/seen":
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


def main():
    cert, key = sys.argv[1], sys.argv[2]
    count = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--ports" else 1
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    servers = []
    for _ in range(count):
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        servers.append(server)
    print(" ".join(str(s.server_address[1]) for s in servers), flush=True)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
