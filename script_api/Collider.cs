namespace ZentroEngine
{
    public class Collider : Component
    {
    }
}
