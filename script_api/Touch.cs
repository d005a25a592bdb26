using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // One finger on the screen in the current frame, as the input layer records it; the engine
    // copies the record whole, so the fields keep this order.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        private int m_FingerId;
        private Vector2 m_Position;
        private Vector2 m_PositionDelta;
        private float m_TimeDelta;
        private int m_TapCount;
        private TouchPhase m_Phase;

        public int fingerId { get { return m_FingerId; } }
        // Screen pixels, origin bottom-left.
        public Vector2 position { get { return m_Position; } }
        // Movement since the last frame.
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        // Seconds since the touch last changed.
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return m_Phase; } }
    }
}
