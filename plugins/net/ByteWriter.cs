using System;
using System.Collections.Generic;

namespace QNetSdk
{
    // Appends big-endian fields to a growable byte list; writing never fails.
    public class ByteWriter
    {
        List<byte> m_Bytes = new List<byte>();

        // Points the writer at a list owned elsewhere.
        protected void SetList(List<byte> bytes)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            m_Bytes = bytes;
        }

        public void WriteByte(byte value)
        {
            m_Bytes.Add(value);
        }

        public void WriteUInt16(ushort value)
        {
            m_Bytes.Add((byte)(value >> 8));
            m_Bytes.Add((byte)value);
        }

        public void WriteUInt32(uint value)
        {
            WriteUInt16((ushort)(value >> 16));
            WriteUInt16((ushort)value);
        }

        public void WriteUInt64(ulong value)
        {
            WriteUInt32((uint)(value >> 32));
            WriteUInt32((uint)value);
        }

        public void WriteBytes(byte[] bytes, int count)
        {
            if (bytes == null)
                throw new ArgumentNullException("bytes");
            if (count < 0 || count > bytes.Length)
                throw new IndexOutOfRangeException("writing " + count + " bytes of a " + bytes.Length + "-byte array");
            // A whole array goes in with one block copy (the list takes an array as a collection);
            // adding byte by byte cost a bounds check and a version bump per byte, most of a packed
            // object's time.
            if (count == bytes.Length)
            {
                m_Bytes.AddRange(bytes);
                return;
            }
            for (int i = 0; i < count; ++i)
                m_Bytes.Add(bytes[i]);
        }

        // Counted text: the byte count (the low 16 bits of the encoded length), then the text as 7-bit
        // ASCII with a question mark for every character above 127. A null text is sent empty.
        public void WriteText(string text)
        {
            byte[] encoded = EncodeAscii(text);
            WriteUInt16((ushort)encoded.Length);
            WriteBytes(encoded, encoded.Length);
        }

        // Raw bytes: the count (low 16 bits), then the bytes.
        public void WriteRawBytes(byte[] bytes)
        {
            if (bytes == null)
                bytes = new byte[0];
            WriteUInt16((ushort)bytes.Length);
            WriteBytes(bytes, bytes.Length);
        }

        public byte[] ToArray()
        {
            return m_Bytes.ToArray();
        }

        public static byte[] EncodeAscii(string text)
        {
            if (text == null)
                return new byte[0];
            byte[] encoded = new byte[text.Length];
            for (int i = 0; i < text.Length; ++i)
                encoded[i] = text[i] > 127 ? (byte)'?' : (byte)text[i];
            return encoded;
        }
    }
}
