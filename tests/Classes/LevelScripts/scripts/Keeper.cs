using System.Collections;
using ZentroEngine;

// Kept across level changes. It ticks in a coroutine every frame and drives two level changes from
// another: first it waits for an asynchronous load of level 1, then it loads level 2 at once; then
// it quits. Each "OnLevelWasLoaded" reports how many full managed collections the change ran.
public class Keeper : MonoBehaviour
{
    private int m_Ticks;
    private int m_CollectionsBefore;

    void Awake()
    {
        DontDestroyOnLoad(gameObject);
        Trace.Line("Keeper", "Awake");
    }

    IEnumerator Start()
    {
        StartCoroutine(Tick());
        for (int i = 0; i < 3; ++i)
            yield return null;

        Trace.Line("Keeper", "awaits LoadLevelAsync(1)");
        m_CollectionsBefore = Collections();
        yield return Application.LoadLevelAsync(1);
        Trace.Line("Keeper", "resumed after LoadLevelAsync(1)");
        for (int i = 0; i < 3; ++i)
            yield return null;

        Trace.Line("Keeper", "calls LoadLevel(2)");
        m_CollectionsBefore = Collections();
        Application.LoadLevel(2);
        for (int i = 0; i < 3; ++i)
            yield return null;

        Trace.Line("Keeper", "done after " + m_Ticks + " ticks");
        Application.Quit();
    }

    IEnumerator Tick()
    {
        while (true)
        {
            ++m_Ticks;
            Trace.Line("Keeper", "tick " + m_Ticks);
            yield return null;
        }
    }

    void OnLevelWasLoaded(int level)
    {
        Trace.Line("Keeper", "OnLevelWasLoaded " + level + " after " + (Collections() - m_CollectionsBefore) +
                                 " collections");
    }

    static int Collections()
    {
        return System.GC.CollectionCount(System.GC.MaxGeneration);
    }
}
