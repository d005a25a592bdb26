using ZentroEngine;

// The main menu's choices: the match kind and the game mode, and the way into the match levels.
public class ModeSelectLogic : MonoBehaviour
{
    // The level the match choices lead to: the level menu, where the match levels are picked.
    public const string MatchLevel = ScreenLevels.LevelMenu;

    public MainMenuPage mainMenu;

    public void SelectFlagMatch()
    {
        GameDataHub.Instance.Mode = 1;
        if (mainMenu != null)
            mainMenu.StartTransition(MatchLevel);
    }

    public void SelectBasicMatch()
    {
        GameDataHub.Instance.Mode = 0;
        if (mainMenu != null)
            mainMenu.StartTransition(MatchLevel);
    }

    public void PushScene() { GameDataHub.Instance.Settings.PushScene(Application.loadedLevelName); }
    public void PushSceneAgain() { PushScene(); }

    public void SelectMode0()
    {
        SetMode(0);
        SelectBasicMatch();
    }

    public void SelectMode1()
    {
        SetMode(1);
        SelectBasicMatch();
    }

    public void SetMode(int value) { GameDataHub.Instance.Settings.GetSettings().mode = value; }
}

// The main menu: the advertising view once a run, the menu music, the top bar, the mode and
// match choices, two sub-screens, a pop-up, the name editor and a sliding side panel.
public class MainMenuPage : MonoBehaviour
{
    public const string MenuMusic = "MenuTheme";
    public const string FlagMatchSound = "Sounds/FlagMatch";
    public const string BasicMatchSound = "Sounds/BasicMatch";
    public const string SubScreenA = ScreenLevels.CurrencyStore;
    public const string SubScreenB = ScreenLevels.LevelMenu;
    public const float SideSlide = 300;

    static bool s_AdvertisingShown;

    public Component namePanel;
    // The name prompt the name editor types into, shown while it is open (it hides itself once a
    // name is accepted).
    public Component namePrompt;
    public GameObject logicObject;
    public GameObject topBarObject;
    public ShowHidePanel popupPanel;
    public Component sidePanel;
    public Object reference1;
    public Object reference2;
    public Object reference3;
    public bool sidePanelOpen;
    public bool sidePanelMoving;
    public int lastStartChoice;

    TopBar Bar { get { return topBarObject != null ? topBarObject.GetComponent<TopBar>() : null; } }

    void Start()
    {
        if (!s_AdvertisingShown)
        {
            s_AdvertisingShown = true;
            PlakardPlugin.Show(true);
        }
        ScreenHelper.GetAudioPlayer();
        ScreenHelper.PlayMusic(MenuMusic);
        ScreenHelper.SetActiveTree(namePanel != null ? namePanel.gameObject : null, false);
        ScreenHelper.SetActiveTree(namePrompt != null ? namePrompt.gameObject : null, false);
        TopBar bar = Bar;
        if (bar != null)
        {
            bar.Event1 += OnBack;
            bar.DisableButton2();
        }
        if (popupPanel != null)
            popupPanel.Hide();
    }

    static void Click() { ScreenHelper.PlaySound(ScreenTexts.ClickSound); }

    public ModeSelectLogic GetMenuLogic() { return logicObject != null ? logicObject.GetComponent<ModeSelectLogic>() : null; }
    public int GetLastStartChoice() { return lastStartChoice; }

    public void SetPlayerName(string name)
    {
        if (Bar != null)
            Bar.SetPlayerName(name);
    }

    public void OnBack()
    {
        LevelDisplay display = logicObject != null ? logicObject.GetComponent<LevelDisplay>() : null;
        if (display != null)
            display.GoBack();
    }

    public void StartTransition(string level)
    {
        TopBar bar = Bar;
        if (bar != null && bar.transition != null)
            bar.transition.FadeOut(level);
    }

    public void ShowPopup()
    {
        if (popupPanel == null)
            return;
        popupPanel.Show();
        ScreenHelper.ReleaseOtherButtons(popupPanel.gameObject, 0, true);
    }

    public void OnModeA(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        GetMenuLogic().SelectMode0();
        GetMenuLogic().SetMode(0);
    }

    public void OnModeB(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        GetMenuLogic().SelectMode1();
        GetMenuLogic().SetMode(1);
    }

    public void OnModeC(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        GetMenuLogic().SetMode(2);
        ShowPopup();
    }

    public void OnPopupA(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        ShowPopup();
        Click();
    }

    public void OnPopupB(QUIControl c, int type, float w, float l, object d) { OnPopupA(c, type, w, l, d); }

