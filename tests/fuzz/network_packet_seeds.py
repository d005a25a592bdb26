"""Writes seed inputs for the network packet fuzzer: a receiver byte (0 server, 1 connecting
client, 2 master-server interface, 3 server behind a proxy) and one packet: script RPCs by mode
with every argument kind, instantiations, relayed messages and relay replies, NAT results and
pongs, master-server identifiers, redirects, text messages and host tables (well formed, cut, with
40- and 48-byte address cells, with oversized counts); the initialisation request and answers (two and three batches), a
timestamped state, removal of buffered RPCs, RPC records (view-ID batches, destroy) and kit
notifications, plus the edge vectors of the message format (timestamp prefixes of 9 and 10 bytes,
a 15-bit view ID, a 64-bit view-ID form).

    network_packet_seeds.py <folder>
"""
import os
import struct
import sys


def rpc(name, payload=b"", bits=None):
    bits = len(payload) * 8 if bits is None else bits
    return bytes([11, len(name)]) + name.encode() + struct.pack(">QI", 42, bits) + payload


KINDS = [0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 1]  # number, text, bytes by column


def cell(kind, value):
    if kind == 0:
        return b"\x01" + struct.pack(">d", value)
    return b"\x01" + struct.pack(">I", len(value)) + value


def host_table(address_cells):
    """A host table of NetKitFraming.h: 13 columns, one page, a row per address cell."""
    out = struct.pack(">H", 13)
    for index, kind in enumerate(KINDS):
        name = ("c%d" % index).encode()
        out += struct.pack(">H", len(name)) + name + bytes([kind])
    out += struct.pack(">HI", 1, len(address_cells))
    for row, addresses in enumerate(address_cells):
        values = [0, 0, 0, 0, 0, b"Game", 2, 9, 1, addresses, 25000, b"comment", b"guid"]
        out += struct.pack(">I", row + 1) + b"".join(cell(k, v) for k, v in zip(KINDS, values))
    return out


