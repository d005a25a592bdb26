using System;
using QNetSdk;
using ZentroTests;

namespace NetTests
{
    public static class HeaderCipherTests
    {
        static int[] KeyBytes(string hex)
        {
            byte[] bytes = NetTestSupport.Hex(hex);
            var codes = new int[bytes.Length];
            for (int i = 0; i < bytes.Length; ++i)
                codes[i] = bytes[i];
            return codes;
        }

        static ulong Block(string hex)
        {
            return Convert.ToUInt64(hex.Replace(" ", ""), 16);
        }

        [Test]
        public static void InitialTablesArePisHexDigits()
        {
            uint[] tables = BlowfishCipher.InitialTables();
            Assert.AreEqual(PiOracle.Words.Length, tables.Length, "table words");
            for (int i = 0; i < tables.Length; ++i)
                if (tables[i] != PiOracle.Words[i])
                    Assert.Fail("word " + i + " is " + tables[i].ToString("X8") + ", pi gives " + PiOracle.Words[i].ToString("X8"));
        }

        [Test]
        public static void PublishedFormGivesThePublishedVectorsAndAgreesWithOpensslAndCryptography()
        {
            string[][] published = {
                new[] {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
                new[] {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
                new[] {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
            };
            foreach (string[][] table in new[] {published, CipherOracle.Published})
                foreach (string[] row in table)
                {
                    var cipher = new BlowfishCipher(KeyBytes(row[0]), BlowfishCipher.Variant.Published);
                    ulong block = Block(row[1]);
                    cipher.EncryptBlock(ref block);
                    Assert.AreEqual(Block(row[2]), block, "key " + row[0] + " block " + row[1]);
                    cipher.DecryptBlock(ref block);
                    Assert.AreEqual(Block(row[1]), block, "deciphered, key " + row[0]);
                }
        }

        [Test]
        public static void ServerFormAgreesWithTheTestServersCipher()
        {
            foreach (object[] row in CipherOracle.Server)
            {
                var cipher = new BlowfishCipher((string)row[0]);
                ulong block = (ulong)row[1];
                cipher.EncryptBlock(ref block);
                Assert.AreEqual((ulong)row[2], block, "key \"" + row[0] + "\" block " + ((ulong)row[1]).ToString("X16"));
            }
            Assert.AreEqual(KitSettings.DefaultCipherKey, CipherKeySource.GetKey(), "the key comes from the setting");
            Assert.AreEqual(12, CipherKeySource.GetKey().Length, "the server's key has 12 characters");
        }

        [Test]
        public static void ServerFormProperties()
        {
            var random = new Random(12);
            string[] keys = {"A", "Rk3vQ8mZt1Wp", "\u00e9\u20ac\uffff", "0123456789abcdefghij"};
            foreach (string key in keys)
            {
                var cipher = new BlowfishCipher(key);
                for (int i = 0; i < 20; ++i)
                {
                    ulong x = ((ulong)(uint)random.Next() << 33) ^ ((ulong)(uint)random.Next() << 7) ^ (uint)random.Next();
                    ulong block = x;
                    cipher.EncryptBlock(ref block);
                    Assert.AreNotEqual(x, block, "enciphering changes the block");
                    cipher.DecryptBlock(ref block);
                    Assert.AreEqual(x, block, "decrypt(encrypt(x)), key \"" + key + "\"");
                }
            }

            // The first character of every group of four is shifted out: in a 12-character key those
            // are characters 1, 5 and 9.
            var original = new BlowfishCipher("Rk3vQ8mZt1Wp");
            var changed = new BlowfishCipher("#k3v#8mZ#1Wp");
            var other = new BlowfishCipher("Rk3vQ8mZt1Wq");
            for (ulong x = 1; x < 1UL << 60; x = x * 31 + 7)
            {
                ulong a = x, b = x, c = x;
                original.EncryptBlock(ref a);
                changed.EncryptBlock(ref b);
                other.EncryptBlock(ref c);
                Assert.AreEqual(a, b, "characters 1, 5 and 9 change nothing");
                Assert.AreNotEqual(a, c, "character 12 counts");
            }

            foreach (int code in new[] {0x41, 0xFF})
            {
                uint[] words = BlowfishCipher.PackKey(new[] {code}, true);
                uint expected = ((uint)code << 24) | ((uint)code << 16) | ((uint)code << 8);
                foreach (uint word in words)
                    Assert.AreEqual(expected, word, "one-character key " + code.ToString("X2"));
            }
            // A code above 255 spreads into the next byte up.
            Assert.AreEqual(0xFF01FF00u, BlowfishCipher.PackKey(new[] {0x100, 0x1FF}, true)[0], "wide codes");

            // L is bytes 4-7 of the packet start: the server form equals the published halves order
            // applied to the block with its halves swapped.
            var highLeft = new BlowfishCipher(new[] {(int)'k', (int)'e', (int)'y'},
                                              new BlowfishCipher.Variant {ServerKeyPacking = true, ServerSBoxOrder = true});
            var lowLeft = new BlowfishCipher("key");
            ulong start = 0x000A000100010003UL;
            ulong server = start, swapped = Swap(start);
            lowLeft.EncryptBlock(ref server);
            highLeft.EncryptBlock(ref swapped);
            Assert.AreEqual(server, Swap(swapped), "left half in bytes 4-7");
            ulong halvesSwapped = Swap(start);
            lowLeft.EncryptBlock(ref halvesSwapped);
            Assert.AreNotEqual(server, halvesSwapped, "swapping the input's halves changes the output");
        }

        static ulong Swap(ulong block)
        {
            return (block << 32) | (block >> 32);
        }

        [Test]
        public static void EmptyKeysAreRefused()
        {
            NetTestSupport.Throws<ArgumentException>(() => new BlowfishCipher(""), "empty key");
            NetTestSupport.Throws<ArgumentException>(() => new BlowfishCipher(new int[0], BlowfishCipher.Variant.Server), "no codes");
        }
    }
}