    public void OnNothing(QUIControl c, int type, float w, float l, object d)
    {
    }

    public void OnClosePopup(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        if (popupPanel != null)
            popupPanel.Hide();
    }

    public void OnFlagMatchPress(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Pressed)
            return;
        lastStartChoice = 0;
        ScreenHelper.PlaySound(FlagMatchSound);
        GetMenuLogic().SelectFlagMatch();
    }

    public void OnBasicMatchPress(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Pressed)
            return;
        lastStartChoice = 1;
        ScreenHelper.PlaySound(BasicMatchSound);
        GetMenuLogic().SelectBasicMatch();
    }

    public void OnSubScreenA(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        GetMenuLogic().PushScene();
        StartTransition(SubScreenA);
    }

    public void OnSubScreenB(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        GetMenuLogic().PushSceneAgain();
        StartTransition(SubScreenB);
    }

    public void OnEditName(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        NameEntryKeyboard.Open(PlayerData.displayText);
        ScreenHelper.SetActiveTree(namePanel != null ? namePanel.gameObject : null, false);
        ScreenHelper.SetActiveTree(namePrompt != null ? namePrompt.gameObject : null, true);
    }

    public void OnToggleSidePanel(QUIControl c, int type, float w, float l, object d)
    {
        if (type != QUIButton.Clicked)
            return;
        Click();
        if (sidePanelMoving || sidePanel == null)
            return;
        sidePanelMoving = true;
        TweenMover mover = sidePanel.GetComponent<TweenMover>();
        if (mover != null)
        {
            mover.SetDoneCallback(OnSlideDone);
            StartCoroutine(mover.MoveBy(sidePanel.gameObject, 0.8f, sidePanelOpen ? -SideSlide : SideSlide, 0));
        }
        sidePanelOpen = !sidePanelOpen;
        ScreenHelper.SetBlocking(sidePanel.gameObject, sidePanelOpen);
    }

    public void OnSlideDone()
    {
        sidePanelMoving = false;
        TweenMover mover = sidePanel != null ? sidePanel.GetComponent<TweenMover>() : null;
        if (mover != null)
            mover.ClearDoneCallback();
    }
}

// The title page: the stored sound switches, the menu music, the tablet layout and the name
// prompt on a fresh install.
public class TitlePage : MonoBehaviour
{
    public static readonly Vector3 TabletPosition = new Vector3(-6.533f, 138.0884f, 0);
    public const string PlayALevel = ScreenLevels.LevelMenu;
    public const string PlayBLevel = ScreenLevels.MainMenu;

    public QUIScreenFader transition;
    public QUIBitmapText highlight;
    public Component tabletPlaced;
    public Component namePrompt;
    public PlayerNameLogic nameLogic;

    void Awake()
    {
        StartHighlight();
    }

    void Start()
    {
        if (transition != null)
            transition.FadeIn();
        GameSettings settings = GameDataHub.Instance.Settings.GetSettings();
        QAudioManager audio = QAudioManager.GetInstance();
        audio.SetGroupBEnabled(settings.musicSwitch > 0);
        audio.SetGroupAEnabled(settings.soundSwitch > 0);
        ScreenHelper.PlayMusic(MainMenuPage.MenuMusic);
        int screen = ScreenHelper.GetScreenClass();
        if ((screen == 3 || screen == 4) && tabletPlaced != null)
            tabletPlaced.transform.localPosition = TabletPosition;
        GameObject prompt = namePrompt != null ? namePrompt.gameObject : null;
        ScreenHelper.SetActiveTree(prompt, false);
        if (nameLogic != null && nameLogic.HasNoName())
        {
            NameEntryKeyboard.Open("");
            ScreenHelper.SetActiveTree(prompt, true);
        }
    }

    public void StartHighlight()
    {
        TweenMover mover = highlight != null ? highlight.GetComponent<TweenMover>() : null;
        if (mover != null)
            highlight.StartCoroutine(mover.PulseText(highlight, 1.0f, 1.0f, 0.1f, true));
    }

    // Neither way in is taken before the soldier has a name: the prompt stays until one is
    // accepted, as its keyboard does.
    void Play(int type, string level)
    {
        if (type != QUIButton.Clicked || (nameLogic != null && nameLogic.HasNoName()))
            return;
        GameDataHub.Instance.Settings.PushScene(Application.loadedLevelName);
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (transition != null)
            transition.FadeOut(level);
    }

    public void OnPlayA(QUIControl c, int type, float w, float l, object d) { Play(type, PlayALevel); }
    public void OnPlayB(QUIControl c, int type, float w, float l, object d) { Play(type, PlayBLevel); }
}
