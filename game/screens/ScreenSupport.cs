using System.Collections;
using ZentroEngine;

public delegate void TweenCallback();

// Time-driven moves, counts, scales and fades run as coroutines on the caller's behaviour, with a
// turn and a done callback. Each coroutine yields once a frame while it runs and calls the
// callbacks that are set when it reaches them.
public class TweenMover : QUIRealTimeBehaviour
{
    public TweenCallback turnCallback;
    public TweenCallback doneCallback;

    public void SetTurnCallback(TweenCallback callback) { turnCallback = callback; }
    public void ClearTurnCallback() { turnCallback = null; }
    public void SetDoneCallback(TweenCallback callback) { doneCallback = callback; }
    public void ClearDoneCallback() { doneCallback = null; }

    // Swings the panel out and back as a coroutine on the owner when the panel has a mover; the
    // callbacks given become the mover's turn and done callbacks.
    public static void SwingPanel(MonoBehaviour owner, GameObject panel, float duration, float distance, int axis,
                                  TweenCallback turn, TweenCallback done)
    {
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(panel);
        if (mover == null)
            return;
        if (turn != null)
            mover.SetTurnCallback(turn);
        if (done != null)
            mover.SetDoneCallback(done);
        owner.StartCoroutine(mover.MoveAndReturn(panel, duration, distance, axis));
    }

    void Done()
    {
        if (doneCallback != null)
            doneCallback();
    }

    static float Axis(GameObject target, int axis)
    {
        Vector3 position = target.transform.position;
        return axis == 0 ? position.x : position.y;
    }

    static int AxisOf(int axis) { return axis == 0 ? 0 : 1; }

    // One leg of a move: from `from` by `distance` (its sign the direction) at `speed`, a frame a
    // step, ending exactly at the leg's end. A leg of no distance ends at once.
    static IEnumerator Leg(GameObject target, float from, float distance, float speed, int axis)
    {
        float moved = 0;
        while (distance != 0)
        {
            moved += Mathf.Abs(speed) * Time.deltaTime;
            if (moved > Mathf.Abs(distance))
                break;
            ScreenHelper.SetPositionAxis(target, from + Mathf.Sign(distance) * moved, AxisOf(axis));
            yield return true;
        }
        ScreenHelper.SetPositionAxis(target, from + distance, AxisOf(axis));
    }

    // Moves by the distance along x (axis 0) or y at twice the average speed, so it arrives after
    // half the duration. A move of no distance ends at once.
    public IEnumerator MoveBy(GameObject target, float duration, float distance, int axis)
    {
        IEnumerator leg = Leg(target, Axis(target, axis), distance, 2 * distance / duration, axis);
        while (leg.MoveNext())
            yield return true;
        Done();
    }

    // Out by the distance, the turn callback, and back to the start at the same speed; the turn
    // and the first step back come in the same frame.
    public IEnumerator MoveAndReturn(GameObject target, float duration, float distance, int axis)
    {
        float speed = 2 * distance / duration;
        float start = Axis(target, axis);
        IEnumerator leg = Leg(target, start, distance, speed, axis);
        while (leg.MoveNext())
            yield return true;
        if (turnCallback != null)
            turnCallback();
        leg = Leg(target, start + distance, -distance, speed, axis);
        while (leg.MoveNext())
            yield return true;
        Done();
    }

    public IEnumerator CountTo(QUIBitmapText text, int step, int start, int target)
    {
        int value = start;
        while (true)
        {
            value += step;
            if (value > target || step <= 0)
                break;
            ScreenHelper.SetText(text, value.ToString());
            yield return true;
        }
        ScreenHelper.SetText(text, target.ToString());
        Done();
    }

    // Each object in turn grows from one scale to the other on the real-time clock, so the
    // sequence runs while the game's time scale is 0.
    public IEnumerator ScaleSequence(GameObject[] targets, float duration, float from, float to)
    {
        float rate = (to - from) / duration;
        UpdateRealTimeDelta();
        foreach (GameObject target in targets)
        {
            float t = 0;
            while (true)
            {
                t += UpdateRealTimeDelta();
                if (t >= duration || target == null)
                    break;
                float s = from + t * rate;
                target.transform.localScale = new Vector3(s, s, 1);
                yield return true;
            }
            if (target != null)
                target.transform.localScale = new Vector3(to, to, 1);
        }
        Done();
    }

    public IEnumerator FadeSprite(QUISprite sprite, float duration, float from, float to)
    {
        float rate = (to - from) / duration;
        float alpha = from;
        float t = 0;
        while (sprite != null)
        {
            float delta = Time.deltaTime;
            t += delta;
            alpha += rate * delta;
            if (t >= duration)
                break;
            Color color = sprite.Color;
            sprite.Color = new Color(color.r, color.g, color.b, alpha);
            yield return true;
        }
        if (sprite != null)
        {
            Color color = sprite.Color;
            sprite.Color = new Color(color.r, color.g, color.b, to);
        }
        Done();
    }

    // The text's alpha ramps from one value to the other; looping, it swings back and forth for as
    // long as the text exists and never calls back.
    public IEnumerator PulseText(QUIBitmapText text, float duration, float from, float to, bool loop)
    {
        float rate = (to - from) / duration;
        float alpha = from;
        float t = 0;
        while (text != null)
        {
            float delta = Time.deltaTime;
            t += delta;
            alpha += rate * delta;
            if (t >= duration)
            {
                if (!loop)
                    break;
                t = 0;
                rate = -rate;
            }
            text.color = new Color(text.color.r, text.color.g, text.color.b, alpha);
            yield return true;
        }
        if (text != null)
            text.color = new Color(text.color.r, text.color.g, text.color.b, to);
        Done();
        doneCallback = null;
    }
}

