using ZentroEngine;
using Object = ZentroEngine.Object;

// The fixed texts the screens share.
public static class ScreenTexts
{
    public const string AudioPlayerObject = "ScreenAudioPlayer";
    public const string SoundCompanionObject = "SoundCompanion";
    public const string MusicObject = "MenuMusic";
    public const string MusicFolder = "Music/";
    public const string ClickSound = "Sounds/Click";
    public const string TabSound = "Sounds/Tab";
    public const string PackASound = "Sounds/CoinsA";
    public const string PackBSound = "Sounds/CoinsB";
    public const string CountSound = "Sounds/Count";
}

// The static helpers of the game's screens: null-tested setters of the kit's texts and images,
// showing and hiding of object trees, component look-ups, control bindings, the screen's size
// class and the sound-effect player and menu music kept across levels.
public static class ScreenHelper
{
    public enum ScreenClass { Small = 0, Retina = 1, Tall = 2, Tablet = 3, RetinaTablet = 4 }
    public enum Axis { X = 0, Y = 1 }

    static QAudioPlayer s_AudioPlayer;
    static Component s_SoundCompanion;
    static GameObject s_Music;

    static bool Is(int width, int height, int a, int b)
    {
        return (width == a && height == b) || (width == b && height == a);
    }

    public static int GetScreenClass()
    {
        return ClassOf(Screen.width, Screen.height);
    }

    public static int ClassOf(int width, int height)
    {
        if (Is(width, height, 960, 640))
            return (int)ScreenClass.Retina;
        if (Is(width, height, 1136, 640))
            return (int)ScreenClass.Tall;
        if (Is(width, height, 1024, 768))
            return (int)ScreenClass.Tablet;
        if (Is(width, height, 2048, 1536))
            return (int)ScreenClass.RetinaTablet;
        return (int)ScreenClass.Small;
    }

    public static void SetText(QUIBitmapText text, string value)
    {
        if (text != null)
            text.Text = value;
    }

    public static void SetFrame(QUISprite sprite, string frameName)
    {
        if (sprite == null)
            return;
        sprite.FrameName = frameName;
        sprite.SetDirty(true);
    }

    // The index-th slot (from 1) of a row along x or a column along y from the origin.
    public static void PlaceInRow(QUIMeshElement element, bool vertical, float index, float stepX, float stepY, Vector3 origin)
    {
        if (element == null)
            return;
        float k = index - 1;
        if (vertical)
            origin.y += k * stepY;
        else
            origin.x += k * stepX;
        element.transform.position = origin;
        element.SetDirty(true);
    }

    public static void ShowControl(QUIControl control, bool show)
    {
        SetActiveTree(control.gameObject, show);
        if (show)
            control.ResetState();
    }

    public static void SetActive(GameObject target, bool value)
    {
        if (target != null)
            target.active = value;
    }

    // Switched on, the tree's buttons show their one look for their state again: the recursive
    // switch turns on their pressed and disabled looks too, which would otherwise draw with the
    // normal one until the button's state next changes.
    public static void SetActiveTree(GameObject target, bool value)
    {
        if (target == null)
            return;
        target.SetActiveRecursively(value);
        if (value)
            foreach (QUIButtonBase button in target.GetComponentsInChildren<QUIButtonBase>())
                button.RefreshLook();
    }

    // A button shown takes its look again, as its state may have changed while it was hidden.
    public static void ShowButton(QUIButtonBase button, bool show)
    {
        if (button == null)
            return;
        SetActiveTree(button.gameObject, show);
        if (show)
            button.RefreshLook();
    }

    // The first count entries shown (or hidden), the rest hidden; a count outside the array
    // changes nothing.
    public static void ShowFirst(GameObject[] entries, int count, bool show)
    {
        if (entries == null || count < 0 || count > entries.Length)
            return;
        for (int i = 0; i < entries.Length; ++i)
            SetActiveTree(entries[i], i < count && show);
    }

    // The group's pressed buttons (its own and its children's): all released, or the first pressed
    // one other than the kept index.
    public static void ReleaseOtherButtons(GameObject group, int keepIndex, bool releaseAll)
    {
        if (group == null)
            return;
        QUIToggleButton[] buttons = group.GetComponentsInChildren<QUIToggleButton>();
        for (int i = 0; i < buttons.Length; ++i)
        {
            if (releaseAll)
            {
                SetStateFlag(buttons[i], false);
                continue;
            }
            if (i == keepIndex || !buttons[i].pressed)
                continue;
            SetStateFlag(buttons[i], false);
            return;
        }
    }

    static void SetStateFlag(QUIButtonBase button, bool value)
    {
        button.pressed = value;
        button.RefreshLook();
    }

