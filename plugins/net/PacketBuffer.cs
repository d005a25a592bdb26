using System;

namespace QNetSdk
{
    // One packet in memory: an array (a fresh zero-filled 4096-byte one unless the caller's own),
    // the number of valid bytes and a read/write position. Reads and writes are bounded by Length, not
    // by the array, and return false without effect when they do not fit.
    public class PacketBuffer
    {
        readonly byte[] m_Data;
        int m_Length;
        int m_Position;

        public PacketBuffer()
        {
            m_Data = new byte[KitSettings.MaxPacketLength];
        }

        public PacketBuffer(int length)
            : this()
        {
            if (length < 0 || length > m_Data.Length)
                throw new ArgumentOutOfRangeException("length", "a packet of " + length + " bytes (at most " + m_Data.Length + ")");
            m_Length = length;
        }

        public PacketBuffer(byte[] source, int length, bool copy)
        {
            if (source == null)
                throw new ArgumentNullException("source");
            if (length < 0 || length > source.Length || (copy && length > KitSettings.MaxPacketLength))
                throw new ArgumentOutOfRangeException("length", "a packet of " + length + " bytes from a " + source.Length + "-byte array");
            if (copy)
            {
                m_Data = new byte[KitSettings.MaxPacketLength];
                Buffer.BlockCopy(source, 0, m_Data, 0, length);
            }
            else
            {
                m_Data = source;
            }
            m_Length = length;
        }

        public static bool IsValidLength(int n)
        {
            return n <= KitSettings.MaxPacketLength;
        }

        public byte[] Data
        {
            get { return m_Data; }
        }

        public int Length
        {
            get { return m_Length; }
            set
            {
                if (value < 0 || value > m_Data.Length)
                    throw new ArgumentOutOfRangeException("value", "a packet of " + value + " bytes in a " + m_Data.Length + "-byte array");
                m_Length = value;
            }
        }

        public int Position
        {
            get { return m_Position; }
            set { m_Position = value; }
        }

        public bool HasBytes(int n)
        {
            return m_Position >= 0 && m_Length - m_Position >= n;
        }

        public bool PeekUInt16At(out ushort value, int offset)
        {
            value = 0;
            if (offset < 0 || m_Length - offset < 2)
                return false;
            value = (ushort)((m_Data[offset] << 8) | m_Data[offset + 1]);
            return true;
        }

        public bool PeekUInt32At(out uint value, int offset)
        {
            value = 0;
            if (offset < 0 || m_Length - offset < 4)
                return false;
            value = ((uint)m_Data[offset] << 24) | ((uint)m_Data[offset + 1] << 16) | ((uint)m_Data[offset + 2] << 8) |
                    m_Data[offset + 3];
            return true;
        }

        public bool WriteByte(byte value)
        {
            if (!HasBytes(1))
                return false;
            m_Data[m_Position++] = value;
            return true;
        }

        public bool WriteUInt16(ushort value)
        {
            if (!HasBytes(2))
                return false;
            m_Data[m_Position] = (byte)(value >> 8);
            m_Data[m_Position + 1] = (byte)value;
            m_Position += 2;
            return true;
        }

        public bool WriteUInt32(uint value)
        {
            if (!HasBytes(4))
                return false;
            WriteUInt16((ushort)(value >> 16));
            WriteUInt16((ushort)value);
            return true;
        }

        public bool WriteUInt64(ulong value)
        {
            if (!HasBytes(8))
                return false;
            WriteUInt32((uint)(value >> 32));
            WriteUInt32((uint)value);
            return true;
        }

        public bool WriteBytes(byte[] source, int count)
        {
            if (source == null || count < 0 || count > source.Length || !HasBytes(count))
                return false;
            Buffer.BlockCopy(source, 0, m_Data, m_Position, count);
            m_Position += count;
            return true;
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
            if (!PeekUInt16At(out value, m_Position) || m_Position < 0)
                return false;
            m_Position += 2;
            return true;
        }

        public bool ReadUInt32(out uint value)
        {
            if (!PeekUInt32At(out value, m_Position) || m_Position < 0)
                return false;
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

        public bool ReadBytes(ref byte[] destination, int count)
        {
            if (destination == null || count < 0 || count > destination.Length || !HasBytes(count))
                return false;
            Buffer.BlockCopy(m_Data, m_Position, destination, 0, count);
            m_Position += count;
            return true;
        }
    }
}
