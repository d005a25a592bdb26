"""The test server's room mode: several clients at once, each logged in with a user id of its own,
in rooms that they list, open and join, with room and user variables, relayed messages and flag
arbitration. Written from the protocol's byte layouts (packets, service messages, requests).

    qnet_test_server.py --rooms ROOMS.json

It binds 127.0.0.1 on a port the system chooses, prints "port N", and serves until every client
that came has gone again (or, with "end_when_empty": false, until the time limit, or until it is
stopped when it has none). It prints one line per event as it happens: "login CLIENT USER NAME",
"packet CLIENT KIND ID FLAG LENGTH PAYLOAD" for every packet a client sends (the payload inflated,
hexadecimal, "-" for none), "closing CLIENT" when a close_on or close_at_room_age switch ends a
connection, "left CLIENT USER REASON", and at the end "end REASON" ("empty", or "time-limit" with
exit status 3). CLIENT counts the connections from 0 in the order they came.

Rooms file (JSON object; every key optional):
  key               header cipher key text ("" for headers in clear)
  time_limit        seconds before the server stops (default 120); null: no limit, it serves until
                    it is stopped (the play command's embedded server)
  clock             the server clock in ms when it starts (default 1000000)
  clock_rate        how fast the clock runs: 1 with real time, 0 stands still (default 1)
  end_when_empty    stop once every client that connected has gone (default true)
  first_user        the first user id given out (default 1; then one more per login)
  keys              the game's key file (default: game/online/NetKeys.cs of this repository)
  rooms             rooms that exist from the start, listed in this order before any opened one:
                    {"name", "mode" (default 0), "description" (text) or "age" (seconds: the
                    description is the server clock at start minus that, in ms; with "aged_from":
                    "first_list", the clock at the first room list query minus that, so that a
                    running clock gives the room that age when the first player comes, however
                    long its start took), "users" (members who never speak, default 1),
                    "capacity" (default 8), "flag_a" (default false), "opened" (default false:
                    true makes it a room as a player opens it, only older: listed while it has
                    no members yet, and its first member owns it; "users" is then 0)}
  clients           the switches of each connection, by CLIENT number (a list of objects):
    login           {"result": N}: the login reply's result (default 0); null leaves it unanswered
    heartbeats_from answer heartbeat number N (1-based) and later ones; 0 answers none (default 1)
    heartbeat_delay hold each heartbeat's answer this many seconds ("pong CLIENT" when it leaves)
    join_result     every join of this client is answered with this result and nothing else
    open_result     every room this client opens is refused: the reply 4 carries this result,
                    no room is made and no join reply follows
    descriptions    every room listed to this client carries this description
    attacker        hits relayed to this client name this user id as their attacker
    close_after     the server closes the connection once this client has sent N packets
    close_on        {"packet": "KIND/ID", "count": N, "of": CLIENT}: the server closes this client's
                    connection once client CLIENT (default: this one) has sent its Nth packet KIND/ID
                    (default 1), as a server restart or a dropped line would at that moment
    quiet_on        {"packet": "KIND/ID", "count": N, "of": CLIENT, "half": false}: from the moment
                    client CLIENT (default: this one) has sent its Nth packet KIND/ID (default 1)
                    the server sends this client nothing more ("quiet CLIENT"), as a server that
                    hangs or a line that goes dead would, while it keeps reading it; with "half":
                    true it first sends the first half of the next packet due to it, at least its
                    header and a byte (a stall inside a message)
    close_at_room_age
                    seconds: the server closes this client's connection when the room it joined
                    is that old by the server clock (the room's description read as its opening
                    clock in ms, as the game's rooms carry it), a moment that the server and the
                    game's own estimate of its clock share while nothing is sent (a room that is
                    left first, or a description that is no number, closes nothing)
    quiet_at_room_age
                    seconds: as close_at_room_age, but the server goes quiet to the client then
                    (as quiet_on does) instead of closing its connection
    silent          service ids this client's requests of which are left unanswered

What the server does with each request (service ids; the game's requests on the left):
  1 room list (mode, _, most, _)   2: the rooms of that mode that have members, at most `most`
  3 open room (name, _, mode, capacity, _, _, description)
                                   4 (result 0, the room id), then the join reply 9 (result 0,
                                   position 0) to the opener, who owns the room
  8 join (room id, _)              9 to the joiner: result 0 (its position and the room), 1 when
                                   the room is full, 2 when there is no such room; then, to the
                                   joiner, 10 for each member, 18 for each room variable and 20
                                   for each member's user variables; 10 about the joiner to the
                                   other members
  11 leave room                    12 (the leaver) to the members, the leaver included
  17 room variable (type, object)  18 (the sender, type, object) to the members, sender included
  19 user variable (type, object)  20 (the sender, type, object) to the members, sender included
                                   (to the sender alone outside a room)
  23 to a user (user id, object)   25 (the sender, object) to that user when in the same room
  24 to the room (object)          25 (the sender, object) to the members, sender included
  26 flag pickup (name)            27 (0 and the holder becomes the sender, or 1 when held, name)
  28 flag release (name)           29 (0 when the sender held it and lets go, else 1, name)
  30 room started                  31 (the room id) to the members; the list's sixth number is 1
A member whose connection ends leaves its room: 14 (the leaver) to the others; flags it held are
free again. When the owner leaves, the member with the lowest position owns the room: 32 to the
members. A room without members (opened ones; listed ones keep their silent members) is gone.
Control messages: login (3) is answered with 4 (result, user id, the login's user name), heartbeats
(1) with 2 (the server clock, ms). Service requests before a login, and requests whose payload is
short, are left unanswered ("problem CLIENT KIND/ID: ..." for the latter).
"""
import json
import os
import re
import socket
import struct
import sys
import threading
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qnet_header_cipher import HeaderCipher  # noqa: E402
from qnet_test_server import COMPRESS_FROM, HEADER, MAX_PACKET, fixed, text, u16  # noqa: E402
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DEFAULT_KEYS = os.path.join(REPOSITORY, "game", "online", "NetKeys.cs")


