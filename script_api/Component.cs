namespace ZentroEngine
{
    public class Component : Object
    {
    }
}
