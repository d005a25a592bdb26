using ZentroEngine;

// Drives the sample's particles from C#: one more shot of the legacy puff at the start; on its
// clearFrame-th update the puff's particles are cleared (its animator then destroys the one-shot)
// and so is the debris with every system below it; on its stopFrame-th update the sparks stop
// emitting and they and their bursts are cleared. Counted in frames, not seconds, so that what the
// level shows at a given frame does not depend on how fast the frames run.
public class ParticleDriver : MonoBehaviour
{
    public int clearFrame = 3;
    public int stopFrame = 8;

    int frame;
    ParticleEmitter puff;

    void Start()
    {
        puff = GameObject.Find("Legacy Puff").particleEmitter;
        puff.Emit();
        Debug.Log("The particle driver: the puff emitted between " + puff.minEmission + " and " + puff.maxEmission);
    }

    static ParticleSystem SystemOf(string name)
    {
        return (ParticleSystem)GameObject.Find(name).GetComponent(typeof(ParticleSystem));
    }

    void Update()
    {
        ++frame;
        if (frame == clearFrame)
        {
            // The puff may already have burnt out and destroyed itself on a slow machine.
            if (puff)
                puff.ClearParticles();
            SystemOf("Debris").Clear(true);
            Debug.Log("The particle driver: update " + frame + ", the puff and the debris cleared");
        }
        if (frame == stopFrame)
        {
            ParticleSystem sparks = SystemOf("Sparks");
            sparks.enableEmission = false;
            sparks.Clear(true);
            SystemOf("Spark Burst").Clear(true);
            Debug.Log("The particle driver: update " + frame + ", the sparks stopped and cleared");
        }
    }
}
