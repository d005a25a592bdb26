using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // One legacy particle, laid out as the emitter keeps it: 52 bytes, the colour last. The engine
    // looks the class up among its common classes when the scripts load.
    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        public Vector3 position;
        public Vector3 velocity;
        public float size;
        // Radians.
        public float rotation;
        // Radians per second.
        public float angularVelocity;
        // Seconds left.
        public float energy;
        public float startEnergy;
        public Color32 color;
    }
}
