using System;
using System.Linq;
using System.Text;

namespace ZentroTests
{
    public static class TextCipherTests
    {
        static readonly byte[] Key16 = Encoding.ASCII.GetBytes("0123456789abcdef");

        [Test]
        public static void TheEmptyTextStaysEmptyAndThreeLettersGiveEightBytes()
        {
            Assert.AreEqual("", TextCipher.EncryptToBase64("", "key"));
            Assert.AreEqual("", TextCipher.DecryptFromBase64("", "key"));
            byte[] cipher = TextCipher.EncryptBytes(Encoding.UTF8.GetBytes("abc"), Key16);
            Assert.AreEqual(8, cipher.Length);
            Assert.AreEqual("abc", Encoding.UTF8.GetString(TextCipher.DecryptBytes(cipher, Key16)));
            Assert.AreEqual(12, TextCipher.EncryptToBase64("a", "k").Length, "one byte: 8 bytes, 12 Base64 characters");
        }

        [Test]
        public static void OnlyTheFirstSixteenKeyBytesCountAndShortKeysArePaddedWithZeros()
        {
            byte[] plain = Encoding.UTF8.GetBytes("the same plain text for every key");
            byte[] twenty = Encoding.ASCII.GetBytes("0123456789abcdefWXYZ");
            Assert.AreEqual(Hex(TextCipher.EncryptBytes(plain, Key16)), Hex(TextCipher.EncryptBytes(plain, twenty)));
            byte[] five = Encoding.ASCII.GetBytes("short");
            byte[] padded = five.Concat(new byte[11]).ToArray();
            Assert.AreEqual(Hex(TextCipher.EncryptBytes(plain, padded)), Hex(TextCipher.EncryptBytes(plain, five)));
            Assert.AreNotEqual(Hex(TextCipher.EncryptBytes(plain, Key16)), Hex(TextCipher.EncryptBytes(plain, five)));
        }

        [Test]
        public static void TextsOutsideAsciiRoundTrip()
        {
            foreach (string text in new[] { "Grüße, ⚔ 戦士 \U0001F600", "x", "exactly8", "\n\t<xml a=\"1\"/>" })
                Assert.AreEqual(text, TextCipher.DecryptFromBase64(TextCipher.EncryptToBase64(text, "Schlüssel"), "Schlüssel"), text);
        }

        // The published routine's cipher text (tests/game/data/xxtea_reference.c) for the packed words.
        [Test]
        public static void TheCipherTextIsThePublishedRoutines()
        {
            byte[] plain = Encoding.UTF8.GetBytes("saved game data");
            byte[] ours = TextCipher.EncryptBytes(plain, Key16);
            var words = new string[plain.Length / 4 + 2];
            byte[] padded = plain.Concat(new byte[4 - plain.Length % 4]).ToArray();
            for (int i = 0; i < words.Length - 1; ++i)
                words[i] = BitConverter.ToUInt32(padded, 4 * i).ToString("x8");
            words[words.Length - 1] = plain.Length.ToString("x8");
            var key = new string[4];
            for (int i = 0; i < 4; ++i)
                key[i] = BitConverter.ToUInt32(Key16, 4 * i).ToString("x8");
            string reference = Encoding.ASCII.GetString(ToolRunner.Run(GameDataTestPaths.Xxtea,
                "e " + string.Join(" ", key) + " " + string.Join(" ", words))).Trim();
            var oursWords = new string[ours.Length / 4];
            for (int i = 0; i < oursWords.Length; ++i)
                oursWords[i] = BitConverter.ToUInt32(ours, 4 * i).ToString("x8");
            Assert.AreEqual(reference, string.Join(" ", oursWords));
        }

        [Test]
        public static void AWrongKeyOrDamagedTextFailsWithAnErrorNotGarbageBeyondTheWords()
        {
            string cipher = TextCipher.EncryptToBase64("<settings><options sound=\"1\"/></settings>", "right");
            int failures = 0;
            foreach (string key in new[] { "wrong", "another", "right!", "" })
            {
                try
                {
                    string text = TextCipher.DecryptFromBase64(cipher, key);
                    Assert.AreNotEqual("<settings><options sound=\"1\"/></settings>", text);
                }
                catch (System.IO.InvalidDataException)
                {
                    ++failures;
                }
            }
            Assert.IsTrue(failures >= 3, "most wrong keys are refused: " + failures);
            try
            {
                TextCipher.DecryptFromBase64("not base64!", "k");
                Assert.Fail("no error");
            }
            catch (FormatException)
            {
            }
        }

        [Test]
        public static void TheDesCipherRoundTripsAndWantsEightBytePasswords()
        {
            Assert.AreEqual("Grüße", DesTextCipher.Decrypt(DesTextCipher.Encrypt("Grüße", "8bytekey"), "8bytekey"));
            GameDataFixture.ErrorOf(() => DesTextCipher.Encrypt("x", "short"));
        }

        static string Hex(byte[] bytes)
        {
            return BitConverter.ToString(bytes);
        }
    }
}
