using System;

namespace QNetSdk
{
    // The header cipher: a 16-round Blowfish-structured block cipher over one 64-bit block. The
    // server's form differs from the published algorithm in three points, each a switch here so
    // that the published form can be checked against its vectors:
    //  - key packing: the server ORs each key character in before shifting, so a word is
    //    (c1 << 24) | (c2 << 16) | (c3 << 8) of its group of four (c0 falls off the top);
    //  - S-box order: S-box 0 takes the least significant byte of the round input;
    //  - halves: the left half is the block's low 32 bits.
    public sealed class BlowfishCipher
    {
        public struct Variant
        {
            public bool ServerKeyPacking;
            public bool ServerSBoxOrder;
            public bool LowWordIsLeft;

            public static Variant Server
            {
                get { return new Variant {ServerKeyPacking = true, ServerSBoxOrder = true, LowWordIsLeft = true}; }
            }

            public static Variant Published
            {
                get { return new Variant(); }
            }
        }

        const int Rounds = 16;

        readonly uint[,] m_S = new uint[4, 256];
        readonly uint[] m_P = new uint[Rounds + 2];
        readonly Variant m_Variant;

        // The server's cipher, keyed with text: each character counts with its 16-bit code.
        public BlowfishCipher(string key)
            : this(Codes(key), Variant.Server)
        {
        }

        // Any variant, keyed with character codes (bytes for the published cipher).
        public BlowfishCipher(int[] key, Variant variant)
        {
            if (key == null || key.Length == 0)
                throw new ArgumentException("the header cipher needs a key of at least one character", "key");
            m_Variant = variant;
            uint[] initial = BlowfishTables.Words;
            for (int box = 0; box < 4; ++box)
                for (int entry = 0; entry < 256; ++entry)
                    m_S[box, entry] = initial[Rounds + 2 + 256 * box + entry];
            uint[] words = PackKey(key, variant.ServerKeyPacking);
            for (int i = 0; i < Rounds + 2; ++i)
                m_P[i] = initial[i] ^ words[i];

            uint left = 0, right = 0;
            for (int i = 0; i < Rounds + 2; i += 2)
            {
                Encipher(ref left, ref right);
                m_P[i] = left;
                m_P[i + 1] = right;
            }
            for (int box = 0; box < 4; ++box)
                for (int entry = 0; entry < 256; entry += 2)
                {
                    Encipher(ref left, ref right);
                    m_S[box, entry] = left;
                    m_S[box, entry + 1] = right;
                }
        }

        // A copy of the initial tables: the P-array's 18 words, then the four S-boxes' 256 each.
        public static uint[] InitialTables()
        {
            return (uint[])BlowfishTables.Words.Clone();
        }

        // The 18 words XORed into the initial P-array, the key repeated as often as needed.
        public static uint[] PackKey(int[] key, bool serverPacking)
        {
            if (key == null || key.Length == 0)
                throw new ArgumentException("the header cipher needs a key of at least one character", "key");
            var words = new uint[Rounds + 2];
            int j = 0;
            for (int i = 0; i < words.Length; ++i)
            {
                uint word = 0;
                for (int k = 0; k < 4; ++k)
                {
                    if (serverPacking)
                        word = (word | (uint)key[j]) << 8;
                    else
                        word = (word << 8) | ((uint)key[j] & 0xFF);
                    j = j + 1 == key.Length ? 0 : j + 1;
                }
                words[i] = word;
            }
            return words;
        }

        public uint RoundFunction(uint x)
        {
            uint a = x & 0xFF, b = (x >> 8) & 0xFF, c = (x >> 16) & 0xFF, d = x >> 24;
            if (m_Variant.ServerSBoxOrder)
                return ((m_S[0, a] + m_S[1, b]) ^ m_S[2, c]) + m_S[3, d];
            return ((m_S[0, d] + m_S[1, c]) ^ m_S[2, b]) + m_S[3, a];
        }

        public void EncryptBlock(ref ulong block)
        {
            uint left, right;
            Split(block, out left, out right);
            Encipher(ref left, ref right);
            block = Join(left, right);
        }

        public void DecryptBlock(ref ulong block)
        {
            uint left, right;
            Split(block, out left, out right);
            Decipher(ref left, ref right);
            block = Join(left, right);
        }

        void Split(ulong block, out uint left, out uint right)
        {
            if (m_Variant.LowWordIsLeft)
            {
                left = (uint)block;
                right = (uint)(block >> 32);
            }
            else
            {
                left = (uint)(block >> 32);
                right = (uint)block;
            }
        }

        ulong Join(uint left, uint right)
        {
            return m_Variant.LowWordIsLeft ? ((ulong)right << 32) | left : ((ulong)left << 32) | right;
        }

        void Encipher(ref uint left, ref uint right)
        {
            Feistel(ref left, ref right, 0, 1);
        }

        // Deciphering is enciphering with the subkeys in the reverse order.
        void Decipher(ref uint left, ref uint right)
        {
            Feistel(ref left, ref right, Rounds + 1, -1);
        }

        // The rounds with the subkeys m_P[first], m_P[first + step], ...: each round mixes the
        // subkey into left, the round function of left into right, and swaps the halves; the
        // last swap is undone and the two subkeys after the rounds' are mixed into right and left.
        void Feistel(ref uint left, ref uint right, int first, int step)
        {
            int key = first;
            for (int round = 0; round < Rounds; ++round, key += step)
            {
                left ^= m_P[key];
                right ^= RoundFunction(left);
                uint swap = left;
                left = right;
                right = swap;
            }
            // Undo the last swap.
            uint last = left;
            left = right;
            right = last;
            right ^= m_P[key];
            left ^= m_P[key + step];
        }

        static int[] Codes(string key)
        {
            if (key == null)
                throw new ArgumentNullException("key");
            var codes = new int[key.Length];
            for (int i = 0; i < key.Length; ++i)
                codes[i] = key[i];
            return codes;
        }
    }
}
