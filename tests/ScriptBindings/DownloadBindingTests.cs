using System;
using System.Collections;
using System.Diagnostics;
using System.Runtime.Serialization;
using System.Text;
using System.Threading;
using ZentroEngine;
using ZentroTests;

// A script that downloads in a coroutine.
public class Fetcher : MonoBehaviour
{
    public static string s_Body;
    public static int s_Steps;
    public static WWW s_Download;

    public IEnumerator Fetch(string url)
    {
        s_Steps = 1;
        WWW download = new WWW(url);
        s_Download = download;
        yield return download;
        s_Steps = 2;
        s_Body = download.text;
        download.Dispose();
    }
}

// WWW's native bodies against the loopback server of download_test_server.py.
public static class DownloadBindingTests
{
    const int kTimeoutMilliseconds = 20000;

    static string Url(string path)
    {
        string server = Native.ServerUrl();
        Assert.IsTrue(server.StartsWith("http://"), "the loopback server did not start");
        return server + path;
    }

    static void WaitUntilDone(WWW download)
    {
        Stopwatch clock = Stopwatch.StartNew();
        while (!download.isDone)
        {
            if (clock.ElapsedMilliseconds > kTimeoutMilliseconds)
                Assert.Fail("the download did not finish");
            Thread.Sleep(5);
        }
    }

    // A handle made with post data and headers, as the engine's other constructors would.
    static WWW Start(string url, byte[] postData, string[] headers)
    {
        WWW download = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
        Hidden.CallWithTypes(typeof(WWW), download, "InitWWW",
                             new Type[] { typeof(string), typeof(byte[]), typeof(string[]) }, url, postData, headers);
        return download;
    }

    static string Body(WWW download)
    {
        WaitUntilDone(download);
        Assert.IsNull(download.error, "error");
        return Encoding.UTF8.GetString(download.bytes);
    }

    [Test]
    public static void APlainDownloadDeliversTheBody()
    {
        using (WWW download = new WWW(Url("/sized/1000")))
        {
            WaitUntilDone(download);
            Assert.IsNull(download.error);
            byte[] bytes = download.bytes;
            Assert.AreEqual(1000, bytes.Length);
            for (int i = 0; i < bytes.Length; i++)
                if (bytes[i] != (byte)i)
                    Assert.Fail("byte " + i + " is " + bytes[i]);
            Assert.AreEqual(1000, download.bytesDownloaded);
            // The status line and the fields of the response, the status under its own key.
            Assert.IsTrue(download.responseHeadersString.StartsWith("HTTP/1.0 200 OK\r\n"), download.responseHeadersString);
            Assert.AreEqual("HTTP/1.0 200 OK", download.responseHeaders["STATUS"]);
            Assert.AreEqual("1000", download.responseHeaders["CONTENT-LENGTH"]);
            Assert.AreEqual(1, Native.DownloadReferenceCount(download));
        }
    }

    // An error status ends no download: the body comes as data, and the status line tells.
    [Test]
    public static void AnErrorStatusDeliversItsBodyAndNamesItsStatus()
    {
        using (WWW download = new WWW(Url("/missing")))
        {
            Assert.AreEqual("not here", Body(download));
            Assert.AreEqual("HTTP/1.0 404 Not Found", download.responseHeaders["STATUS"]);
        }
    }

    [Test]
    public static void ABodyWithoutLengthGrowsTheBufferToTheEnd()
    {
        using (WWW download = new WWW(Url("/bytes/70000")))
        {
            WaitUntilDone(download);
            byte[] bytes = download.bytes;
            Assert.AreEqual(70000, bytes.Length);
            Assert.AreEqual((byte)(69999 % 256), bytes[69999]);
        }
    }

    [Test]
    public static void WithoutPostDataTheRequestIsAPlainGetWithoutTheHeaders()
    {
        string[] headers = { "X-Test", "one" };
        using (WWW plain = Start(Url("/echo"), null, headers))
        using (WWW empty = Start(Url("/echo"), new byte[0], headers))
        {
            Assert.AreEqual("GET\n/echo\nbody=0:", Body(plain));
            Assert.AreEqual("GET\n/echo\nbody=0:", Body(empty));
        }
    }

