namespace ZentroEngine
{
    public sealed class GameObject : Object
    {
    }
}
