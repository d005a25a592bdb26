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

        internal static string Question(int mode)
        {
            string what = (mode & (kWebCam | kMicrophone)) == (kWebCam | kMicrophone) ? "your camera and microphone"
                          : (mode & kMicrophone) != 0 ? "your microphone" : "your camera";
            return "This content wants to use " + what + ". Allow it?";
        }

        void OnGUI()
        {
            int mode = Application.userAuthorizationRequestMode;
            if (mode == 0)
                return;
            Rect frame = new Rect(Mathf.Round((Screen.width - kWidth) / 2), Mathf.Round((Screen.height - kHeight) / 2),
                                  kWidth, kHeight);
            GUI.Box(frame, Question(mode));
            float y = frame.yMax - 40;
            if (GUI.Button(new Rect(frame.x + 20, y, 110, 30), "Deny"))
                Application.ReplyToUserAuthorizationRequest(false);
            else if (GUI.Button(new Rect(frame.xMax - 130, y, 110, 30), "Allow"))
                Application.ReplyToUserAuthorizationRequest(true);
        }
    }
}
