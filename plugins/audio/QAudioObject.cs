using ZentroEngine;

// A playable audio object: the audio rules' unit that the player and the groups play and stop.
public abstract class QAudioObject : MonoBehaviour
{
    public abstract bool IsLoop();
    public abstract bool IsPlaying();
    public abstract void Stop();
    public abstract void Play();

    // The QAudioAddon components beside this object, asked before each play.
    protected QAudioAddon[] FindAddons()
    {
        return GetComponents<QAudioAddon>();
    }

    protected static bool AddonsAllow(QAudioAddon[] addons)
    {
        foreach (QAudioAddon addon in addons)
            if (!addon.CanPlay())
                return false;
        return true;
    }

    protected static void NotifyAddons(QAudioAddon[] addons, AudioClip clip)
    {
        foreach (QAudioAddon addon in addons)
            addon.OnPlay(clip);
    }
}

// Copies of audio-object prefabs placed under a parent at its origin.
public static class QAudioPrefabs
{
    // Null for a missing prefab or one whose copy is not a game object.
    public static GameObject InstantiateUnder(GameObject prefab, Transform parent)
    {
        var copy = prefab != null ? Object.Instantiate(prefab) as GameObject : null;
        if (copy == null)
            return null;
        copy.transform.parent = parent;
        copy.transform.localPosition = Vector3.zero;
        return copy;
    }
}

// Consulted by the audio object on the same game object: may veto a play, hears of each play.
public abstract class QAudioAddon : MonoBehaviour
{
    public abstract void OnPlay(AudioClip clip);
    public abstract bool CanPlay();
}

// A play-rate rule, registered with the manager under the names of the audio objects it governs.
// A destroyed rule is withdrawn from the manager.
public abstract class QAudioRule : MonoBehaviour
{
    public abstract void OnStop(GameObject audioObject);
    public abstract bool CanPlay(string name, GameObject audioObject, float endTime);

    protected void OnDestroy()
    {
        if (QAudioManager.HasInstance())
            QAudioManager.GetInstance().UnregisterRule(this);
    }
}
