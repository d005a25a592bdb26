using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;
using ZentroEngine;
using ZentroTests;

// What Application's managed side adds: the texts of calls to the host page.
public static class ApplicationCallTextTests
{
    static string CallText(string function, params object[] arguments)
    {
        return (string)Hidden.CallWithTypes(typeof(Application), null, "BuildCallText",
                                            new Type[] { typeof(string), typeof(object[]) }, function, arguments);
    }

    sealed class Named
    {
        public override string ToString()
        {
            return "named \"thing\"";
        }
    }

    [Test]
    public static void ArgumentsAreWrittenByKind()
    {
        object[][] cases = {
            new object[] { "f();", new object[0] },
            new object[] { "f(null);", new object[] { null } },
            new object[] { "f(\"a\\\\b\\nc\\\"d\");", new object[] { "a\\b\nc\"d" } },
            new object[] { "f(-3, 7, 4000000000, 65535, 255);", new object[] { -3, (short)7, 4000000000u, (ushort)65535, (byte)255 } },
            new object[] { "f(0.5, 0.25);", new object[] { 0.5f, 0.25 } },
            new object[] { "f(\"x\", '\\\"');", new object[] { 'x', '"' } },
            // A list ends with the stack-trace lines' parameter-list closer.
            new object[] { "f([1, \"a\", [null)), [));", new object[] { new object[] { 1, "a", new List<object> { null } }, new int[0] } },
            new object[] { "f(\"named \\\"thing\\\"\", \"True\");", new object[] { new Named(), true } },
        };
        foreach (object[] row in cases)
            Assert.AreEqual((string)row[0], CallText("f", (object[])row[1]));
    }

    [Test]
    public static void AListThatHoldsItselfStopsAtAFixedDepth()
    {
        List<object> selfHolding = new List<object>();
        selfHolding.Add(selfHolding);
        string text = CallText("f", selfHolding);
        Assert.IsTrue(text.StartsWith("f([[["), text);
        Assert.IsTrue(text.Contains("[null)"), "the innermost level reads as the null text");
        Assert.IsTrue(text.EndsWith("));"), text);
    }

    [Test]
    public static void NumbersUseAFullStopWhateverTheCulture()
    {
        CultureInfo previous = Thread.CurrentThread.CurrentCulture;
        Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
        try
        {
            Assert.AreEqual("0,5", 0.5f.ToString(), "the culture writes a comma");
            Assert.AreEqual("g(0.5, 1.5);", CallText("g", 0.5f, 1.5));
        }
        finally
        {
            Thread.CurrentThread.CurrentCulture = previous;
        }
    }

    [Test]
    public static void ACallWithoutAnArgumentArrayRaises()
    {
        Assert.Throws<NullReferenceException>(() => Application.ExternalCall("f", (object[])null));
    }

    [Test]
    public static void EvaluationEndsTheTextWithASemicolonOnce()
    {
        Native.BeginReports();
        Application.ExternalEvaluate("");
        Application.ExternalEvaluate("a();");
        Application.ExternalEvaluate("b()");
        Application.ExternalCall("show", "it", 2);
        string[] reports = Native.EndReports();
        Assert.AreEqual("0x4|0|External Call: ", reports[0]);
        Assert.AreEqual("0x4|0|External Call: a();", reports[1]);
        Assert.AreEqual("0x4|0|External Call: b();", reports[2]);
        Assert.AreEqual("0x4|0|External Call: show(\"it\", 2);", reports[3]);
    }

    [Test]
    public static void LevelLoadsByNameUseIndexMinusOne()
    {
        Native.BeginReports();
        Application.LoadLevel("A");
        Application.LoadLevelAsync("B");
        Application.LoadLevelAdditive("C");
        Application.LoadLevelAdditiveAsync("D");
        Application.LoadLevel(4);
        Application.LoadLevelAdditive(5);
        string[] reports = Native.EndReports();
        string[] expected = { "'A' (-1)", "'B' (-1)", "'C' (-1)", "'D' (-1)", "'' (4)", "'' (5)" };
        Assert.AreEqual(expected.Length, reports.Length);
        for (int i = 0; i < expected.Length; i++)
            Assert.IsTrue(reports[i].StartsWith("0x1|0|Level " + expected[i] + " couldn't be loaded"), reports[i]);
    }
}
