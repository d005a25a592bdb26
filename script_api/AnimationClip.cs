namespace ZentroEngine
{
    public class AnimationClip : Object
    {
    }
}
