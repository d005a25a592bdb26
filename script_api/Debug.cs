using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The kinds of log message the log callback receives, as the engine classifies its reports.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4
    }

    // Script logging into the engine's log.
    public sealed class Debug
    {
        private const string kNullMessage = "Null";

        private Debug()
        {
        }

        // Level 0 log, 1 warning, 2 error; the context names the object the line is about.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Log(int level, string message, Object context);

        public static void Log(object message)
        {
            Internal_Log(0, message != null ? message.ToString() : kNullMessage, null);
        }

        public static void LogError(object message)
        {
            Internal_Log(2, message.ToString(), null);
        }

        public static void LogWarning(object message)
        {
            Internal_Log(1, message.ToString(), null);
        }
    }
}
