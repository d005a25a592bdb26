using System;
using System.Globalization;
using ZentroEngine;

public delegate void VoidHandler();

// The strip the menu screens share: the level line, the two currencies, the player's name, a rank
// icon and two progress bars, three buttons published as three events, and the transition that
// fades the screen out and loads the next level.
public class TopBar : MonoBehaviour
{
    public static readonly string[] RankFrames = { "rank_0", "rank_1", "rank_2", "rank_3" };
    // What the bars travel less than the frame's width.
    const float BarInset = 7f;

    public QUIBitmapText levelText;
    public QUIBitmapText currencyAText;
    public QUIBitmapText currencyBText;
    public QUIBitmapText nameText;
    public QUIButtonBase button1;
    public QUIButtonBase button2;
    public QUIButtonBase button3;
    public QUISprite rankIcon;
    public Component bar1;
    public Component bar2;
    public QUIQuad barFrame;
    public QUIScreenFader transition;
    public GameObject navigator;
    public int shownCurrencyA;
    public int currencyBase;

    // The bars' own local positions, taken at the first progress: every progress is an offset from
    // them.
    Vector3 bar1Home;
    Vector3 bar2Home;
    bool barsHomed;

    VoidHandler event1;
    VoidHandler event2;
    VoidHandler event3;

    public event VoidHandler Event1 { add { event1 += value; } remove { event1 -= value; } }
    public event VoidHandler Event2 { add { event2 += value; } remove { event2 -= value; } }
    public event VoidHandler Event3 { add { event3 += value; } remove { event3 -= value; } }

    void Awake()
    {
        ResetTransition();
    }

    void Start()
    {
        shownCurrencyA = 0;
        Event3 += OnEvent3;
        Event2 += OnEvent2;
        SetPlayerName(PlayerData.displayText);
    }

    public void ResetTransition()
    {
        if (transition != null)
            transition.FadeIn();
    }

    void HomeBars()
    {
        if (barsHomed)
            return;
        barsHomed = true;
        if (bar1 != null)
            bar1Home = bar1.transform.localPosition;
        if (bar2 != null)
            bar2Home = bar2.transform.localPosition;
    }

    public void SetProgress(float progress)
    {
        if (progress < 0 || progress > 1)
            return;
        HomeBars();
        float offset = (progress - 1) * ((barFrame != null ? barFrame.size.x : 0) - BarInset);
        PlaceBar(bar1, bar1Home, offset);
        PlaceBar(bar2, bar2Home, offset);
    }

    static void PlaceBar(Component bar, Vector3 home, float offset)
    {
        if (bar == null)
            return;
        bar.transform.localPosition = new Vector3(home.x + offset, home.y, home.z);
    }

    public void SetLevelText(string text) { ScreenHelper.SetText(levelText, text); }

    // The text is a currency's default text form ("1E+07", "12.5"): read as a number and cut to a
    // whole one, less the base, never below 0.
    public void SetCurrencyA(string text)
    {
        double value = double.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
        double shown = Math.Truncate(value) - currencyBase;
        shownCurrencyA = shown <= 0 ? 0 : (shown >= int.MaxValue ? int.MaxValue : (int)shown);
        ScreenHelper.SetText(currencyAText, shownCurrencyA.ToString(CultureInfo.InvariantCulture));
    }

    public void SetCurrencyB(string text) { ScreenHelper.SetText(currencyBText, text); }
    public void SetPlayerName(string text) { ScreenHelper.SetText(nameText, text); }
    public void SetShownCurrencyA(int value) { shownCurrencyA = value; }
    public void SetCurrencyBase(int value) { currencyBase = value; }
    public void SetRankFrame(string frame) { ScreenHelper.SetFrame(rankIcon, frame); }

    public void SetRank(int rank)
    {
        if (rank >= 0 && rank < RankFrames.Length)
            SetRankFrame(RankFrames[rank]);
    }

    public void StartTransition(string level)
    {
        if (transition != null)
            transition.FadeOut(level);
        if (Application.loadedLevelName == ScreenLevels.MainMenu)
            PlakardPlugin.Hide();
    }

    // Counts the shown amount up by 100 a frame when the text has a tween mover; the shown value
    // takes the new amount at once.
    public void AddCurrencyA(int delta)
    {
        TweenMover mover = currencyAText != null ? currencyAText.GetComponent<TweenMover>() : null;
        if (mover != null)
        {
            mover.SetDoneCallback(OnCountDone);
            StartCoroutine(mover.CountTo(currencyAText, 100, shownCurrencyA, shownCurrencyA + delta));
        }
        shownCurrencyA += delta;
    }

    public void OnCountDone()
    {
        ScreenHelper.GetAudioPlayer().StopByPath(ScreenTexts.CountSound);
    }

    void Leave(string level)
    {
        LevelDisplay display = navigator != null ? navigator.GetComponent<LevelDisplay>() : null;
        if (display != null)
            display.PushScene();
        else
            GameDataHub.Instance.Settings.PushScene(Application.loadedLevelName);
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        StartTransition(level);
    }

    public void OnEvent3() { Leave(ScreenLevels.LevelMenu); }
    public void OnEvent2() { Leave(ScreenLevels.CurrencyStore); }

    public void RaiseEvent1(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked || event1 == null)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        event1();
    }

    public void RaiseEvent2(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked && event2 != null)
            event2();
    }

    public void RaiseEvent3(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked && event3 != null)
            event3();
    }

    public void RaiseEvent3Always(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            event3();
    }

    static void Disable(QUIButtonBase button)
    {
        if (button != null)
            button.SetDisabled(true);
    }

    public void DisableButton1() { Disable(button1); }
    public void DisableButton2() { Disable(button2); }
    public void DisableButton3() { Disable(button3); }
}

// Answers every top-bar event by starting the transition with no level.
public class TopBarEventRelay : MonoBehaviour
{
    public TopBar topBar;
    public QUIScreenFader transition;

    void Start()
    {
        if (topBar == null)
            return;
        topBar.Event1 += OnEvent1;
        topBar.Event2 += OnEvent2;
        topBar.Event3 += OnEvent3;
    }

    public void OnEvent1() { Relay(); }
    public void OnEvent2() { Relay(); }
    public void OnEvent3() { Relay(); }

    void Relay()
    {
        if (transition != null)
            transition.FadeOut("");
    }
}
