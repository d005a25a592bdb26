#!/usr/bin/python3
"""A loopback game server for the network kit's tests, written from the protocol's byte layouts.

    qnet_test_server.py CASE.json
    qnet_test_server.py --rooms ROOMS.json

The first form serves one client through a scripted case (below). The second is the room mode
(qnet_rooms.py, whose header describes its file): several clients logged in at once, meeting in
rooms, as the game's online matches need.

A case binds 127.0.0.1 on a port the system chooses, prints "port N", accepts one client and serves the
case: it answers logins (control 3 with control 4) and heartbeats (control 1 with control 2 carrying
its clock), runs the case's script of messages to send (any inbound control or service message, by
its fields, or hostile bytes), and records every packet the client sends. When the client closes,
the script closes, or the time limit passes, it prints one line per received packet,
"packet KIND ID FLAG LENGTH HEADER WIRE PAYLOAD" (the header deciphered, the first 8 bytes as they
came, the payload inflated when flagged; hexadecimal, "-" for none), and a last line "end REASON",
and exits (status 0, or 3 after the time limit).

Case file (JSON object; every key optional):
  key               header cipher key text; "" sends and reads headers in clear
  time_limit        seconds before the server gives up (default 20)
  clock             the server clock in milliseconds when it starts (default 1000000)
  login             {"result": 0, "id": 7, "name": "..."}: the login reply; null leaves logins
                    unanswered
  heartbeats_from   answer heartbeat number N (1-based) and later ones; 0 answers none (default 1)
  script            steps, in order:
    {"after": "login"} / {"after_packets": N} / {"after_heartbeats": N}
                    wait until the client has sent its login / N packets / N heartbeats
    {"send": [MESSAGE, ...], "write": "together" | "each" | "bytes" | [SIZES...], "cut": N}
                    the messages' packets in one write, one write each, one write per byte, or in
                    writes of the given sizes (the rest in one); "cut" sends only the first N bytes
                    of them and closes the connection
    {"raw_hex": "..."}  these bytes as they are
    {"burst": {"count": N, "text": "..."}}
                    N service-16 messages (id = 0 .. N-1, the text) in one write
    {"hold": SECONDS}
    {"close": true}  close the connection; the case ends
MESSAGE: {"control": ID, ...fields} or {"service": ID, ...fields}; fields by message (below), plus
  "truncate": N (keep the first N payload bytes), "length": N (the header's length field),
  "flag": N (the compressed flag), "payload_hex": "..." (the payload as given), "level": N (zlib
  level), "compress": true/false (default: from 256 payload bytes on), "zeros_compressed": N (a
  payload of N zero bytes, compressed at level 9).
Objects (bytes fields): ["null"], ["bool", b], ["byte", n], ["short", n], ["int", n], ["long", n],
  ["float", x], ["double", x], ["text", s], ["bytes", hex], ["int_array", [...]], ["list", [...]],
  ["object", [[key, value], ...]], ["deep", N] (objects nested N deep), ["raw", hex] (value bytes
  as given), ["count_object", N, [[key, value], ...]] (an object whose count field says N).
"""
import json
import os
import socket
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qnet_header_cipher import HeaderCipher  # noqa: E402

HEADER = 10
MAX_PACKET = 4096
COMPRESS_FROM = 256


# --- the byte form of typed objects -----------------------------------------------------------------

