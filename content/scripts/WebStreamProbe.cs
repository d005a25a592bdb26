using System.Collections;
using ZentroEngine;

// The sample level's probe of the device services and web content: it downloads the sample's two
// web-stream files from the Data folder, waits for each and logs whether it is done, its error and
// its byte count; it opens the on-screen keyboard at its start and logs the text once the keyboard
// is done. A run of the player with scripted input can be checked from its log.
public class WebStreamProbe : MonoBehaviour
{
    public string message = "WebStreamProbe";
    public string compressedFile = "Sample.zentoweb";
    public string storedFile = "Sample.zentoraw";

    private TouchScreenKeyboard m_Keyboard;
    private bool m_KeyboardLogged;

    void Start()
    {
        StartCoroutine(Download(compressedFile));
        StartCoroutine(Download(storedFile));
        m_Keyboard = TouchScreenKeyboard.Open("", TouchScreenKeyboardType.Default, false, false, false);
        Debug.Log(message + ": keyboard open");
    }

    void Update()
    {
        if (m_Keyboard == null || m_KeyboardLogged || !m_Keyboard.done)
            return;
        m_KeyboardLogged = true;
        Debug.Log(message + ": keyboard done, text \"" + m_Keyboard.text + "\"");
    }

    IEnumerator Download(string file)
    {
        WWW download = new WWW("file://" + Application.dataPath + "/" + file);
        yield return download;
        string error = download.error;
        Debug.Log("WebStreamProbe: " + file + " done " + download.isDone + ", error " +
                  (error == null ? "none" : error) + ", " + download.bytes.Length + " bytes");
        download.Dispose();
    }
}
