using ZentroEngine;

// The sample level's sound board: from frame 60 on (after the speaker's first second of frames, which
// the audio checks measure alone), it plays the sample audio objects of the audio rules one every
// ten frames through the QAudioPlayer beside it, by resource path, and logs whether each sounds.
public class SoundBoard : MonoBehaviour
{
    public int firstFrame = 60;
    public int framesApart = 10;
    public string[] paths = new string[0];

    QAudioPlayer m_Player;
    int m_Next;

    void Start()
    {
        m_Player = GetComponent<QAudioPlayer>();
    }

    void Update()
    {
        if (m_Player == null || m_Next >= paths.Length || Time.frameCount < firstFrame + m_Next * framesApart)
            return;
        string path = paths[m_Next++];
        m_Player.PlayByPath(path);
        string name = path.Substring(path.LastIndexOf('/') + 1);
        Transform played = transform.Find("Audio/" + name);
        QAudioObject audioObject = played != null ? played.GetComponent<QAudioObject>() : null;
        Debug.Log("SoundBoard: " + path + " " +
                  (audioObject == null ? "missing" : (audioObject.IsPlaying() ? "plays" : "not playing yet")) +
                  ", " + transform.Find("Audio").childCount + " audio objects");
    }
}
