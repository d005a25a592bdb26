#!/usr/bin/python3
"""Loopback HTTP server for the download tests. Writes its port to the file named by argv[1], then
serves until its parent closes its standard input.

  /echo      the request as text: method, path, the headers (sorted, lower-case names, without
             Host, User-Agent, Accept), then "body=<length>:<bytes as latin-1>"
  /bytes/N   N bytes 0, 1, ..., 255, 0, ... without a Content-Length (the connection closes)
  /sized/N   the same with a Content-Length
  /auth      200 "welcome <user>" with the basic credentials user:secret, else 401 with a challenge
  /slow      4 bytes, then waits until /release is asked for, then 4 more; a /release lets go the
             /slow answers waiting then (waiting up to 2 s for one to arrive), never later ones,
             so the tests of one process (one server) do not release each other's

Hostile answers, each until the client goes away:
  /endless   bytes without a Content-Length, without end
  /trickle   2 bytes every 50 ms, without a Content-Length
  /silent    the status line and headers, then nothing
  /longheader  a header line of 1 MiB
"""
import base64
import http.server
import os
import sys
import threading
import time

release_lock = threading.Condition()
release_state = {"generation": 0, "waiting": 0}


def wait_for_release():
    with release_lock:
        generation = release_state["generation"]
        release_state["waiting"] += 1
        release_lock.notify_all()
        release_lock.wait_for(lambda: release_state["generation"] != generation, timeout=30)
        release_state["waiting"] -= 1


def release_waiting():
    with release_lock:
        # A /slow request sent just before may not have reached the server yet.
        release_lock.wait_for(lambda: release_state["waiting"] > 0, timeout=2)
        release_state["generation"] += 1
        release_lock.notify_all()


def pattern(n):
    return bytes(i % 256 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=(), length=True):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def echo(self, method):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        skip = {"host", "user-agent", "accept"}
        lines = [method, self.path]
        for name, value in sorted((k.lower(), v) for k, v in self.headers.items()):
            if name not in skip:
                lines.append("%s: %s" % (name, value))
        lines.append("body=%d:%s" % (len(body), body.decode("latin-1")))
        self.reply(200, "\n".join(lines).encode("utf-8"))

    def do_POST(self):
        self.echo("POST")

    def do_GET(self):
        path = self.path
        if path.startswith("/echo"):
            self.echo("GET")
        elif path.startswith("/bytes/"):
            self.reply(200, pattern(int(path[7:])), length=False)
        elif path.startswith("/sized/"):
            self.reply(200, pattern(int(path[7:])))
        elif path == "/auth":
            expected = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == expected:
                self.reply(200, b"welcome user")
            else:
                self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="tests"')])
        elif path == "/slow":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"abcd")
            self.wfile.flush()
            wait_for_release()
            self.wfile.write(b"efgh")
        elif path in ("/endless", "/trickle", "/silent"):
            self.send_response(200)
            self.end_headers()
            self.wfile.flush()
            chunk = pattern(16384) if path == "/endless" else b"zz"
            try:
                for _ in range(100000):
                    if path == "/silent":
                        time.sleep(0.05)
                        continue
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    if path == "/trickle":
                        time.sleep(0.05)
            except OSError:
                pass
        elif path == "/longheader":
            try:
                self.reply(200, b"short body", [("X-Long", "a" * (1 << 20))])
            except OSError:
                pass
        elif path == "/release":
            release_waiting()
            self.reply(200, b"released")
        else:
            self.reply(404, b"not here")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
