using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace ZentroEngine
{
    // The class library's console output written to the engine console.
    internal sealed class ZentroLogWriter : TextWriter
    {
        public ZentroLogWriter() : base()
        {
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToZentroLog(string text);

        public static void Init()
        {
            Console.SetOut(new ZentroLogWriter());
        }

        public override void Write(string value)
        {
            WriteStringToZentroLog(value);
        }

        public override void Write(char value)
        {
            WriteStringToZentroLog(value.ToString());
        }

        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }
    }

    // For a host that wants the class library's console output in the engine log.
    internal static class ClassLibrarySetup
    {
        public static void Init()
        {
            ZentroLogWriter.Init();
        }
    }
}
