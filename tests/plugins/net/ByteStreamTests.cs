using System;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class ByteStreamTests
    {
        struct WriteCase
        {
            public string Name;
            public Action<ByteStream> Write;
            public Func<ByteStream, object> Read;
            public object Value;
            public string Bytes;

            public WriteCase(string name, Action<ByteStream> write, Func<ByteStream, object> read, object value, string bytes)
            {
                Name = name;
                Write = write;
                Read = read;
                Value = value;
                Bytes = bytes;
            }
        }

        [Test]
        public static void NumbersAndTextsAreBigEndianAndReadBack()
        {
            WriteCase[] cases = {
                new WriteCase("int 1", s => s.WriteInt(1), s => s.ReadInt(), 1, "00 00 00 01"),
                new WriteCase("int -2", s => s.WriteInt(-2), s => s.ReadInt(), -2, "FF FF FF FE"),
                new WriteCase("short -2", s => s.WriteShort(-2), s => s.ReadShort(), (short)-2, "FF FE"),
                new WriteCase("ushort 65535", s => s.WriteUShort(65535), s => s.ReadUShort(), (ushort)65535, "FF FF"),
                new WriteCase("long", s => s.WriteLong(0x0102030405060708), s => s.ReadLong(), 0x0102030405060708L, "01 02 03 04 05 06 07 08"),
                new WriteCase("float 1", s => s.WriteFloat(1f), s => s.ReadFloat(), 1f, "3F 80 00 00"),
                new WriteCase("double 1", s => s.WriteDouble(1.0), s => s.ReadDouble(), 1.0, "3F F0 00 00 00 00 00 00"),
                new WriteCase("bool true", s => s.WriteBool(true), s => s.ReadBool(), true, "01"),
                new WriteCase("bool false", s => s.WriteBool(false), s => s.ReadBool(), false, "00"),
                new WriteCase("byte from int", s => s.WriteByte(200), s => s.ReadByte(), (byte)200, "C8"),
                new WriteCase("text abc", s => s.WriteText("abc"), s => s.ReadText(), "abc", "00 03 61 62 63"),
                new WriteCase("text with é", s => s.WriteText("h\u00e9"), s => s.ReadText(), "h\u00e9", "00 03 68 C3 A9"),
                new WriteCase("empty text", s => s.WriteText(""), s => s.ReadText(), "", "00 00"),
            };
            foreach (WriteCase row in cases)
            {
                var stream = new ByteStream();
                row.Write(stream);
                NetTestSupport.BytesEqual(NetTestSupport.Hex(row.Bytes), stream.Bytes, row.Name);
                Assert.AreEqual(row.Value, row.Read(stream), row.Name + " read back");
                Assert.AreEqual(0, stream.BytesAvailable, row.Name + " bytes left");
            }
        }

        [Test]
        public static void TextLengthLimitCountsEncodedBytes()
        {
            var stream = new ByteStream();
            stream.WriteText(new string('a', 32768));
            Assert.AreEqual(32770, stream.Length, "32768 letters and their count");
            Assert.AreEqual(32768, stream.ReadText().Length, "read back");
            string[] refused = {new string('a', 32769), new string('\u00e9', 16385), new string('\u20ac', 10923)};
            foreach (string text in refused)
            {
                var empty = new ByteStream();
                NetTestSupport.Throws<FormatException>(() => empty.WriteText(text), text.Length + " characters");
                Assert.AreEqual(0, empty.Length, "nothing written for " + text.Length + " characters");
            }
        }

        [Test]
        public static void ReadsPastTheEndRaiseAndTakeNothing()
        {
            var stream = new ByteStream(NetTestSupport.Hex("00 05 61 62 00"));
            Assert.AreEqual(0x0005, (int)stream.ReadUShort());
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => stream.ReadInt(), "int from 3 bytes");
            Assert.AreEqual(2, stream.Position, "position after the failed int");
            stream.Position = 0;
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => stream.ReadText(), "text of 5 from 3 bytes");
            Assert.AreEqual(0, stream.Position, "position after the failed text");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => stream.ReadBytes(-1), "a negative count");
            NetTestSupport.Throws<OverflowException>(() => stream.WriteByte(256), "byte 256");

            stream.Position = 9;
            Assert.AreEqual(0, stream.BytesAvailable, "position beyond the end");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => stream.ReadByte(), "byte beyond the end");
            stream.Position = -1;
            Assert.AreEqual(0, stream.BytesAvailable, "negative position");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => stream.ReadByte(), "byte before the start");
        }

        [Test]
        public static void WritesAppendWhateverThePosition()
        {
            var stream = new ByteStream(NetTestSupport.Hex("02 07"));
            Assert.IsFalse(stream.ReadBool(), "02 is not true");
            stream.Position = 0;
            stream.WriteBytes(NetTestSupport.Hex("AA BB CC DD"), 1, 2);
            NetTestSupport.BytesEqual(NetTestSupport.Hex("02 07 BB CC"), stream.Bytes, "after appending");
            Assert.AreEqual(0, stream.Position, "position kept");
            NetTestSupport.Throws<ArgumentOutOfRangeException>(() => stream.WriteBytes(new byte[2], 1, 2), "range past the source");
        }
    }
}
