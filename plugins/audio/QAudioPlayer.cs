using ZentroEngine;

// Receives the resource path of a sound before it is played and may replace it.
public delegate void QAudioPathFilter(ref string path);

// The game's sound front: plays the audio object stored as a resource under a path, instantiating
// it under this object's container child on first use, and stops it by name.
public class QAudioPlayer : MonoBehaviour
{
    public QAudioPathFilter pathFilter;
    public bool playEnabled = true;

    Transform Container()
    {
        Transform container = transform.Find(QAudioTexts.Container);
        if (container == null)
        {
            container = new GameObject(QAudioTexts.Container).transform;
            container.parent = transform;
            container.localPosition = Vector3.zero;
        }
        return container;
    }

    static string LastSegment(string path)
    {
        int slash = path.LastIndexOf('/');
        return slash >= 0 ? path.Substring(slash + 1) : path;
    }

    // Paths that end in the same segment share one instantiated object.
    public void PlayByPath(string path)
    {
        if (!playEnabled)
            return;
        if (pathFilter != null)
            pathFilter(ref path);
        string objectName = LastSegment(path);
        Transform container = Container();
        Transform found = transform.Find(QAudioTexts.Container + "/" + objectName);
        GameObject audioObject;
        if (found != null)
            audioObject = found.gameObject;
        else
        {
            var prefab = Resources.Load(QAudioTexts.ResourcePrefix + path) as GameObject;
            audioObject = prefab != null ? Instantiate(prefab) as GameObject : null;
            if (audioObject == null)
            {
                Debug.LogWarning(path + QAudioTexts.MissingSuffix);
                return;
            }
            audioObject.name = objectName;
            audioObject.transform.parent = container;
            audioObject.transform.localPosition = Vector3.zero;
        }
        var played = audioObject.GetComponent<QAudioObject>();
        if (played != null)
            played.Play();
    }

    // Stops the object that PlayByPath made for a path (found, as there, by its last segment).
    public void StopByPath(string path)
    {
        Transform found = transform.Find(QAudioTexts.Container + "/" + LastSegment(path));
        if (found == null)
        {
            Debug.LogWarning(path + QAudioTexts.MissingSuffix);
            return;
        }
        var stopped = found.GetComponent<QAudioObject>();
        if (stopped != null)
            stopped.Stop();
    }

    public void SetPathFilter(QAudioPathFilter filter)
    {
        pathFilter = filter;
    }

    public void Idle()
    {
    }
}
