namespace ZentroEngine
{
    // A hinge between the game object's body and another body or the world; scripts reach it
    // through GameObject.hingeJoint.
    public class HingeJoint : Component
    {
    }
}
