using System;
using System.Text;
using ZentroEngine;
using ZentroTests;

// Debug's log internal call, the console writer, text assets, gizmos and the operation handle's
// release, through the real native bodies.
public static class LogBindingTests
{
    static void InternalLog(int level, string message, ZentroEngine.Object context)
    {
        Hidden.CallWithTypes(typeof(Debug), null, "Internal_Log",
                             new Type[] { typeof(int), typeof(string), typeof(ZentroEngine.Object) },
                             level, message, context);
    }

    [Test]
    public static void LevelsBecomeScriptLogWarningAndErrorModes()
    {
        int[] levels = { 0, 1, 2, 7, -1 };
        string[] modes = { "0x4400", "0x4200", "0x4100", "0x4100", "0x4100" };
        for (int i = 0; i < levels.Length; i++)
        {
            Native.BeginReports();
            InternalLog(levels[i], "line " + levels[i], null);
            string[] reports = Native.EndReports();
            Assert.AreEqual(1, reports.Length, "level " + levels[i]);
            Assert.AreEqual(modes[i] + "|0|line " + levels[i], reports[0], "level " + levels[i]);
        }
    }

    [Test]
    public static void TheContextIsNamedByItsInstanceIDEvenWhenDestroyed()
    {
        ZentroEngine.Object asset = Native.MakeTextAsset(new byte[] { 65 });
        int id = asset.GetInstanceID();
        Assert.AreNotEqual(0, id);
        Native.BeginReports();
        InternalLog(0, "about the asset", asset);
        Native.DestroyNative(asset);
        InternalLog(1, "about the destroyed asset", asset);
        string[] reports = Native.EndReports();
        Assert.AreEqual("0x4400|" + id + "|about the asset", reports[0]);
        Assert.AreEqual("0x4200|" + id + "|about the destroyed asset", reports[1]);
    }

    [Test]
    public static void NonAsciiMessagesArriveAsUtf8()
    {
        Native.BeginReports();
        Debug.Log("Grüße \u65e5\u672c");
        string[] reports = Native.EndReports();
        Assert.AreEqual("0x4400|0|Grüße \u65e5\u672c", reports[0]);
    }

    static void WriteToZentroLog(string text)
    {
        Hidden.CallWithTypes(Hidden.EngineType("ZentroLogWriter"), null, "WriteStringToZentroLog",
                             new Type[] { typeof(string) }, text);
    }

    [Test]
    public static void TheConsoleWriterPrintsTextAsItIsAndNothingForNull()
    {
        Native.BeginConsole();
        WriteToZentroLog("first %s %d ");
        WriteToZentroLog(null);
        WriteToZentroLog("zweite Zeile ü\n");
        string printed = Native.EndConsole();
        Assert.AreEqual("first %s %d zweite Zeile ü\n", printed);
    }
}

public static class TextAssetBindingTests
{
    [Test]
    public static void TextStopsAtTheFirstZeroByteWhileBytesHoldThemAll()
    {
        byte[] content = { 0x3c, 0x61, 0x3e, 0x00, 0x62, 0xc3, 0xbc, 0x00 };
        TextAsset asset = (TextAsset)Native.MakeTextAsset(content);
        Assert.AreEqual("<a>", asset.text);
        Assert.AreEqual("<a>", asset.ToString());
        byte[] bytes = asset.bytes;
        Assert.AreEqual(content.Length, bytes.Length);
        for (int i = 0; i < content.Length; i++)
            Assert.AreEqual(content[i], bytes[i], "byte " + i);
        Assert.IsTrue(asset.bytes != bytes, "every read is a new array");
    }

    [Test]
    public static void AnEmptyAssetGivesEmptyTextAndNoBytes()
    {
        TextAsset asset = (TextAsset)Native.MakeTextAsset(new byte[0]);
        Assert.AreEqual("", asset.text);
        Assert.AreEqual(0, asset.bytes.Length);
    }

    [Test]
    public static void ADestroyedAssetRaisesNullReference()
    {
        TextAsset asset = (TextAsset)Native.MakeTextAsset(Encoding.UTF8.GetBytes("gone"));
        Native.DestroyNative(asset);
        Assert.Throws<NullReferenceException>(() => { string unused = asset.text; });
        Assert.Throws<NullReferenceException>(() => { byte[] unused = asset.bytes; });
    }
}

public static class GizmosBindingTests
{
    [Test]
    public static void GizmoCallsDoNothingAndNeverRaise()
    {
        Native.BeginReports();
        Gizmos.DrawLine(new Vector3(1, 2, 3), new Vector3(float.NaN, 0, 0));
        Gizmos.DrawSphere(Vector3.zero, -1f);
        Gizmos.color = new Color(1, 0, 0, 1);
        Assert.AreEqual(0, Native.EndReports().Length);
    }
}
