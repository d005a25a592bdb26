namespace ZentroEngine
{
    public class Transform : Component
    {
    }
}