    public static void SetPositionAxis(GameObject target, float value, int axis)
    {
        if (target == null || (axis != (int)Axis.X && axis != (int)Axis.Y))
            return;
        Vector3 position = target.transform.position;
        if (axis == (int)Axis.X)
            position.x = value;
        else
            position.y = value;
        target.transform.position = position;
    }

    public static void SetBlocking(GameObject target, bool value)
    {
        var blocker = target.GetComponent<BeganTouchBlocker>();
        if (blocker != null)
            blocker.blocking = value;
    }

    public static T GetComponentSafe<T>(GameObject target) where T : Component
    {
        return target != null ? target.GetComponent<T>() : null;
    }

    public static T LoadInstance<T>(string path) where T : Component
    {
        return GetComponentSafe<T>((GameObject)Object.Instantiate(Resources.Load(path)));
    }

    public static T InstantiateAs<T>(Object prefab) where T : Component
    {
        return GetComponentSafe<T>(Object.Instantiate(prefab) as GameObject);
    }

    // The control's events go to the method of the named script on the receiver. The kit keeps an
    // engine object as the argument; any other argument (a boxed index) is kept by a
    // BoundArgument component on the control, and GetBoundArgument reads either.
    public static void BindControl(QUIControl control, GameObject receiver, string script, string method, object argument)
    {
        control.eventReceiver = receiver;
        control.receiverComponent = script;
        control.receiverMethod = method;
        control.receiverArgument = argument as Object;
        BoundArgument kept = control.GetComponent<BoundArgument>();
        if (argument != null && !(argument is Object))
        {
            if (kept == null)
                kept = control.gameObject.AddComponent<BoundArgument>();
            kept.value = argument;
        }
        else if (kept != null)
            kept.value = null;
        control.sendEvents = true;
    }

    public static object GetBoundArgument(QUIControl control)
    {
        if (control.receiverArgument != null)
            return control.receiverArgument;
        BoundArgument kept = control.GetComponent<BoundArgument>();
        return kept != null ? kept.value : null;
    }

    public static void Assign<T>(ref T variable, T value)
    {
        variable = value;
    }

    public static QAudioPlayer GetAudioPlayer()
    {
        if (s_SoundCompanion != null)
            SetActiveTree(s_SoundCompanion.gameObject, true);
        else
        {
            GameObject companion = GameObject.Find(ScreenTexts.SoundCompanionObject);
            if (companion != null)
                s_SoundCompanion = companion.transform;
        }
        if (s_AudioPlayer == null)
        {
            var holder = new GameObject(ScreenTexts.AudioPlayerObject);
            holder.AddComponent<QAudioPlayer>();
            s_AudioPlayer = holder.GetComponent<QAudioPlayer>();
            Object.DontDestroyOnLoad(holder);
        }
        return s_AudioPlayer;
    }

    // Plays a sound of the shared player.
    public static void PlaySound(string path)
    {
        GetAudioPlayer().PlayByPath(path);
    }

    public static void ReleaseAudioPlayer()
    {
        if (s_SoundCompanion != null)
            SetActiveTree(s_SoundCompanion.gameObject, false);
        if (s_AudioPlayer != null)
            Object.Destroy(s_AudioPlayer.gameObject);
    }

    public static void PlayMusic(string name)
    {
        if (s_Music != null)
            return;
        var prefab = Resources.Load(ScreenTexts.MusicFolder + name, typeof(GameObject)) as GameObject;
        if (prefab == null)
            return;
        s_Music = Object.Instantiate(prefab, Vector3.zero, Quaternion.identity) as GameObject;
        if (s_Music == null)
            return;
        s_Music.name = ScreenTexts.MusicObject;
        Object.DontDestroyOnLoad(s_Music);
        var music = s_Music.GetComponent<QAudioObject>();
        if (music != null)
            music.Play();
    }

    public static void StopMusic()
    {
        if (s_Music == null)
            return;
        var source = s_Music.GetComponent<AudioSource>();
        if (source != null)
            source.Stop();
        Object.Destroy(s_Music);
        s_Music = null;
    }

    public static void AttachChild(GameObject parent, GameObject child, Vector3 localPosition)
    {
        child.transform.parent = parent.transform;
        child.transform.localPosition = localPosition;
        child.transform.localEulerAngles = new Vector3(90, 0, 0);
    }
}

// The game's levels that the screens lead to.
public static class ScreenLevels
{
    public const string Title = "Title";
    public const string MainMenu = "MainMenu";
    public const string LevelMenu = "LevelMenu";
    public const string CurrencyStore = "CurrencyStore";
    public const string NetLobby = "NetLobby";
    public const string Loadout = "Loadout";
    public const string Stats = "Stats";
    public const string Options = "Options";
    public const string Result = "Result";
}

// The argument of a control's binding that is not an engine object.
public class BoundArgument : MonoBehaviour
{
    public object value;
}
