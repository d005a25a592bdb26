namespace ZentroEngine
{
    // The base of the audio components.
    public class AudioBehaviour : Behaviour
    {
    }

    public class AudioSource : AudioBehaviour
    {
    }
}
