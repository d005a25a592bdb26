using System;
using System.Collections;
using System.Runtime.CompilerServices;
using ZentroEngine;

// Lines marked "MARK:" are found by the tests, which read this file to learn their numbers.
namespace Fixtures
{
    public struct Point
    {
        public int x;
        public int y;
    }

    // One method per parameter kind the engine's direct call matches.
    public class Calls
    {
        public static int s_NoArgumentCalls;

        public object TakeObject(object value) { return value; }
        public object TakeFloat(float value) { return "float " + value.ToString(); }
        public object TakeInt(int value) { return "int " + value.ToString(); }
        public object TakeBool(bool value) { return "bool " + value.ToString(); }
        public object TakeDouble(double value) { return "double " + value.ToString(); }
        public object TakeString(string value) { return "string " + value; }
        public object TakePoint(Point value) { return "point " + value.x.ToString() + "," + value.y.ToString(); }
        public object TakeComponent(Component value) { return value; }
        public object TakeTwo(int a, int b) { return a + b; }
        public object NoArguments() { s_NoArgumentCalls++; return "no arguments"; }
        public static object StaticTakeFloat(float value) { return "static float " + value.ToString(); }
        public static object StaticNoArguments() { return "static"; }
        public bool ReturnsTrue() { return true; }
        public bool ReturnsFalse() { return false; }
        public bool ThrowsInStep() { throw new InvalidOperationException("step"); }

        public object Throws()
        {
            throw new InvalidOperationException("thrown by Calls.Throws"); // MARK:Throws
        }

        public static object StaticThrows()
        {
            throw new ArgumentException("thrown by a static method"); // MARK:StaticThrows
        }
    }

    public class BaseCalls
    {
        public string Who() { return "base"; }
        public static string StaticWho() { return "static base"; }
        public string get_Current() { return "base current"; }
    }

    public class DerivedCalls : BaseCalls, IEnumerator
    {
        public new string Who() { return "derived"; }
        public string Who(int tag) { return "derived " + tag.ToString(); }
        object IEnumerator.Current { get { return "explicit current"; } }
        public bool MoveNext() { return false; }
        public void Reset() { }
    }

    // An engine object made by the script: the wrapper class of a component.
    public class ScriptComponent : Component
    {
        public object Throws()
        {
            throw new InvalidOperationException("thrown by a component"); // MARK:ComponentThrows
        }
    }

    public class WithConstructor
    {
        public int m_Value;
        public WithConstructor() { m_Value = 42; }
        public WithConstructor(int value) { m_Value = value; }
    }

    public class DerivedWithoutConstructor : WithConstructor
    {
        public DerivedWithoutConstructor(int value) : base(value) { }
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor()
        {
            throw new InvalidOperationException("thrown by a constructor"); // MARK:ConstructorThrows
        }
    }

    public static class Nested
    {
        public static void Throw()
        {
            try
            {
                throw new ArgumentException("inner problem"); // MARK:Inner
            }
            catch (Exception inner)
            {
                throw new InvalidOperationException("outer problem", inner); // MARK:Outer
            }
        }

        public static void ThrowBlankMessage()
        {
            throw new FormatException("   ");
        }
    }

    // Reading its stack trace fails: the engine can't extract its text.
    public class UnreadableException : Exception
    {
        public override string StackTrace { get { throw new NotSupportedException("no trace"); } }
    }

    public static class Unreadable
    {
        public static void Throw() { throw new UnreadableException(); }
    }

    public static class FloatPrecision
    {
        // 16777217 is exact in double precision and not in single precision.
        public static float SumThenDifference(float a, float b) { return (a + b) - a; }
    }

    // Internal calls whose native bodies the tests register before the assemblies load.
    public static class NativeRaise
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseNull();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseOutOfRange(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseSecurity();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseZentro(string text);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseSystemFormat();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseMissingClass();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RaiseLongMessage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ChecksThenCounts(int value);

        public static string Catch(string which)
        {
            try
            {
                switch (which)
                {
                case "null": RaiseNull(); break;
                case "range": RaiseOutOfRange(7); break;
                case "security": RaiseSecurity(); break;
                case "zentro": RaiseZentro("Tag: Enemy is not defined!"); break;
                case "format": RaiseSystemFormat(); break;
                case "missing": RaiseMissingClass(); break;
                case "long": RaiseLongMessage(); break;
                case "checks": return "returned " + ChecksThenCounts(-1).ToString();
                }
            }
            catch (Exception e)
            {
                return e.GetType().FullName + "|" + e.Message;
            }
            return "nothing raised";
        }
    }
}

namespace Fixtures
{
    public class WithList
    {
        public System.Collections.Generic.List<int> m_List;
        public int[] m_Array;
    }

    // A plain-handle class: its first field is the address of a native record.
    public class TrackedHandle
    {
        public IntPtr m_Ptr;
    }

    public class DerivedTrackedHandle : TrackedHandle
    {
        public int m_Extra;
    }
}

namespace Fixtures
{
    // Its constructor calls MonoBehaviour's, an internal call bound only when registered before the
    // engine assembly loaded.
    public class ScriptWithConstructor : MonoBehaviour
    {
        public int m_Value;
        public ScriptWithConstructor() { m_Value = 7; }
    }

    public static class Traces
    {
        public static string Here()
        {
            return StackTraceUtility.ExtractStackTrace(); // MARK:TraceHere
        }

        public static string WithParameters(int count, string name)
        {
            return StackTraceUtility.ExtractStackTrace(); // MARK:TraceWithParameters
        }
    }

    [RequireComponent(typeof(Component))]
    public class NeedsOne : MonoBehaviour { }

    [RequireComponent(typeof(Component))]
    [RequireComponent(typeof(Behaviour))]
    public class NeedsTwo : MonoBehaviour { }

    [RequireComponent(typeof(Behaviour))]
    public class NeedsMore : NeedsOne { }

    public class NeedsNone : MonoBehaviour { }

    [EditModeAttribute]
    public class EditorTool : MonoBehaviour { }

    public class DerivedTool : EditorTool { }
}
