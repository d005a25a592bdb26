using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The test-only internal calls of GUITestSupport.cpp.
    public static class GUINative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueueEvent(int type, float x, float y, int button, int modifiers, char character, int keyCode, string command);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueueWheel(float x, float y, float deltaX, float deltaY);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int QueuedCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ProcessEvents();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Repaint();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool MouseUsed();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string CurrentCommand(Event e);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void NextFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MakeRuntimeScript(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Font TestFont();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGrantedAuthorizationModes(int modes);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetAuthorization();
    }

    // A GUI script whose OnGUI sets its depth and runs what the test hands it.
    public class GUIProbe : MonoBehaviour
    {
        public int depthValue = 1;
        public Action<GUIProbe> draw;

        void OnGUI()
        {
            GUI.depth = depthValue;
            if (draw != null)
                draw(this);
        }
    }

    public static class GUIKit
    {
        static readonly List<GameObject> made = new List<GameObject>();

        // The host has no built-in resources: the skin class's script is made before the first GUI
        // pass, as those resources hold one, so that the skin standing in for theirs is an engine object.
        static GUIKit() { GUINative.MakeRuntimeScript(typeof(GUISkin)); }

        public static GUIProbe Probe(string name, int depth, Action<GUIProbe> draw)
        {
            GameObject holder = new GameObject(name);
            made.Add(holder);
            GUIProbe probe = holder.AddComponent<GUIProbe>();
            probe.depthValue = depth;
            probe.draw = draw;
            return probe;
        }

        // Every probe of the test gone, and the log and queue emptied.
        public static void Clear()
        {
            foreach (GameObject holder in made)
                if (holder != null)
                    Object.DestroyImmediate(holder);
            made.Clear();
            GUINative.ProcessEvents();
            GUINative.TakeLog();
            GUIUtility.hotControl = 0;
        }

        public static void Send(EventType type, float x, float y)
        {
            GUINative.QueueEvent((int)type, x, y, 0, 0, '\0', 0, null);
            GUINative.ProcessEvents();
        }

        // Internal members of the engine assembly, reached by reflection.
        static Type EngineType(string name) { return typeof(GUI).Assembly.GetType("ZentroEngine." + name, true); }

        public static object Call(string type, string method, params object[] arguments)
        {
            foreach (MethodInfo m in EngineType(type).GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic))
                if (m.Name == method && m.GetParameters().Length == arguments.Length)
                    return m.Invoke(null, arguments);
            throw new MissingMethodException(type, method);
        }

        public static object Static(string type, string field)
        {
            const BindingFlags flags = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
            FieldInfo info = EngineType(type).GetField(field, flags);
            if (info != null)
                return info.GetValue(null);
            return EngineType(type).GetProperty(field, flags).GetValue(null, null);
        }

        public static void SetStatic(string type, string field, object value)
        {
            EngineType(type).GetField(field, BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic).SetValue(null, value);
        }

        public static void SetMember(object target, string name, object value)
        {
            target.GetType().GetField(name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic).SetValue(target, value);
        }

        public static object Member(object target, string name)
        {
            Type t = target.GetType();
            FieldInfo field = t.GetField(name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (field != null)
                return field.GetValue(target);
            return t.GetProperty(name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic).GetValue(target, null);
        }
    }
}