    [Test]
    public static void PostDataGoesWithItsLengthAndTheHeadersInNameOrder()
    {
        byte[] data = Encoding.ASCII.GetBytes("a=1&b=2");
        // Three strings: the trailing name has no value and is dropped; a repeated name keeps the
        // later value.
        string[] headers = { "X-Zeta", "last", "X-Alpha", "first", "X-Zeta", "later", "X-Dropped" };
        using (WWW download = Start(Url("/echo"), data, headers))
        {
            string body = Body(download);
            Assert.AreEqual("POST\n/echo\ncontent-length: 7\ncontent-type: application/x-www-form-urlencoded\n" +
                            "x-alpha: first\nx-zeta: later\nbody=7:a=1&b=2", body);
        }
    }

    [Test]
    public static void HeadersWithALineBreakOrAnInvalidNameAreNotSent()
    {
        byte[] data = Encoding.ASCII.GetBytes("x");
        string[] headers = { "X-Good", "yes", "X-Bad", "one\r\nX-Injected: two", "X-Odd: name", "v", "", "empty" };
        Native.BeginReports();
        using (WWW download = Start(Url("/echo"), data, headers))
        {
            string body = Body(download);
            string[] reports = Native.EndReports();
            Assert.IsTrue(body.Contains("x-good: yes"), body);
            Assert.IsFalse(body.Contains("x-injected"), body);
            Assert.IsFalse(body.Contains("x-bad"), body);
            Assert.IsFalse(body.Contains("x-odd"), body);
            Assert.IsFalse(body.Contains("empty"), body);
            Assert.AreEqual(3, reports.Length, string.Join(" / ", reports));
            Assert.IsTrue(string.Join(" / ", reports).Contains("X-Bad"));
            Assert.IsTrue(string.Join(" / ", reports).Contains("'X-Odd: name' is no header field name"));
        }
    }

    [Test]
    public static void CredentialsInTheUrlAnswerTheChallengeAndLeaveTheUrl()
    {
        string server = Native.ServerUrl();
        string withCredentials = server.Replace("http://", "http://user:secret@") + "/auth";
        using (WWW download = new WWW(withCredentials))
            Assert.AreEqual("welcome user", Body(download));
        using (WWW download = new WWW(server + "/auth"))
            Assert.AreEqual("who are you", Body(download), "an HTTP error status is no error");
        // An at sign after the authority is part of the path.
        using (WWW download = new WWW(server + "/echo?mail=a@b"))
            Assert.AreEqual("GET\n/echo?mail=a@b\nbody=0:", Body(download));
        // Also when no path comes before the query: the request still goes to this server.
        using (WWW download = new WWW(server + "?mail=a@b"))
        {
            WaitUntilDone(download);
            Assert.IsNull(download.error, "the host after the at sign was not asked");
        }
    }

    [Test]
    public static void AFailedConnectionIsDoneWithAnError()
    {
        using (WWW download = new WWW("http://127.0.0.1:1/nothing"))
        {
            WaitUntilDone(download);
            Assert.IsNotNull(download.error);
            Assert.IsTrue(download.error.Length > 0);
            Assert.AreEqual(0, download.bytes.Length);
        }
    }

    [Test]
    public static void BytesBeforeTheEndAreEmptyAndAfterDisposalRaise()
    {
        WWW download = new WWW(Url("/slow"));
        Assert.IsFalse(download.isDone);
        byte[] early = download.bytes;
        Assert.IsNotNull(early);
        Assert.AreEqual(0, early.Length);
        Assert.Throws<ZentroException>(() => { string unused = download.text; });
        Assert.Throws<ZentroException>(() => { object unused = download.responseHeaders; });
        // The bytes received so far are counted while the body is not handed out yet.
        Stopwatch clock = Stopwatch.StartNew();
        while (download.bytesDownloaded < 4 && clock.ElapsedMilliseconds < kTimeoutMilliseconds)
            Thread.Sleep(5);
        Assert.AreEqual(4, download.bytesDownloaded);
        Assert.IsFalse(download.isDone);
        Assert.AreEqual(0, download.bytes.Length);

        download.Dispose();
        Assert.AreEqual(-1, Native.DownloadReferenceCount(download));
        string[] messages = new string[5];
        messages[0] = Assert.Throws<NullReferenceException>(() => { byte[] unused = download.bytes; }).Message;
        messages[1] = Assert.Throws<NullReferenceException>(() => { bool unused = download.isDone; }).Message;
        messages[2] = Assert.Throws<NullReferenceException>(() => { string unused = download.error; }).Message;
        messages[3] = Assert.Throws<NullReferenceException>(() => { string unused = download.responseHeadersString; }).Message;
        messages[4] = Assert.Throws<NullReferenceException>(() => { int unused = download.bytesDownloaded; }).Message;
        foreach (string message in messages)
            Assert.AreEqual("WWW class has already been disposed.", message);
        // A second disposal and the finalizer's call find nothing to release.
        download.Dispose();
        Hidden.CallWithTypes(typeof(WWW), download, "DestroyWWW", new Type[] { typeof(bool) }, false);

        using (WWW release = new WWW(Url("/release")))
            WaitUntilDone(release);
    }

