using ZentroEngine;

// A test front: instantiates audio-object prefabs and plays them all when the mouse button (the
// touch) is released.
public class QAudioClickPlay : MonoBehaviour
{
    public GameObject[] prefabs = new GameObject[0];
    GameObject[] instances = new GameObject[0];

    void Awake()
    {
        instances = new GameObject[prefabs.Length];
        for (int i = 0; i < prefabs.Length; ++i)
            instances[i] = QAudioPrefabs.InstantiateUnder(prefabs[i], transform);
    }

    void Update()
    {
        if (!Input.GetMouseButtonUp(0))
            return;
        foreach (GameObject instance in instances)
        {
            if (instance == null)
                continue;
            var played = instance.GetComponent<QAudioObject>();
            if (played != null)
                played.Play();
        }
    }
}
