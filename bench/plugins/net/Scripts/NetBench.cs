using System;
using System.IO;
using QNetSdk;

namespace NetBench
{
    // The managed workloads of the network kit's benchmark, called from the native benchmark loop.
    public static class Workloads
    {
        static QNetObject s_Payload;
        static QNetObject s_Entries;

        // An object of about 3 KB in its byte form: game-like keys and mixed values.
        static QNetObject Payload()
        {
            if (s_Payload == null)
            {
                s_Payload = new QNetObject();
                for (int i = 0; i < 43; ++i)
                {
                    var pose = new QNetObject();
                    pose.PutFloat("posX", i * 1.5f);
                    pose.PutFloat("posY", 0.25f);
                    pose.PutFloat("posZ", -i);
                    pose.PutLong("time", 1700000000000L + i);
                    pose.PutText("who", "player" + (i % 8));
                    s_Payload.PutObject("p" + i, pose);
                }
            }
            return s_Payload;
        }

        // The byte form the native baseline compresses.
        public static byte[] PayloadBytes()
        {
            return Payload().Encode().Bytes;
        }

        sealed class Inbound : NetMessage
        {
            public byte[] Read()
            {
                byte[] bytes;
                ReadRawBytes(out bytes);
                return bytes;
            }
        }

        static byte[] s_PayloadBytes;

        // Packs the payload's bytes into a message (compressed) and unpacks the packet as a receiver
        // would; the object is encoded once, outside the loop.
        public static int PackUnpack(int count)
        {
            if (s_PayloadBytes == null)
                s_PayloadBytes = PayloadBytes();
            int total = 0;
            for (int i = 0; i < count; ++i)
            {
                PacketBuffer packet = new ServiceMessage24(s_PayloadBytes).PackMessage();
                var inbound = new Inbound();
                inbound.Unpack(new PacketBuffer(packet.Data, packet.Length, true));
                total += inbound.Read().Length;
            }
            return total;
        }

        static QNetObject Entries()
        {
            if (s_Entries == null)
            {
                s_Entries = new QNetObject();
                for (int i = 0; i < 200; ++i)
                {
                    switch (i % 4)
                    {
                        case 0: s_Entries.PutInt("k" + i, i); break;
                        case 1: s_Entries.PutFloat("k" + i, i * 0.5f); break;
                        case 2: s_Entries.PutLong("k" + i, i * 1000L); break;
                        default: s_Entries.PutText("k" + i, "value" + i); break;
                    }
                }
            }
            return s_Entries;
        }

        // Encodes and decodes an object of 200 entries.
        public static int EncodeDecode(int count)
        {
            QNetObject entries = Entries();
            int total = 0;
            for (int i = 0; i < count; ++i)
            {
                ByteStream encoded = entries.Encode();
                total += QNetObject.Decode(encoded).Size();
            }
            return total;
        }

        // The same keys and values through a BinaryWriter and a BinaryReader (little-endian, no
        // type bytes): the plain baseline of the codec.
        public static int WriterReaderLoop(int count)
        {
            Entries();
            int total = 0;
            for (int n = 0; n < count; ++n)
            {
                var memory = new MemoryStream();
                var writer = new BinaryWriter(memory);
                writer.Write((short)200);
                for (int i = 0; i < 200; ++i)
                {
                    writer.Write("k" + i);
                    switch (i % 4)
                    {
                        case 0: writer.Write(i); break;
                        case 1: writer.Write(i * 0.5f); break;
                        case 2: writer.Write(i * 1000L); break;
                        default: writer.Write("value" + i); break;
                    }
                }
                writer.Flush();
                memory.Position = 0;
                var reader = new BinaryReader(memory);
                int entries = reader.ReadInt16();
                for (int i = 0; i < entries; ++i)
                {
                    reader.ReadString();
                    switch (i % 4)
                    {
                        case 0: reader.ReadInt32(); break;
                        case 1: reader.ReadSingle(); break;
                        case 2: reader.ReadInt64(); break;
                        default: reader.ReadString(); break;
                    }
                }
                total += entries;
            }
            return total;
        }
    }
}
