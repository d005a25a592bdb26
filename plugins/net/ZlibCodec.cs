using System;
using System.Runtime.InteropServices;

namespace QNetSdk
{
    // The zlib format (RFC 1950) of compressed payloads, from the system's zlib. The runtime's own
    // deflate stream writes raw deflate without the zlib header and trailer, which the server does
    // not read.
    public static class ZlibCodec
    {
        const string Library = "libz.so.1";
        const int Z_OK = 0;
        const int Z_BUF_ERROR = -5;
        const int Z_DEFAULT_COMPRESSION = -1;

        [DllImport(Library, EntryPoint = "compress2")]
        static extern int NativeCompress(byte[] destination, ref UIntPtr destinationLength, byte[] source,
                                         UIntPtr sourceLength, int level);

        [DllImport(Library, EntryPoint = "compressBound")]
        static extern UIntPtr NativeCompressBound(UIntPtr sourceLength);

        [DllImport(Library, EntryPoint = "uncompress")]
        static extern int NativeUncompress(byte[] destination, ref UIntPtr destinationLength, byte[] source,
                                           UIntPtr sourceLength);

        // One whole zlib stream of the data at the default level.
        public static byte[] Compress(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            // The native side reads from the array's first element: give an empty input one byte.
            byte[] source = data.Length == 0 ? new byte[1] : data;
            UIntPtr capacity = NativeCompressBound(new UIntPtr((ulong)data.Length));
            byte[] output = new byte[(long)capacity.ToUInt64()];
            UIntPtr length = capacity;
            int result = NativeCompress(output, ref length, source, new UIntPtr((ulong)data.Length), Z_DEFAULT_COMPRESSION);
            if (result != Z_OK)
                throw new InvalidOperationException("zlib compress2 of " + data.Length + " bytes failed with " + result);
            byte[] compressed = new byte[(int)length.ToUInt64()];
            Buffer.BlockCopy(output, 0, compressed, 0, compressed.Length);
            return compressed;
        }

        // Inflates the zlib stream at source[offset .. offset + count). Bytes behind the stream's end
        // are ignored. Raises CodecError when the stream is corrupt or incomplete, or when it would
        // inflate to more than limit bytes.
        public static byte[] Inflate(byte[] source, int offset, int count, int limit)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (offset < 0 || count < 0 || offset > source.Length - count)
                throw new ArgumentOutOfRangeException("count", "range " + offset + "+" + count + " of " + source.Length + " bytes");
            if (limit < 0)
                throw new ArgumentOutOfRangeException("limit", "inflate limit " + limit);
            byte[] input = new byte[Math.Max(count, 1)];
            Buffer.BlockCopy(source, offset, input, 0, count);

            // Start near the usual ratio and grow towards the limit; each try starts the stream over,
            // which costs little on payloads of a packet's size.
            int capacity = (int)Math.Min((long)limit, Math.Max(4096L, 4L * count));
            while (true)
            {
                // One spare byte tells a stream of exactly limit bytes from a longer one.
                byte[] output = new byte[capacity + 1];
                UIntPtr length = new UIntPtr((ulong)output.Length);
                int result = NativeUncompress(output, ref length, input, new UIntPtr((ulong)count));
                if (result == Z_OK)
                {
                    int produced = (int)length.ToUInt64();
                    if (produced > limit)
                        throw TooLong(count, limit);
                    byte[] inflated = new byte[produced];
                    Buffer.BlockCopy(output, 0, inflated, 0, produced);
                    return inflated;
                }
                if (result != Z_BUF_ERROR)
                    throw new CodecError("Corrupt compressed payload: zlib error " + result + " in " + count + " bytes");
                if (capacity >= limit)
                    throw TooLong(count, limit);
                capacity = (int)Math.Min((long)limit, 4L * capacity);
            }
        }

        static CodecError TooLong(int count, int limit)
        {
            return new CodecError("Compressed payload of " + count + " bytes inflates to more than " + limit + " bytes");
        }
    }
}
