namespace ZentroEngine
{
    public class ParticleEmitter : Component
    {
    }
}
