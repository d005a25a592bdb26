using System.Collections.Generic;
using ZentroEngine;

// Sets up GUI scripts that destroy with DestroyImmediate inside OnGUI: one for every event the player
// dispatches (layout, press, drag, release, repaint) and every target, and a close button. Quits once
// every one has destroyed its target, checking that each destroyed script is gone.
public class GUIDestroyConductor : MonoBehaviour
{
    static readonly EventType[] kEvents = {
        EventType.Layout, EventType.MouseDown, EventType.MouseDrag, EventType.MouseUp, EventType.Repaint
    };

    readonly List<MonoBehaviour> doomed = new List<MonoBehaviour>();
    int frames;

    GUIVictim AddVictim(string name, int depth)
    {
        GUIVictim victim = (GUIVictim)new GameObject(name).AddComponent(typeof(GUIVictim));
        victim.depth = depth;
        doomed.Add(victim);
        return victim;
    }

    GUIDestroyer AddDestroyer(string name, EventType trigger, int mode, int depth)
    {
        GUIDestroyer destroyer = (GUIDestroyer)new GameObject(name).AddComponent(typeof(GUIDestroyer));
        destroyer.trigger = trigger;
        destroyer.mode = mode;
        destroyer.depth = depth;
        destroyer.windowID = doomed.Count;
        doomed.Add(destroyer);
        return destroyer;
    }

    void Start()
    {
        // Victims enabled before their destroyer stand in front of it (depth -1), those enabled after
        // it behind it (depth 1): the dispatch meets them before and after the destroyer's turn.
        foreach (EventType trigger in kEvents)
            for (int mode = 0; mode < GUIDestroyer.kModes; ++mode)
            {
                string name = trigger + " " + GUIDestroyer.ModeName(mode);
                GUIVictim earlier = mode == GUIDestroyer.kEarlier ? AddVictim(name + " victim", -1) : null;
                GUIDestroyer destroyer = AddDestroyer(name, trigger, mode, 0);
                destroyer.victim = mode == GUIDestroyer.kLater ? AddVictim(name + " victim", 1) : earlier;
            }
        // The usual close button, behind every other script so that they all get the press first.
        AddDestroyer("close button", EventType.MouseUp, GUIDestroyer.kCloseButton, 5);
    }

    void Update()
    {
        ++frames;
        int alive = 0;
        foreach (MonoBehaviour one in doomed)
            if (one != null)
                ++alive;
        // The frame bound only ends a run that went wrong.
        if (alive > 0 && frames < 600)
            return;
        foreach (MonoBehaviour one in doomed)
            if (one != null)
                Debug.Log("GUIDestroy: still alive: " + one.name);
        Debug.Log("GUIDestroy: " + (doomed.Count - alive) + " of " + doomed.Count + " GUI scripts destroyed, " + alive +
                  " left alive, " + GUIDestroyer.refused + " controls refused after a script destroyed itself");
        Application.Quit();
        enabled = false;
    }
}
