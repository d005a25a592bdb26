namespace ZentroEngine
{
    public class Renderer : Component
    {
    }
}
