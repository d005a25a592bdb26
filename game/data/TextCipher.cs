using System;
using System.IO;
using System.Security.Cryptography;
using System.Text;

// The game's cipher for text files: Base64 of the corrected block TEA (XXTEA) cipher text under a
// text key, whose first 16 UTF-8 bytes count (shorter keys are padded with zeros). The byte count
// travels as the last word of the enciphered words. It hides the saved files from casual reading;
// it is no protection (the key ships with the game and nothing checks integrity).
public static class TextCipher
{
    const uint Delta = 0x9E3779B9;

    public static string EncryptToBase64(string plain, string key)
    {
        return Convert.ToBase64String(EncryptBytes(Encoding.UTF8.GetBytes(plain), Encoding.UTF8.GetBytes(key)));
    }

    // Text that is not Base64 raises the decoder's FormatException.
    public static string DecryptFromBase64(string cipher, string key)
    {
        return Encoding.UTF8.GetString(DecryptBytes(Convert.FromBase64String(cipher), Encoding.UTF8.GetBytes(key)));
    }

    public static byte[] EncryptBytes(byte[] data, byte[] key)
    {
        if (data.Length == 0)
            return data;
        return ToBytes(BlockEncrypt(ToWords(data, true), ToWords(key, false)), false);
    }

    // A wrong key or damaged text gives a byte count beyond the deciphered words: refused with an
    // InvalidDataException instead of reading past them.
    public static byte[] DecryptBytes(byte[] data, byte[] key)
    {
        if (data.Length == 0)
            return data;
        return ToBytes(BlockDecrypt(ToWords(data, false), ToWords(key, false)), true);
    }

    static uint[] ToWords(byte[] bytes, bool withLength)
    {
        int n = (bytes.Length & 3) == 0 ? bytes.Length >> 2 : (bytes.Length >> 2) + 1;
        uint[] words = new uint[withLength ? n + 1 : n];
        for (int i = 0; i < bytes.Length; ++i)
            words[i >> 2] |= (uint)bytes[i] << ((i & 3) << 3);
        if (withLength)
            words[n] = (uint)bytes.Length;
        return words;
    }

    static byte[] ToBytes(uint[] words, bool withLength)
    {
        long count = (long)words.Length << 2;
        if (withLength)
        {
            long stored = words.Length == 0 ? -1L : (long)words[words.Length - 1];
            long available = count - 4;
            if (stored < 0 || stored > available || stored < available - 3)
                throw new InvalidDataException("the deciphered byte count does not fit the cipher text (wrong key or damaged text)");
            count = stored;
        }
        byte[] bytes = new byte[count];
        for (long i = 0; i < count; ++i)
            bytes[i] = (byte)(words[i >> 2] >> (int)((i & 3) << 3));
        return bytes;
    }

    static uint[] FixKey(uint[] k)
    {
        if (k.Length >= 4)
            return k;
        uint[] fixedKey = new uint[4];
        k.CopyTo(fixedKey, 0);
        return fixedKey;
    }

    static uint MX(uint sum, uint y, uint z, int p, uint e, uint[] k)
    {
        return (z >> 5 ^ y << 2) + (y >> 3 ^ z << 4) ^ (sum ^ y) + (k[p & 3 ^ e] ^ z);
    }

    static uint[] BlockEncrypt(uint[] v, uint[] k)
    {
        int n = v.Length - 1;
        if (n < 1)
            return v;
        k = FixKey(k);
        uint z = v[n], y, sum = 0, e;
        int p, q = 6 + 52 / (n + 1);
        unchecked
        {
            while (q-- > 0)
            {
                sum += Delta;
                e = sum >> 2 & 3;
                for (p = 0; p < n; p++)
                {
                    y = v[p + 1];
                    z = v[p] += MX(sum, y, z, p, e, k);
                }
                y = v[0];
                z = v[n] += MX(sum, y, z, p, e, k);
            }
        }
        return v;
    }

    static uint[] BlockDecrypt(uint[] v, uint[] k)
    {
        int n = v.Length - 1;
        if (n < 1)
            return v;
        k = FixKey(k);
        uint z, y = v[0], sum, e;
        int p, q = 6 + 52 / (n + 1);
        unchecked
        {
            sum = (uint)(q * Delta);
            while (sum != 0)
            {
                e = sum >> 2 & 3;
                for (p = n; p > 0; p--)
                {
                    z = v[p - 1];
                    y = v[p] -= MX(sum, y, z, p, e, k);
                }
                z = v[n];
                y = v[0] -= MX(sum, y, z, p, e, k);
                sum -= Delta;
            }
        }
        return v;
    }
}

// A password-based DES text cipher (CBC, PKCS#7 padding, the password's 8 ASCII bytes as both key
// and initialisation vector), Base64 outside. Nothing in the game calls it; DES is long broken.
public static class DesTextCipher
{
    public static string Encrypt(string plain, string password)
    {
        using (var des = new DESCryptoServiceProvider())
        {
            byte[] key = Encoding.ASCII.GetBytes(password);
            byte[] data = Encoding.UTF8.GetBytes(plain);
            using (ICryptoTransform transform = des.CreateEncryptor(key, key))
                return Convert.ToBase64String(transform.TransformFinalBlock(data, 0, data.Length));
        }
    }

    public static string Decrypt(string cipher, string password)
    {
        using (var des = new DESCryptoServiceProvider())
        {
            byte[] key = Encoding.ASCII.GetBytes(password);
            byte[] data = Convert.FromBase64String(cipher);
            using (ICryptoTransform transform = des.CreateDecryptor(key, key))
                return Encoding.UTF8.GetString(transform.TransformFinalBlock(data, 0, data.Length));
        }
    }
}
