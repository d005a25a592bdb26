using System;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class PacketTests
    {
        sealed class Payload : ServiceMessage
        {
            public Payload(byte[] bytes)
            {
                WriteBytes(bytes, bytes.Length);
            }
        }

        sealed class Control : ControlMessage
        {
        }

        // Reads the payload's first bytes after Unpack.
        sealed class Inbound : NetMessage
        {
        }

        static byte[] Noise(int count, int seed)
        {
            var bytes = new byte[count];
            new Random(seed).NextBytes(bytes);
            return bytes;
        }

        static byte[] Sent(PacketBuffer packet)
        {
            var bytes = new byte[packet.Length];
            Buffer.BlockCopy(packet.Data, 0, bytes, 0, packet.Length);
            return bytes;
        }

        [Test]
        public static void HeaderAndPlainPayloadBytes()
        {
            NetTestSupport.BytesEqual(NetTestSupport.Hex("00 0A 00 01 00 01 00 03 00 00"), Sent(new Control().PackControl(3)), "empty control 3");
            NetTestSupport.BytesEqual(NetTestSupport.Hex("00 0A 00 01 00 02 00 05 00 00"), Sent(new Payload(new byte[0]).PackService(5)), "empty service 5");

            PacketBuffer plain = new Payload(new byte[255]).PackService(7);
            Assert.AreEqual(265, plain.Length, "255-byte payload");
            NetTestSupport.BytesEqual(NetTestSupport.Hex("01 09 00 01 00 02 00 07 00 00"), Sent(plain).AsSpanPrefix(10), "its header");
            Assert.AreEqual(plain.Length, plain.Position, "position at the end after packing");
        }

        [Test]
        public static void PayloadsFrom256BytesAreCompressedEvenWhenLonger()
        {
            byte[] noise = Noise(256, 1);
            PacketBuffer packet = new Payload(noise).PackService(9);
            ushort flag;
            Assert.IsTrue(packet.PeekUInt16At(out flag, 8));
            Assert.AreEqual((ushort)1, flag, "compressed flag");
            Assert.IsTrue(packet.Length > 266, "incompressible payload grew to " + packet.Length);
            ushort total;
            packet.PeekUInt16At(out total, 0);
            Assert.AreEqual(packet.Length, (int)total, "total length field");

            var inbound = new Inbound();
            Assert.IsTrue(inbound.Unpack(new PacketBuffer(packet.Data, packet.Length, true)));
            Assert.AreEqual(0, inbound.Position, "payload read from the inflated bytes' start");
            var read = new byte[256];
            Assert.IsTrue(inbound.ReadBytes(ref read, 256));
            NetTestSupport.BytesEqual(noise, read, "inflated payload");
            byte extra;
            Assert.IsFalse(inbound.ReadByte(out extra), "nothing behind the inflated payload");
        }

        [Test]
        public static void TheLimitAppliesAfterCompression()
        {
            byte[] noise = Noise(4200, 2);
            int exact = -1, over = -1;
            for (int n = 3900; n <= 4200 && (exact < 0 || over < 0); ++n)
            {
                byte[] prefix = new byte[n];
                Buffer.BlockCopy(noise, 0, prefix, 0, n);
                int compressed = ZlibCodec.Compress(prefix).Length;
                if (compressed == 4086 && exact < 0)
                    exact = n;
                if (compressed == 4087 && over < 0)
                    over = n;
            }
            Assert.IsTrue(exact > 0 && over > 0, "payload sizes that compress to 4086 and 4087 bytes");
            byte[] fits = new byte[exact];
            Buffer.BlockCopy(noise, 0, fits, 0, exact);
            PacketBuffer packet = new Payload(fits).PackService(1);
            Assert.IsNotNull(packet, "4096 bytes after compression");
            Assert.AreEqual(4096, packet.Length);
            byte[] tooLong = new byte[over];
            Buffer.BlockCopy(noise, 0, tooLong, 0, over);
            Assert.IsNull(new Payload(tooLong).PackService(1), "4097 bytes after compression");
            // A long payload that compresses well is sent.
            Assert.IsNotNull(new Payload(new byte[100000]).PackService(1), "100000 zero bytes");
            Assert.IsTrue(PacketBuffer.IsValidLength(4096));
            Assert.IsFalse(PacketBuffer.IsValidLength(4097));
        }

        static PacketBuffer Received(string hex)
        {
            byte[] bytes = NetTestSupport.Hex(hex);
            return new PacketBuffer(bytes, bytes.Length, true);
        }

        [Test]
        public static void UnpackOfPlainPacketsIsBoundedByTheirLength()
        {
            var inbound = new Inbound();
            Assert.IsTrue(inbound.Unpack(Received("00 0E 00 01 00 02 00 04 00 00 12 34 56 78")));
            Assert.AreEqual(10, inbound.Position, "plain payload starts behind the header");
            uint value;
            Assert.IsTrue(inbound.ReadUInt32(out value));
            Assert.AreEqual(0x12345678u, value);
            ushort past;
            Assert.IsFalse(inbound.ReadUInt16(out past), "a field past the packet's length fails, the zeros behind it are not read");
            Assert.AreEqual(14, inbound.Position);

            // Any flag but 1 is plain.
            Assert.IsTrue(inbound.Unpack(Received("00 0C 00 01 00 02 00 04 00 02 AB CD")));
            Assert.AreEqual(10, inbound.Position, "flag 2");
            Assert.IsTrue(inbound.ReadUInt16(out past));
            Assert.AreEqual((ushort)0xABCD, past);

            Assert.IsFalse(inbound.Unpack(Received("00 09 00 01 00 02 00 04 00")), "a header cut short");

            byte[] corrupt = NetTestSupport.Hex("00 10 00 01 00 02 00 04 00 01 78 9C 01 02 03 04");
            NetTestSupport.Throws<CodecError>(() => inbound.Unpack(new PacketBuffer(corrupt, corrupt.Length, true)), "corrupt zlib");
            byte[] bomb = Convert.FromBase64String(ZlibOracle.FourMiBOfZeros);
            var packet = new PacketBuffer(10 + bomb.Length);
            packet.WriteUInt16((ushort)packet.Length);
            packet.WriteUInt16(1);
            packet.WriteUInt16(2);
            packet.WriteUInt16(22);
            packet.WriteUInt16(1);
            packet.WriteBytes(bomb, bomb.Length);
            NetTestSupport.Throws<CodecError>(() => inbound.Unpack(packet), "a payload inflating to 4 MiB");
        }

        [Test]
        public static void ReadersAndBuffersUseBigEndianAndFailWithoutEffect()
        {
            byte[] eight = NetTestSupport.Hex("01 02 03 04 05 06 07 08");
            var reader = new ByteReader(eight);
            ulong value;
            Assert.IsTrue(reader.ReadUInt64(out value));
            Assert.AreEqual(0x0102030405060708UL, value, "ByteReader.ReadUInt64");
            var buffer = new PacketBuffer(eight, 8, true);
            Assert.IsTrue(buffer.ReadUInt64(out value));
            Assert.AreEqual(0x0102030405060708UL, value, "PacketBuffer.ReadUInt64");
            buffer.Position = 0;
            Assert.IsTrue(buffer.WriteUInt64(0x0102030405060708UL));
            NetTestSupport.BytesEqual(eight, Sent(buffer), "WriteUInt64 back");

            var seven = new ByteReader(NetTestSupport.Hex("01 02 03 04 05 06 07"));
            Assert.IsFalse(seven.ReadUInt64(out value), "7 bytes");
            Assert.AreEqual(0, seven.Position, "position unchanged");
            var shortBuffer = new PacketBuffer(eight, 3, false);
            ushort word;
            Assert.IsTrue(shortBuffer.PeekUInt16At(out word, 1));
            Assert.IsFalse(shortBuffer.PeekUInt16At(out word, 2), "peek past the length");
            Assert.IsFalse(shortBuffer.WriteUInt32(1), "write past the length");
            Assert.AreEqual(0, shortBuffer.Position);
            Assert.AreEqual((byte)1, eight[0], "nothing written");
        }

        sealed class TextWriter : ByteWriter
        {
        }

        [Test]
        public static void PayloadTextIsCountedSevenBitAscii()
        {
            var writer = new TextWriter();
            writer.WriteText("h\u00e9\u20ac!");
            writer.WriteText(null);
            NetTestSupport.BytesEqual(NetTestSupport.Hex("00 04 68 3F 3F 21 00 00"), writer.ToArray(), "question marks above 127");
            var longWriter = new TextWriter();
            longWriter.WriteText(new string('a', 65536 + 5));
            byte[] written = longWriter.ToArray();
            Assert.AreEqual((byte)0, written[0]);
            Assert.AreEqual((byte)5, written[1], "the count is the low 16 bits of 65541");

            var reader = new ByteReader(NetTestSupport.Hex("00 03 41 C8 42 41 42 00 7A 7A 43 44 45 46 00 09 41"));
            string text;
            Assert.IsTrue(reader.ReadText(out text));
            Assert.AreEqual("A?B", text, "a byte above 127 reads as a question mark");
            Assert.IsTrue(reader.ReadFixedText(out text, 5));
            Assert.AreEqual("AB", text, "fixed field up to its zero byte");
            Assert.IsTrue(reader.ReadFixedText(out text, 4));
            Assert.AreEqual("CDEF", text, "fixed field without a zero byte");
            int before = reader.Position;
            Assert.IsFalse(reader.ReadText(out text), "count 9 with one byte left");
            Assert.AreEqual(before, reader.Position, "position unchanged");
        }
    }

    static class ByteArrayPrefix
    {
        public static byte[] AsSpanPrefix(this byte[] bytes, int count)
        {
            var prefix = new byte[count];
            Buffer.BlockCopy(bytes, 0, prefix, 0, count);
            return prefix;
        }
    }
}
