#!/bin/bash
# Runs zentro-player headless on the sample Data folder with the sample level's network probe
# (content/scripts/NetProbe.cs) pointed at the loopback test server, and checks the probe's log (its
# object and login packet, the login reply, a synced server clock, a clean disconnect) and what the
# server received.
#   NetProbeEndToEnd.sh <zentro-player> <bundle folder holding Data> <work folder> <test server> <cipher key>
set -u
player=$1 bundle=$2 work=$3 server=$4 key=$5
rm -rf "$work" && mkdir -p "$work"
if [ ! -f "$bundle/Data/mainData" ]; then
    echo "FAIL: no sample data at $bundle/Data/mainData (build the zentro_data target)"
    exit 1
fi
printf '{"key": "%s", "time_limit": 90, "login": {"result": 0, "id": 7, "name": "probe"}}\n' "$key" >"$work/case.json"
/usr/bin/python3 "$server" "$work/case.json" >"$work/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null' EXIT
port=
for _ in $(seq 300); do
    port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/server.log")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
done
if [ -z "$port" ]; then
    echo "FAIL: the test server reported no port"
    cat "$work/server.log"
    exit 1
fi
# About 60 frames a second: the first heartbeat leaves after 3 s of frame time.
ZENTRO_NET_PROBE="127.0.0.1:$port" timeout 300 "$player" --headless --data "$bundle" --home "$work/home" --frames 600 \
    >"$work/player.log" 2>&1
code=$?
# The server ends its case when the client has closed the connection.
for _ in $(seq 200); do
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
done
if kill -0 "$server_pid" 2>/dev/null; then
    server_code=timeout
else
    wait "$server_pid"
    server_code=$?
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$code" -eq 0 ] || fail "the player's exit code $code, expected 0"
[ "$server_code" = 0 ] || fail "the test server ended with $server_code"
/usr/bin/python3 - "$work/player.log" "$work/server.log" <<'PY' || fail "the network probe's log or the server's record is wrong"
import re, struct, sys
lines = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
server = open(sys.argv[2], encoding="utf-8").read().splitlines()
probe = "The network probe: "
assert probe + "object {(Text) map: Garden;(Int) players: 8;(Float) time: 300.5;(Bool) open: True}, 50 bytes, back from its bytes the same" in lines, "object line"
# The login packet in clear, from the packet layout: header (length, 1, kind 1, id 3, flag 0), then
# the three counted texts in reverse order of the request's arguments ("probe", "", "sample").
def counted(text):
    return struct.pack(">H", len(text)) + text.encode("ascii")
payload = counted("sample") + counted("") + counted("probe")
packet = struct.pack(">HHHHH", 10 + len(payload), 1, 1, 3, 0) + payload
start = lines.index(probe + "login packet Binary size: %d" % len(packet))
for row, at in enumerate(range(0, len(packet), 16)):
    chunk = packet[at:at + 16]
    hex_part = "".join("%02X " % b for b in chunk) + "   " * (16 - len(chunk))
    text_part = "".join(chr(b) if 33 <= b <= 126 else "." for b in chunk) + " " * (16 - len(chunk))
    assert lines[start + 1 + row] == hex_part + "\t" + text_part, (row, lines[start + 1 + row])
events = [l[len(probe):] for l in lines if l.startswith(probe) and not l.startswith(probe + "object ") and
          not l.startswith(probe + "login packet") and not l.startswith(probe + "room-variable")]
synced = [e for e in events if e.startswith("server clock synced")]
assert len(synced) == 1, events
match = re.fullmatch(r"server clock synced, server time (\d+) ms, estimate (\d+) ms", synced[0])
assert match, synced
server_time, estimate = int(match.group(1)), int(match.group(2))
assert 1000000 <= server_time < 1000000 + 120000, server_time
assert abs(estimate - server_time) < 1000, (server_time, estimate)
expected = ["event 999", "event 4", 'login reply Success, user 7 "probe"', "event 2", synced[0], "event 998", "disconnected"]
assert events == expected, events
assert probe + "room-variable packet of 64 bytes" in lines
# The server read the probe's login through the header cipher, and its heartbeat.
packets = [l.split() for l in server if l.startswith("packet ")]
assert packets and packets[0][1:5] == ["1", "3", "0", str(len(packet))], packets
assert packets[0][5] == packet[:10].hex() and packets[0][7] == payload.hex(), packets[0]
assert packets[0][6] != packet[:8].hex(), "the header travelled in clear"
assert ["1", "1", "0", "10"] in [p[1:5] for p in packets], "no heartbeat reached the server"
assert server[-1] == "end client-closed", server[-1]
PY
if [ "$failures" -ne 0 ]; then
    cat "$work/player.log" "$work/server.log"
    exit 1
fi
echo "the network probe logged in, synced the server clock and disconnected"
