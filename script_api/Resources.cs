using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Assets by the paths the build gave them (case does not matter), every loaded object of a
    // type, and the collection of assets nothing references.
    public sealed class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);

        public static Object Load(string path)
        {
            return Load(path, typeof(Object));
        }

        // The first resource under the path that is of the type or, being a game object, carries a
        // component of it; null when none is. A null type raises NullReferenceException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }
}
