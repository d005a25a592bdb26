using System.Globalization;
using ZentroEngine;

// The sample character's director: the Animation on the same game object starts with its default
// clip (idle); by the time since Start it cross-fades to walk, then to run, then queues the
// one-shot wave on a layer of its own. Each step is logged once, so a run of the player can be
// checked from its log.
public class CharacterDirector : MonoBehaviour
{
    public float walkAt = 0.2f;
    public float runAt = 0.45f;
    public float waveAt = 0.65f;
    public float fade = 0.2f;

    private float m_Start;
    private int m_Step;

    void Start()
    {
        m_Start = Time.time;
        animation["Character Wave"].layer = 1;
        Debug.Log("The sample character: " + animation.GetStateCount() + " states, playing " +
                  animation.IsPlaying("Character Idle"));
    }

    void Update()
    {
        float t = Time.time - m_Start;
        if (m_Step == 0 && t >= walkAt)
            CrossFade("Character Walk");
        else if (m_Step == 1 && t >= runAt)
            CrossFade("Character Run");
        else if (m_Step == 2 && t >= waveAt)
        {
            m_Step = 3;
            bool queued = animation.Play("Character Wave", (PlayMode)1);
            Debug.Log("The sample character: queued Character Wave " + queued);
        }
    }

    void CrossFade(string name)
    {
        ++m_Step;
        animation.CrossFade(name, fade);
        Debug.Log("The sample character: cross-fade to " + name);
    }
}
