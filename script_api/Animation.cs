namespace ZentroEngine
{
    public class Animation : Behaviour
    {
    }
}
