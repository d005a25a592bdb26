using System;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    // The byte vectors of the wire formats in one table: packets, payload text, requests, the
    // serializer stream and the byte form of typed values.
    public static class ByteVectorTests
    {
        sealed class Raw : ServiceMessage
        {
            public Raw(int count)
            {
                WriteBytes(new byte[count], count);
            }
        }

        sealed class Text : ByteWriter
        {
            public Text(string text)
            {
                WriteText(text);
            }
        }

        // Raw bytes between other fields: a whole array and the first count bytes of another.
        sealed class Fields : ByteWriter
        {
            public Fields(byte[] whole, byte[] partial, int count)
            {
                WriteUInt16(0x0102);
                WriteBytes(whole, whole.Length);
                WriteBytes(partial, count);
                WriteByte(9);
            }
        }

        static byte[] Packet(PacketBuffer packet, int count)
        {
            var bytes = new byte[count];
            Buffer.BlockCopy(packet.Data, 0, bytes, 0, count);
            return bytes;
        }

        static byte[] Payload(NetRequest request)
        {
            var bytes = new byte[request.Packet.Length - 10];
            Buffer.BlockCopy(request.Packet.Data, 10, bytes, 0, bytes.Length);
            return bytes;
        }

        static byte[] Stream(Action<ByteStream> write)
        {
            var stream = new ByteStream();
            write(stream);
            return stream.Bytes;
        }

        static byte[] Value(ValueTypeCode code, object data)
        {
            return Stream(s => BinaryCodec.Instance.EncodeValue(s, code, data));
        }

        [Test]
        public static void WireBytes()
        {
            var one = new QNetObject();
            one.PutInt("a", 1);
            var eight = new PacketBuffer(NetTestSupport.Hex("01 02 03 04 05 06 07 08"), 8, true);
            ulong value;
            eight.ReadUInt64(out value);
            var back = new PacketBuffer(8);
            back.WriteUInt64(value);

            object[][] rows = {
                new object[] {"empty control packet", (Func<byte[]>)(() => Packet(new ControlRequest1().Packet, 10)), "00 0A 00 01 00 01 00 01 00 00"},
                new object[] {"empty service packet", (Func<byte[]>)(() => Packet(new ServiceRequest30().Packet, 10)), "00 0A 00 01 00 02 00 1E 00 00"},
                new object[] {"255 bytes plain", (Func<byte[]>)(() => Packet(new Raw(255).PackService(9), 10)), "01 09 00 01 00 02 00 09 00 00"},
                new object[] {"ReadUInt64 and WriteUInt64", (Func<byte[]>)(() => Packet(back, 8)), "01 02 03 04 05 06 07 08"},
                new object[] {"login request A, empty, B", (Func<byte[]>)(() => Payload(new ControlRequest3("A", "", "B"))), "00 01 42 00 00 00 01 41"},
                new object[] {"join request 5, empty", (Func<byte[]>)(() => Payload(new ServiceRequest8(5, ""))), "00 05 00 00"},
                new object[] {"join request 5, null", (Func<byte[]>)(() => Payload(new ServiceRequest8(5, null))), "00 05 00 00"},
                new object[] {"2^16 + 5 as u16", (Func<byte[]>)(() => Payload(new ServiceRequest13(65536 + 5))), "00 05"},
                new object[] {"u16, whole array, two of three, byte", (Func<byte[]>)(() => new Fields(new byte[] {0xAA, 0xBB}, new byte[] {0xCC, 0xDD, 0xEE}, 2).ToArray()), "01 02 AA BB CC DD 09"},
                new object[] {"? above 127", (Func<byte[]>)(() => new Text("\u00e9!").ToArray()), "00 02 3F 21"},
                new object[] {"stream int 1", (Func<byte[]>)(() => Stream(s => s.WriteInt(1))), "00 00 00 01"},
                new object[] {"stream text abc", (Func<byte[]>)(() => Stream(s => s.WriteText("abc"))), "00 03 61 62 63"},
                new object[] {"empty object", (Func<byte[]>)(() => new QNetObject().Encode().Bytes), "12 00 00"},
                new object[] {"empty list", (Func<byte[]>)(() => new ValueArray().Encode().Bytes), "11 00 00"},
                new object[] {"object a = int 1", (Func<byte[]>)(() => one.Encode().Bytes), "12 00 01 00 01 61 04 00 00 00 01"},
                new object[] {"bool true", (Func<byte[]>)(() => Value(ValueTypeCode.Bool, true)), "01 01"},
                new object[] {"int16 -2", (Func<byte[]>)(() => Value(ValueTypeCode.Short, (short)-2)), "03 FF FE"},
                new object[] {"float 1", (Func<byte[]>)(() => Value(ValueTypeCode.Float, 1f)), "06 3F 80 00 00"},
                new object[] {"double 1", (Func<byte[]>)(() => Value(ValueTypeCode.Double, 1.0)), "07 3F F0 00 00 00 00 00 00"},
                new object[] {"null", (Func<byte[]>)(() => Value(ValueTypeCode.Null, null)), "00"},
                new object[] {"three bytes", (Func<byte[]>)(() => Value(ValueTypeCode.Bytes, new ByteStream(new byte[] {7, 8, 9}))), "0A 00 00 00 03 07 08 09"},
                new object[] {"text h\u00e9", (Func<byte[]>)(() => Value(ValueTypeCode.Text, "h\u00e9")), "08 00 03 68 C3 A9"},
                new object[] {"int32 array", (Func<byte[]>)(() => Value(ValueTypeCode.IntArray, new[] {1, -1})), "0C 00 02 00 00 00 01 FF FF FF FF"},
                new object[] {"text array", (Func<byte[]>)(() => Value(ValueTypeCode.TextArray, new[] {"a", ""})), "10 00 02 00 01 61 00 00"},
            };
            foreach (object[] row in rows)
            {
                NetTestSupport.BytesEqual(NetTestSupport.Hex((string)row[2]), ((Func<byte[]>)row[1])(), (string)row[0]);
            }
            Assert.AreEqual(0x0102030405060708UL, value, "ReadUInt64 of 01..08");
        }
    }
}