def read_keys(path):
    """The direct key texts and message numbers of the game's key file, by their constant names."""
    with open(path, encoding="utf-8") as source:
        text = source.read()
    keys = dict(re.findall(r'const string (\w+) = "([^"]*)"', text))
    keys.update({name: int(value) for name, value in re.findall(r"const int (\w+) = (-?\d+)", text)})
    for needed in ("MessageType", "Attacker", "HitMessage"):
        if needed not in keys:
            raise ValueError("%s names no %s" % (path, needed))
    return keys


# --- payload pieces -----------------------------------------------------------------------------------

class Reader:
    """The fields of one request's payload; a short payload raises ValueError."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, count):
        if self.at + count > len(self.data):
            raise ValueError("the payload ends at byte %d, %d more needed" % (len(self.data), self.at + count - len(self.data)))
        piece = self.data[self.at:self.at + count]
        self.at += count
        return piece

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def text(self):
        # 7-bit ASCII; any other byte reads as "?".
        return "".join(chr(b) if b < 128 else "?" for b in self.take(self.u16()))

    def bytes(self):
        return self.take(self.u16())


# The byte form of typed objects: the (start, end) of each entry's value in an encoded object, so a
# value can be read or replaced where it lies.
FIXED_SIZES = {0: 0, 1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 4, 7: 8}
ARRAY_SIZES = {9: 1, 11: 2, 12: 4, 13: 8, 14: 4, 15: 8}


def skip_value(data, at):
    code = data[at]
    at += 1
    if code in FIXED_SIZES:
        return at + FIXED_SIZES[code]
    if code == 8:
        return at + 2 + struct.unpack_from(">H", data, at)[0]
    if code == 10:
        return at + 4 + struct.unpack_from(">i", data, at)[0]
    if code in ARRAY_SIZES:
        return at + 2 + struct.unpack_from(">h", data, at)[0] * ARRAY_SIZES[code]
    count = struct.unpack_from(">h", data, at)[0]
    at += 2
    if code == 16:
        for _ in range(count):
            at += 2 + struct.unpack_from(">H", data, at)[0]
        return at
    if code == 17:
        for _ in range(count):
            at = skip_value(data, at)
        return at
    if code == 18:
        for _ in range(count):
            at += 2 + struct.unpack_from(">H", data, at)[0]
            at = skip_value(data, at)
        return at
    raise ValueError("type code %d" % code)


def object_entries(data):
    """{key: (start, end)} of an encoded object's values (start at the type byte)."""
    if not data or data[0] != 18:
        raise ValueError("not an object")
    count = struct.unpack_from(">h", data, 1)[0]
    at, entries = 3, {}
    for _ in range(count):
        length = struct.unpack_from(">H", data, at)[0]
        key = data[at + 2:at + 2 + length].decode("utf-8")
        at += 2 + length
        end = skip_value(data, at)
        entries[key] = (at, end)
        at = end
    return entries


