using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A capsule moved by displacements: it slides along walls, climbs steps and refuses steep slopes.
    public class CharacterController : Collider
    {
        // Moves by motion and answers the collision flags: 1 sides, 2 above, 4 below (0 without a
        // physics controller). Every touched shape is reported as "OnControllerColliderHit".
        public int Move(Vector3 motion)
        {
            return INTERNAL_CALL_Move(this, ref motion);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_Move(CharacterController self, ref Vector3 motion);
    }
}
