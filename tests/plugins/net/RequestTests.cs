using System;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class RequestTests
    {
        static string Header(NetRequest request)
        {
            var bytes = new byte[10];
            Buffer.BlockCopy(request.Packet.Data, 0, bytes, 0, 10);
            return NetTestSupport.ToHex(bytes);
        }

        static byte[] Payload(NetRequest request)
        {
            var bytes = new byte[request.Packet.Length - 10];
            Buffer.BlockCopy(request.Packet.Data, 10, bytes, 0, bytes.Length);
            return bytes;
        }

        [Test]
        public static void RequestsCarryTheirKindIdCodeAndPayload()
        {
            var one = new QNetObject();
            one.PutInt("a", 1);
            object[][] rows = {
                // request, request code, kind, id, payload
                new object[] {new ControlRequest1(), 0, 1, 1, ""},
                new object[] {new ControlRequest3("A", "", "B"), 1, 1, 3, "00 01 42 00 00 00 01 41"},
                new object[] {new ControlRequest3("A"), 1, 1, 3, "00 00 00 00 00 01 41"},
                new object[] {new ControlRequest3("A", "B"), 1, 1, 3, "00 00 00 01 42 00 01 41"},
                new object[] {new ServiceRequest1(2, 0, 30, 65536 + 5), 3, 2, 1, "00 02 00 00 00 1E 00 05"},
                new object[] {new ServiceRequest3("R", "", 1, 8, 0, 1, "12"), 6, 2, 3, "00 01 52 00 00 00 01 00 08 00 00 00 01 00 02 31 32"},
                new object[] {new ServiceRequest8(5, ""), 4, 2, 8, "00 05 00 00"},
                new object[] {new ServiceRequest8(5, null), 4, 2, 8, "00 05 00 00"},
                new object[] {new ServiceRequest13(7), 30, 2, 13, "00 07"},
                new object[] {new ServiceRequest11(), 16, 2, 11, ""},
                new object[] {new ServiceRequest5(), 18, 2, 5, ""},
                new object[] {new ServiceRequest15("h\u00e9"), 8, 2, 15, "00 02 68 3F"},
                new object[] {new ServiceRequest17(3, one), 12, 2, 17, "00 03 00 0B 12 00 01 00 01 61 04 00 00 00 01"},
                new object[] {new ServiceRequest19(4, one), 13, 2, 19, "00 04 00 0B 12 00 01 00 01 61 04 00 00 00 01"},
                new object[] {new ServiceRequest21(5, new QNetObject()), 14, 2, 21, "00 05 00 03 12 00 00"},
                new object[] {new ServiceRequest23(6, new QNetObject()), 10, 2, 23, "00 06 00 03 12 00 00"},
                new object[] {new ServiceRequest24(new QNetObject()), 11, 2, 24, "00 03 12 00 00"},
                new object[] {new ServiceRequest26("x"), 19, 2, 26, "00 01 78"},
                new object[] {new ServiceRequest28("y"), 20, 2, 28, "00 01 79"},
                new object[] {new ServiceRequest30(), 17, 2, 30, ""},
            };
            foreach (object[] row in rows)
            {
                var request = (NetRequest)row[0];
                string name = request.GetType().Name;
                Assert.AreEqual((int)row[1], request.RequestCode, name + " request code");
                byte[] payload = NetTestSupport.Hex((string)row[4]);
                string header = string.Format("{0:X2} {1:X2} 00 01 00 {2:X2} 00 {3:X2} 00 00", (payload.Length + 10) >> 8,
                                              (payload.Length + 10) & 0xFF, (int)row[2], (int)row[3]);
                Assert.AreEqual(header, Header(request), name + " header");
                NetTestSupport.BytesEqual(payload, Payload(request), name + " payload");
            }
        }

        [Test]
        public static void RefusedArgumentsAndOversizedPackets()
        {
            NetTestSupport.Throws<ArgumentNullException>(() => new ControlRequest3(null), "null login text");
            NetTestSupport.Throws<ArgumentNullException>(() => new ServiceRequest15(null), "null text");
            NetTestSupport.Throws<ArgumentNullException>(() => new ServiceRequest17(1, null), "null object");

            var noise = new byte[5000];
            new Random(3).NextBytes(noise);
            var big = new QNetObject();
            big.PutBytes("noise", new ByteStream(noise));
            Assert.IsNull(new ServiceRequest24(big).Packet, "a packet past 4096 bytes is not built");

            var compressible = new QNetObject();
            compressible.PutText("text", new string('a', 3000));
            NetRequest request = new ServiceRequest24(compressible);
            ushort flag;
            Assert.IsTrue(request.Packet.PeekUInt16At(out flag, 8));
            Assert.AreEqual((ushort)1, flag, "a long payload leaves compressed");
        }
    }
}
