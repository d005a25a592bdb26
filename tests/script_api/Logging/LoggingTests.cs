using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using ZentroEngine;
using ZentroTests;

// Debug's log calls, the log callback, the console writer and the engine's exception class.
public static class DebugTests
{
    sealed class Shown
    {
        public override string ToString()
        {
            return "shown as text";
        }
    }

    [Test]
    public static void LogCallsCarryTheirLevelAndTheMessagesText()
    {
        Native.BeginReports();
        Debug.Log(new Shown());
        Debug.Log(null);
        Debug.Log(42);
        Debug.LogWarning("careful");
        Debug.LogError(1.5f);
        string[] reports = Native.EndReports();
        Assert.AreEqual(5, reports.Length);
        Assert.AreEqual("0x4400|0|shown as text", reports[0]);
        Assert.AreEqual("0x4400|0|Null", reports[1]);
        Assert.AreEqual("0x4400|0|42", reports[2]);
        Assert.AreEqual("0x4200|0|careful", reports[3]);
        Assert.AreEqual("0x4100|0|1.5", reports[4]);
    }

    [Test]
    public static void WarningsAndErrorsOfNullRaiseInTheScript()
    {
        Native.BeginReports();
        Assert.Throws<NullReferenceException>(() => Debug.LogError(null));
        Assert.Throws<NullReferenceException>(() => Debug.LogWarning(null));
        Assert.AreEqual(0, Native.EndReports().Length);
    }
}

public static class LogCallbackTests
{
    struct Entry
    {
        public string condition;
        public string stackTrace;
        public LogType type;
        public int thread;
    }

    static readonly List<Entry> s_Entries = new List<Entry>();

    static void Record(string condition, string stackTrace, LogType type)
    {
        lock (s_Entries)
            s_Entries.Add(new Entry { condition = condition, stackTrace = stackTrace, type = type,
                                      thread = Thread.CurrentThread.ManagedThreadId });
    }

    [Test]
    public static void LogTypesAreTheEnginesNumbers()
    {
        Assert.AreEqual(0, (int)LogType.Error);
        Assert.AreEqual(1, (int)LogType.Assert);
        Assert.AreEqual(2, (int)LogType.Warning);
        Assert.AreEqual(3, (int)LogType.Log);
        Assert.AreEqual(4, (int)LogType.Exception);
    }

    [Test]
    public static void ARegisteredCallbackSeesEveryReportWithItsType()
    {
        s_Entries.Clear();
        Application.RegisterLogCallback(Record);
        Debug.Log("plain");
        Debug.LogWarning("warned");
        Debug.LogError("failed");
        // An engine report that no script made.
        Application.LoadLevel("NoSuchLevel");
        Application.RegisterLogCallback(null);
        Debug.Log("after removal");

        Assert.AreEqual(4, s_Entries.Count);
        Assert.AreEqual("plain", s_Entries[0].condition);
        Assert.AreEqual(LogType.Log, s_Entries[0].type);
        Assert.AreEqual("", s_Entries[0].stackTrace);
        Assert.AreEqual(LogType.Warning, s_Entries[1].type);
        Assert.AreEqual("failed", s_Entries[2].condition);
        Assert.AreEqual(LogType.Error, s_Entries[2].type);
        Assert.IsTrue(s_Entries[3].condition.StartsWith("Level 'NoSuchLevel' (-1) couldn't be loaded"), s_Entries[3].condition);
        Assert.AreEqual(LogType.Error, s_Entries[3].type);
    }

    [Test]
    public static void ACallbackThatThrowsIsLoggedAndSwallowed()
    {
        int calls = 0;
        Application.RegisterLogCallback((condition, trace, type) => {
            calls++;
            throw new InvalidOperationException("from the callback");
        });
        Native.BeginConsole();
        Debug.Log("first");
        Debug.Log("second");
        string console = Native.EndConsole();
        Application.RegisterLogCallback(null);
        Assert.AreEqual(2, calls);
        Assert.IsTrue(console.Contains("first"), console);
        Assert.IsTrue(console.Contains("second"), console);
    }

    static void LogFromAnotherThread(string text)
    {
        Thread thread = new Thread(() => Debug.Log(text));
        thread.Start();
        thread.Join();
    }

    [Test]
    public static void OnlyTheThreadedFormSeesReportsOfOtherThreads()
    {
        s_Entries.Clear();
        Application.RegisterLogCallback(Record);
        LogFromAnotherThread("unseen");
        Native.ReportFromNativeThread("unseen either");
        Application.RegisterLogCallbackThreaded(Record);
        LogFromAnotherThread("seen");
        // A thread the runtime doesn't know is attached for the call.
        Native.ReportFromNativeThread("seen from native code");
        Native.ReportFromNativeThread("and again");
        Application.RegisterLogCallback(null);

        Assert.AreEqual(3, s_Entries.Count);
        Assert.AreEqual("seen", s_Entries[0].condition);
        Assert.AreNotEqual(Thread.CurrentThread.ManagedThreadId, s_Entries[0].thread);
        Assert.AreEqual("seen from native code", s_Entries[1].condition);
        Assert.AreEqual(LogType.Log, s_Entries[1].type);
        Assert.AreNotEqual(Thread.CurrentThread.ManagedThreadId, s_Entries[1].thread);
        Assert.AreEqual("and again", s_Entries[2].condition);
    }

    [Test]
    public static void CallLogCallbackWithoutADelegateDoesNothing()
    {
        Application.RegisterLogCallback(null);
        Hidden.CallWithTypes(typeof(Application), null, "CallLogCallback",
                             new Type[] { typeof(string), typeof(string), typeof(LogType) }, "x", "y", LogType.Log);
    }
}

public static class ConsoleWriterTests
{
    [Test]
    public static void ClassLibrarySetupSendsConsoleOutputToTheEngineConsole()
    {
        TextWriter previous = Console.Out;
        Native.BeginConsole();
        Hidden.Call(Hidden.EngineType("ClassLibrarySetup"), null, "Init");
        Console.Write("written ");
        Console.Write('c');
        Console.WriteLine(" and a line ü");
        Console.Write((string)null);
        TextWriter installed = Console.Out;
        Console.SetOut(previous);
        string printed = Native.EndConsole();
        Assert.AreEqual("written c and a line ü" + Environment.NewLine, printed);
        Assert.AreEqual("utf-8", installed.Encoding.WebName);
    }
}

public static class ZentroExceptionTests
{
    const int kResult = unchecked((int)2147500035u);

    [Test]
    public static void MessageConstructorsSetTheResultCode()
    {
        ZentroException plain = new ZentroException();
        Assert.AreEqual(kResult, plain.HResult);
        Assert.IsTrue(plain.Message.Length > 0);
        ZentroException withMessage = new ZentroException("refused");
        Assert.AreEqual("refused", withMessage.Message);
        Assert.AreEqual(kResult, withMessage.HResult);
        Assert.IsTrue(kResult < 0);
    }
}
