using System;
using System.Collections.Generic;
using System.Text;
using ZentroEngine;
using ZentroTests;

// The managed side of downloads: response header texts and the body's text encoding.
public static class DownloadTextTests
{
    static Dictionary<string, string> Parse(string text)
    {
        return (Dictionary<string, string>)Hidden.CallWithTypes(typeof(WWW), null, "ParseHeaderText",
                                                                new Type[] { typeof(string) }, text);
    }

    static Encoding EncodingOf(Dictionary<string, string> headers)
    {
        return (Encoding)Hidden.CallWithTypes(typeof(WWW), null, "EncodingOfHeaders",
                                              new Type[] { typeof(Dictionary<string, string>) }, headers);
    }

    [Test]
    public static void TheStatusLineAndUpperCaseNamesAreTheKeys()
    {
        Dictionary<string, string> headers =
            Parse("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=ISO-8859-1\nno separator here\r" +
                  "x-twice: one\nX-Twice: two");
        Assert.AreEqual(3, headers.Count);
        Assert.AreEqual("HTTP/1.1 200 OK", headers["STATUS"]);
        Assert.AreEqual("text/plain; charset=ISO-8859-1", headers["CONTENT-TYPE"]);
        Assert.AreEqual("two", headers["X-TWICE"]);
        Assert.AreEqual(28591, EncodingOf(headers).CodePage);
        Assert.AreEqual("grün", EncodingOf(headers).GetString(new byte[] { 0x67, 0x72, 0xfc, 0x6e }));
    }

    [Test]
    public static void OnlyAFirstLineCanBeTheStatus()
    {
        Dictionary<string, string> headers = Parse("Server: test\nHTTP/1.1 200 OK");
        Assert.AreEqual(1, headers.Count);
        Assert.AreEqual("test", headers["SERVER"]);
        Assert.AreEqual(0, Parse("").Count);
        Assert.Throws<ArgumentException>(() => Parse(null));
    }

    [Test]
    public static void CharsetsAreFoundInQuotesAndWithoutCase()
    {
        string[] contentTypes = { "text/html; charset='utf-8'", "text/html; CharSet=\" utf-8 \"", "text/html;charset=utf-8" };
        foreach (string contentType in contentTypes)
        {
            Dictionary<string, string> headers = new Dictionary<string, string> { { "CONTENT-TYPE", contentType } };
            Assert.AreEqual(Encoding.UTF8.CodePage, EncodingOf(headers).CodePage, contentType);
        }
        Dictionary<string, string> latin = new Dictionary<string, string> { { "CONTENT-TYPE", "text/html; charset=\"iso-8859-1\"" } };
        Assert.AreEqual(28591, EncodingOf(latin).CodePage);
    }

    [Test]
    public static void WithoutAKnownCharsetTheTextIsUtf8()
    {
        Assert.AreEqual(Encoding.UTF8.CodePage, EncodingOf(new Dictionary<string, string>()).CodePage);
        Dictionary<string, string> noCharset = new Dictionary<string, string> { { "CONTENT-TYPE", "text/html" } };
        Assert.AreEqual(Encoding.UTF8.CodePage, EncodingOf(noCharset).CodePage);
        Dictionary<string, string> noValue = new Dictionary<string, string> { { "CONTENT-TYPE", "text/html; charset" } };
        Assert.AreEqual(Encoding.UTF8.CodePage, EncodingOf(noValue).CodePage);

        Native.BeginReports();
        Dictionary<string, string> unknown = new Dictionary<string, string> { { "CONTENT-TYPE", "text/html; charset=x-no-such-set" } };
        Assert.AreEqual(Encoding.UTF8.CodePage, EncodingOf(unknown).CodePage);
        string[] reports = Native.EndReports();
        Assert.AreEqual(1, reports.Length);
        Assert.AreEqual("0x4400|0|Unsupported encoding: 'x-no-such-set'", reports[0]);
    }
}
