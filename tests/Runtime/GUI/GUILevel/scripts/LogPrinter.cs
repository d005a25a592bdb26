using ZentroEngine;

// Prints 25 lines to the screen log, which makes its own object on the first.
public class LogPrinter : MonoBehaviour
{
    private void Start()
    {
        for (int i = 1; i <= 25; ++i)
            ScreenLogger.Print("line " + i);
        Debug.Log("[gui] screen log objects " + Object.FindObjectsOfType(typeof(ScreenLog)).Length);
    }
}
