using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The managed half of every engine object. The native side reads and writes the two fields in
    // place (it takes their offsets from the runtime), so they stay the first fields, in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public Object()
        {
        }

        public override bool Equals(object o)
        {
            return Compare(this, o as Object);
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        // A null reference and an object whose native object is gone are equal; two live objects
        // are equal when they are the same native object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CompareBaseObjects(Object lhs, Object rhs);

        // CompareBaseObjects without the call where the wrappers decide it: a reference equals
        // itself, and a wrapper whose native address is set is bound to a live object (the engine
        // clears the address when the object goes), so it equals no null and, beside another such
        // wrapper, the object of the same instance ID. Scripts compare with null everywhere.
        private static bool Compare(Object x, Object y)
        {
            if ((object)x == (object)y)
                return true;
            bool xLive = (object)x != null && x.m_CachedPtr != IntPtr.Zero;
            bool yLive = (object)y != null && y.m_CachedPtr != IntPtr.Zero;
            if (xLive && yLive)
                return x.m_InstanceID == y.m_InstanceID;
            if ((xLive && (object)y == null) || (yLive && (object)x == null))
                return false;
            return CompareBaseObjects(x, y);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object Internal_CloneSingle(Object data);

        private static Object Internal_InstantiateSingle(Object data, Vector3 pos, Quaternion rot)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(data, ref pos, ref rot);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        // A copy of the original (of a game object or component: of its whole game object with
        // everything below it) placed at the world position and rotation.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, "The thing you want to instantiate at a position is null.");
            return Internal_InstantiateSingle(original, position, rotation);
        }

        public static Object Instantiate(Object original)
        {
            CheckNullArgument(original, "The thing you want to instantiate is null.");
            return Internal_CloneSingle(original);
        }

        // A plain reference test: a destroyed original is left to the native side, which refuses it.
        private static void CheckNullArgument(object arg, string message)
        {
            if (arg == null)
                throw new ArgumentException(message);
        }

        // Destroys the object after the delay in seconds; a game object goes with its components
        // and everything below it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        // The scene's objects of the type: no assets, nothing hidden, nothing of an inactive game
        // object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);

        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found.Length > 0 ? found[0] : null;
        }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Keeps the object through level changes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        public extern int hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // "name (type)", or "null" once the native object is gone.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public override extern string ToString();

        // True while the native object lives.
        public static implicit operator bool(Object exists)
        {
            return !Compare(exists, null);
        }

        public static bool operator ==(Object x, Object y)
        {
            return Compare(x, y);
        }

        public static bool operator !=(Object x, Object y)
        {
            return !Compare(x, y);
        }
    }
}
