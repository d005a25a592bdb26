using System.Text.RegularExpressions;
using ZentroEngine;

// A panel that shows the chosen name and hides one of its objects once a name is accepted. A
// prompt panel with a typing label shows the name while it is typed, with a cursor after it, and
// its own prompt text again while nothing is typed: a window's keyboard has no text field of its
// own to show it in.
public class NamePanel : MonoBehaviour
{
    public const string Cursor = "|";

    public GameObject hiddenOnName;
    public QUIBitmapText nameText;
    public QUIBitmapText typingText;
    string promptText;

    public void ShowName(string name) { ScreenHelper.SetText(nameText, name); }
    public void HideOnName() { ScreenHelper.SetActiveTree(hiddenOnName, false); }

    public void ShowTyping(string typed)
    {
        if (typingText == null)
            return;
        if (promptText == null)
            promptText = typingText.Text;
        ScreenHelper.SetText(typingText, string.IsNullOrEmpty(typed) ? promptText : typed + Cursor);
    }
}

// The soldier's name typed on the device's keyboard: kept to 10 characters while typed, accepted
// on confirmation only when the whole text matches the name pattern (the name is shown to other
// players), else the keyboard opens again with what was typed.
public class NameEntryKeyboard : MonoBehaviour
{
    // Letters, digits, blanks, dots, dashes and underscores, beginning with a letter or a digit.
    public static readonly Regex NamePattern = new Regex(@"\A[A-Za-z0-9][A-Za-z0-9 ._-]*\z");
    public const string Placeholder = "Soldier name";

    static string text = "";
    static int maximumLength = PlayerDataTable.MaxNameLength;
    static TouchScreenKeyboard keyboard;
    // The level whose screen opened the keyboard. Leaving it closes the keyboard unconfirmed: the
    // level load ends the input as done, and the next level's poller must not take a half-typed
    // text for a confirmed name.
    static string openedIn;

    public PlayerNameLogic nameStore;
    public NamePanel nameDisplay;
    public NamePanel namePrompt;

    public static void Open(string startText)
    {
        keyboard = TouchScreenKeyboard.Open(startText, TouchScreenKeyboardType.ASCIICapable, true, false, false, false, Placeholder);
        openedIn = Application.loadedLevelName;
    }

    // Closes the keyboard without taking its text as a name.
    public static void Close()
    {
        if (keyboard != null && keyboard.active)
            keyboard.active = false;
        keyboard = null;
        text = "";
    }

    public static string GetText() { return text; }

    void Update()
    {
        Poll();
    }

    public void Poll()
    {
        if (keyboard == null)
            return;
        if (openedIn != Application.loadedLevelName)
        {
            Close();
            return;
        }
        if (keyboard.text.Length > maximumLength)
            keyboard.text = keyboard.text.Substring(0, maximumLength);
        text = keyboard.text;
        if (namePrompt != null)
            namePrompt.ShowTyping(text);
        if (!keyboard.done)
        {
            if (!keyboard.active)
                keyboard.active = true;
            return;
        }
        string typed = keyboard.text;
        if (!NamePattern.IsMatch(typed))
        {
            Open(typed);
            return;
        }
        if (nameStore != null)
            nameStore.SetName(typed);
        if (nameDisplay != null)
        {
            nameDisplay.ShowName(typed);
            nameDisplay.HideOnName();
        }
        if (namePrompt != null)
            namePrompt.HideOnName();
        keyboard = null;
    }
}

// A menu of four buttons, each leading to its level through the top bar's transition; the top
// bar's back action loads the main menu at once, taking the main menu's own entry off the scene
// history when it led here.
public class LevelMenuPage : MonoBehaviour
{
    // The match buttons lead to the online lobby, which plays the map the main menu chose: "Basic"
    // chooses the basic match and "Flag" the flag match (GameDataHub's match kind) on the way, so the
    // match is the one the button says whatever the main menu's press set before.
    public static readonly string[] Levels = { ScreenLevels.NetLobby, ScreenLevels.NetLobby, ScreenLevels.Loadout, ScreenLevels.Stats };
    public static readonly int[] MatchKinds = { 0, 1, -1, -1 };
    public const string BackLevel = ScreenLevels.MainMenu;

    // The maps by the settings' mode (the main menu's Map A, B and C): the heading's line under it
    // says which map the matches of this menu are played on.
    public static readonly string[] MapNames = { "Map A", "Map B", "Map C" };

    public GameObject navigator;
    public GameObject topBar;
    public QUIBitmapText mapText;

    void Start()
    {
        TopBar bar = topBar != null ? topBar.GetComponent<TopBar>() : null;
        if (bar != null)
            bar.Event1 += OnBack;
        ScreenHelper.SetText(mapText, MapName(GameDataHub.Instance.Settings.GetSettings().mode));
    }

    public static string MapName(int mode) { return mode >= 0 && mode < MapNames.Length ? MapNames[mode] : ""; }

    // Back returns to the main menu. When the main menu led here it pushed itself on the scene
    // history: that entry comes off, so that the main menu's own back goes where it would have
    // without the visit here (and not to the main menu again).
    public void OnBack()
    {
        System.Collections.Generic.Stack<string> history = GameDataHub.Instance.Settings.GetSettings().sceneHistory;
        if (history.Count > 0 && history.Peek() == BackLevel)
            GameDataHub.Instance.Settings.PopScene();
        Application.LoadLevel(BackLevel);
    }

    public void GoTo(string level)
    {
        TopBar bar = topBar != null ? topBar.GetComponent<TopBar>() : null;
        if (bar != null && bar.transition != null)
            bar.transition.FadeOut(level);
    }

    void Press(int eventCode, int button)
    {
        if (eventCode != QUIButton.Clicked)
            return;
        LevelDisplay display = navigator != null ? navigator.GetComponent<LevelDisplay>() : null;
        if (display != null)
            display.PushScene();
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (MatchKinds[button] >= 0)
            GameDataHub.Instance.Mode = MatchKinds[button];
        GoTo(Levels[button]);
    }

    public void OnButton1(QUIControl control, int eventCode, float value1, float value2, object data) { Press(eventCode, 0); }
    public void OnButton2(QUIControl control, int eventCode, float value1, float value2, object data) { Press(eventCode, 1); }
    public void OnButton3(QUIControl control, int eventCode, float value1, float value2, object data) { Press(eventCode, 2); }
    public void OnButton4(QUIControl control, int eventCode, float value1, float value2, object data) { Press(eventCode, 3); }
}
