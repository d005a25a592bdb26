namespace ZentroEngine
{
    // The dialog of an open user-authorization request (Application.RequestUserAuthorization): the
    // engine makes it on a hidden game object and hands it every GUI event alone while the request
    // is open. It names what is asked for and answers the request with its Allow or Deny button; the
    // answer destroys it.
    internal sealed class UserAuthorizationDialog : MonoBehaviour
    {
        internal const int kWebCam = 1, kMicrophone = 2;
        const float kWidth = 280, kHeight = 120;

        GUIStyle m_Question;
        GUISkin m_QuestionSkin;

        internal static string Question(int mode)
        {
            bool camera = (mode & kWebCam) != 0, microphone = (mode & kMicrophone) != 0;
            // A mode of neither known device still names something to allow.
            string what = camera && microphone ? "your camera and microphone"
                          : microphone ? "your microphone" : camera ? "your camera" : "a device";
            return "This content wants to use " + what + ". Allow it?";
        }

        void OnGUI()
        {
            int mode = Application.userAuthorizationRequestMode;
            if (mode == 0)
                return;
            Rect frame = new Rect(Mathf.Round((Screen.width - kWidth) / 2), Mathf.Round((Screen.height - kHeight) / 2),
                                  kWidth, kHeight);
            GUI.Box(frame, "");
            // The question wraps inside the frame, above the buttons.
            if (m_Question == null || m_QuestionSkin != GUI.skin)
            {
                m_QuestionSkin = GUI.skin;
                m_Question = new GUIStyle(GUI.skin.label) { wordWrap = true, alignment = TextAnchor.UpperCenter };
            }
            GUI.Label(new Rect(frame.x + 10, frame.y + 10, frame.width - 20, frame.height - 60), Question(mode), m_Question);
            float y = frame.yMax - 40;
            if (GUI.Button(new Rect(frame.x + 20, y, 110, 30), "Deny"))
                Application.ReplyToUserAuthorizationRequest(false);
            else if (GUI.Button(new Rect(frame.xMax - 130, y, 110, 30), "Allow"))
                Application.ReplyToUserAuthorizationRequest(true);
        }
    }
}