    [Test]
    public static void AWaitResumesItsOwnerOnceWhenTheDownloadIsDone()
    {
        ZentroEngine.Object owner = Native.MakeTextAsset(new byte[] { 1 });
        WWW download = new WWW(Url("/slow"));
        Native.WaitForDownload(download, owner);
        Assert.AreEqual(2, Native.DownloadReferenceCount(download), "the handle's and the wait's");
        for (int frame = 0; frame < 3; frame++)
            Native.RunFrame();
        Assert.AreEqual(0, Native.WaitResumes());

        using (WWW release = new WWW(Url("/release")))
            WaitUntilDone(release);
        WaitUntilDone(download);
        Native.RunFrame();
        Native.RunFrame();
        Assert.AreEqual(1, Native.WaitResumes());
        Assert.AreEqual(1, Native.WaitReleases());
        Assert.AreEqual(1, Native.DownloadReferenceCount(download));
        Assert.AreEqual("abcdefgh", Encoding.ASCII.GetString(download.bytes));
        download.Dispose();
    }

    [Test]
    public static void AWaitWhoseOwnerIsGoneReleasesWithoutResuming()
    {
        ZentroEngine.Object owner = Native.MakeTextAsset(new byte[] { 1 });
        using (WWW download = new WWW(Url("/sized/10")))
        {
            Native.WaitForDownload(download, owner);
            Native.DestroyNative(owner);
            WaitUntilDone(download);
            Native.RunFrame();
            Native.RunFrame();
            Assert.AreEqual(0, Native.WaitResumes());
            Assert.AreEqual(1, Native.WaitReleases());
            Assert.AreEqual(1, Native.DownloadReferenceCount(download));
        }
    }

    static Fetcher MakeFetcher()
    {
        Fetcher.s_Body = null;
        Fetcher.s_Steps = 0;
        // The frame's managers exist before the coroutine asks for its wait.
        Native.RunFrame();
        return new GameObject("Fetcher", typeof(Fetcher)).GetComponent<Fetcher>();
    }

    [Test]
    public static void ACoroutineYieldingADownloadGoesOnOnceItIsDone()
    {
        Fetcher fetcher = MakeFetcher();
        fetcher.StartCoroutine(fetcher.Fetch(Url("/slow")));
        Assert.AreEqual(1, Fetcher.s_Steps);
        for (int frame = 0; frame < 3; frame++)
            Native.RunFrame();
        Assert.AreEqual(1, Fetcher.s_Steps, "still waiting");

        using (WWW release = new WWW(Url("/release")))
            WaitUntilDone(release);
        Stopwatch clock = Stopwatch.StartNew();
        while (Fetcher.s_Steps == 1 && clock.ElapsedMilliseconds < kTimeoutMilliseconds)
        {
            Native.RunFrame();
            Thread.Sleep(5);
        }
        Assert.AreEqual(2, Fetcher.s_Steps);
        Assert.AreEqual("abcdefgh", Fetcher.s_Body);
    }

    [Test]
    public static void ACoroutineStoppedWhileItWaitsStaysStopped()
    {
        Fetcher fetcher = MakeFetcher();
        fetcher.StartCoroutine(fetcher.Fetch(Url("/slow")));
        WWW download = Fetcher.s_Download;
        Assert.AreEqual(2, Native.DownloadReferenceCount(download), "the handle's and the wait's");
        fetcher.StopAllCoroutines();
        Assert.AreEqual(1, Native.DownloadReferenceCount(download), "stopping ends the wait at once");

        using (WWW release = new WWW(Url("/release")))
            WaitUntilDone(release);
        WaitUntilDone(download);
        Native.BeginReports();
        for (int frame = 0; frame < 5; frame++)
            Native.RunFrame();
        Assert.AreEqual(0, Native.EndReports().Length, "no resumption of a stopped coroutine");
        Assert.AreEqual(1, Fetcher.s_Steps);
        download.Dispose();
    }

