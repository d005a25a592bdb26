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
        static extern int NativeCompressAt(ref byte destination, ref UIntPtr destinationLength, byte[] source,
                                           UIntPtr sourceLength, int level);

        [DllImport(Library, EntryPoint = "compressBound")]
        static extern UIntPtr NativeCompressBound(UIntPtr sourceLength);

        [DllImport(Library, EntryPoint = "uncompress")]
        static extern int NativeUncompress(byte[] destination, ref UIntPtr destinationLength, ref byte source,
                                           UIntPtr sourceLength);

        // One whole zlib stream of the data at the default level.
        public static byte[] Compress(byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            byte[] output = new byte[(long)NativeCompressBound(new UIntPtr((ulong)data.Length)).ToUInt64()];
            // The bound always holds the stream.
            int length = CompressInto(data, output, 0, output.Length);
            byte[] compressed = new byte[length];
            Buffer.BlockCopy(output, 0, compressed, 0, length);
            return compressed;
        }

        // Compress's stream of data written to destination[offset .. offset + capacity) instead of an
        // array of its own: its length, or -1 when it is longer than capacity (what the destination
        // holds then is of no use).
        public static int CompressInto(byte[] data, byte[] destination, int offset, int capacity)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            if (destination == null)
                throw new ArgumentNullException("destination");
            if (offset < 0 || capacity < 1 || offset > destination.Length - capacity)
                throw new ArgumentOutOfRangeException("capacity", "range " + offset + "+" + capacity + " of " + destination.Length + " bytes");
            // The native side reads from the array's first element: give an empty input one byte.
            byte[] source = data.Length == 0 ? new byte[1] : data;
            UIntPtr length = new UIntPtr((ulong)capacity);
            int result = NativeCompressAt(ref destination[offset], ref length, source, new UIntPtr((ulong)data.Length), Z_DEFAULT_COMPRESSION);
            if (result == Z_BUF_ERROR)
                return -1;
            if (result != Z_OK)
                throw new InvalidOperationException("zlib compress2 of " + data.Length + " bytes failed with " + result);
            return (int)length.ToUInt64();
        }

        // Inflates the zlib stream at source[offset .. offset + count). Bytes behind the stream's end
        // are ignored. Raises CodecError when the stream is corrupt or incomplete, or when it would
        // inflate to more than limit bytes.
        public static byte[] Inflate(byte[] source, int offset, int count, int limit)
        {
            int length;
            byte[] output = Inflate(source, offset, count, limit, out length);
            byte[] inflated = new byte[length];
            Buffer.BlockCopy(output, 0, inflated, 0, length);
            return inflated;
        }

        // Inflate into an array longer than the bytes it holds, which saves a reader that is bounded by
        // the length anyway another array and a copy: the inflated bytes are its first length.
        public static byte[] Inflate(byte[] source, int offset, int count, int limit, out int length)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (offset < 0 || count < 0 || offset > source.Length - count)
                throw new ArgumentOutOfRangeException("count", "range " + offset + "+" + count + " of " + source.Length + " bytes");
            if (limit < 0)
                throw new ArgumentOutOfRangeException("limit", "inflate limit " + limit);
            // The stream is read where it lies; only an empty one at the array's very end has no
            // element to point at.
            byte[] input = source;
            int start = offset;
            if (offset == source.Length)
            {
                input = new byte[1];
                start = 0;
            }

            // Start near the usual ratio and grow towards the limit; each try starts the stream over,
            // which costs little on payloads of a packet's size.
            int capacity = (int)Math.Min((long)limit, Math.Max(4096L, 4L * count));
            while (true)
            {
                // One spare byte tells a stream of exactly limit bytes from a longer one.
                byte[] output = new byte[capacity + 1];
                UIntPtr produced = new UIntPtr((ulong)output.Length);
                int result = NativeUncompress(output, ref produced, ref input[start], new UIntPtr((ulong)count));
                if (result == Z_OK)
                {
                    length = (int)produced.ToUInt64();
                    if (length > limit)
                        throw TooLong(count, limit);
                    return output;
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