def int_value(data, span):
    start, _ = span
    return struct.unpack_from(">i", data, start + 1)[0] if data[start] == 4 else None


# --- the server ---------------------------------------------------------------------------------------

class Room:
    def __init__(self, room_id, name, mode, capacity, description, silent=0, flag_a=False):
        self.id, self.name, self.mode, self.capacity, self.description = room_id, name, mode, capacity, description
        self.silent = silent  # members that never speak (listed rooms only); they hold positions 0..silent-1
        self.flag_a = flag_a
        self.members = []
        self.owner = None
        self.started = False
        self.variables = {}
        self.flags = {}
        # A seeded room whose age counts from the first room list query: that age (s) until then.
        self.age_at_first_list = None
        # A seeded room listed before anyone joined it (an "opened" seed).
        self.listed_empty = False

    def user_count(self):
        return self.silent + len(self.members)

    def free_position(self):
        taken = {m.position for m in self.members}
        position = self.silent
        while position in taken:
            position += 1
        return position

    def entry(self, description=None):
        owner = self.owner.user_id if self.owner else 0
        numbers = [self.id, self.mode, owner, self.user_count(), self.capacity, 1 if self.started else 0, 1 if self.flag_a else 0]
        return (b"".join(u16(n) for n in numbers) + fixed("", 16) + fixed(self.name, 16) +
                fixed(self.description if description is None else description, 64))


class Client:
    def __init__(self, number, connection, switches):
        self.number, self.connection, self.switches = number, connection, switches
        self.user_id = None
        self.name = ""
        self.room = None
        self.position = -1
        self.variables = {}
        self.heartbeats = 0
        self.packets = 0
        # Packets sent, by "KIND/ID".
        self.sent = {}
        self.close_reason = None
        self.send_lock = threading.Lock()
        self.gone = False
        # None while the server talks to it; "half" while the half of its next packet is due; "quiet".
        self.quiet = None


