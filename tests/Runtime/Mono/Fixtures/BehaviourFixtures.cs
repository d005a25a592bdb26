using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Text;
using ZentroEngine;

// Script fixtures of the script-component and coroutine tests: every call appends to one trace,
// which the tests compare with the expected order. The native test driver sets Trace.Point before
// each step of its frame ("update/2"), so coroutine steps can say where they ran.
namespace Fixtures
{
    public static class Trace
    {
        private static StringBuilder s_Trace = new StringBuilder();
        public static string Point = "";

        public static void Add(string entry)
        {
            if (s_Trace.Length != 0)
                s_Trace.Append(' ');
            s_Trace.Append(entry);
        }

        public static string Take()
        {
            string taken = s_Trace.ToString();
            s_Trace.Length = 0;
            return taken;
        }

        public static void SetPoint(string point)
        {
            Point = point;
        }

        // Runs the finalizers of unreachable coroutine handles.
        public static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
        }
    }

    public static class Native
    {
        // Destroys the component the way the engine destroys one (deactivation, destruction hook,
        // detachment, deletion).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyComponent(MonoBehaviour behaviour);
        // Disables or enables the component.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEnabled(MonoBehaviour behaviour, bool enabled);
    }

    // Every lifecycle method, traced as "Class.Method".
    public class Lifecycle : MonoBehaviour
    {
        protected void T(string what) { Trace.Add(GetType().Name + "." + what); }
        void Awake() { T("Awake"); }
        void OnEnable() { T("OnEnable"); }
        void Start() { T("Start"); }
        void FixedUpdate() { T("FixedUpdate"); }
        void Update() { T("Update"); }
        void LateUpdate() { T("LateUpdate"); }
        void OnDisable() { T("OnDisable"); }
        void OnDestroy() { T("OnDestroy"); }
    }

    // Only Update, for the execution-order keys.
    public class Ordered : MonoBehaviour
    {
        void Update() { Trace.Add(GetType().Name); }
    }
    public class OrderEarly : Ordered { }
    public class OrderZero : Ordered { }
    public class OrderLate : Ordered { }

    // No per-frame methods at all.
    public class Quiet : MonoBehaviour
    {
        void Awake() { Trace.Add("Quiet.Awake"); }
    }

    // Destroys itself inside a message sent by name.
    public class SelfDestroyer : Lifecycle
    {
        void Kill()
        {
            T("Kill");
            Native.DestroyComponent(this);
            T("AfterKill");
        }
    }

    // Disables itself in Awake: Start must wait until it is enabled again.
    public class DisablesInAwake : MonoBehaviour
    {
        void Awake() { Trace.Add("DisablesInAwake.Awake"); Native.SetEnabled(this, false); }
        void OnEnable() { Trace.Add("DisablesInAwake.OnEnable"); }
        void Start() { Trace.Add("DisablesInAwake.Start"); }
    }

    // Destroys itself in Start: when an Update call runs the Start, that Update must not run.
    public class DestroysInStart : MonoBehaviour
    {
        void Start() { Trace.Add("DestroysInStart.Start"); Native.DestroyComponent(this); }
        void Update() { Trace.Add("DestroysInStart.Update"); }
        void OnDestroy() { Trace.Add("DestroysInStart.OnDestroy"); }
    }

    public class ScriptableFixture : ScriptableObject
    {
        public static ScriptableFixture MakeWithNew() { return new ScriptableFixture(); }

        void Awake() { Trace.Add("ScriptableFixture.Awake"); }
        void OnEnable() { Trace.Add("ScriptableFixture.OnEnable"); }
        void Update() { Trace.Add("ScriptableFixture.Update"); }
    }

    // Messages sent by name, with their conversions.
    public class Receiver : MonoBehaviour
    {
        void Hello() { Trace.Add(GetType().Name + ".Hello"); }
        void OnTestMessage(int value) { Trace.Add(GetType().Name + ".OnTestMessage(" + value.ToString() + ")"); }
        void OnTestRoutine() { Trace.Add("OnTestRoutine"); }
        void TakeFloat(float value) { Trace.Add("TakeFloat(" + value.ToString("R") + ")"); }
        void TakeInt(int value) { Trace.Add("TakeInt(" + value.ToString() + ")"); }
        IEnumerator Routine() { Trace.Add("Routine.1"); yield return null; Trace.Add("Routine.2@" + Trace.Point); }
    }
    public class OtherReceiver : Receiver { }

    // Coroutines: each routine traces its steps with the frame point they ran at.
    public class Coroutines : MonoBehaviour
    {
        public static string s_Scenario = "";
        public static Coroutine s_Shared;
        public static MonoBehaviour s_Other;

        public static AsyncOperation s_Operation;

        public static void SetScenario(string scenario) { s_Scenario = scenario; s_Shared = null; s_Operation = null; }
        public static void SetOperation(AsyncOperation operation) { s_Operation = operation; }
        public static void SetOther(MonoBehaviour other) { s_Other = other; }

        void S(string step) { Trace.Add(step + "@" + Trace.Point); }

        IEnumerator Start()
        {
            S("Start");
            switch (s_Scenario)
            {
            case "kinds":
                yield return null;
                S("afterNull");
                yield return new WaitForSeconds(0);
                S("afterSeconds0");
                yield return new WaitForFixedUpdate();
                S("afterFixed");
                yield return new WaitForEndOfFrame();
                S("afterEndOfFrame");
                yield return "anything";
                S("afterOther");
                yield return new WaitForSeconds(0.05f);
                S("afterSeconds");
                break;
            case "immediate":
                Trace.Add(StartCoroutine(Immediate()) == null ? "handle=null" : "handle=set");
                Trace.Add(StartCoroutine(OneFrame()) == null ? "handle=null" : "handle=set");
                break;
            case "nested":
                Coroutine inner = StartCoroutine(Inner(2));
                yield return inner;
                S("afterInner");
                yield return inner;
                S("afterFinishedInner");
                break;
            case "manyFinished":
                // Yields of a finished coroutine go on at once, as often as a script asks in one step.
                Coroutine over = StartCoroutine(Inner(2));
                yield return over;
                S("afterInner");
                for (int i = 0; i < 200000; ++i)
                    yield return over;
                S("afterManyFinished");
                break;
            case "twoWaiters":
                s_Shared = StartCoroutine(Inner(2));
                StartCoroutine(Waiter("first"));
                StartCoroutine(Waiter("second"));
                break;
            case "throws":
                StartCoroutine(Thrower());
                StartCoroutine(OneFrame());
                break;
            case "stopInside":
                StartCoroutine(StopsAll());
                StartCoroutine(OneFrame());
                break;
            case "waitOther":
                yield return s_Other.StartCoroutine(Inner(3));
                S("afterOther");
                break;
            case "operation":
                StartCoroutine(Yielder("first"));
                StartCoroutine(Yielder("second"));
                break;
            case "nullRoutine":
                try { StartCoroutine_Auto(null); }
                catch (NullReferenceException e) { Trace.Add("NRE(" + e.Message + ")"); }
                break;
            }
        }

        IEnumerator Immediate() { S("Immediate"); yield break; }
        IEnumerator OneFrame() { S("OneFrame.1"); yield return null; S("OneFrame.2"); }
        public IEnumerator Inner(int frames)
        {
            for (int i = 0; i < frames; ++i)
            {
                S("Inner." + i.ToString());
                yield return null;
            }
            S("Inner.end");
        }
        IEnumerator Yielder(string name) { S(name + ".wait"); yield return s_Operation; S(name + ".resumed"); }
        IEnumerator Waiter(string name) { S(name + ".wait"); yield return s_Shared; S(name + ".resumed"); }
        IEnumerator Thrower() { S("Thrower.1"); yield return null; throw new InvalidOperationException("thrown in a coroutine"); }
        IEnumerator StopsAll() { S("StopsAll.1"); yield return null; StopAllCoroutines(); S("StopsAll.2"); yield return null; S("StopsAll.never"); }
        // Started from the native side.
        public IEnumerator Forever() { while (true) { S("Forever"); yield return null; } }
        // Starts Forever through the managed call and drops the handle.
        public void StartForever() { StartCoroutine(Forever()); }
    }
}
