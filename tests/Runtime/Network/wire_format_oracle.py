#!/usr/bin/python3
"""An independent writer of the engine's multiplayer bit conventions, written from the message
format's rules (not from the engine's code): bits in order, the first bit of a byte its most
significant; 32/64/16-bit values big-endian; an n-bit field as the value's little-endian bytes,
whole bytes first and then the low (n mod 8) bits of the last one, most significant first; view
IDs in their four compact forms; system addresses as complemented bytes and a big-endian port.
Writes a C++ table of named byte vectors with their bit counts."""

import struct
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def bit(self, value):
        self.bits.append(1 if value else 0)

    def field(self, value, count):
        data = value.to_bytes(8, "little")
        index = 0
        while count > 0:
            take = min(8, count)
            byte = data[index]
            for shift in range(take - 1, -1, -1):
                self.bit((byte >> shift) & 1)
            count -= take
            index += 1

    def u8(self, value):
        self.field(value, 8)

    def be(self, data):
        for byte in data:
            self.u8(byte)

    def u32(self, value):
        self.be(struct.pack(">I", value & 0xFFFFFFFF))

    def i32(self, value):
        self.be(struct.pack(">i", value))

    def u64(self, value):
        self.be(struct.pack(">Q", value))

    def f32(self, value):
        self.be(struct.pack(">f", value))

    def scene_id(self, prefix, number):
        if number < 1024 and prefix <= 15:
            self.bit(0), self.bit(0)
            self.field(prefix, 4)
            self.field(number, 10)
        else:
            self.bit(1), self.bit(0), self.bit(0)
            self.field(prefix, 15)
            self.field(number, 14)

    def allocated_id(self, number):
        if number <= 16383:
            self.bit(0), self.bit(1)
            self.field(number, 14)
        else:
            self.bit(1), self.bit(0), self.bit(1)
            self.field(number, 29)

    def address(self, dotted, port):
        for part in dotted.split("."):
            self.u8(~int(part) & 0xFF)
        self.be(struct.pack(">H", port))

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def case(build):
    bits = Bits()
    build(bits)
    return bits


CASES = {
    "Field10Bits677": case(lambda b: b.field(677, 10)),
    "Field4Bits11": case(lambda b: b.field(11, 4)),
    "Int32One": case(lambda b: b.i32(1)),
    "Int32MinusTwo": case(lambda b: b.i32(-2)),
    "FloatOneAndHalf": case(lambda b: b.f32(1.5)),
    "SceneIDPrefix15ID1023": case(lambda b: b.scene_id(15, 1023)),
    "SceneIDPrefix16ID1023": case(lambda b: b.scene_id(16, 1023)),
    "SceneIDPrefix32767ID16383": case(lambda b: b.scene_id(32767, 16383)),
    "SceneIDPrefix3ID5": case(lambda b: b.scene_id(3, 5)),
    "AllocatedID16383": case(lambda b: b.allocated_id(16383)),
    "AllocatedID16384": case(lambda b: b.allocated_id(16384)),
    "AllocatedID536870911": case(lambda b: b.allocated_id(536870911)),
    "SceneIDThenInt32": case(lambda b: (b.scene_id(1, 677), b.i32(7))),
    "BitThenInt32": case(lambda b: (b.bit(1), b.i32(0x01020304))),
    "SystemAddress": case(lambda b: b.address("127.0.0.1", 10746)),
    "TimestampedStateHeader": case(lambda b: (b.u8(27), b.u64(0x0102030405060708), b.u8(127), b.allocated_id(149))),
    "ClientInitRequest": case(lambda b: (b.u8(131), b.i32(1))),
    "ClientInitTwoBatches": case(lambda b: (b.u8(129), b.i32(1), b.i32(0), b.i32(1), b.u32(50), b.u32(2),
                                            b.u32(2), b.u32(3))),
}


def main():
    out = sys.argv[1]
    lines = ["// Written by wire_format_oracle.py: byte vectors of an independent writer.",
             "#pragma once", "#include <cstddef>", "#include <cstdint>", "#include <vector>", "",
             "struct WireFormatOracleCase", "{", "    const char* name;", "    size_t bits;",
             "    std::vector<uint8_t> bytes;", "};", "",
             "inline const std::vector<WireFormatOracleCase>& WireFormatOracle()", "{",
             "    static const std::vector<WireFormatOracleCase> cases = {"]
    for name, bits in CASES.items():
        data = ", ".join("0x%02X" % byte for byte in bits.bytes())
        lines.append('        {"%s", %d, {%s}},' % (name, len(bits.bits), data))
    lines += ["    };", "    return cases;", "}", ""]
    with open(out, "w") as handle:
        handle.write("\n".join(lines))


if __name__ == "__main__":
    main()
