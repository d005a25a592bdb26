using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace ZentroEngine
{
    // Turns the runtime's stack traces and exceptions into the text of the engine's log. The engine
    // calls SetProjectFolder, ExtractStringFromExceptionInternal and PostprocessStacktrace by name.
    //
    // A formatted frame reads "Namespace.Class:Method(Type, Type) (at path/File.cs:12)"; the
    // runtime's own frames read "at Namespace.Class.Method (Type name) [0x0001c] in /path/File.cs:12",
    // and post-processing turns them into "Namespace.Class.Method (Type name) (at /path/File.cs:12)".
    public static class StackTraceUtility
    {
        private const string kNamespaceSeparator = ".";
        private const string kClassMethodSeparator = ":";
        private const string kParameterListOpener = "(";
        // Shared with the application's host-page call texts.
        internal const string kParameterListCloser = ")";
        internal const string kParameterSeparator = ", ";
        private const string kLocationOpener = " (at ";
        private const string kLineTerminator = "\n";
        private const string kRethrowPrefix = "Rethrow as ";
        private const string kTypeMessageSeparator = ": ";

        // Frames whose location is left out: the log calls themselves.
        private const string kExemptNamespace = "ZentroEngine";
        private const string kExemptClassName = "Debug";

        // Frames of the class library and the engine interface; of a run of them only the last is kept.
        private static readonly string[] kSystemFramePrefixes =
        {
            "System.", "Mono.", "ZentroEngine.", "at System.", "at Mono.", "at ZentroEngine."
        };

        // The runtime's marker between the frames of a rethrow.
        private const string kSkipPattern = "--- End of stack trace from previous location";
        // Everything from the engine's call-by-name helper down is the engine's own calling code.
        private const string kStopPattern = "at ZentroEngine.SetupCoroutine";
        // Where a kept system frame is cut: before its IL offset and location.
        private const string kCutMarker = " [0x";
        private static readonly string[] kWrapperFramePatterns =
        {
            "(wrapper managed-to-native)", "(wrapper runtime-invoke)", "(wrapper delegate-invoke)"
        };
        private const string kOpeningPattern = "at (wrapper";
        private const string kClosingPattern = "]";
        private const string kFramePrefix = "at ";
        private const string kOffsetMarker = "[0x";
        private const string kMissingFilePattern = " in <filename unknown>:0";
        // What is left between a frame and its file once the IL offset is gone: 5 characters.
        private const string kInFileMarker = "  in ";

        private static string s_ProjectFolder = "";

        static StackTraceUtility()
        {
            s_ProjectFolder = "";
        }

        public static void SetProjectFolder(string folder)
        {
            s_ProjectFolder = folder;
        }

        public static string ExtractStackTrace()
        {
            StackTrace trace = new StackTrace(1, true);
            return ExtractFormattedStackTrace(trace);
        }

        public static bool IsSystemStacktraceType(object name)
        {
            string text = (string)name;
            foreach (string prefix in kSystemFramePrefixes)
                if (text.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            return false;
        }

        public static string ExtractStringFromException(object exception)
        {
            string message;
            string stackTrace;
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + kLineTerminator + stackTrace;
        }

        public static void ExtractStringFromExceptionInternal(object exceptiono, out string message, out string stackTrace)
        {
            if (exceptiono == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with a null exception");
            Exception exception = exceptiono as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is not an exception");

            string ownTrace = exception.StackTrace;
            StringBuilder builder = new StringBuilder(ownTrace == null ? 512 : ownTrace.Length * 2);
            message = "";
            string trace = "";
            while (exception != null)
            {
                if (trace.Length == 0)
                    trace = exception.StackTrace;
                else
                    trace = exception.StackTrace + kLineTerminator + trace;
                string text = exception.GetType().Name;
                if (exception.Message != null && exception.Message.Trim().Length != 0)
                    text = text + kTypeMessageSeparator + exception.Message;
                message = text;
                if (exception.InnerException != null)
                    trace = kRethrowPrefix + text + kLineTerminator + trace;
                exception = exception.InnerException;
            }
            builder.Append(trace + kLineTerminator);
            builder.Append(ExtractFormattedStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        public static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n')
                    continue;
                if (line.StartsWith(kSkipPattern, StringComparison.Ordinal))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith(kStopPattern, StringComparison.Ordinal))
                    break;
                if (stripEngineInternalInformation && i < lines.Length - 1 && IsSystemStacktraceType(line))
                {
                    if (IsSystemStacktraceType(lines[i + 1]))
                        continue;
                    int cut = line.IndexOf(kCutMarker, StringComparison.Ordinal);
                    if (cut != -1)
                        line = line.Substring(0, cut);
                }
                if (ContainsWrapperFrame(line))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith(kOpeningPattern, StringComparison.Ordinal) &&
                    line.EndsWith(kClosingPattern, StringComparison.Ordinal))
                    continue;
                if (line.StartsWith(kFramePrefix, StringComparison.Ordinal))
                    line = line.Remove(0, kFramePrefix.Length);

                int offset = line.IndexOf(kOffsetMarker, StringComparison.Ordinal);
                if (offset != -1)
                {
                    int closer = line.IndexOf(kClosingPattern, offset, StringComparison.Ordinal);
                    if (closer > offset)
                        line = line.Remove(offset, closer - offset + 1);
                }

                line = line.Replace(kMissingFilePattern, "");
                if (s_ProjectFolder.Length != 0)
                    line = line.Replace(s_ProjectFolder, "");
                line = line.Replace('\\', '/');

                int inFile = line.LastIndexOf(kInFileMarker, StringComparison.Ordinal);
                if (inFile != -1)
                {
                    line = line.Remove(inFile, kInFileMarker.Length);
                    line = line.Insert(inFile, kLocationOpener);
                    line = line + kParameterListCloser;
                }
                builder.Append(line + kLineTerminator);
            }
            return builder.ToString();
        }

        public static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;

                string ns = type.Namespace;
                if (ns != null && ns.Length != 0)
                    builder.Append(ns + kNamespaceSeparator);
                builder.Append(type.Name + kClassMethodSeparator + method.Name + kParameterListOpener);
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        builder.Append(kParameterSeparator);
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(kParameterListCloser);

                string file = frame.GetFileName();
                if (file != null && !(type.Name == kExemptClassName && type.Namespace == kExemptNamespace))
                {
                    builder.Append(kLocationOpener);
                    if (s_ProjectFolder.Length != 0 && file.StartsWith(s_ProjectFolder, StringComparison.Ordinal))
                        file = file.Substring(s_ProjectFolder.Length, file.Length - s_ProjectFolder.Length);
                    builder.Append(file + kClassMethodSeparator + frame.GetFileLineNumber().ToString());
                    builder.Append(kParameterListCloser);
                }
                builder.Append(kLineTerminator);
            }
            return builder.ToString();
        }

        private static bool ContainsWrapperFrame(string line)
        {
            foreach (string pattern in kWrapperFramePatterns)
                if (line.IndexOf(pattern, StringComparison.Ordinal) != -1)
                    return true;
            return false;
        }
    }
}
