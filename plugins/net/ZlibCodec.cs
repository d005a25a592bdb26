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

        const int Z_STREAM_END = 1;
        const int Z_NO_FLUSH = 0;

        // zlib's z_stream on this platform: pointers and unsigned long are pointer-sized.
        [StructLayout(LayoutKind.Sequential)]
        struct ZStream
        {
            public IntPtr NextIn;
            public uint AvailIn;
            public UIntPtr TotalIn;
            public IntPtr NextOut;
            public uint AvailOut;
            public UIntPtr TotalOut;
            public IntPtr Message;
            public IntPtr State;
            public IntPtr Allocate;
            public IntPtr Free;
            public IntPtr Opaque;
            public int DataType;
            public UIntPtr Adler;
            public UIntPtr Reserved;
        }

        [DllImport(Library, EntryPoint = "zlibVersion")]
        static extern IntPtr NativeVersion();

        [DllImport(Library, EntryPoint = "inflateInit_")]
        static extern int NativeInflateInit(IntPtr stream, IntPtr version, int streamSize);

        [DllImport(Library, EntryPoint = "inflate")]
        static extern int NativeInflate(IntPtr stream, int flush);

        [DllImport(Library, EntryPoint = "inflateEnd")]
        static extern int NativeInflateEnd(IntPtr stream);

        static long s_TotalInflated;
        [ThreadStatic] static byte[] t_Scratch;

        // Bytes zlib has written while inflating payloads in this process, those of refused ones
        // included: what inflating has cost, which the limit bounds for each payload.
        public static long TotalInflated
        {
            get { return System.Threading.Interlocked.Read(ref s_TotalInflated); }
        }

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
        // the length anyway another array and a copy: the inflated bytes are its first length. The
        // stream is inflated once, into an array that grows as it fills, and abandoned as soon as it
        // has given one byte more than limit: a payload that inflates past the limit costs no more
        // than the limit.
        public static byte[] Inflate(byte[] source, int offset, int count, int limit, out int length)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (offset < 0 || count < 0 || offset > source.Length - count)
                throw new ArgumentOutOfRangeException("count", "range " + offset + "+" + count + " of " + source.Length + " bytes");
            if (limit < 0)
                throw new ArgumentOutOfRangeException("limit", "inflate limit " + limit);
            // One spare byte tells a stream of exactly limit bytes from a longer one. The stream is
            // inflated into this thread's scratch array, which grows as payloads need and is kept:
            // a refused payload allocates nothing, a good one the array it is copied into.
            long most = (long)limit + 1;
            byte[] output = t_Scratch;
            if (output == null || output.Length < Math.Min(most, Math.Max(4096L, 4L * count)))
                output = t_Scratch = new byte[Math.Min(most, Math.Max(4096L, 4L * count))];
            // zlib keeps the stream record's address: it stays pinned, as the arrays it points into
            // are while it inflates.
            var stream = new ZStream[1];
            GCHandle streamPin = GCHandle.Alloc(stream, GCHandleType.Pinned);
            GCHandle inputPin = GCHandle.Alloc(source, GCHandleType.Pinned);
            IntPtr record = streamPin.AddrOfPinnedObject();
            bool started = false;
            long produced = 0;
            try
            {
                stream[0].NextIn = new IntPtr(inputPin.AddrOfPinnedObject().ToInt64() + offset);
                stream[0].AvailIn = (uint)count;
                int result = NativeInflateInit(record, NativeVersion(), Marshal.SizeOf(typeof(ZStream)));
                if (result != Z_OK)
                    throw new InvalidOperationException("zlib inflateInit failed with " + result);
                started = true;
                while (true)
                {
                    // A scratch array left larger by a higher limit is used up to this one's.
                    long window = Math.Min(output.Length, most);
                    GCHandle outputPin = GCHandle.Alloc(output, GCHandleType.Pinned);
                    stream[0].NextOut = new IntPtr(outputPin.AddrOfPinnedObject().ToInt64() + produced);
                    stream[0].AvailOut = (uint)(window - produced);
                    result = NativeInflate(record, Z_NO_FLUSH);
                    outputPin.Free();
                    produced = window - stream[0].AvailOut;
                    if (result == Z_STREAM_END)
                    {
                        if (produced > limit)
                            throw TooLong(count, limit);
                        length = (int)produced;
                        byte[] inflated = new byte[length];
                        Buffer.BlockCopy(output, 0, inflated, 0, length);
                        return inflated;
                    }
                    if (result != Z_OK && result != Z_BUF_ERROR)
                        throw new CodecError("Corrupt compressed payload: zlib error " + result + " in " + count + " bytes");
                    if (stream[0].AvailOut != 0)
                    {
                        // Room left, no input left and no end: the stream stops short.
                        if (stream[0].AvailIn == 0)
                            throw new CodecError("Corrupt compressed payload: the zlib stream in " + count + " bytes is cut short");
                        continue;
                    }
                    if (produced >= most)
                        throw TooLong(count, limit);
                    byte[] larger = new byte[Math.Min(most, 4L * output.Length)];
                    Buffer.BlockCopy(output, 0, larger, 0, (int)produced);
                    output = t_Scratch = larger;
                }
            }
            finally
            {
                if (started)
                    NativeInflateEnd(record);
                inputPin.Free();
                streamPin.Free();
                System.Threading.Interlocked.Add(ref s_TotalInflated, produced);
            }
        }

        static CodecError TooLong(int count, int limit)
        {
            return new CodecError("Compressed payload of " + count + " bytes inflates to more than " + limit + " bytes");
        }
    }
}