class RoomServer:
    def __init__(self, config):
        self.config = config
        key = config.get("key", "")
        self.cipher = HeaderCipher(key) if key else None
        limit = config.get("time_limit", 120)
        self.time_limit = float(limit) if limit is not None else None
        self.clock_start = int(config.get("clock", 1000000))
        self.clock_rate = float(config.get("clock_rate", 1))
        self.end_when_empty = bool(config.get("end_when_empty", True))
        self.next_user = int(config.get("first_user", 1))
        self.keys = read_keys(config.get("keys", DEFAULT_KEYS))
        self.switches = config.get("clients", [])
        self.start = time.monotonic()
        self.lock = threading.RLock()
        self.print_lock = threading.Lock()
        self.clients = []
        self.rooms = []
        self.next_room = 1
        for seed in config.get("rooms", []):
            description = seed["description"] if "description" in seed else \
                "%d" % (self.clock_start - int(round(float(seed.get("age", 0)) * 1000)))
            opened = bool(seed.get("opened", False))
            room = Room(self.next_room, seed.get("name", "room%d" % self.next_room), int(seed.get("mode", 0)),
                        int(seed.get("capacity", 8)), description, 0 if opened else int(seed.get("users", 1)),
                        bool(seed.get("flag_a", False)))
            room.listed_empty = opened
            if "description" not in seed and seed.get("aged_from") == "first_list":
                room.age_at_first_list = float(seed.get("age", 0))
            self.rooms.append(room)
            self.next_room += 1

    def clock(self):
        return self.clock_start + int((time.monotonic() - self.start) * 1000 * self.clock_rate)

    def remaining(self):
        if self.time_limit is None:
            return float("inf")
        return self.time_limit - (time.monotonic() - self.start)

    def say(self, line):
        with self.print_lock:
            print(line, flush=True)

    # --- sending ----------------------------------------------------------------------------------

    def send(self, client, kind, message_id, payload=b""):
        flag = 0
        if len(payload) >= COMPRESS_FROM:
            payload, flag = zlib.compress(payload), 1
        packet = struct.pack(">HHHHH", len(payload) + HEADER, 1, kind, message_id, flag) + payload
        if self.cipher:
            packet = self.cipher.encrypt_bytes(packet)
        with client.send_lock:
            if client.gone or client.quiet == "quiet":
                return
            if client.quiet == "half":
                # Past the header where the packet has a payload: the client frames the packet and waits for its rest.
                packet = packet[:max(len(packet) // 2, min(HEADER + 1, len(packet) - 1))]
                client.quiet = "quiet"
            try:
                client.connection.sendall(packet)
            except OSError:
                pass

    def service(self, client, message_id, payload=b""):
        self.send(client, 2, message_id, payload)

    def to_members(self, room, message_id, payload, but=None):
        for member in list(room.members):
            if member is not but:
                self.service(member, message_id, payload)

    # --- requests ---------------------------------------------------------------------------------

    def handle(self, client, kind, message_id, payload):
        if kind == 1:
            return self.handle_control(client, message_id, payload)
        # Service requests count only from a logged-in client.
        if kind != 2 or client.user_id is None or message_id in client.switches.get("silent", []):
            return
        read = Reader(payload)
        with self.lock:
            handler = getattr(self, "request_%d" % message_id, None)
            if handler is not None:
                handler(client, read)

    def handle_control(self, client, message_id, payload):
        if message_id == 1:
            client.heartbeats += 1
            first = int(client.switches.get("heartbeats_from", 1))
            if first and client.heartbeats >= first:
                delay = float(client.switches.get("heartbeat_delay", 0))
                if delay > 0:
                    threading.Timer(delay, self.pong, args=(client,)).start()
                else:
                    self.pong(client)
        elif message_id == 3:
            read = Reader(payload)
            read.text()
            read.text()
            name = read.text()
            login = client.switches.get("login", {"result": 0})
            if login is None:
                return
            result = int(login.get("result", 0))
            with self.lock:
                if client.user_id is None:
                    client.user_id = self.next_user
                    self.next_user += 1
                client.name = name
            self.say("login %d %d %s" % (client.number, client.user_id, name or "-"))
            self.send(client, 1, 4, u16(result) + u16(client.user_id) + text(name))

    def pong(self, client):
        self.send(client, 1, 2, struct.pack(">Q", self.clock()))
        if client.switches.get("heartbeat_delay"):
            self.say("pong %d" % client.number)

    def find_room(self, room_id):
        for room in self.rooms:
            if room.id == room_id:
                return room
        return None

    def request_1(self, client, read):
        mode, _, most, _ = read.u16(), read.u16(), read.u16(), read.u16()
        with self.lock:
            for room in self.rooms:
                if room.age_at_first_list is not None:
                    room.description = "%d" % (self.clock() - int(round(room.age_at_first_list * 1000)))
                    room.age_at_first_list = None
        listed = [r for r in self.rooms if r.mode == mode and (r.user_count() > 0 or r.listed_empty)][:most]
        description = client.switches.get("descriptions")
        self.service(client, 2, u16(mode) + u16(0) + u16(0) + u16(len(listed)) +
                     b"".join(r.entry(description) for r in listed))

    def request_3(self, client, read):
        name, _ = read.text(), read.text()
        mode, capacity, _, _ = read.u16(), read.u16(), read.u16(), read.u16()
        description = read.text()
        refused = client.switches.get("open_result")
        if refused is not None and int(refused) != 0:
            self.service(client, 4, u16(int(refused)) + u16(0))
            return
        self.leave_room(client, 12)
        room = Room(self.next_room, name, mode, capacity, description)
        self.next_room += 1
        self.rooms.append(room)
        self.service(client, 4, u16(0) + u16(room.id))
        self.join(client, room)

    def request_8(self, client, read):
        room_id = read.u16()
        room = self.find_room(room_id)
        forced = client.switches.get("join_result")
        if forced is not None and int(forced) != 0:
            result = int(forced)
        elif room is None:
            result = 2
        elif room.user_count() >= room.capacity:
            result = 1
        else:
            if client.room is not room:
                self.leave_room(client, 12)
                self.join(client, room)
            return
        self.service(client, 9, u16(result) + u16(0) + (room.entry() if room else Room(0, "", 0, 0, "").entry()))

    def join(self, client, room):
        client.position = room.free_position()
        client.room = room
        room.members.append(client)
        if room.owner is None and room.silent == 0:
            room.owner = client
        self.service(client, 9, u16(0) + u16(client.position) + room.entry())
        for member in room.members:
            if member is not client:
                self.service(client, 10, u16(member.user_id) + text(member.name) + u16(member.position))
        for var_type, data in sorted(room.variables.items()):
            self.service(client, 18, u16(room.owner.user_id if room.owner else 0) + u16(var_type) + u16(len(data)) + data)
        for member in room.members:
            if member is not client:
                for var_type, data in sorted(member.variables.items()):
                    self.service(client, 20, u16(member.user_id) + u16(var_type) + u16(len(data)) + data)
        self.to_members(room, 10, u16(client.user_id) + text(client.name) + u16(client.position), but=client)
        self.close_at_room_age(client, room)

    def leave_room(self, client, notice):
        room = client.room
        if room is None:
            return
        if notice == 12:
            self.service(client, 12, u16(client.user_id))
        room.members.remove(client)
        client.room = None
        client.position = -1
        for flag, holder in list(room.flags.items()):
            if holder is client:
                del room.flags[flag]
        self.to_members(room, notice, u16(client.user_id))
        if room.owner is client:
            room.owner = min(room.members, key=lambda m: m.position) if room.members else None
            if room.owner is not None:
                self.to_members(room, 32, u16(room.owner.user_id))
        if not room.members and room.silent == 0:
            self.rooms.remove(room)

    def request_11(self, client, read):
        self.leave_room(client, 12)

    def request_17(self, client, read):
        var_type, data = read.u16(), read.bytes()
        if client.room is None:
            return
        client.room.variables[var_type] = data
        self.to_members(client.room, 18, u16(client.user_id) + u16(var_type) + u16(len(data)) + data)

    def request_19(self, client, read):
        var_type, data = read.u16(), read.bytes()
        client.variables[var_type] = data
        payload = u16(client.user_id) + u16(var_type) + u16(len(data)) + data
        if client.room is None:
            self.service(client, 20, payload)
        else:
            self.to_members(client.room, 20, payload)

    def relay(self, sender, target, data):
        attacker = target.switches.get("attacker")
        if attacker is not None:
            data = self.with_attacker(data, int(attacker))
        self.service(target, 25, u16(sender.user_id) + u16(len(data)) + data)

    # A hit message with its attacker replaced (the hostile switch); anything else as it came.
    def with_attacker(self, data, attacker):
        try:
            entries = object_entries(data)
        except (ValueError, IndexError, struct.error, UnicodeDecodeError):
            return data
        kind = entries.get(self.keys["MessageType"])
        span = entries.get(self.keys["Attacker"])
        if kind is None or span is None or int_value(data, kind) != self.keys["HitMessage"] or data[span[0]] != 4:
            return data
        return data[:span[0] + 1] + struct.pack(">i", attacker) + data[span[0] + 5:]

    def request_23(self, client, read):
        user_id, data = read.u16(), read.bytes()
        if client.room is None:
            return
        for member in client.room.members:
            if member.user_id == user_id:
                self.relay(client, member, data)

    def request_24(self, client, read):
        data = read.bytes()
        if client.room is not None:
            for member in list(client.room.members):
                self.relay(client, member, data)

    def request_26(self, client, read):
        name = read.text()
        room = client.room
        result = 1
        if room is not None and name not in room.flags:
            room.flags[name] = client
            result = 0
        self.service(client, 27, u16(result) + text(name))

    def request_28(self, client, read):
        name = read.text()
        room = client.room
        result = 1
        if room is not None and room.flags.get(name) is client:
            del room.flags[name]
            result = 0
        self.service(client, 29, u16(result) + text(name))

    def request_30(self, client, read):
        if client.room is not None:
            client.room.started = True
            self.to_members(client.room, 31, u16(client.room.id))

    # --- connections ------------------------------------------------------------------------------

    def read_loop(self, client):
        buffered = b""
        reason = "closed"
        while True:
            try:
                chunk = client.connection.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffered += chunk
            while len(buffered) >= HEADER:
                header = self.cipher.decrypt_bytes(buffered[:HEADER]) if self.cipher else buffered[:HEADER]
                length, _, kind, message_id, flag = struct.unpack(">HHHHH", header)
                if length < HEADER or length > MAX_PACKET:
                    reason = "bad length %d" % length
                    buffered = None
                    break
                if len(buffered) < length:
                    break
                payload = buffered[HEADER:length]
                buffered = buffered[length:]
                try:
                    if flag == 1:
                        payload = zlib.decompress(payload)
                except zlib.error:
                    reason = "bad compressed payload"
                    buffered = None
                    break
                client.packets += 1
                name = "%d/%d" % (kind, message_id)
                client.sent[name] = client.sent.get(name, 0) + 1
                self.say("packet %d %d %d %d %d %s" % (client.number, kind, message_id, flag, length, payload.hex() or "-"))
                self.close_when_due(client, name)
                try:
                    self.handle(client, kind, message_id, payload)
                except (ValueError, UnicodeDecodeError) as error:
                    self.say("problem %d %d/%d: %s" % (client.number, kind, message_id, error))
                close_after = client.switches.get("close_after")
                if close_after is not None and client.packets >= int(close_after):
                    reason = "closed by the server after %d packets" % client.packets
                    buffered = None
                    break
            if buffered is None:
                break
        if client.close_reason:
            reason = client.close_reason
        with self.lock:
            self.leave_room(client, 14)
            with client.send_lock:
                client.gone = True
                try:
                    client.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                client.connection.close()
        self.say("left %d %s %s" % (client.number, client.user_id if client.user_id is not None else "-", reason))

    def close_at_room_age(self, client, room):
        """Sets the close_at_room_age and quiet_at_room_age switches of CLIENT, which has just joined
        ROOM, to go off."""
        for switch in ("close_at_room_age", "quiet_at_room_age"):
            age = client.switches.get(switch)
            if age is None or self.clock_rate <= 0:
                continue
            try:
                due = int(room.description) + float(age) * 1000
            except ValueError:
                continue

            def go_off(age=age, switch=switch):
                with self.lock:
                    if client.room is not room:
                        return
                if switch == "close_at_room_age":
                    self.close(client, "closed by the server at room age %s s (server clock %d)" % (age, self.clock()))
                    return
                with client.send_lock:
                    client.quiet = "quiet"
                self.say("quiet %d at room age %s s" % (client.number, age))

            timer = threading.Timer(max(0.0, (due - self.clock()) / 1000.0 / self.clock_rate), go_off)
            timer.daemon = True
            timer.start()

    def close(self, client, reason):
        """Ends CLIENT's connection from the server's side, for REASON (its read loop's "left" line
        names it), unless a switch has ended it already."""
        with client.send_lock:
            if client.close_reason:
                return
            client.close_reason = reason
            self.say("closing %d" % client.number)
            try:
                client.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close_when_due(self, sender, name):
        """Closes the connections whose close_on names SENDER's packet NAME at the count just reached,
        and silences those whose quiet_on does."""
        with self.lock:
            clients = list(self.clients)
        for client in clients:
            for switch in ("close_on", "quiet_on"):
                rule = client.switches.get(switch)
                if not rule or client.close_reason or client.quiet or rule.get("packet") != name:
                    continue
                if int(rule.get("of", client.number)) != sender.number or sender.sent[name] != int(rule.get("count", 1)):
                    continue
                if switch == "close_on":
                    self.close(client, "closed by the server on packet %s number %d of client %d" % (name, sender.sent[name], sender.number))
                else:
                    with client.send_lock:
                        client.quiet = "half" if rule.get("half") else "quiet"
                    self.say("quiet %d%s" % (client.number, " after half a packet" if rule.get("half") else ""))

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        self.say("port %d" % listener.getsockname()[1])
        listener.settimeout(0.05)
        threads = []
        try:
            while True:
                if self.remaining() <= 0:
                    return "time-limit", 3
                if self.end_when_empty and threads and not any(t.is_alive() for t in threads):
                    return "empty", 0
                try:
                    connection, _ = listener.accept()
                except socket.timeout:
                    continue
                connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                connection.settimeout(None)
                number = len(self.clients)
                switches = self.switches[number] if number < len(self.switches) else {}
                client = Client(number, connection, switches or {})
                with self.lock:
                    self.clients.append(client)
                thread = threading.Thread(target=self.read_loop, args=(client,), daemon=True)
                thread.start()
                threads.append(thread)
        finally:
            listener.close()
            for client in self.clients:
                with client.send_lock:
                    if not client.gone:
                        try:
                            client.connection.shutdown(socket.SHUT_RDWR)
                        except OSError:
                            pass


def main(path):
    with open(path, encoding="utf-8") as source:
        config = json.load(source)
    server = RoomServer(config)
    reason, status = server.serve()
    server.say("end " + reason)
    sys.exit(status)
