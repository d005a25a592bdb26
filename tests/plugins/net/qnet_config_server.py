#!/usr/bin/python3
"""The loopback web server of the game's server configuration: it serves the configuration
document the lobby downloads, Base64 of the text cipher (XXTEA under the game's text key) over the
XML with the version, host and port.

    qnet_config_server.py --host HOST --port PORT [--version V] [--key KEY] [--document XML]
                          [--body TEXT] [--status CODE] [--misbehave drip|endless|silent] [--path PATH] [--requests N] [--time-limit S | --no-time-limit]

It binds 127.0.0.1 on a port the system chooses, prints "port N", answers GET PATH (default
"/server.cfg"; any other path is 404) and stops by itself after N answered requests (default: no
limit) or the time limit (default 60 s; --no-time-limit serves until it is stopped), printing "served PATH STATUS" for each request and
"end REASON" last. --document replaces the XML made from host, port and version (still
enciphered); --body replaces the whole answer (sent as it is, for text that is not Base64);
--status answers with that HTTP status and no document (with --body, that body).
--misbehave answers GET PATH as a hostile or broken server does: "drip" sends the status and headers
without a length, then 2 KiB every 20 s; "endless" a body without a length and without end; "silent"
nothing at all (each until the client goes or the time limit). --key defaults to the game's text key
(GameKeySettings.CipherKey in game/data/GameDataNames.cs); the XML's names are the lobby's
(NetLobbySettings in game/online/NetServerConfig.cs).
"""
import argparse
import base64
import http.server
import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
KEY_FILE = os.path.join(REPOSITORY, "game", "data", "GameDataNames.cs")
NAMES_FILE = os.path.join(REPOSITORY, "game", "online", "NetServerConfig.cs")
MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def setting(path, name):
    with open(path, encoding="utf-8") as source:
        found = re.search(r'\b%s = "([^"]*)"' % name, source.read())
    if not found:
        raise SystemExit("%s names no %s" % (path, name))
    return found.group(1)


# --- the text cipher: XXTEA over little-endian words, the byte count as the last word -------------------

def to_words(data, with_length):
    count = (len(data) + 3) // 4
    words = [0] * (count + (1 if with_length else 0))
    for i, byte in enumerate(data):
        words[i // 4] |= byte << (8 * (i % 4))
    if with_length:
        words[-1] = len(data)
    return words


def to_bytes(words, with_length):
    count = words[-1] if with_length else 4 * len(words)
    return bytes((words[i // 4] >> (8 * (i % 4))) & 0xFF for i in range(count))


def block_encrypt(v, k):
    n = len(v)
    if n < 2:
        return v
    k = (k + [0, 0, 0, 0])[:4]
    z, total = v[n - 1], 0
    for _ in range(6 + 52 // n):
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((total ^ y) + (k[(p & 3) ^ e] ^ z))) & MASK
            v[p] = (v[p] + mx) & MASK
            z = v[p]
    return v


def encrypt_text(plain, key):
    data = plain.encode("utf-8")
    if not data:
        return ""
    words = block_encrypt(to_words(data, True), to_words(key.encode("utf-8")[:16], False))
    return base64.b64encode(to_bytes(words, False)).decode("ascii")


# --- the server ---------------------------------------------------------------------------------------

def document(host, port, version):
    root, server = setting(NAMES_FILE, "ConfigRoot"), setting(NAMES_FILE, "ConfigServer")
    version_name = setting(NAMES_FILE, "ConfigVersion")
    host_name, port_name = setting(NAMES_FILE, "ConfigHost"), setting(NAMES_FILE, "ConfigPort")
    return ('<?xml version="1.0" encoding="utf-8"?>\n<%s %s="%s"><%s %s="%s" %s="%s" /></%s>\n' %
            (root, version_name, version, server, host_name, host, port_name, port, root))


def misbehave(handler, how):
    """Answers as a hostile or broken server: see --misbehave. Ends when the client goes away."""
    try:
        if how == "silent":
            while True:
                time.sleep(1)
        handler.send_response(200)
        handler.send_header("Content-Type", "text/plain; charset=us-ascii")
        handler.end_headers()
        chunk = b"A" * (2048 if how == "drip" else 65536)
        while True:
            handler.wfile.write(chunk)
            handler.wfile.flush()
            if how == "drip":
                time.sleep(20)
    except OSError:
        pass


def main():
    parser = argparse.ArgumentParser(description="Serves the game's server configuration on 127.0.0.1.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", default="7003")
    parser.add_argument("--version", default="1.0")
    parser.add_argument("--key")
    parser.add_argument("--document")
    parser.add_argument("--body")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--misbehave", choices=("drip", "endless", "silent"))
    parser.add_argument("--path", default="/server.cfg")
    parser.add_argument("--requests", type=int, default=0)
    limits = parser.add_mutually_exclusive_group()
    limits.add_argument("--time-limit", type=float, default=60.0)
    limits.add_argument("--no-time-limit", action="store_const", const=None, dest="time_limit")
    args = parser.parse_args()
    key = args.key if args.key is not None else setting(KEY_FILE, "CipherKey")
    if args.body is not None:
        body = args.body
    else:
        body = encrypt_text(args.document if args.document is not None else document(args.host, args.port, args.version), key)
    answered = []
    done = threading.Event()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = self.path.split("?")[0]
            if args.misbehave and path == args.path:
                print("misbehaving %s %s" % (path, args.misbehave), flush=True)
                misbehave(self, args.misbehave)
                return
            status = args.status if path == args.path else 404
            content = body.encode("ascii") if status == 200 or (args.body is not None and path == args.path) else b""
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=us-ascii")
            self.send_header("Content-Length", str(len(content)))
            self.end_headers()
            self.wfile.write(content)
            print("served %s %d" % (path, status), flush=True)
            answered.append(path)
            if args.requests and len(answered) >= args.requests:
                done.set()

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
    thread.start()
    reason = "requests" if done.wait(args.time_limit) else "time-limit"
    # The last answer leaves before the socket closes.
    time.sleep(0.1)
    server.shutdown()
    server.server_close()
    print("end " + reason, flush=True)


if __name__ == "__main__":
    sys.exit(main())
