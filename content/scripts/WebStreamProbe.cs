using ZentroEngine;

// The sample level's probe of the device services: it opens the on-screen keyboard at its start and
// logs the text once the keyboard is done, so that a run of the player with scripted input can be
// checked from its log.
public class WebStreamProbe : MonoBehaviour
{
    public string message = "WebStreamProbe";

    private TouchScreenKeyboard m_Keyboard;
    private bool m_KeyboardLogged;

    void Start()
    {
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
}
