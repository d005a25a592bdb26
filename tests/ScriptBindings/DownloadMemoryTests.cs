using System;
using System.Diagnostics;
using System.IO;
using System.Threading;
using ZentroEngine;
using ZentroTests;

// Downloads whose body does not fit in a managed array, in a program whose managed heap is capped
// at 64 MB (SmallManagedHeap.cpp).
public static class DownloadMemoryTests
{
    static void WaitUntilDone(WWW download)
    {
        Stopwatch clock = Stopwatch.StartNew();
        while (!download.isDone)
        {
            if (clock.ElapsedMilliseconds > 20000)
                Assert.Fail("the download did not finish");
            Thread.Sleep(5);
        }
    }

    [Test]
    public static void ABodyNoByteArrayCanHoldRaisesOutOfMemoryAndTheScriptGoesOn()
    {
        // A sparse file: 96 MB of zeros that take no room on the disk.
        string path = Path.Combine(Path.GetTempPath(), "zentro-large-body-" + Process.GetCurrentProcess().Id);
        using (FileStream file = new FileStream(path, FileMode.Create))
            file.SetLength(96L << 20);
        try
        {
            using (WWW download = new WWW("file://" + path))
            {
                WaitUntilDone(download);
                Assert.IsNull(download.error);
                OutOfMemoryException raised = Assert.Throws<OutOfMemoryException>(() => { byte[] unused = download.bytes; });
                Assert.AreEqual("WWW: a byte array of 100663296 bytes cannot be made", raised.Message);
                // Only the byte array failed: the download and the runtime go on.
                Assert.Throws<OutOfMemoryException>(() => { string unused = download.text; });
                Assert.IsTrue(download.isDone);
            }
            File.WriteAllText(path, "small");
            using (WWW download = new WWW("file://" + path))
            {
                WaitUntilDone(download);
                Assert.AreEqual("small", download.text);
            }
        }
        finally
        {
            File.Delete(path);
        }
    }
}
