using System;
using System.Diagnostics;
using System.Reflection;
using ZentroEngine;
using ZentroTests;

// The texts of stack traces and exceptions, and how the engine reads their locations.
public static class StackTraceTests
{
    static string ProjectFolder()
    {
        FieldInfo field = typeof(StackTraceUtility).GetField("s_ProjectFolder", BindingFlags.NonPublic | BindingFlags.Static);
        return (string)field.GetValue(null);
    }

    // Runs the body with the project folder set, then restores the host's.
    static void WithProjectFolder(string folder, Action body)
    {
        string previous = ProjectFolder();
        StackTraceUtility.SetProjectFolder(folder);
        try
        {
            body();
        }
        finally
        {
            StackTraceUtility.SetProjectFolder(previous);
        }
    }

    [Test]
    public static void PostprocessingOfNothingIsEmpty()
    {
        Assert.AreEqual("", StackTraceUtility.PostprocessStacktrace(null, true));
        Assert.AreEqual("", StackTraceUtility.PostprocessStacktrace("\n  \n\n", true));
        Assert.AreEqual("", StackTraceUtility.PostprocessStacktrace("", false));
    }

    [Test]
    public static void RuntimeFramesBecomeLocationsTheEngineReads()
    {
        string[][] cases = {
            // raw frame, project folder, processed frame, location the engine reads
            new[] { "  at Game.Gun.Fire (System.Int32 shots) [0x0001c] in /proj/Assets/Gun.cs:12 ", "/proj/",
                    "Game.Gun.Fire (System.Int32 shots) (at Assets/Gun.cs:12)\n", "Assets/Gun.cs:12" },
            new[] { "at Game.Gun.Fire () [0x00000] in C:\\proj\\Assets\\Gun.cs:7", "",
                    "Game.Gun.Fire () (at C:/proj/Assets/Gun.cs:7)\n", null },
            new[] { "at Game.Gun.Fire () [0x00000] in /proj/Assets/Gun.cs:7", "",
                    "Game.Gun.Fire () (at /proj/Assets/Gun.cs:7)\n", "/proj/Assets/Gun.cs:7" },
        };
        foreach (string[] row in cases)
        {
            string processed = null;
            WithProjectFolder(row[1], () => processed = StackTraceUtility.PostprocessStacktrace(row[0], true));
            Assert.AreEqual(row[2], processed, row[0]);
            if (row[3] != null)
                Assert.AreEqual(row[3], Native.ExceptionLocation(processed, "/data/"), row[0]);
        }
    }

    [Test]
    public static void StrippingDropsWrapperFramesRunsOfSystemFramesAndTheEnginesCallingCode()
    {
        string raw = "at System.Linq.Enumerable.First (IEnumerable source) [0x00010] in <filename unknown>:0\n" +
                     "at System.Collections.Generic.List.Get (Int32 index) [0x00008] in /mono/List.cs:50\n" +
                     "at Game.Menu.Open () [0x00002] in /proj/Assets/Menu.cs:30\n" +
                     "at (wrapper runtime-invoke) object.runtime_invoke_void (object,intptr,intptr,intptr)\n" +
                     "--- End of stack trace from previous location where exception was thrown ---\n" +
                     "at (wrapper managed-to-native) Game.Menu.Native () [0x00000]\n" +
                     "at ZentroEngine.SetupCoroutine.InvokeMember (object) [0x00000] in /engine/SetupCoroutine.cs:9\n" +
                     "at Game.Never.Shown () [0x00000] in /proj/Assets/Never.cs:1\n";
        string processed = null;
        WithProjectFolder("/proj/", () => processed = StackTraceUtility.PostprocessStacktrace(raw, true));
        Assert.AreEqual("System.Collections.Generic.List.Get (Int32 index)\n" +
                        "Game.Menu.Open () (at Assets/Menu.cs:30)\n", processed);
        Assert.AreEqual("Assets/Menu.cs:30", Native.ExceptionLocation(processed, "/data/"));

        string kept = null;
        WithProjectFolder("", () => kept = StackTraceUtility.PostprocessStacktrace(raw, false));
        Assert.IsTrue(kept.Contains("Game.Never.Shown () (at /proj/Assets/Never.cs:1)"), kept);
        Assert.IsTrue(kept.StartsWith("System.Linq.Enumerable.First (IEnumerable source) \n"), kept);
        Assert.IsFalse(kept.Contains("wrapper"), kept);
    }

