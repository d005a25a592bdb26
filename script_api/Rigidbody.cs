namespace ZentroEngine
{
    public class Rigidbody : Component
    {
    }
}
