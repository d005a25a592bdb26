using System;
using System.Collections;
using System.Globalization;
using System.Text;

namespace QNetSdk
{
    // The diagnostic texts of objects and lists. A raw dump marks levels with braces and entries
    // with semicolons; PrettyPrint turns that into lines and tabs. Braces, semicolons and
    // backslashes inside keys and values are escaped with a backslash, so that a text value cannot
    // pass for structure.
    public static class DumpFormatter
    {
        public const char Open = '{';
        public const char Close = '}';
        public const char Separator = ';';
        public const char LineBreak = '\n';
        public const char Tab = '\t';
        public const char Unprintable = '.';
        public const char EscapeCharacter = '\\';
        public const int HexBytesPerLine = 16;
        public const int HexDumpLimit = 1024;

        internal const string TypePrefix = "(";
        internal const string TypeSuffix = ") ";
        internal const string KeySuffix = ": ";
        internal const string EntrySeparator = ";";
        internal const string ArrayOpen = "[";
        internal const string ArrayClose = "]";
        internal const string NoneText = "null";

        public static string Escape(string text)
        {
            if (text == null)
                return "";
            var escaped = new StringBuilder(text.Length);
            foreach (char c in text)
            {
                if (c == Open || c == Close || c == Separator || c == EscapeCharacter)
                    escaped.Append(EscapeCharacter);
                escaped.Append(c);
            }
            return escaped.ToString();
        }

        // The text of one value inside a raw dump.
        internal static string ValueText(TypedValue value, bool listElement)
        {
            object data = value.Data;
            if (data == null)
                return listElement && value.Type == ValueTypeCode.Null ? NoneText : "";
            switch (value.Type)
            {
                case ValueTypeCode.Object:
                    return data is QNetObject ? ((QNetObject)data).DumpText(false) : Escape(Text(data));
                case ValueTypeCode.ValueArray:
                    return data is ValueArray ? ((ValueArray)data).DumpText(false) : Escape(Text(data));
                case ValueTypeCode.Bytes:
                    var stream = data as ByteStream;
                    return ArrayOpen + (stream != null ? stream.Length + " bytes" : Escape(Text(data))) + ArrayClose;
            }
            if (value.Type >= ValueTypeCode.BoolArray && value.Type <= ValueTypeCode.TextArray)
            {
                var elements = new StringBuilder(ArrayOpen);
                var array = data as IEnumerable;
                if (array == null)
                    elements.Append(Escape(Text(data)));
                else
                {
                    bool first = true;
                    foreach (object element in array)
                    {
                        if (!first)
                            elements.Append(", ");
                        elements.Append(Escape(Text(element)));
                        first = false;
                    }
                }
                return elements.Append(ArrayClose).ToString();
            }
            return Escape(Text(data));
        }

        static string Text(object data)
        {
            if (data == null)
                return NoneText;
            if (data is float)
                return ((float)data).ToString("R", CultureInfo.InvariantCulture);
            if (data is double)
                return ((double)data).ToString("R", CultureInfo.InvariantCulture);
            return Convert.ToString(data, CultureInfo.InvariantCulture);
        }

        public static string PrettyPrint(string raw)
        {
            if (raw == null)
                throw new ArgumentNullException("raw");
            var text = new StringBuilder();
            int depth = 0;
            for (int i = 0; i < raw.Length; ++i)
            {
                char c = raw[i];
                if (c == EscapeCharacter && i + 1 < raw.Length)
                {
                    text.Append(raw[++i]);
                    continue;
                }
                if (c == Open)
                    ++depth;
                else if (c == Close)
                {
                    if (--depth < 0)
                        throw new DataError("Unbalanced dump text: a '}' at character " + i + " closes no level");
                }
                else if (c != Separator)
                {
                    text.Append(c);
                    continue;
                }
                text.Append(LineBreak).Append(Indent(depth));
            }
            if (depth != 0)
                throw new DataError("Unbalanced dump text: " + depth + " level(s) left open at its end");
            return text.ToString();
        }

        public static string Indent(int n)
        {
            return Repeat(Tab, n);
        }

        public static string Repeat(char c, int n)
        {
            return n > 0 ? new string(c, n) : "";
        }

        public static string FormatHex(ByteStream stream)
        {
            return FormatHex(stream, HexBytesPerLine);
        }

        public static string FormatHex(ByteStream stream, int bytesPerLine)
        {
            if (stream == null)
                throw new ArgumentNullException("stream");
            if (bytesPerLine < 1)
                throw new ArgumentOutOfRangeException("bytesPerLine", "a hexadecimal dump of " + bytesPerLine + " bytes per line");
            byte[] bytes = stream.Bytes;
            var text = new StringBuilder("Binary size: ").Append(bytes.Length).Append(LineBreak);
            if (bytes.Length > HexDumpLimit)
                return text.Append("<< Data larger than ").Append(HexDumpLimit).Append(" bytes is not shown >>").Append(LineBreak).ToString();
            for (int start = 0; start < bytes.Length; start += bytesPerLine)
            {
                int count = Math.Min(bytesPerLine, bytes.Length - start);
                var characters = new StringBuilder();
                for (int i = 0; i < bytesPerLine; ++i)
                {
                    if (i < count)
                    {
                        byte b = bytes[start + i];
                        text.Append(b.ToString("X2")).Append(' ');
                        characters.Append(b >= 33 && b <= 126 ? (char)b : Unprintable);
                    }
                    else
                    {
                        text.Append("   ");
                        characters.Append(' ');
                    }
                }
                text.Append(Tab).Append(characters).Append(LineBreak);
            }
            return text.ToString();
        }
    }
}
