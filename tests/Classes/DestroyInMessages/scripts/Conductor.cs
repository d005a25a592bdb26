using System;
using System.Collections.Generic;
using ZentroEngine;

// Sets up every case of a script that destroys itself inside an engine call (the level holds the
// cameras, animations and GUI scripts; the rest are added here), sends the messages by name, and
// quits once every destroyer has destroyed itself, checking that each one is gone.
public class Conductor : MonoBehaviour
{
    // The level's destroyers: two each of the animation event and OnGUI, and an OnRenderImage that
    // destroys its own component (its camera's game object is not destroyed while it renders).
    const int kLevelCases = 5;

    readonly List<Destroyer> cases = new List<Destroyer>();
    readonly List<GameObject> singles = new List<GameObject>();
    readonly List<GameObject> broadcasters = new List<GameObject>();
    readonly List<string> upwards = new List<string>();
    int expected;
    int frames;

    GameObject Add(string name, Type type, int target)
    {
        GameObject holder = new GameObject(name);
        Destroyer.nextTarget = target;
        Component added = holder.AddComponent(type);
        // An Awake or OnEnable case is already gone here.
        if (added != null)
            cases.Add((Destroyer)added);
        ++expected;
        return holder;
    }

    void Start()
    {
        foreach (Destroyer level in FindObjectsOfType(typeof(Destroyer)))
            cases.Add(level);
        expected = kLevelCases;
        Type[] ownCalls = {
            typeof(DestroyInAwake), typeof(DestroyInOnEnable), typeof(DestroyInStart), typeof(DestroyInUpdate),
            typeof(DestroyInLateUpdate), typeof(DestroyInFixedUpdate), typeof(DestroyInCoroutine),
            typeof(DestroyInUpdateThenThrow)
        };
        for (int target = 0; target < 2; ++target)
        {
            foreach (Type type in ownCalls)
                Add(type.Name + " " + target, type, target);
            // SendMessage: the destroyer first, a listener after it on the same game object.
            GameObject single = Add("SendMessage " + target, typeof(DestroyInMessage), target);
            single.AddComponent(typeof(HearsMessage));
            singles.Add(single);
            // BroadcastMessage: the destroyer on the parent, a listener on its child.
            GameObject parent = Add("BroadcastMessage " + target, typeof(DestroyInMessage), target);
            GameObject child = new GameObject("BroadcastMessage child " + target);
            child.AddComponent(typeof(HearsMessage));
            child.transform.parent = parent.transform;
            broadcasters.Add(parent);
        }
        // BroadcastMessage whose child destroys the whole hierarchy, the parent it is walking.
        GameObject top = new GameObject("BroadcastMessage top");
        top.AddComponent(typeof(HearsMessage));
        GameObject below = Add("BroadcastMessage destroys its root", typeof(DestroyInMessage), 2);
        below.transform.parent = top.transform;
        GameObject belowSibling = new GameObject("BroadcastMessage second child");
        belowSibling.AddComponent(typeof(HearsMessage));
        belowSibling.transform.parent = top.transform;
        broadcasters.Add(top);
        // SendMessageUpwards: from a listener through a destroyer parent to a listener grandparent.
        for (int target = 0; target < 2; ++target)
        {
            GameObject grandparent = new GameObject("SendMessageUpwards grandparent " + target);
            grandparent.AddComponent(typeof(HearsMessage));
            GameObject middle = Add("SendMessageUpwards " + target, typeof(DestroyInMessage), target);
            middle.transform.parent = grandparent.transform;
            GameObject start = new GameObject("SendMessageUpwards child " + target);
            start.AddComponent(typeof(HearsMessage));
            start.transform.parent = middle.transform;
            upwards.Add(start.name);
        }
    }

    void Update()
    {
        ++frames;
        if (frames == 2)
        {
            foreach (GameObject single in singles)
                single.SendMessage("Hit");
            foreach (GameObject broadcaster in broadcasters)
                broadcaster.BroadcastMessage("Hit");
            foreach (string name in upwards)
                GameObject.Find(name).SendMessageUpwards("Hit");
        }
        // The frame bound only ends a run that went wrong.
        if (Destroyer.destroyed < expected && frames < 600)
            return;
        int alive = 0;
        foreach (Destroyer one in cases)
            if (one != null)
            {
                Debug.Log("DestroyInMessages: still alive: " + one.name);
                ++alive;
            }
        Debug.Log("DestroyInMessages: " + Destroyer.destroyed + " of " + expected + " scripts destroyed themselves, " +
                  alive + " left alive, after " + frames + " frames");
        Application.Quit();
        enabled = false;
    }
}