    [Test]
    public static void SystemFramePrefixesNeedAString()
    {
        Assert.IsTrue(StackTraceUtility.IsSystemStacktraceType("System.String.Concat"));
        Assert.IsTrue(StackTraceUtility.IsSystemStacktraceType("at ZentroEngine.Debug.Log"));
        Assert.IsFalse(StackTraceUtility.IsSystemStacktraceType("Game.Menu.Open"));
        Assert.Throws<InvalidCastException>(() => StackTraceUtility.IsSystemStacktraceType(5));
    }

    static void ThrowNested()
    {
        try
        {
            throw new InvalidOperationException("inner text");
        }
        catch (Exception inner)
        {
            throw new ArgumentException("outer text", inner);
        }
    }

    [Test]
    public static void AnExceptionsMessageNamesTheInnermostAndItsTraceRethrowsOutward()
    {
        Exception caught = null;
        try
        {
            ThrowNested();
        }
        catch (Exception e)
        {
            caught = e;
        }
        string message, trace;
        StackTraceUtility.ExtractStringFromExceptionInternal(caught, out message, out trace);
        Assert.AreEqual("InvalidOperationException: inner text", message);
        int rethrow = trace.IndexOf("Rethrow as ArgumentException: outer text\n");
        Assert.IsTrue(rethrow > 0, trace);
        Assert.IsTrue(trace.IndexOf(caught.InnerException.StackTrace) == 0, trace);
        Assert.IsTrue(trace.IndexOf(caught.StackTrace, rethrow) > rethrow, trace);
        // The frames of the current call follow, formatted with their locations.
        Assert.IsTrue(trace.Contains("StackTraceTests:AnExceptionsMessageNamesTheInnermostAndItsTraceRethrowsOutward() (at "), trace);
        Assert.IsTrue(StackTraceUtility.ExtractStringFromException(caught).StartsWith(message + "\n" + trace.Substring(0, rethrow)));
    }

    [Test]
    public static void ABlankMessageLeavesTheTypeName()
    {
        string message, trace;
        StackTraceUtility.ExtractStringFromExceptionInternal(new InvalidOperationException(" \t "), out message, out trace);
        Assert.AreEqual("InvalidOperationException", message);
    }

    [Test]
    public static void OnlyExceptionsHaveAText()
    {
        string message, trace;
        Assert.Throws<ArgumentException>(() => StackTraceUtility.ExtractStringFromExceptionInternal(null, out message, out trace));
        Assert.Throws<ArgumentException>(() => StackTraceUtility.ExtractStringFromExceptionInternal("text", out message, out trace));
    }

    [Test]
    public static void TheCurrentTraceNamesTypesMethodsParametersAndLocations()
    {
        string trace = null;
        WithProjectFolder("", () => trace = Frame(3, "x"));
        string first = trace.Substring(0, trace.IndexOf('\n'));
        Assert.IsTrue(first.StartsWith("StackTraceTests:Frame(Int32, String) (at /"), first);
        Assert.IsTrue(first.EndsWith("StackTraceTests.cs:" + FrameLine + ")"), first);

        string folder = first.Substring(first.IndexOf("(at ") + 4);
        folder = folder.Substring(0, folder.LastIndexOf('/') + 1);
        WithProjectFolder(folder, () => trace = Frame(3, "x"));
        Assert.IsTrue(trace.StartsWith("StackTraceTests:Frame(Int32, String) (at StackTraceTests.cs:" + FrameLine + ")\n"), trace);
        Assert.AreEqual("StackTraceTests.cs:" + FrameLine, Native.ExceptionLocation(trace, "/elsewhere/"));
    }

    const int FrameLine = 167;

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static string Frame(int unused, string alsoUnused)
    {
        return StackTraceUtility.ExtractStackTrace();
    }
}
