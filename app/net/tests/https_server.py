#!/usr/bin/env python3
"""A local HTTPS server for the transfer tests. Prints its port, then serves:

/bytes?n=N[&announce=L][&chunk=1][&type=T][&status=S]   N bytes of "x"
/stall                 headers, then nothing
/redirect?to=URL[&code=C]
/cookie                sets a cookie and redirects to /seen
/seen                  records whether a Cookie header came
/slow?n=N              waits before answering (for counting concurrent requests)
/reset                 clears the counts
/stats                 JSON: requests, max concurrent, cookies seen, bytes written
"""
import json, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse, parse_qs

lock = threading.Lock()
stats = {"requests": 0, "paths": [], "running": 0, "max_running": 0, "cookies": 0, "written": 0}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlparse(self.path)
        q = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/reset":
            with lock:
                stats.update({"requests": 0, "paths": [], "max_running": stats["running"], "cookies": 0, "written": 0})
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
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
        try:
            self.answer(url.path, q)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        finally:
            with lock:
                stats["running"] -= 1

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
            while left > 0:
                part = piece[: min(left, len(piece))]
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
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
