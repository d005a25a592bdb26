using System;
using System.Reflection;

namespace ZentroEngine
{
    // The engine calls these by name when a script member can't be called directly: reflection
    // applies its own argument conversions.
    internal static class SetupCoroutine
    {
        // BindingFlags.InvokeMethod | Instance | Public | NonPublic (308).
        private const BindingFlags kInstanceFlags =
            BindingFlags.InvokeMethod | BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
        // BindingFlags.InvokeMethod | Static | Public | NonPublic (312).
        private const BindingFlags kStaticFlags =
            BindingFlags.InvokeMethod | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;

        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] arguments = null;
            if (variable != null)
                arguments = new object[] { variable };
            return behaviour.GetType().InvokeMember(name, kInstanceFlags, null, behaviour, arguments, null, null, null);
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] arguments = null;
            if (variable != null)
                arguments = new object[] { variable };
            return klass.InvokeMember(name, kStaticFlags, null, null, arguments, null, null, null);
        }
    }
}
