using System;
using System.Diagnostics;
using System.IO;
using System.Text;
using ZentroTests;

namespace NetTests
{
    public static class NetTestSupport
    {
        public static byte[] Hex(string hex)
        {
            string digits = hex.Replace(" ", "");
            byte[] bytes = new byte[digits.Length / 2];
            for (int i = 0; i < bytes.Length; ++i)
                bytes[i] = Convert.ToByte(digits.Substring(2 * i, 2), 16);
            return bytes;
        }

        public static string ToHex(byte[] bytes)
        {
            var text = new StringBuilder();
            for (int i = 0; i < bytes.Length; ++i)
            {
                if (i > 0)
                    text.Append(' ');
                text.Append(bytes[i].ToString("X2"));
            }
            return text.ToString();
        }

        public static void BytesEqual(byte[] expected, byte[] actual, string message)
        {
            if (expected.Length != actual.Length)
                Assert.Fail(message + ": expected " + expected.Length + " bytes, got " + actual.Length);
            for (int i = 0; i < expected.Length; ++i)
                if (expected[i] != actual[i])
                    Assert.Fail(message + ": byte " + i + " is " + actual[i].ToString("X2") + ", expected " + expected[i].ToString("X2"));
        }

        public static void Throws<E>(Action action, string message) where E : Exception
        {
            try
            {
                action();
            }
            catch (E)
            {
                return;
            }
            catch (Exception other)
            {
                Assert.Fail(message + ": expected " + typeof(E).Name + ", got " + other.GetType().Name + ": " + other.Message);
            }
            Assert.Fail(message + ": expected " + typeof(E).Name + ", nothing was raised");
        }

        // Runs /usr/bin/python3 on a script with input on its standard input and returns what it
        // writes to standard output; a script that fails or runs longer than 30 s fails the test.
        public static byte[] RunPython(string script, byte[] input)
        {
            string scriptFile = Path.Combine(Path.GetTempPath(), "qnet-oracle-" + Guid.NewGuid().ToString("N") + ".py");
            File.WriteAllText(scriptFile, script);
            try
            {
                var start = new ProcessStartInfo("/usr/bin/python3", scriptFile);
                start.UseShellExecute = false;
                start.RedirectStandardInput = true;
                start.RedirectStandardOutput = true;
                start.RedirectStandardError = true;
                using (Process python = Process.Start(start))
                {
                    var output = new MemoryStream();
                    var reader = new System.Threading.Thread(() => python.StandardOutput.BaseStream.CopyTo(output));
                    reader.Start();
                    python.StandardInput.BaseStream.Write(input, 0, input.Length);
                    python.StandardInput.Close();
                    string errors = python.StandardError.ReadToEnd();
                    if (!python.WaitForExit(30000))
                    {
                        python.Kill();
                        Assert.Fail("python3 " + scriptFile + " ran longer than 30 s");
                    }
                    reader.Join();
                    if (python.ExitCode != 0)
                        Assert.Fail("python3 exited with " + python.ExitCode + ": " + errors);
                    return output.ToArray();
                }
            }
            finally
            {
                File.Delete(scriptFile);
            }
        }
    }
}
