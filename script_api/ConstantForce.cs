namespace ZentroEngine
{
    // Pushes the game object's body with fixed forces and torques at every fixed step; scripts reach
    // it through GameObject.constantForce.
    public class ConstantForce : Component
    {
    }
}
