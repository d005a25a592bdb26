using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Moves and colours the particles of its game object's emitter.
    public sealed class ParticleAnimator : Component
    {
        // Destroys the game object once its particles are gone.
        public extern bool autodestruct
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
