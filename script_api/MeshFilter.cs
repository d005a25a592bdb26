using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Names the mesh its game object shows.
    public sealed class MeshFilter : Component
    {
        // The filter's own copy of its mesh, made on first use; changing it changes only this object.
        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
