using System.Runtime.InteropServices;

// The engine writes the fields by address; managed code only reads them.
#pragma warning disable 0169, 0649

namespace ZentroEngine
{
    // Filled by the engine's ray casts from the physics kit's hit, field by field.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private int m_FaceID;
        private float m_Distance;
        // The kit's barycentric coordinate of the hit in its triangle.
        private Vector2 m_UV;
        // None when the hit shape has no collider; not owned.
        private Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public Collider collider { get { return m_Collider; } }
    }
}