def ips(entries):
    return b"".join(e.encode().ljust(16, b"\x00") for e in entries)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    init = lambda batches: struct.pack(">BiiiII", 129, 1, 0, 1, 50, len(batches)) + b"".join(
        struct.pack(">I", b) for b in batches)
    seeds = {
        "request.server": b"\x00" + struct.pack(">Bi", 131, 1),
        "init2.client": b"\x01" + init([2, 3]),
        "init3.client": b"\x01" + init([2, 3, 4]),
        "init.server": b"\x00" + init([2]),
        "state.server": b"\x00" + b"\x1b" + struct.pack(">Q", 1000) + b"\x7f\x65\x40\x80",
        "stamp9.server": b"\x00" + b"\x1b" + bytes(8),
        "stamp10.server": b"\x00" + b"\x1b" + bytes(8) + b"\xfa",
        "view15bits.server": b"\x00\x80\x7f\xfe",
        "view64.server": b"\x00\x80" + b"\xc0" + bytes(7),
        "remove.server": b"\x00" + struct.pack(">Bi", 130, -1) + b"\x00\x00" + struct.pack(">I", 0xFFFFFFFF),
        "batchrequest.server": b"\x00" + rpc("__RPCRequestViewIDBatch"),
        "batchanswer.client": b"\x01" + rpc("__RPCReceiveViewIDBatch", struct.pack(">I", 7)),
        "destroy.server": b"\x00" + rpc("__RPCNetworkDestroy", b"\x40\x05"),
        "instantiate.server": b"\x00" + rpc("__RPCNetworkInstantiate", bytes(21)),
        "accepted.client": b"\x01\x0e",
        "lost.client": b"\x01\x14",
        "password.client": b"\x01\x17",
        # Script calls on scene view 1 (0x00 0x01 compact): modes 0, 2, 5 and 3 relayed to player 2.
        "rpc-mode0.server": b"\x00" + rpc("Ping", b"\x00\x01\x00\x00\x00\x00\x07", 16 + 3 + 32),
        "rpc-mode2.server": b"\x00" + rpc("Ping", b"\x00\x01\x40\x00\x00\x00\xe0", 16 + 3 + 32),
        "rpc-mode5.server": b"\x00" + rpc("Ping", b"\x00\x01\xa0\x00\x00\x00\xe0", 16 + 3 + 32),
        "rpc-mode3.server": b"\x00" + rpc("Ping", b"\x00\x01\x70\x00\x00\x00\x50\x00\x00\x00\x00", 16 + 4 + 64),
        "rpc-short.server": b"\x00" + rpc("Ping", b"\x40", 3),
        "instantiate-full.server": b"\x00" + rpc("__RPCNetworkInstantiate", struct.pack(">IIIIIB7fI", 0, 1, 2, 3, 4, 255, 0, 0, 0, 0, 0, 0, 1, 2) + b"\x40\x64\x40\x65"),
        "instantiate-huge.server": b"\x00" + rpc("__RPCNetworkInstantiate", struct.pack(">IIIIIB7fI", 0, 1, 2, 3, 4, 255, 0, 0, 0, 0, 0, 0, 1, 0xFFFFFFFF)),
        # Relayed by the proxy: a timestamped 128 (its id at byte 16), a 131, a departure.
        "relay-state.proxied": b"\x03\x87" + bytes([0xf5, 0xff, 0xff, 0xf8, 0x13, 0x88]) + b"\x1b" + bytes(8) + b"\x80\x40\x64" + bytes(12),
        "relay-init.proxied": b"\x03\x87" + bytes([0xf5, 0xff, 0xff, 0xf8, 0x13, 0x88]) + struct.pack(">Bi", 131, 1),
        "relay-left.proxied": b"\x03\x87" + bytes([0xf5, 0xff, 0xff, 0xf8, 0x13, 0x88]) + b"\x13",
        # A relayed client's own calls: a batch request (answered through the proxy) and a script call.
        "relay-batch.proxied": b"\x03\x87" + bytes([0xf5, 0xff, 0xff, 0xf8, 0x13, 0x88]) + rpc("__RPCRequestViewIDBatch"),
        "relay-rpc.proxied": b"\x03\x87" + bytes([0xf5, 0xff, 0xff, 0xf8, 0x13, 0x88]) + rpc("Ping", b"\x00\x01\xa0\x00\x00\x00\xe0", 16 + 3 + 32),
        "relay-reply0.proxied": b"\x03" + struct.pack(">BiH", 136, 1, 0),
        "relay-reply.proxied": b"\x03" + struct.pack(">BiH", 136, 1, 4000),
        "relay-forged.server": b"\x00\x87" + bytes(6) + b"\x83\x00\x00\x00\x01",
        # NAT results and pongs as the kit delivers them.
        "punch-ok.client": b"\x01\x4a\x01",
        "punch-failed.client": b"\x01\x49\x80" + bytes(8),
        "nat-target.client": b"\x01\x45" + bytes(8),
        "pong.client": b"\x01\x1c" + bytes(8),
        # The master server's messages and host tables.
        "identifier.master": b"\x02" + struct.pack(">BI", 200, 5),
        "redirect.master": b"\x02\xc9" + bytes([0x80, 0xff, 0xff, 0xfe, 0x5b, 0xaa]) * 2,
        "text.master": b"\x02" + struct.pack(">Bi", 202, 5) + b"hello",
        "text-huge.master": b"\x02" + struct.pack(">Bi", 202, 0x7FFFFFFF) + b"x",
        "table.master": b"\x02\x4e" + host_table([ips(["10.0.0.1"])]),
        "table40.master": b"\x02\x4e" + host_table([b"1" * 40]),
        "table48.master": b"\x02\x4e" + host_table([ips(["10.0.0.1", "", "10.0.0.2"])]),
        "table-cut.master": b"\x02\x4e" + host_table([ips(["10.0.0.1"])])[:-7],
        "table-huge.master": b"\x02\x4e\xff\xff",
        "unknown-type.master": b"\x02\x4f",
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as handle:
            handle.write(data)


if __name__ == "__main__":
    main()
