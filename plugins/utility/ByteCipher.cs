using System;
using System.IO;
using System.Security.Cryptography;
using System.Text;

// AES (128-bit blocks, CBC, PKCS#7) over byte arrays, texts and files, with a caller's key and
// initialisation vector or with both derived from a password: PBKDF1 (SHA-1, 100 rounds) over the
// password's UTF-8 bytes and a fixed salt per pair of operations, 32 bytes of key, then 16 of
// vector. The salts, the round count and the derived vector are part of the format, so the same
// password always gives the same output and nothing checks integrity: this keeps data from casual
// reading, it does not protect it. Passwords are always the caller's.
public class ByteCipher
{
    public const int Iterations = 100;
    public const int KeyLength = 32;
    public const int VectorLength = 16;
    const int FileBufferLength = 4096;

    static readonly byte[] s_DataSalt = { 0x51, 0x2e, 0x9c, 0x07, 0xb4, 0x63, 0xda, 0x18, 0x7f, 0xa1, 0x3c, 0xe5, 0x46 };
    static readonly byte[] s_TextSalt = { 0x8d, 0x12, 0x6b, 0xf0, 0x37, 0xc9, 0x54, 0xae, 0x01, 0x7a, 0xe3, 0x2f, 0x98 };
    static readonly byte[] s_FileSalt = { 0x24, 0xbf, 0x70, 0x5d, 0xe8, 0x0b, 0x93, 0x46, 0xcd, 0x61, 0x1e, 0xf7, 0xaa };

    // The salts of the byte-array, text and file operations (copies).
    public static byte[] DataSalt { get { return (byte[])s_DataSalt.Clone(); } }
    public static byte[] TextSalt { get { return (byte[])s_TextSalt.Clone(); } }
    public static byte[] FileSalt { get { return (byte[])s_FileSalt.Clone(); } }

    public ByteCipher()
    {
    }

    // The key and initialisation vector that a password gives with a salt.
    public static void DeriveKey(string password, byte[] salt, out byte[] key, out byte[] vector)
    {
        var derivation = new PasswordDeriveBytes(Encoding.UTF8.GetBytes(password), salt, "SHA1", Iterations);
#pragma warning disable 618
        key = derivation.GetBytes(KeyLength);
        vector = derivation.GetBytes(VectorLength);
#pragma warning restore 618
    }

    static Rijndael NewCipher(byte[] key, byte[] vector)
    {
        Rijndael cipher = Rijndael.Create();
        cipher.Key = key;
        cipher.IV = vector;
        return cipher;
    }

    static byte[] Transform(byte[] input, byte[] key, byte[] vector, bool encrypt)
    {
        using (var memory = new MemoryStream())
        using (Rijndael cipher = NewCipher(key, vector))
        {
            ICryptoTransform transform = encrypt ? cipher.CreateEncryptor() : cipher.CreateDecryptor();
            using (var stream = new CryptoStream(memory, transform, CryptoStreamMode.Write))
                stream.Write(input, 0, input.Length);
            return memory.ToArray();
        }
    }

    public static byte[] EncryptBytes(byte[] plain, byte[] key, byte[] vector)
    {
        return Transform(plain, key, vector, true);
    }

    public static byte[] DecryptBytes(byte[] enciphered, byte[] key, byte[] vector)
    {
        return Transform(enciphered, key, vector, false);
    }

    static byte[] TransformWithPassword(byte[] input, string password, byte[] salt, bool encrypt)
    {
        byte[] key, vector;
        DeriveKey(password, salt, out key, out vector);
        return Transform(input, key, vector, encrypt);
    }

    public static byte[] EncryptData(byte[] plain, string password)
    {
        return TransformWithPassword(plain, password, s_DataSalt, true);
    }

    public static byte[] DecryptData(byte[] enciphered, string password)
    {
        return TransformWithPassword(enciphered, password, s_DataSalt, false);
    }

    // The text's UTF-16LE code units, enciphered, as Base64.
    public static string EncryptString(string plain, string password)
    {
        return Convert.ToBase64String(TransformWithPassword(Encoding.Unicode.GetBytes(plain), password, s_TextSalt, true));
    }

    public static string DecryptString(string base64, string password)
    {
        return Encoding.Unicode.GetString(TransformWithPassword(Convert.FromBase64String(base64), password, s_TextSalt, false));
    }

    // The target is created, or cut to length zero, so that it holds exactly the new output.
    static void TransformFile(string sourcePath, string targetPath, string password, bool encrypt)
    {
        byte[] key, vector;
        DeriveKey(password, s_FileSalt, out key, out vector);
        using (var source = new FileStream(sourcePath, FileMode.Open, FileAccess.Read))
        using (var target = new FileStream(targetPath, FileMode.Create, FileAccess.Write))
        using (Rijndael cipher = NewCipher(key, vector))
        {
            ICryptoTransform transform = encrypt ? cipher.CreateEncryptor() : cipher.CreateDecryptor();
            using (var stream = new CryptoStream(target, transform, CryptoStreamMode.Write))
            {
                var buffer = new byte[FileBufferLength];
                int read;
                do
                {
                    read = source.Read(buffer, 0, buffer.Length);
                    stream.Write(buffer, 0, read);
                } while (read != 0);
            }
        }
    }

    public static void EncryptFile(string sourcePath, string targetPath, string password)
    {
        TransformFile(sourcePath, targetPath, password, true);
    }

    public static void DecryptFile(string sourcePath, string targetPath, string password)
    {
        TransformFile(sourcePath, targetPath, password, false);
    }
}
