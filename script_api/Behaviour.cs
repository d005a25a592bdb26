namespace ZentroEngine
{
    public class Behaviour : Component
    {
    }
}
