using System;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class ZlibCodecTests
    {
        static byte[] Inflate(string base64)
        {
            byte[] stream = Convert.FromBase64String(base64);
            return ZlibCodec.Inflate(stream, 0, stream.Length, KitSettings.InflateLimit);
        }

        [Test]
        public static void PythonStreamsAtEveryLevelInflateInTheKit()
        {
            foreach (string[] row in ZlibOracle.Streams)
            {
                byte[] original = Convert.FromBase64String(row[1]);
                NetTestSupport.BytesEqual(original, Inflate(row[2]), row[0]);
                // Zero bytes behind the stream's end, as in a received packet's array, are ignored.
                byte[] stream = Convert.FromBase64String(row[2]);
                byte[] padded = new byte[stream.Length + 300];
                Buffer.BlockCopy(stream, 0, padded, 5, stream.Length);
                NetTestSupport.BytesEqual(original, ZlibCodec.Inflate(padded, 5, padded.Length - 5, 1 << 20), row[0] + " padded");
            }
        }

        [Test]
        public static void KitStreamsInflateInPython()
        {
            var random = new Random(7);
            byte[] noise = new byte[3000];
            random.NextBytes(noise);
            byte[] text = System.Text.Encoding.ASCII.GetBytes(new string('a', 2000) + "room user score pose");
            byte[][] payloads = {new byte[0], new byte[256], text, noise};
            const string script = "import sys, zlib\n" +
                                  "data = sys.stdin.buffer.read()\n" +
                                  "out = b''\n" +
                                  "while data:\n" +
                                  "    n = int.from_bytes(data[:4], 'big')\n" +
                                  "    plain = zlib.decompress(data[4:4 + n])\n" +
                                  "    out += len(plain).to_bytes(4, 'big') + plain\n" +
                                  "    data = data[4 + n:]\n" +
                                  "sys.stdout.buffer.write(out)\n";
            var framed = new ByteStream();
            foreach (byte[] payload in payloads)
            {
                byte[] compressed = ZlibCodec.Compress(payload);
                Assert.AreEqual((byte)0x78, compressed[0], "zlib header of a " + payload.Length + "-byte payload");
                framed.WriteInt(compressed.Length);
                framed.WriteBytes(compressed);
            }
            var inflated = new ByteStream(NetTestSupport.RunPython(script, framed.Bytes));
            foreach (byte[] payload in payloads)
                NetTestSupport.BytesEqual(payload, inflated.ReadBytes(inflated.ReadInt()), payload.Length + "-byte payload");
            Assert.AreEqual(0, inflated.BytesAvailable, "bytes left");
        }

        // A stream written into a larger array (a packet behind its header) is Compress's stream,
        // in its place and nothing around it; one byte less room than it needs is refused.
        [Test]
        public static void CompressIntoWritesTheSameStreamInPlace()
        {
            var random = new Random(11);
            byte[] noise = new byte[3000];
            random.NextBytes(noise);
            byte[] text = System.Text.Encoding.ASCII.GetBytes(new string('b', 1500) + "pose time who");
            byte[][] payloads = {new byte[0], text, noise};
            const int offset = 3;
            foreach (byte[] payload in payloads)
            {
                string name = payload.Length + "-byte payload";
                byte[] expected = ZlibCodec.Compress(payload);
                byte[] destination = new byte[offset + expected.Length + 4];
                for (int i = 0; i < destination.Length; ++i)
                    destination[i] = 0xEE;
                Assert.AreEqual(expected.Length, ZlibCodec.CompressInto(payload, destination, offset, expected.Length), name);
                byte[] written = new byte[expected.Length];
                Buffer.BlockCopy(destination, offset, written, 0, written.Length);
                NetTestSupport.BytesEqual(expected, written, name);
                for (int i = 0; i < destination.Length; ++i)
                    if (i < offset || i >= offset + expected.Length)
                        Assert.AreEqual((byte)0xEE, destination[i], name + ": byte " + i + " outside the stream");
                Assert.AreEqual(-1, ZlibCodec.CompressInto(payload, destination, offset, expected.Length - 1), name + " with a byte too few");
            }
        }

        // What inflating costs, counted in the bytes zlib writes: a payload within the limit costs its
        // length, one past it no more than the limit and the byte that shows it is longer, however
        // far past the limit it would inflate, whatever the limit, and whichever array it lies in.
        [Test]
        public static void InflatingARefusedPayloadStopsOneBytePastTheLimit()
        {
            byte[] text = Convert.FromBase64String(ZlibOracle.Streams[2][2]);
            int textLength = Convert.FromBase64String(ZlibOracle.Streams[2][1]).Length;
            var rows = new[] {
                new { Name = "exactly the limit", Stream = ZlibOracle.ExactlyOneMiBOfZeros, Limit = 1 << 20, Length = 1 << 20, Inflated = 1L << 20 },
                new { Name = "one byte past the limit", Stream = ZlibOracle.OneMiBAndOneByteOfZeros, Limit = 1 << 20, Length = -1, Inflated = (1L << 20) + 1 },
                new { Name = "4 MiB", Stream = ZlibOracle.FourMiBOfZeros, Limit = 1 << 20, Length = -1, Inflated = (1L << 20) + 1 },
                new { Name = "4 MiB, a limit of 100 bytes", Stream = ZlibOracle.FourMiBOfZeros, Limit = 100, Length = -1, Inflated = 101L },
                new { Name = "4 MiB, a limit of 0", Stream = ZlibOracle.FourMiBOfZeros, Limit = 0, Length = -1, Inflated = 1L },
                new { Name = "text, a limit of 100 bytes", Stream = ZlibOracle.Streams[2][2], Limit = 100, Length = -1, Inflated = 101L },
                new { Name = "text within its limit", Stream = ZlibOracle.Streams[2][2], Limit = textLength, Length = textLength, Inflated = (long)textLength },
                // After a limit of 1 MiB has grown the scratch array, a lower limit still holds.
                new { Name = "4 MiB after a larger limit", Stream = ZlibOracle.FourMiBOfZeros, Limit = 4096, Length = -1, Inflated = 4097L },
            };
            foreach (var row in rows)
            {
                byte[] stream = Convert.FromBase64String(row.Stream);
                // Behind two bytes of something else, as a payload behind its packet's header.
                byte[] packet = new byte[stream.Length + 2];
                Buffer.BlockCopy(stream, 0, packet, 2, stream.Length);
                long before = ZlibCodec.TotalInflated;
                int length = -1;
                try
                {
                    ZlibCodec.Inflate(packet, 2, stream.Length, row.Limit, out length);
                }
                catch (CodecError error)
                {
                    Assert.IsTrue(error.Message.Contains("inflates to more than " + row.Limit + " bytes"), row.Name + ": " + error.Message);
                }
                Assert.AreEqual(row.Length, length, row.Name + ": length");
                Assert.AreEqual(row.Inflated, ZlibCodec.TotalInflated - before, row.Name + ": bytes inflated");
            }
            Assert.AreEqual(textLength, ZlibCodec.Inflate(text, 0, text.Length, textLength).Length, "the array holds the bytes inflated");
        }

        [Test]
        public static void InflateStopsAtTheLimitAndOnDamage()
        {
            Assert.AreEqual(1 << 20, Inflate(ZlibOracle.ExactlyOneMiBOfZeros).Length, "exactly the limit");
            string[][] refused = {
                new[] {"one byte past the limit", ZlibOracle.OneMiBAndOneByteOfZeros, "inflates to more than 1048576 bytes"},
                new[] {"4 MiB", ZlibOracle.FourMiBOfZeros, "inflates to more than 1048576 bytes"},
                new[] {"corrupt", ZlibOracle.Corrupt, "Corrupt compressed payload"},
                new[] {"bad header", ZlibOracle.BadHeader, "Corrupt compressed payload"},
                new[] {"truncated", ZlibOracle.Truncated, "Corrupt compressed payload"},
                new[] {"empty", "", "Corrupt compressed payload"},
            };
            foreach (string[] row in refused)
            {
                try
                {
                    Inflate(row[1]);
                    Assert.Fail(row[0] + ": inflated");
                }
                catch (CodecError error)
                {
                    Assert.IsTrue(error.Message.Contains(row[2]), row[0] + ": " + error.Message);
                }
            }
            // The limit is a setting.
            byte[] text = Convert.FromBase64String(ZlibOracle.Streams[2][2]);
            NetTestSupport.Throws<CodecError>(() => ZlibCodec.Inflate(text, 0, text.Length, 100), "a limit of 100 bytes");
        }
    }
}
