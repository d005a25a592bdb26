#!/usr/bin/python3
"""Loopback HTTP servers for the download tests of web streams. Serves on 127.0.0.1 (A) and on
127.0.0.2 (B, another port); writes "portA portB" to the file named by argv[1]; the files it
streams are in the folder argv[2]. Serves until its parent closes its standard input.

A: /missing            404 "not here"
   /moved301, /moved302 a redirect to /target ("target body")
   /to-file            a redirect to a file:// URL
   /auth               401 with a challenge unless the basic credentials are user:secret, then a
                       redirect to B's /seen
   /always401          401 with a challenge, always; /count tells how often it was asked
   /stream/N/NAME      the file NAME in writes of N bytes (0: at once), with a Content-Length
   /unsized/N/NAME     the same without a Content-Length
   /broken/NAME        a Content-Length of the whole file, half of it, then the connection closes
B: /seen               "authorization: <the Authorization header or none>"
"""
import http.server
import os
import socket
import sys
import threading
import base64

folder = sys.argv[2]
always401_count = 0
count_lock = threading.Lock()
ports = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, chunk, name, length):
        with open(os.path.join(folder, os.path.basename(name)), "rb") as f:
            data = f.read()
        self.send_response(200)
        if length:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.flush()
        step = chunk if chunk > 0 else len(data)
        for at in range(0, len(data), step):
            self.wfile.write(data[at:at + step])
            self.wfile.flush()

    def do_GET(self):
        global always401_count
        path = self.path
        if self.server.name == "B":
            if path == "/seen":
                self.reply(200, ("authorization: %s" % self.headers.get("Authorization", "none")).encode())
            else:
                self.reply(404, b"not here")
            return
        if path == "/missing":
            self.reply(404, b"not here")
        elif path in ("/moved301", "/moved302"):
            self.reply(int(path[-3:]), b"moved", [("Location", "/target")])
        elif path == "/target":
            self.reply(200, b"target body")
        elif path == "/to-file":
            self.reply(302, b"moved", [("Location", "file:///etc/hostname")])
        elif path == "/auth":
            expected = "Basic " + base64.b64encode(b"user:secret").decode()
            if self.headers.get("Authorization") == expected:
                self.reply(302, b"moved", [("Location", "http://127.0.0.2:%d/seen" % ports["B"])])
            else:
                self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="tests"')])
        elif path == "/always401":
            with count_lock:
                always401_count += 1
            self.reply(401, b"no", [("WWW-Authenticate", 'Basic realm="tests"')])
        elif path == "/count":
            with count_lock:
                self.reply(200, str(always401_count).encode())
        elif path.startswith("/stream/") or path.startswith("/unsized/"):
            _, kind, chunk, name = path.split("/", 3)
            self.send_file(int(chunk), name, kind == "stream")
        elif path.startswith("/broken/"):
            with open(os.path.join(folder, os.path.basename(path[8:])), "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.reply(404, b"not here")


def serve(name, address):
    server = http.server.ThreadingHTTPServer((address, 0), Handler)
    server.daemon_threads = True
    server.name = name
    ports[name] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    serve("A", "127.0.0.1")
    serve("B", "127.0.0.2")
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write("%d %d" % (ports["A"], ports["B"]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
