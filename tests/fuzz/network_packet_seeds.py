"""Writes seed inputs for the network packet fuzzer: a receiver byte (0 server, 1 connecting
client) and one packet: the initialisation request and answers (two and three batches), a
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
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as handle:
            handle.write(data)


if __name__ == "__main__":
    main()
