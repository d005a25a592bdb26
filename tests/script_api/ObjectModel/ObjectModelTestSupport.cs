using System;
using System.Runtime.CompilerServices;
using System.Text;
using ZentroEngine;
using ZentroTests;

namespace ZentroTests
{
    // Test-only internal calls of ObjectModelTestSupport.cpp.
    public static class Native
    {
        // One player-loop frame of 0.02 s: the time manager and every delayed-call pass.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunFrame();

        // The log lines reported since the last call, each followed by a line break.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeLog();

        // Marks the object as read from a file.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MarkPersistent(ZentroEngine.Object target);

        // Gives the class a script asset, as the data would.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterScript(Type klass);

        // A transform that belongs to no game object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Transform NewDetachedTransform();
    }
}

namespace ObjectModelTests
{
    // Every message a script receives, as "Name.Method(argument)".
    public static class Received
    {
        static StringBuilder s_Calls = new StringBuilder();

        public static void Add(string entry)
        {
            if (s_Calls.Length != 0)
                s_Calls.Append(' ');
            s_Calls.Append(entry);
        }

        public static string Take()
        {
            string taken = s_Calls.ToString();
            s_Calls.Length = 0;
            return taken;
        }
    }

    public class Listener : MonoBehaviour
    {
        void Ping(object value)
        {
            Received.Add(gameObject.name + ".Ping(" + (value == null ? "null" : value.ToString()) + ")");
        }
    }

    public class Poked : MonoBehaviour
    {
        void Poke()
        {
            Received.Add(gameObject.name + ".Poke()");
        }
    }

    public class Marker : MonoBehaviour
    {
    }

    public class DerivedMarker : Marker
    {
    }

    public class OtherScript : MonoBehaviour
    {
    }

    // Serialized fields that a copy must carry: values, and a reference into the copied hierarchy.
    public class Carried : MonoBehaviour
    {
        public int count;
        public string label;
        public Transform target;
    }

    public class Settings : ScriptableObject
    {
        public int value = 7;
    }

    public class Unregistered : ScriptableObject
    {
    }

    // Objects made by one test, destroyed at its end whatever happens.
    public sealed class Scene : IDisposable
    {
        readonly System.Collections.Generic.List<GameObject> m_Made = new System.Collections.Generic.List<GameObject>();

        // Starts with an empty log: what the start-up reported is not the test's.
        public Scene()
        {
            Native.TakeLog();
        }

        public GameObject Make(string name)
        {
            GameObject made = new GameObject(name);
            m_Made.Add(made);
            return made;
        }

        public GameObject Make(string name, GameObject parent)
        {
            GameObject made = Make(name);
            made.transform.parent = parent.transform;
            return made;
        }

        public T Add<T>(GameObject target) where T : Component
        {
            return target.AddComponent<T>();
        }

        public void Track(GameObject made)
        {
            m_Made.Add(made);
        }

        public void Dispose()
        {
            for (int i = m_Made.Count - 1; i >= 0; --i)
                if (m_Made[i] != null)
                    ZentroEngine.Object.DestroyImmediate(m_Made[i]);
            m_Made.Clear();
            Native.TakeLog();
            Received.Take();
        }
    }
}