    [Test]
    public static void ACoroutineWaitingForACancelledDownloadGoesOn()
    {
        Fetcher fetcher = MakeFetcher();
        fetcher.StartCoroutine(fetcher.Fetch(Url("/slow")));
        Fetcher.s_Download.Dispose();
        Native.BeginReports();
        for (int frame = 0; frame < 3; frame++)
            Native.RunFrame();
        Native.EndReports();
        Assert.AreEqual(2, Fetcher.s_Steps, "the wait ended with the cancellation");
        using (WWW release = new WWW(Url("/release")))
            WaitUntilDone(release);
    }

    [Test]
    public static void TextDecodesTheBodyAsUtf8WithoutACharset()
    {
        using (WWW download = Start(Url("/echo"), Encoding.UTF8.GetBytes("grün"), null))
        {
            WaitUntilDone(download);
            string text = download.text;
            Assert.IsTrue(text.EndsWith("body=5:" + Encoding.GetEncoding(28591).GetString(Encoding.UTF8.GetBytes("grün"))),
                          text);
            Assert.IsFalse(download.responseHeaders.ContainsKey("CONTENT-TYPE"));
        }
    }

    // --- A hostile server: every download ends, with an error or a result, within its bounds ---

    const long kTestLimit = 65536;

    static void WaitWithin(WWW download, string what)
    {
        Stopwatch clock = Stopwatch.StartNew();
        while (!download.isDone)
        {
            if (clock.ElapsedMilliseconds > kTimeoutMilliseconds)
                Assert.Fail(what + ": the download did not end");
            Thread.Sleep(5);
        }
    }

    [Test]
    public static void ABodyOverTheLimitEndsWithAnErrorAndKeepsNoMore()
    {
        Assert.IsTrue(Native.SetDownloadLimits(kTestLimit, 60.0));
        try
        {
            // path, bytes kept at most (a body announced over the limit is not fetched at all)
            object[] rows = {
                Url("/endless"), kTestLimit,
                Url("/bytes/200000"), kTestLimit,
                Url("/sized/200000"), 0L,
                "file:///dev/zero", kTestLimit,
            };
            for (int i = 0; i < rows.Length; i += 2)
            {
                string url = (string)rows[i];
                using (WWW download = new WWW(url))
                {
                    WaitWithin(download, url);
                    Assert.AreEqual("WWW: the body of '" + url + "' is larger than the limit of 65536 bytes",
                                    download.error.Substring(0, download.error.IndexOf(" (")), url);
                    int kept = download.bytes.Length;
                    Assert.IsTrue(kept <= (long)rows[i + 1], url + " kept " + kept + " bytes");
                }
            }
            // A body of the limit's size is whole.
            using (WWW download = new WWW(Url("/sized/65536")))
                Assert.AreEqual(65536, Body(download).Length);
            using (WWW download = new WWW(Url("/bytes/65536")))
                Assert.AreEqual(65536, Body(download).Length);
        }
        finally
        {
            Native.ResetDownloadLimits();
        }
    }

    [Test]
    public static void AServerThatTricklesOrFallsSilentEndsWithAStall()
    {
        Assert.IsTrue(Native.SetDownloadLimits(kTestLimit, 0.5));
        try
        {
            foreach (string path in new string[] { "/trickle", "/silent" })
            {
                using (WWW download = new WWW(Url(path)))
                {
                    WaitWithin(download, path);
                    Assert.AreEqual("WWW: the download of '" + Url(path) + "' stalled: less than 1024 bytes in 0.5 seconds",
                                    download.error, path);
                    Assert.IsTrue(download.bytes.Length < 1024, path);
                }
            }
            // A server that keeps moving is no stall.
            using (WWW download = new WWW(Url("/sized/1000")))
                Assert.AreEqual(1000, Body(download).Length);
        }
        finally
        {
            Native.ResetDownloadLimits();
        }
        // Bounds that mean nothing are refused.
        Assert.IsFalse(Native.SetDownloadLimits(0, 60.0));
        Assert.IsFalse(Native.SetDownloadLimits(1L << 32, 60.0));
        Assert.IsFalse(Native.SetDownloadLimits(kTestLimit, 0.0));
        Assert.IsFalse(Native.SetDownloadLimits(kTestLimit, double.NaN));
        Assert.IsFalse(Native.SetDownloadLimits(kTestLimit, double.PositiveInfinity));
    }

