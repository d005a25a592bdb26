using System;
using System.Text;

namespace QNetSdk
{
    // The growable buffer of serialized objects. Writes append at the end whatever Position is;
    // reads start at Position. Numbers are big-endian on every machine, text is UTF-8 behind an
    // unsigned 16-bit byte count.
    public class ByteStream
    {
        // The most bytes a text may take, counted by WriteText's rule.
        public const int MaxTextBytes = 32768;

        byte[] m_Bytes;
        int m_Position;

        public ByteStream()
        {
            m_Bytes = new byte[0];
        }

        public ByteStream(byte[] bytes)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            m_Bytes = bytes;
        }

        public byte[] Bytes
        {
            get { return m_Bytes; }
            set
            {
                if (value == null)
                    throw new ArgumentNullException("value");
                m_Bytes = value;
            }
        }

        public int Length
        {
            get { return m_Bytes.Length; }
        }

        public int Position
        {
            get { return m_Position; }
            set { m_Position = value; }
        }

        public int BytesAvailable
        {
            get
            {
                int left = m_Bytes.Length - m_Position;
                return left >= 0 && left <= m_Bytes.Length ? left : 0;
            }
        }

        // --- writing ---

        public void WriteByte(byte value)
        {
            Append(new byte[] {value}, 0, 1);
        }

        public void WriteByte(int value)
        {
            WriteByte(checked((byte)value));
        }

        public void WriteBytes(byte[] bytes)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            Append(bytes, 0, bytes.Length);
        }

        public void WriteBytes(byte[] bytes, int offset, int count)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            if (offset < 0 || count < 0 || offset > bytes.Length - count)
                throw new ArgumentOutOfRangeException("count", "range " + offset + "+" + count + " of " + bytes.Length + " bytes");
            Append(bytes, offset, count);
        }

        public void WriteBool(bool value)
        {
            WriteByte((byte)(value ? 1 : 0));
        }

        public void WriteShort(short value)
        {
            WriteBigEndian(BitConverter.GetBytes(value));
        }

        public void WriteUShort(ushort value)
        {
            WriteBigEndian(BitConverter.GetBytes(value));
        }

        public void WriteInt(int value)
        {
            WriteBigEndian(BitConverter.GetBytes(value));
        }

        public void WriteLong(long value)
        {
            WriteBigEndian(BitConverter.GetBytes(value));
        }

        public void WriteFloat(float value)
        {
            WriteBigEndian(BitConverter.GetBytes(value));
        }

        public void WriteDouble(double value)
        {
            WriteBigEndian(BitConverter.GetBytes(value));
        }

        public void WriteText(string text)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            int count = 0;
            foreach (char c in text)
                count += c >= 1 && c <= 127 ? 1 : c > 2047 ? 3 : 2;
            if (count > MaxTextBytes)
                throw new FormatException("Text of " + text.Length + " characters takes " + count +
                                          " bytes, more than the " + MaxTextBytes + " a serialized text may hold");
            byte[] encoded = Encoding.UTF8.GetBytes(text);
            WriteUShort((ushort)encoded.Length);
            Append(encoded, 0, encoded.Length);
        }

        // --- reading ---

        public byte ReadByte()
        {
            Require(1);
            return m_Bytes[m_Position++];
        }

        public bool ReadBool()
        {
            return ReadByte() == 1;
        }

        public byte[] ReadBytes(int count)
        {
            if (count < 0)
                throw new ArgumentOutOfRangeException("count", "reading " + count + " bytes");
            Require(count);
            byte[] bytes = new byte[count];
            Buffer.BlockCopy(m_Bytes, m_Position, bytes, 0, count);
            m_Position += count;
            return bytes;
        }

        public short ReadShort()
        {
            return BitConverter.ToInt16(ReadBigEndian(2), 0);
        }

        public ushort ReadUShort()
        {
            return BitConverter.ToUInt16(ReadBigEndian(2), 0);
        }

        public int ReadInt()
        {
            return BitConverter.ToInt32(ReadBigEndian(4), 0);
        }

        public long ReadLong()
        {
            return BitConverter.ToInt64(ReadBigEndian(8), 0);
        }

        public float ReadFloat()
        {
            return BitConverter.ToSingle(ReadBigEndian(4), 0);
        }

        public double ReadDouble()
        {
            return BitConverter.ToDouble(ReadBigEndian(8), 0);
        }

        public string ReadText()
        {
            int length = ReadUShort();
            if (!HasBytesLeft(length))
            {
                m_Position -= 2;
                Require(length + 2);
            }
            string text = Encoding.UTF8.GetString(m_Bytes, m_Position, length);
            m_Position += length;
            return text;
        }

        // --- helpers ---

        bool HasBytesLeft(int count)
        {
            return m_Position >= 0 && m_Position <= m_Bytes.Length && m_Bytes.Length - m_Position >= count;
        }

        // Nothing is read partially: a read that does not fit raises before taking any byte.
        void Require(int count)
        {
            if (!HasBytesLeft(count))
                throw new ArgumentOutOfRangeException("count", "reading " + count + " bytes at position " + m_Position +
                                                                   " of a " + m_Bytes.Length + "-byte stream");
        }

        void Append(byte[] source, int offset, int count)
        {
            byte[] grown = new byte[m_Bytes.Length + count];
            Buffer.BlockCopy(m_Bytes, 0, grown, 0, m_Bytes.Length);
            Buffer.BlockCopy(source, offset, grown, m_Bytes.Length, count);
            m_Bytes = grown;
        }

        void WriteBigEndian(byte[] native)
        {
            if (BitConverter.IsLittleEndian)
                Array.Reverse(native);
            Append(native, 0, native.Length);
        }

        byte[] ReadBigEndian(int count)
        {
            byte[] bytes = ReadBytes(count);
            if (BitConverter.IsLittleEndian)
                Array.Reverse(bytes);
            return bytes;
        }
    }
}
