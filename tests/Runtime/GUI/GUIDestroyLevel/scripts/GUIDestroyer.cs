using System;
using ZentroEngine;

// On the first OnGUI of its event type, destroys with DestroyImmediate its own component, its game
// object, a GUI script in front of it or one behind it and then itself, or its own component from
// its window's function; the close button destroys its component when clicked. After destroying
// itself inside OnGUI (but for a click, which uses its event) it asks for one more control, which the GUI refuses with an exception.
public class GUIDestroyer : MonoBehaviour
{
    public const int kComponent = 0, kGameObject = 1, kEarlier = 2, kLater = 3, kWindow = 4, kModes = 5;
    public const int kCloseButton = 5;
    public static int refused;

    public EventType trigger;
    public int mode;
    public int depth;
    public int windowID;
    public GUIVictim victim;

    public static string ModeName(int mode)
    {
        switch (mode)
        {
        case kComponent: return "component";
        case kGameObject: return "game object";
        case kEarlier: return "script in front";
        case kLater: return "script behind";
        case kWindow: return "component from its window";
        default: return "component by its close button";
        }
    }

    void DestroyTarget(string what)
    {
        Debug.Log("GUIDestroy: " + trigger + " destroyed " + what + " (" + name + ")");
        if (mode == kGameObject)
            DestroyImmediate(gameObject);
        else if (mode == kEarlier || mode == kLater)
        {
            DestroyImmediate(victim);
            DestroyImmediate(this);
        }
        else
            DestroyImmediate(this);
    }

    // The GUI state of a destroyed script is gone: its next control must be refused.
    void OneMoreControl()
    {
        try
        {
            GUI.Button(new Rect(0, 0, 10, 10), "after");
            Debug.Log("GUIDestroy: a control was made after its script destroyed itself");
        }
        catch (NullReferenceException e)
        {
            if (e.Message.EndsWith("accessing GUI state from destroyed monobehaviour"))
                ++refused;
            else
                Debug.Log("GUIDestroy: unexpected exception " + e.Message);
        }
    }

    void OnGUI()
    {
        if (this == null)
        {
            Debug.Log("GUIDestroy: a destroyer ran after it was destroyed");
            return;
        }
        GUI.depth = depth;
        if (mode == kCloseButton)
        {
            // The click uses the event, so no control after it asks the ID list.
            if (GUI.Button(new Rect(100, 400, 120, 40), "Close"))
                DestroyTarget("its component by its close button");
            return;
        }
        if (mode == kWindow)
        {
            GUI.Window(windowID, WindowRect(), Window, "");
            return;
        }
        GUI.Label(new Rect(0, windowID * 10, 200, 10), name);
        if (Event.current.type != trigger)
            return;
        DestroyTarget(ModeName(mode));
        OneMoreControl();
    }

    // The windows of the pointer's events stand where the scripted input presses them, one each;
    // the others in a corner.
    Rect WindowRect()
    {
        switch (trigger)
        {
        case EventType.MouseDown: return new Rect(10, 300, 60, 60);
        case EventType.MouseDrag: return new Rect(90, 300, 60, 60);
        case EventType.MouseUp: return new Rect(170, 300, 60, 60);
        default: return new Rect(4 + windowID * 10, 4, 8, 8);
        }
    }

    void Window(int id)
    {
        if (Event.current.type == trigger)
            DestroyTarget(ModeName(mode));
    }
}
