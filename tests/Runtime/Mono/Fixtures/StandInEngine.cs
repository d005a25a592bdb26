using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// A small engine assembly of the tests' own: the classes that binding script assets needs, and on
// purpose neither Coroutine (a class the engine must have) nor WWW (an optional one).
namespace ZentroEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;
        public int GetInstanceID() { return m_InstanceID; }
        public IntPtr GetCachedPtr() { return m_CachedPtr; }
    }

    public class Component : Object { }
    public class Behaviour : Component { }

    public class MonoBehaviour : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();
    }

    public class ScriptableObject : Object { }
    public class Collider : Component { }
    public class Rigidbody : Component { }
    public class Transform : Component { }
    public class GameObject : Object { }
    public class Collision { }
    public class Texture : Object { }
    public class RenderTexture : Texture { }
    public class BitStream { }
    public struct NetworkMessageInfo { public double timestamp; }
    public struct NetworkPlayer { public int index; }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RPC : Attribute { }
}
