using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The legacy particle emitter.
    public class ParticleEmitter : Component
    {
        // Continuous emission on or off.
        public extern bool emit
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Particles per second, the bounds of the emission rate.
        public extern float minEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float maxEmission
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Removes every particle.
        public void ClearParticles()
        {
            INTERNAL_CALL_ClearParticles(this);
        }

        // Emits a random number of particles between the minimum and maximum emission (truncated).
        public void Emit()
        {
            Emit2((int)Random.Range(minEmission, maxEmission));
        }

        // Emits count particles now, from the emitter's current position.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Emit2(int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClearParticles(ParticleEmitter self);
    }
}
