using System.Collections;
using ZentroEngine;

// Asks twice for a device that was not granted (mode 4, above the two modes granted from the start)
// and logs each answer; behind the dialog a button covering the screen logs every press it gets.
// The scripted taps answer the first request with the dialog's Deny button and the second with
// Allow, then press the button behind.
public class AuthorizationProbe : MonoBehaviour
{
    const int kDevice = 4;

    IEnumerator Start()
    {
        for (int round = 1; round <= 2; ++round)
        {
            AsyncOperation request = Application.RequestUserAuthorization(kDevice);
            Debug.Log("[authorization] request " + round + " asked");
            yield return request;
            Debug.Log("[authorization] request " + round + " answered: granted " + Application.HasUserAuthorization(kDevice));
        }
    }

    void OnGUI()
    {
        if (GUI.Button(new Rect(0, 0, Screen.width, Screen.height), "Behind the dialog"))
            Debug.Log("[authorization] pressed behind");
    }
}
