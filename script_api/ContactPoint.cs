using System.Runtime.InteropServices;

// The engine writes the fields; managed code only reads them.
#pragma warning disable 0649

namespace ZentroEngine
{
    // One point of a collision: the normal points away from the other collider.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private Collider m_ThisCollider;
        private Collider m_OtherCollider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Collider thisCollider { get { return m_ThisCollider; } }
        public Collider otherCollider { get { return m_OtherCollider; } }
    }
}