    [Test]
    public static void AScriptsFramingFieldsDoNotFrameThePostedBody()
    {
        byte[] data = Encoding.ASCII.GetBytes("a=1&b=2");
        string[] headers = { "Content-Length", "3", "Transfer-Encoding", "chunked", "content-length", "7",
                             "X-After", "yes" };
        Native.BeginReports();
        using (WWW download = Start(Url("/echo"), data, headers))
        {
            string body = Body(download);
            string[] reports = Native.EndReports();
            Assert.AreEqual("POST\n/echo\ncontent-length: 7\ncontent-type: application/x-www-form-urlencoded\n" +
                            "x-after: yes\nbody=7:a=1&b=2", body);
            Assert.AreEqual(2, reports.Length, string.Join(" / ", reports));
            Assert.IsTrue(reports[0].EndsWith("WWW: the header field 'Content-Length: 3' is not sent; the post data's " +
                                              "length (7 bytes) frames the request."), reports[0]);
            Assert.IsTrue(reports[1].Contains("'Transfer-Encoding: chunked' is not sent"), reports[1]);
        }
    }

    [Test]
    public static void AHeaderWithANulIsNotSent()
    {
        byte[] data = Encoding.ASCII.GetBytes("x");
        string[] headers = { "X-Nul", "one\0two", "X-Wide", "gr\u00fcn\0two", "X-N\0ame", "v", "X-Good", "yes" };
        Native.BeginReports();
        using (WWW download = Start(Url("/echo"), data, headers))
        {
            string body = Body(download);
            string reports = string.Join(" / ", Native.EndReports());
            Assert.IsTrue(body.Contains("x-good: yes"), body);
            Assert.IsFalse(body.Contains("x-nul"), body);
            Assert.IsFalse(body.Contains("x-wide"), body);
            Assert.IsFalse(body.Contains("x-n"), body);
            Assert.IsTrue(reports.Contains("'X-Nul' holds a line break or a NUL"), reports);
            Assert.IsTrue(reports.Contains("'X-Wide' holds a line break or a NUL"), reports);
            Assert.IsTrue(reports.Contains("'(name with a line break or a NUL)'"), reports);
        }
    }

    [Test]
    public static void ARequestOrAResponseHeaderLineTooLongEndsWithAnErrorThatSaysWhich()
    {
        string mebibyte = new string('a', 1 << 20);
        string url = Url("/echo?" + mebibyte);
        using (WWW download = new WWW(url))
        {
            WaitUntilDone(download);
            Assert.AreEqual("WWW: the URL '" + url.Substring(0, 80) + "... (" + url.Length + " bytes)' is too long: " +
                            "a request holds at most 1000000 bytes of URL and header fields", download.error);
        }

        byte[] data = Encoding.ASCII.GetBytes("x");
        using (WWW download = Start(Url("/echo"), data, new string[] { "X-Short", "yes", "X-Long", mebibyte }))
        {
            WaitUntilDone(download);
            Assert.IsNotNull(download.error);
            Assert.IsTrue(download.error.StartsWith("WWW: the header fields of the request to '" + Url("/echo") +
                                                    "' are too long: with the URL they hold "), download.error);
            Assert.IsTrue(download.error.EndsWith("bytes, a request at most 1000000 (the longest field, 'X-Long', " +
                                                  "holds 1048586 bytes)"), download.error);
        }

        using (WWW download = new WWW(Url("/longheader")))
        {
            WaitUntilDone(download);
            Assert.AreEqual("WWW: a header line of the response from '" + Url("/longheader") + "' is too long: a line " +
                            "holds at most 102400 bytes", download.error);
        }
        // Below the bounds everything goes through.
        using (WWW download = Start(Url("/echo"), data, new string[] { "X-Long", new string('b', 50000) }))
            Assert.IsTrue(Body(download).Contains("x-long: bbbb"));
    }
}