def counted_utf8(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def encode_value(value):
    kind = value[0]
    if kind == "null":
        return b"\x00"
    if kind == "bool":
        return b"\x01" + (b"\x01" if value[1] else b"\x00")
    if kind == "byte":
        return b"\x02" + struct.pack(">B", value[1])
    if kind == "short":
        return b"\x03" + struct.pack(">h", value[1])
    if kind == "int":
        return b"\x04" + struct.pack(">i", value[1])
    if kind == "long":
        return b"\x05" + struct.pack(">q", value[1])
    if kind == "float":
        return b"\x06" + struct.pack(">f", value[1])
    if kind == "double":
        return b"\x07" + struct.pack(">d", value[1])
    if kind == "text":
        return b"\x08" + counted_utf8(value[1])
    if kind == "bytes":
        data = bytes.fromhex(value[1])
        return b"\x0a" + struct.pack(">i", len(data)) + data
    if kind == "int_array":
        return b"\x0c" + struct.pack(">h", len(value[1])) + b"".join(struct.pack(">i", v) for v in value[1])
    if kind == "list":
        return b"\x11" + struct.pack(">h", len(value[1])) + b"".join(encode_value(v) for v in value[1])
    if kind == "object":
        return encode_object(value[1])
    if kind == "count_object":
        return b"\x12" + struct.pack(">h", value[1]) + b"".join(counted_utf8(k) + encode_value(v) for k, v in value[2])
    if kind == "deep":
        # N objects, each the only entry ("d") of the one around it.
        data = b"\x12\x00\x00"
        for _ in range(value[1] - 1):
            data = b"\x12\x00\x01" + counted_utf8("d") + data
        return data
    if kind == "raw":
        return bytes.fromhex(value[1])
    raise ValueError("unknown value kind %r" % (kind,))


def encode_object(entries):
    return b"\x12" + struct.pack(">h", len(entries)) + b"".join(counted_utf8(k) + encode_value(v) for k, v in entries)


# --- message payloads ---------------------------------------------------------------------------------

def u16(value):
    return struct.pack(">H", value & 0xFFFF)


def text(value):
    # Counted 7-bit ASCII: characters above 127 travel as "?".
    data = "".join(c if ord(c) < 128 else "?" for c in value).encode("ascii")
    return u16(len(data)) + data


def fixed(value, width):
    data = value.encode("ascii")[:width]
    return data + b"\x00" * (width - len(data))


def obj_bytes(value):
    data = encode_value(value if value is not None else ["object", []])
    return u16(len(data)) + data


def room_entry(room):
    room = room or {}
    numbers = [room.get(k, 0) for k in ("id", "second", "owner", "users", "fifth", "sixth", "seventh")]
    return (b"".join(u16(n) for n in numbers) + fixed(room.get("list", ""), 16) + fixed(room.get("name", ""), 16) +
            fixed(room.get("description", ""), 64))


def control_payload(message_id, m, server):
    if message_id == 2:
        return struct.pack(">Q", m.get("time", server.clock()))
    if message_id == 4:
        return u16(m.get("result", 0)) + u16(m.get("id", 0)) + text(m.get("name", ""))
    return b""


def service_payload(message_id, m):
    if message_id == 2:
        rooms = m.get("rooms", [])
        count = m.get("count", len(rooms))
        return (u16(m.get("a", 0)) + u16(m.get("b", 0)) + u16(m.get("type", 0)) + u16(count) +
                b"".join(room_entry(r) for r in rooms))
    if message_id in (4,):
        return u16(m.get("result", 0)) + u16(m.get("value", 0))
    if message_id == 6:
        return u16(m.get("result", 0))
    if message_id == 7:
        return b""
    if message_id == 9:
        return u16(m.get("result", 0)) + u16(m.get("position", 0)) + room_entry(m.get("room"))
    if message_id == 10:
        return u16(m.get("user", 0)) + text(m.get("name", "")) + u16(m.get("position", 0))
    if message_id in (12, 14, 31, 32):
        return u16(m.get("user", m.get("id", 0)))
    if message_id == 16:
        return u16(m.get("id", 0)) + text(m.get("text", ""))
    if message_id in (18, 20, 22):
        return u16(m.get("user", m.get("id", 0))) + u16(m.get("type", 0)) + obj_bytes(m.get("object"))
    if message_id == 25:
        return u16(m.get("user", 0)) + obj_bytes(m.get("object"))
    if message_id in (27, 29):
        return u16(m.get("result", 0)) + text(m.get("name", ""))
    raise ValueError("service message %d goes from the client to the server" % message_id)


# --- the server ---------------------------------------------------------------------------------------

class Server:
    def __init__(self, case):
        self.case = case
        key = case.get("key", "")
        self.cipher = HeaderCipher(key) if key else None
        self.time_limit = float(case.get("time_limit", 20))
        self.start = time.monotonic()
        self.clock_start = int(case.get("clock", 1000000))
        self.login = case.get("login", {"result": 0, "id": 1, "name": "player"})
        self.heartbeats_from = int(case.get("heartbeats_from", 1))
        self.received = []
        self.heartbeats = 0
        self.logins = 0
        self.closed = False
        self.client_closed = False
        self.condition = threading.Condition()
        self.send_lock = threading.Lock()
        self.connection = None
        self.problem = None

    def clock(self):
        return self.clock_start + int((time.monotonic() - self.start) * 1000)

    def remaining(self):
        return self.time_limit - (time.monotonic() - self.start)

    def pack(self, m):
        if "control" in m:
            kind, message_id = 1, m["control"]
            payload = control_payload(message_id, m, self)
        else:
            kind, message_id = 2, m["service"]
            payload = service_payload(message_id, m)
        flag = 0
        if "payload_hex" in m:
            payload = bytes.fromhex(m["payload_hex"])
        elif "zeros_compressed" in m:
            payload, flag = zlib.compress(b"\x00" * m["zeros_compressed"], 9), 1
        else:
            if "truncate" in m:
                payload = payload[:m["truncate"]]
            if m.get("compress", len(payload) >= COMPRESS_FROM):
                payload, flag = zlib.compress(payload, m.get("level", 6)), 1
        flag = m.get("flag", flag)
        length = m.get("length", len(payload) + HEADER)
        header = struct.pack(">HHHH", length & 0xFFFF, 1, kind, message_id) + struct.pack(">H", flag)
        packet = header + payload
        if self.cipher:
            packet = self.cipher.encrypt_bytes(packet)
        return packet

    def write(self, data, mode="together"):
        with self.send_lock:
            if mode == "together":
                self.connection.sendall(data)
            elif mode == "bytes":
                for i in range(len(data)):
                    self.connection.sendall(data[i:i + 1])
                    time.sleep(0.002)
            elif mode == "each":
                raise ValueError("'each' is resolved by the caller")
            else:
                at = 0
                for size in mode:
                    self.connection.sendall(data[at:at + size])
                    at += size
                    time.sleep(0.02)
                self.connection.sendall(data[at:])

    def reply(self, m):
        try:
            self.write(self.pack(m))
        except OSError:
            pass

    # Reads the client's packets, answers logins and heartbeats, and records every packet.
    def read_loop(self):
        buffered = b""
        while True:
            try:
                chunk = self.connection.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self.condition:
                    self.client_closed = True
                    self.condition.notify_all()
                return
            buffered += chunk
            while len(buffered) >= HEADER:
                first = buffered[:8]
                header = self.cipher.decrypt_bytes(buffered[:HEADER]) if self.cipher else buffered[:HEADER]
                length, constant, kind, message_id, flag = struct.unpack(">HHHHH", header)
                if length < HEADER or length > MAX_PACKET:
                    self.problem = "the client sent a packet length of %d" % length
                    with self.condition:
                        self.client_closed = True
                        self.condition.notify_all()
                    return
                if len(buffered) < length:
                    break
                payload = buffered[HEADER:length]
                buffered = buffered[length:]
                if flag == 1:
                    payload = zlib.decompress(payload)
                record = {"kind": kind, "id": message_id, "constant": constant, "flag": flag, "length": length,
                          "header": header.hex(), "wire": first.hex(), "payload": payload.hex()}
                if kind == 1 and message_id == 1:
                    self.heartbeats += 1
                    record["heartbeat"] = self.heartbeats
                    if self.heartbeats_from and self.heartbeats >= self.heartbeats_from:
                        self.reply({"control": 2})
                elif kind == 1 and message_id == 3:
                    self.logins += 1
                    if self.login is not None:
                        self.reply(dict(self.login, control=4))
                with self.condition:
                    self.received.append(record)
                    self.condition.notify_all()

    def wait_for(self, predicate, what):
        with self.condition:
            while not predicate():
                if self.client_closed:
                    raise RuntimeError("the client closed the connection while the server waited for " + what)
                left = self.remaining()
                if left <= 0:
                    raise TimeoutError("the time limit passed while the server waited for " + what)
                self.condition.wait(left)

    def run_script(self):
        for step in self.case.get("script", []):
            if step.get("after") == "login":
                self.wait_for(lambda: self.logins > 0, "the login")
            elif "after_packets" in step:
                self.wait_for(lambda: len(self.received) >= step["after_packets"], "%d packets" % step["after_packets"])
            elif "after_heartbeats" in step:
                self.wait_for(lambda: self.heartbeats >= step["after_heartbeats"], "%d heartbeats" % step["after_heartbeats"])
            elif "send" in step:
                packets = [self.pack(m) for m in step["send"]]
                mode = step.get("write", "together")
                if "cut" in step:
                    self.write(b"".join(packets)[:step["cut"]])
                    return "cut"
                if mode == "each":
                    for packet in packets:
                        self.write(packet)
                        time.sleep(0.02)
                else:
                    self.write(b"".join(packets), mode)
            elif "raw_hex" in step:
                self.write(bytes.fromhex(step["raw_hex"]))
            elif "burst" in step:
                burst = step["burst"]
                self.write(b"".join(self.pack({"service": 16, "id": i, "text": burst.get("text", "")})
                                    for i in range(burst["count"])))
            elif "hold" in step:
                time.sleep(step["hold"])
            elif step.get("close"):
                return "closed"
            else:
                raise ValueError("unknown step %r" % (step,))
        # Then serve until the client closes.
        with self.condition:
            while not self.client_closed:
                left = self.remaining()
                if left <= 0:
                    raise TimeoutError("the time limit passed before the client closed the connection")
                self.condition.wait(left)
        return "client-closed"

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        print("port %d" % listener.getsockname()[1], flush=True)
        listener.settimeout(max(self.remaining(), 0.1))
        try:
            self.connection, _ = listener.accept()
        except socket.timeout:
            return "no-client", 3
        finally:
            listener.close()
        self.connection.setblocking(True)
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        reader = threading.Thread(target=self.read_loop, daemon=True)
        reader.start()
        status = 0
        try:
            reason = self.run_script()
        except TimeoutError as error:
            reason, status = "time-limit: %s" % error, 3
        except (RuntimeError, OSError) as error:
            reason = "client-closed: %s" % error
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        reader.join(max(self.remaining(), 1.0))
        self.connection.close()
        return reason, status


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--rooms":
        import qnet_rooms
        qnet_rooms.main(sys.argv[2])
    if len(sys.argv) != 2:
        sys.exit("usage: qnet_test_server.py CASE.json | --rooms ROOMS.json")
    with open(sys.argv[1], encoding="utf-8") as case_file:
        case = json.load(case_file)
    server = Server(case)
    reason, status = server.serve()
    with server.condition:
        for r in server.received:
            print("packet %d %d %d %d %s %s %s" % (r["kind"], r["id"], r["flag"], r["length"], r["header"], r["wire"],
                                                   r["payload"] or "-"))
    if server.problem:
        print("problem " + server.problem)
    print("end " + reason, flush=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
