using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The dynamic body of a game object; forces act at the fixed step.
    public class Rigidbody : Component
    {
        // Nothing for a kinematic body; otherwise the force is applied in the mode (0 force,
        // 1 impulse, 2 velocity change, 5 acceleration) and the body woken.
        public void AddForce(Vector3 force, int mode)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }

        public void AddForce(Vector3 force)
        {
            INTERNAL_CALL_AddForce(this, ref force, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, int mode);
    }
}
