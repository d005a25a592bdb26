using System.Collections.Generic;
using System.Text;
using ZentroEngine;

// A diagnostic log on screen: keeps the last lines printed to it and draws them, oldest first, as
// one layout label. It makes its own object on first use and keeps it across level loads.
public class ScreenLog : MonoBehaviour
{
    private List<string> lines = new List<string>();
    private bool visible;
    private int capacity = 20;

    private static ScreenLog instance;

    public static ScreenLog Instance
    {
        get
        {
            if (instance == null)
            {
                GameObject holder = new GameObject("ScreenLog");
                instance = holder.AddComponent<ScreenLog>();
            }
            return instance;
        }
    }

    private void Awake()
    {
        visible = true;
        DontDestroyOnLoad(gameObject);
    }

    public void AddLine(string text)
    {
        while (lines.Count >= capacity)
            lines.RemoveAt(0);
        lines.Add(text);
    }

    private void OnGUI()
    {
        if (!visible)
            return;
        StringBuilder text = new StringBuilder();
        foreach (string line in lines)
            text.Append(line).Append('\n');
        GUILayout.Label(text.ToString());
    }
}

// The screen log's front door for the online scripts.
public static class ScreenLogger
{
    public static void Print(string text)
    {
        ScreenLog.Instance.AddLine(text);
    }
}
