using System.Collections.Generic;
using ZentroEngine;

// The sample level's sound board: it plays the sample audio objects of the audio rules by resource
// path through the QAudioPlayer beside it, each on its frame (frames[i] for paths[i], from frame 60
// on, after the speaker's first second of frames, which the audio checks measure alone), and logs
// "SoundBoard: <path> asked at frame F, N audio objects" (or "missing"). A rule of its own,
// registered under the played names after the level's rules, is asked only when they let a play
// through, and logs "SoundBoard: <object> passes the rules at frame F".
public class SoundBoard : MonoBehaviour
{
    public string[] paths = new string[0];
    public int[] frames = new int[0];

    QAudioPlayer m_Player;
    SoundBoardRule m_Rule;
    int m_Next;

    void Start()
    {
        m_Player = GetComponent<QAudioPlayer>();
    }

    // The level's rules register at their start; this one comes after them, at the first update.
    void RegisterRule()
    {
        m_Rule = gameObject.AddComponent<SoundBoardRule>();
        var names = new HashSet<string>();
        foreach (string path in paths)
            if (names.Add(path.Substring(path.LastIndexOf('/') + 1)))
                QAudioManager.GetInstance().RegisterRule(path.Substring(path.LastIndexOf('/') + 1), m_Rule);
    }

    void Update()
    {
        if (m_Player == null)
            return;
        if (m_Rule == null)
            RegisterRule();
        while (m_Next < paths.Length && m_Next < frames.Length && frames[m_Next] <= Time.frameCount)
        {
            string path = paths[m_Next++];
            m_Player.PlayByPath(path);
            string name = path.Substring(path.LastIndexOf('/') + 1);
            Transform played = transform.Find("Audio/" + name);
            Debug.Log("SoundBoard: " + path + (played == null ? " missing" : " asked at frame " + Time.frameCount) + ", " +
                      transform.Find("Audio").childCount + " audio objects");
        }
    }
}

// Lets every play through and logs it: asked last, it hears only the plays the other rules allowed.
public class SoundBoardRule : QAudioRule
{
    public override void OnStop(GameObject audioObject)
    {
    }

    public override bool CanPlay(string name, GameObject audioObject, float endTime)
    {
        Debug.Log("SoundBoard: " + audioObject.name + " passes the rules at frame " + Time.frameCount);
        return true;
    }
}
