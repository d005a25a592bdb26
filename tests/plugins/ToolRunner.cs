using System;
using System.Diagnostics;
using System.IO;

namespace ZentroTests
{
    // Runs an outside program (an oracle: python3, openssl) and answers its standard output.
    public static class ToolRunner
    {
        public static byte[] Run(string program, string arguments)
        {
            var start = new ProcessStartInfo(program, arguments);
            start.UseShellExecute = false;
            start.RedirectStandardOutput = true;
            start.RedirectStandardError = true;
            using (Process process = Process.Start(start))
            using (var output = new MemoryStream())
            {
                process.StandardOutput.BaseStream.CopyTo(output);
                string errors = process.StandardError.ReadToEnd();
                process.WaitForExit();
                if (process.ExitCode != 0)
                    throw new Exception(program + " " + arguments + " failed (" + process.ExitCode + "): " + errors);
                return output.ToArray();
            }
        }

        public static string Python(string script, params string[] arguments)
        {
            string file = Path.GetTempFileName();
            File.WriteAllText(file, script);
            try
            {
                return System.Text.Encoding.UTF8.GetString(Run("/usr/bin/python3", file + " " + string.Join(" ", arguments))).Trim();
            }
            finally
            {
                File.Delete(file);
            }
        }

        public static string Hex(byte[] bytes)
        {
            return BitConverter.ToString(bytes).Replace("-", "").ToLowerInvariant();
        }
    }
}
