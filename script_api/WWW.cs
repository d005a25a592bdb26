using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace ZentroEngine
{
    // A download of a URL. The handle's only field is the native download's address, one reference
    // of which it holds until it is disposed or finalized. A coroutine that yields it goes on once
    // the download is done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        // Header texts; the type-message separator of the stack traces separates names and values.
        private const string kHeaderSeparator = ": ";
        private const string kStatusLinePrefix = "HTTP/";
        private const string kStatusKey = "STATUS";
        private const string kContentTypeKey = "CONTENT-TYPE";
        private const string kCharsetParameter = "charset";

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        public void Dispose()
        {
            DestroyWWW(true);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyWWW(bool cancel);

        // The headers are (name, value) pairs; they only go with post data.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWWW(string url, byte[] postData, string[] iHeaders);

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The body; empty until the download is done.
        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The body's bytes received so far, while the download runs too: a script that expects a
        // small body can dispose of a download that grows past it.
        public extern int bytesDownloaded
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Null unless the download failed.
        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string responseHeadersString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Header names in upper case; the status line under "STATUS". Empty for a file URL.
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!isDone)
                    throw new ZentroException("WWW is not finished downloading yet");
                return ParseHeaderText(responseHeadersString);
            }
        }

        // The body decoded by the charset of the content type, UTF-8 without one.
        public string text
        {
            get
            {
                if (!isDone)
                    throw new ZentroException("WWW is not ready downloading yet");
                byte[] body = bytes;
                return GetTextEncoding().GetString(body, 0, body.Length);
            }
        }

        internal static Dictionary<string, string> ParseHeaderText(string input)
        {
            if (input == null)
                throw new ArgumentException("input was null to ParseHeaderText");
            Dictionary<string, string> headers = new Dictionary<string, string>();
            StringReader reader = new StringReader(input);
            bool first = true;
            string line;
            while ((line = reader.ReadLine()) != null)
            {
                if (first && line.StartsWith(kStatusLinePrefix, StringComparison.Ordinal))
                {
                    headers[kStatusKey] = line;
                    first = false;
                    continue;
                }
                first = false;
                int separator = line.IndexOf(kHeaderSeparator, StringComparison.Ordinal);
                if (separator == -1)
                    continue;
                string name = line.Substring(0, separator).ToUpper();
                string value = line.Substring(separator + 2);
                headers[name] = value;
            }
            return headers;
        }

        internal Encoding GetTextEncoding()
        {
            return EncodingOfHeaders(responseHeaders);
        }

        // The content type's charset, UTF-8 without one or for one the class library lacks.
        private static Encoding EncodingOfHeaders(Dictionary<string, string> headers)
        {
            string contentType;
            if (!headers.TryGetValue(kContentTypeKey, out contentType))
                return Encoding.UTF8;
            int charset = contentType.IndexOf(kCharsetParameter, StringComparison.OrdinalIgnoreCase);
            if (charset == -1)
                return Encoding.UTF8;
            int equals = contentType.IndexOf('=', charset);
            if (equals == -1)
                return Encoding.UTF8;
            string name = contentType.Substring(equals + 1).Trim().Trim('\'', '"').Trim();
            try
            {
                return Encoding.GetEncoding(name);
            }
            catch (Exception)
            {
                Debug.Log("Unsupported encoding: '" + name + "'");
                return Encoding.UTF8;
            }
        }
    }
}
