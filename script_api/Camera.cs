namespace ZentroEngine
{
    public class Camera : Behaviour
    {
    }
}
