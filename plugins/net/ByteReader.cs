using System;
using System.Text;

namespace QNetSdk
{
    // Reads big-endian fields from a byte array. Every read checks that enough bytes remain and
    // returns false without reading or moving Position when they do not. Reads stop at End, which is
    // the array's length unless a packet set it to the packet's own length: a field that runs past a
    // received packet fails instead of reading the zero bytes behind it.
    public class ByteReader
    {
        byte[] m_Data;
        int m_Position;
        int m_End;

        public ByteReader()
            : this(new byte[0])
        {
        }

        public ByteReader(byte[] data)
        {
            SetData(data, 0, data == null ? 0 : data.Length);
        }

        public byte[] Data
        {
            get { return m_Data; }
        }

        public int Position
        {
            get { return m_Position; }
            set { m_Position = value; }
        }

        public int End
        {
            get { return m_End; }
        }

        protected void SetData(byte[] data, int position, int end)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            m_Data = data;
            m_Position = position;
            m_End = Math.Max(0, Math.Min(end, data.Length));
        }

        public bool HasBytes(int n)
        {
            return m_Position >= 0 && m_End - m_Position >= n;
        }

        public bool ReadByte(out byte value)
        {
            value = 0;
            if (!HasBytes(1))
                return false;
            value = m_Data[m_Position++];
            return true;
        }

        public bool ReadUInt16(out ushort value)
        {
            value = 0;
            if (!HasBytes(2))
                return false;
            value = (ushort)((m_Data[m_Position] << 8) | m_Data[m_Position + 1]);
            m_Position += 2;
            return true;
        }

        public bool ReadUInt32(out uint value)
        {
            value = 0;
            if (!HasBytes(4))
                return false;
            value = ((uint)m_Data[m_Position] << 24) | ((uint)m_Data[m_Position + 1] << 16) |
                    ((uint)m_Data[m_Position + 2] << 8) | m_Data[m_Position + 3];
            m_Position += 4;
            return true;
        }

        public bool ReadUInt64(out ulong value)
        {
            value = 0;
            if (!HasBytes(8))
                return false;
            uint high, low;
            ReadUInt32(out high);
            ReadUInt32(out low);
            value = ((ulong)high << 32) | low;
            return true;
        }

        // Copies count bytes to the start of the caller's array.
        public bool ReadBytes(ref byte[] destination, int count)
        {
            if (destination == null || count < 0 || count > destination.Length || !HasBytes(count))
                return false;
            Buffer.BlockCopy(m_Data, m_Position, destination, 0, count);
            m_Position += count;
            return true;
        }

        // Counted text; a byte above 127 reads as a question mark.
        public bool ReadText(out string text)
        {
            text = "";
            int start = m_Position;
            ushort count;
            if (!ReadUInt16(out count))
                return false;
            if (!HasBytes(count))
            {
                m_Position = start;
                return false;
            }
            text = DecodeAscii(m_Data, m_Position, count);
            m_Position += count;
            return true;
        }

        // A field of width bytes holding text up to its first zero byte (the whole field without one).
        public bool ReadFixedText(out string text, int width)
        {
            text = "";
            if (width < 0 || !HasBytes(width))
                return false;
            int length = Array.IndexOf(m_Data, (byte)0, m_Position, width);
            text = DecodeAscii(m_Data, m_Position, length < 0 ? width : length - m_Position);
            m_Position += width;
            return true;
        }

        // Raw bytes behind their 16-bit count.
        public bool ReadRawBytes(out byte[] bytes)
        {
            bytes = new byte[0];
            int start = m_Position;
            ushort count;
            if (!ReadUInt16(out count))
                return false;
            byte[] read = new byte[count];
            if (!ReadBytes(ref read, count))
            {
                m_Position = start;
                return false;
            }
            bytes = read;
            return true;
        }

        static string DecodeAscii(byte[] data, int offset, int count)
        {
            var text = new StringBuilder(count);
            for (int i = 0; i < count; ++i)
            {
                byte b = data[offset + i];
                text.Append(b > 127 ? '?' : (char)b);
            }
            return text.ToString();
        }
    }
}
