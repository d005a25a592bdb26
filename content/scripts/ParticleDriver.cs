using ZentroEngine;

// Drives the sample's particles from C#: one more shot of the legacy puff, and the debris
// cleared with every system below it.
public class ParticleDriver : MonoBehaviour
{
    void Start()
    {
        ParticleEmitter puff = GameObject.Find("Legacy Puff").particleEmitter;
        puff.Emit();
        ParticleSystem debris = (ParticleSystem)GameObject.Find("Debris").GetComponent(typeof(ParticleSystem));
        debris.Clear(true);
        Debug.Log("The particle driver: the puff emitted between " + puff.minEmission + " and " + puff.maxEmission +
                  ", the debris cleared");
    }
}