// Turns a model about the world's vertical axis by a touch's horizontal drag.
public class DragRotator : MonoBehaviour
{
    public const int DragEvent = 2;

    public GameObject target;
    public float speed;
    public bool rotating = true;

    public void SetTarget(GameObject value, float rotationSpeed)
    {
        target = value;
        speed = rotationSpeed;
    }

    public void SetEnabled(bool value) { rotating = value; }

    public void OnDrag(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != DragEvent || target == null || !rotating || !target.active)
            return;
        target.transform.Rotate(new Vector3(0, speed * wparam, 0), Space.World);
    }
}

// Parents objects under a grid and lays the grid out again.
public class ChildAttacher : MonoBehaviour
{
    public QUIPage page;
    public QUIGridLayout grid;

    public void Attach(GameObject child) { Attach(child, true); }

    public void Attach(GameObject child, bool relayout)
    {
        child.transform.parent = grid.transform;
        if (relayout)
            grid.Reposition();
    }
}

// A popup with a message and three buttons: one alone (button 3) or the first two.
public class MessageDialog : ShowHidePanel
{
    public QUIButtonBase button1;
    public QUIButtonBase button2;
    public QUIButtonBase button3;
    public QUIBitmapText messageText;

    public void SetMessage(string text) { ScreenHelper.SetText(messageText, text); }

    public void Open(bool singleButton)
    {
        Show();
        if (singleButton)
        {
            ShowButton1(false);
            ShowButton2(false);
        }
        else
            ShowButton3(false);
    }

    public void ShowButton1(bool show) { ScreenHelper.ShowButton(button1, show); }
    public void ShowButton2(bool show) { ScreenHelper.ShowButton(button2, show); }
    public void ShowButton3(bool show) { ScreenHelper.ShowButton(button3, show); }
}

// Instantiates its prefab under itself when the scene starts.
public class PrefabSpawner : MonoBehaviour
{
    public Object prefab;
    public GameObject instance;

    void Start()
    {
        Spawn();
    }

    public void Spawn()
    {
        if (prefab == null)
            return;
        instance = Object.Instantiate(prefab) as GameObject;
        if (instance != null)
            instance.transform.parent = transform;
    }
}

// The display of one loadout slot.
public class LoadoutSlot : MonoBehaviour
{
    public const string SelectedFrame = "slot_selected";

    public QUISprite frameSprite;
    public QUISprite iconSprite;
    public QUISprite secondIconSprite;
    public Component emptyMarker;
    public QUIBitmapText titleText;
    public QUIBitmapText emptyText;
    public QUIBitmapText detailText;
    public QUIControl button;

    public void SetSelected(bool selected) { ScreenHelper.SetFrame(frameSprite, selected ? SelectedFrame : ""); }
    public void SetIcon(string frame) { ScreenHelper.SetFrame(iconSprite, frame); }
    public void SetSecondIcon(string frame) { ScreenHelper.SetFrame(secondIconSprite, frame); }
    public void SetTitle(string text) { ScreenHelper.SetText(titleText, text); }
    public void SetEmptyText(string text) { ScreenHelper.SetText(emptyText, text); }
    public void SetDetail(string text) { ScreenHelper.SetText(detailText, text); }
    public void ShowEmptyText(bool show) { ScreenHelper.SetActiveTree(emptyText != null ? emptyText.gameObject : null, show); }
    public void ShowEmptyMarker(bool show) { ScreenHelper.SetActiveTree(emptyMarker != null ? emptyMarker.gameObject : null, show); }
}

// The loadout screen's slots with the item id each shows.
public class LoadoutSlotView : ShowHidePanel
{
    public LoadoutSlot[] slots;
    public string[] ids;

    void Start()
    {
        ids = new string[slots != null ? slots.Length : 0];
    }

    public void BindSlots(GameObject receiver, string script, string method)
    {
        if (slots == null)
            return;
        for (int i = 0; i < slots.Length; ++i)
            if (slots[i] != null && slots[i].button != null)
                ScreenHelper.BindControl(slots[i].button, receiver, script, method, i);
    }

    LoadoutSlot SlotAt(int index)
    {
        return slots != null && index >= 0 && index < slots.Length ? slots[index] : null;
    }

    void SetId(LoadoutSlot slot, int index, string id)
    {
        if (ids == null || ids.Length != slots.Length)
            ids = new string[slots.Length];
        ids[index] = id;
        // A hidden view keeps its slots hidden: showing it again fills them anew.
        bool empty = id == "" && gameObject.active;
        slot.ShowEmptyText(empty);
        slot.ShowEmptyMarker(empty);
    }

    public void SetSlot(int index, string icon, string title, string ignored, string detail, string secondIcon, string id)
    {
        LoadoutSlot slot = SlotAt(index);
        if (slot == null)
            return;
        slot.SetIcon(icon);
        slot.SetSecondIcon(secondIcon);
        slot.SetTitle(title);
        slot.SetDetail(detail);
        SetId(slot, index, id);
    }

    public void SetSlotIcon(int index, string icon, string id)
    {
        LoadoutSlot slot = SlotAt(index);
        if (slot == null)
            return;
        slot.SetIcon(icon);
        SetId(slot, index, id);
    }

    public void ResetSlotButton(int index)
    {
        LoadoutSlot slot = SlotAt(index);
        if (slot != null && slot.button != null)
            slot.button.ResetState();
    }
}
