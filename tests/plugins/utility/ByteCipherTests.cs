using System;
using System.IO;
using System.Security.Cryptography;
using System.Text;

namespace ZentroTests
{
    public static class ByteCipherTests
    {
        // PBKDF1's first block: SHA-1 over password and salt, then over its own digest, 100 times in all.
        const string Pbkdf1Oracle = @"
import hashlib, sys
digest = bytes.fromhex(sys.argv[1])
for _ in range(100):
    digest = hashlib.sha1(digest).digest()
print(digest.hex())
";

        static string Temp(string name)
        {
            // In the host's home folder, which the program removes when it ends.
            string folder = Path.Combine(PluginHost.HomeFolder(), "cipher");
            Directory.CreateDirectory(folder);
            return Path.Combine(folder, name);
        }

        static byte[] Pattern(int length)
        {
            var bytes = new byte[length];
            for (int i = 0; i < length; ++i)
                bytes[i] = (byte)(i * 37 + 11);
            return bytes;
        }

        static byte[] OpensslDecipher(byte[] enciphered, byte[] key, byte[] vector)
        {
            string input = Temp("enciphered.bin");
            File.WriteAllBytes(input, enciphered);
            string cipher = key.Length == 32 ? "-aes-256-cbc" : key.Length == 24 ? "-aes-192-cbc" : "-aes-128-cbc";
            return ToolRunner.Run("/usr/bin/openssl", "enc -d " + cipher + " -K " + ToolRunner.Hex(key) + " -iv " +
                                  ToolRunner.Hex(vector) + " -in " + input);
        }

        [Test]
        public static void TheDerivedKeyStartsWithPbkdf1AndOpensslDeciphersEveryOperation()
        {
            foreach (string password in new[] { "secret", "p\u00e4ssw\u00f6rd \U0001F511", "" })
            {
                byte[] key, vector;
                ByteCipher.DeriveKey(password, ByteCipher.DataSalt, out key, out vector);
                Assert.AreEqual(32, key.Length);
                Assert.AreEqual(16, vector.Length);
                // Password and salt as one argument: an empty password is then still a word.
                string expected = ToolRunner.Python(Pbkdf1Oracle, ToolRunner.Hex(Encoding.UTF8.GetBytes(password)) +
                                                                  ToolRunner.Hex(ByteCipher.DataSalt));
                Assert.AreEqual(expected, ToolRunner.Hex(key).Substring(0, 40), "first 20 bytes for '" + password + "'");

                // Length rules: padding always adds 1 to 16 bytes.
                foreach (int length in new[] { 0, 15, 16, 100 })
                {
                    byte[] plain = Pattern(length);
                    byte[] enciphered = ByteCipher.EncryptData(plain, password);
                    Assert.AreEqual(16 * (length / 16 + 1), enciphered.Length, length + " bytes");
                    Assert.AreEqual(ToolRunner.Hex(plain), ToolRunner.Hex(OpensslDecipher(enciphered, key, vector)), "openssl, " + length + " bytes");
                    Assert.AreEqual(ToolRunner.Hex(plain), ToolRunner.Hex(ByteCipher.DecryptData(enciphered, password)));
                }
            }
            // The caller's own 16-byte key.
            byte[] ownKey = Pattern(16), ownVector = Pattern(16);
            Array.Reverse(ownVector);
            byte[] text = Pattern(33);
            Assert.AreEqual(ToolRunner.Hex(text), ToolRunner.Hex(OpensslDecipher(ByteCipher.EncryptBytes(text, ownKey, ownVector), ownKey, ownVector)));
            Assert.Throws<CryptographicException>(() => ByteCipher.EncryptBytes(text, Pattern(10), ownVector), "a 10-byte key");
        }

        [Test]
        public static void TextsTravelAsBase64OfUtf16AndComeBackExactly()
        {
            const string password = "letters";
            Assert.AreEqual(24, ByteCipher.EncryptString("", password).Length, "an empty text");
            string tune = "G clef \U0001D11E, smile \U0001F600, \u00e9t\u00e9";
            string base64 = ByteCipher.EncryptString(tune, password);
            Assert.AreEqual(base64, ByteCipher.EncryptString(tune, password), "the same text and password, the same output");
            Assert.AreEqual(tune, ByteCipher.DecryptString(base64, password));

            // Python's base64 reads the same bytes, and openssl deciphers them to the UTF-16LE text.
            string decoded = ToolRunner.Python("import base64, sys\nprint(base64.b64decode(sys.argv[1], validate=True).hex())", base64);
            byte[] key, vector;
            ByteCipher.DeriveKey(password, ByteCipher.TextSalt, out key, out vector);
            byte[] enciphered = Convert.FromBase64String(base64);
            Assert.AreEqual(decoded, ToolRunner.Hex(enciphered));
            Assert.AreEqual(ToolRunner.Hex(Encoding.Unicode.GetBytes(tune)), ToolRunner.Hex(OpensslDecipher(enciphered, key, vector)));

            Assert.Throws<CryptographicException>(() => ByteCipher.DecryptString(base64, "other"), "another password");
            Assert.Throws<FormatException>(() => ByteCipher.DecryptString("not base64!", password), "damaged Base64");
        }

        [Test]
        public static void FilesComeBackAndALongerTargetHoldsExactlyTheNewOutput()
        {
            foreach (int length in new[] { 0, 4096, 4097 })
            {
                string source = Temp("plain.bin"), target = Temp("enciphered.bin"), back = Temp("back.bin");
                byte[] plain = Pattern(length);
                File.WriteAllBytes(source, plain);
                File.WriteAllBytes(target, Pattern(20000));
                File.WriteAllBytes(back, Pattern(30000));
                ByteCipher.EncryptFile(source, target, "files");
                Assert.AreEqual((long)(16 * (length / 16 + 1)), new FileInfo(target).Length, length + " bytes enciphered");
                byte[] key, vector;
                ByteCipher.DeriveKey("files", ByteCipher.FileSalt, out key, out vector);
                Assert.AreEqual(ToolRunner.Hex(plain), ToolRunner.Hex(OpensslDecipher(File.ReadAllBytes(target), key, vector)));
                ByteCipher.DecryptFile(target, back, "files");
                Assert.AreEqual(ToolRunner.Hex(plain), ToolRunner.Hex(File.ReadAllBytes(back)), length + " bytes back");
            }
            Assert.Throws<FileNotFoundException>(() => ByteCipher.EncryptFile(Temp("missing.bin"), Temp("out.bin"), "files"));
        }
    }
}
