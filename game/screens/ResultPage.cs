using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;
using Object = ZentroEngine.Object;

// The fixed texts of the mission result screen.
public static class ResultTexts
{
    public const string Music = MainMenuPage.MenuMusic;
    public const string WinSound = "Sounds/Win";
    public const string CountSound = ScreenTexts.CountSound;
    public const string CountNoticeSound = "Sounds/LevelUp";
    public const string IconNoticeSound = "Sounds/Notice";
    public const string SoldierResource = "showcase/";
    public const string LevelPrefix = MenuLogicTexts.LevelPrefix;
    // The flag match's two column labels.
    public const string FlagLabelC = "Points";
    public const string FlagLabelD = "Score";
    public const int CountStep = 100;
    public const float BarDuration = 2.0f;
    public const float BarLength = 102.0f;
    // The bars' labels: the level they grow towards, and the seconds played of what it needs.
    public const string BarsToLevel = "To level {0}";
    public const string BarsTopLevel = "Top level";
    public const string BarsFigures = "{0}/{1} s played";

    public static string BarsText(MatchSummary summary)
    {
        return summary.nextThreshold > 0.0f
            ? string.Format(CultureInfo.InvariantCulture, BarsToLevel, summary.level + 1) : BarsTopLevel;
    }

    public static string BarsFiguresText(MatchSummary summary)
    {
        if (!(summary.nextThreshold > 0.0f))
            return "";
        return string.Format(CultureInfo.InvariantCulture, BarsFigures, (int)summary.experience, (int)summary.nextThreshold);
    }
}

// The mission result screen: the soldier's model with its gun, name and level, five counters that
// count up from 0, the match's standings, two bars that grow to the level progress, then the count
// notice, the icon notice or the rating prompt. At the end of the count the top bar counts its
// currency up by the match's earnings.
public class ResultPage : MonoBehaviour
{
    public GameObject dataObject;
    public TopBar topBar;
    public Object reference1;
    public IconNoticePanel iconNotice;
    public CountNoticePanel countNotice;
    public LabelledButton rowTemplate;
    public Component progressBar1;
    public QUISprite image;
    public Component progressBar2;
    public QUIBitmapText nameText;
    public QUIBitmapText levelText;
    // Over and under the two bars: the level they grow towards and the seconds played of it.
    public QUIBitmapText barsText;
    public QUIBitmapText barsFigures;
    public QUIBitmapText counterText1;
    public QUIBitmapText counterText2;
    public QUIBitmapText counterText3;
    public QUIBitmapText counterText4;
    public QUIBitmapText counterText5;
    public QUIBitmapText modeText1;
    public QUIBitmapText modeText2;
    public QUIBitmapText modeText3;
    public QUIBitmapText labelA;
    public QUIBitmapText labelB;
    public QUIBitmapText labelC;
    public QUIBitmapText labelD;
    public Component extraItem;
    public Object reference2;
    public QUIScrollList standingsList;
    public QUIControl headerRow;
    public QUIScreenFader countStarter;
    public BeganTouchBlocker touchBlocker;
    public SoldierCarousel carousel;
    public MatchSummary summary;
    public List<StandingRow> standings;
    public IconNoticeRecord iconNoticeRecord;
    public CountNoticeRecord countNoticeRecord;
    public int targetTime;
    public int targetEarnings;
    public int targetCountA;
    public int targetCountB;
    public int targetValueL;
    public int mode;

    ResultLogic Logic { get { return ScreenHelper.GetComponentSafe<ResultLogic>(dataObject); } }

    void Awake()
    {
        ResultLogic logic = Logic;
        iconNoticeRecord = logic.GetIconNotice();
        countNoticeRecord = logic.GetCountNotice();
        ScreenHelper.PlayMusic(ResultTexts.Music);
        if (topBar != null)
            topBar.Event1 += OnBackAction;
        mode = logic.IsSecondMatchKind() ? 1 : 0;
        ApplyMode();
        standings = logic.GetStandings();
        BuildResultRows();
        if (topBar != null)
        {
            topBar.DisableButton2();
            topBar.DisableButton1();
            topBar.DisableButton3();
        }
        summary = logic.GetSummary();
        if (topBar != null)
            topBar.SetCurrencyBase(summary.matchEarnings);
        if (carousel != null)
        {
            carousel.modelPrefabs = new GameObject[1];
            carousel.lowered = true;
            carousel.modelPrefabs[0] = Resources.Load(ResultTexts.SoldierResource + summary.soldierName) as GameObject;
            carousel.animationVariant = summary.matchLost;
            carousel.weaponName = logic.GetSoldierGunId();
        }
        if (!summary.matchLost)
            ScreenHelper.GetAudioPlayer().PlayByPath(ResultTexts.WinSound);
    }

    void Start()
    {
        SetName(summary.displayName);
        SetLevelLine(ResultTexts.LevelPrefix + summary.level.ToString(CultureInfo.InvariantCulture));
        ScreenHelper.SetText(barsText, ResultTexts.BarsText(summary));
        ScreenHelper.SetText(barsFigures, ResultTexts.BarsFiguresText(summary));
        if (countStarter != null)
            countStarter.fadeInDone = StartCounters;
        Logic.CountLaunch();
    }

    // The top bar's back action does nothing on this screen.
    public void OnBackAction() { }

    // A second action that does nothing.
    public void Unused() { }

    public void StartCounters()
    {
        targetTime = summary.matchTime;
        targetEarnings = summary.matchEarnings;
        targetCountA = summary.matchCountA;
        targetCountB = summary.matchCountB;
        targetValueL = summary.matchValueL;
        StartCoroutine(CreateCounterIterator());
    }

    // Every counter grows by 100 a frame up to its target; once all stand at their targets the
    // currency counts up, the touches pass and the bars grow.
    public IEnumerator CreateCounterIterator()
    {
        int[] targets = { targetTime, targetEarnings, targetCountA, targetCountB, targetValueL };
        int[] counters = new int[targets.Length];
        while (true)
        {
            bool done = true;
            for (int i = 0; i < counters.Length; ++i)
            {
                counters[i] += ResultTexts.CountStep;
                if (counters[i] >= targets[i])
                    counters[i] = targets[i];
                done &= counters[i] == targets[i];
            }
            SetCounters(Decimal(counters[0]), Decimal(counters[1]), Decimal(counters[2]), Decimal(counters[3]), Decimal(counters[4]));
            if (done)
                break;
            ScreenHelper.GetAudioPlayer().PlayByPath(ResultTexts.CountSound);
            yield return null;
        }
        if (topBar != null)
            topBar.AddCurrencyA(targetEarnings);
        if (targetEarnings == 0)
            ScreenHelper.GetAudioPlayer().StopByPath(ResultTexts.CountSound);
        if (touchBlocker != null)
            ScreenHelper.SetBlocking(touchBlocker.gameObject, false);
        GrowBars();
    }

    static string Decimal(int value) { return value.ToString(CultureInfo.InvariantCulture); }

    // Bar 2's mover calls ShowPopups when it arrives. The callback is set before the move starts:
    // a move of no distance (level progress 0) arrives within its first step.
    public void GrowBars()
    {
        TweenMover second = progressBar2 != null ? progressBar2.GetComponent<TweenMover>() : null;
        if (second != null)
            second.SetDoneCallback(ShowPopups);
        foreach (Component bar in new[] { progressBar1, progressBar2 })
        {
            TweenMover mover = bar != null ? bar.GetComponent<TweenMover>() : null;
            if (mover != null)
                StartCoroutine(mover.MoveBy(bar.gameObject, ResultTexts.BarDuration, ResultTexts.BarLength * summary.levelProgress, 0));
        }
    }

    public void ShowPopups()
    {
        if (countNoticeRecord.first != 0)
        {
            ScreenHelper.GetAudioPlayer().PlayByPath(ResultTexts.CountNoticeSound);
            if (countNotice != null)
                countNotice.ShowNotice(countNoticeRecord);
        }
        else
            ShowIconNoticeOrPrompt();
    }

    void ShowIconNoticeOrPrompt()
    {
        if (IconNoticeShown())
        {
            ScreenHelper.GetAudioPlayer().PlayByPath(ResultTexts.IconNoticeSound);
            if (iconNotice != null)
                iconNotice.ShowNotice(iconNoticeRecord);
        }
        else
            Logic.ShowPromptIfDue();
    }

    bool IconNoticeShown() { return iconNoticeRecord.tag is bool && (bool)iconNoticeRecord.tag; }

    public void ApplyMode()
    {
        if (mode == 1)
        {
            foreach (Component part in new Component[] { counterText3, counterText4, labelA, labelB })
                ScreenHelper.SetActiveTree(part != null ? part.gameObject : null, false);
            ScreenHelper.SetText(labelC, ResultTexts.FlagLabelC);
            ScreenHelper.SetText(labelD, ResultTexts.FlagLabelD);
            ScreenHelper.SetActiveTree(extraItem != null ? extraItem.gameObject : null, false);
            return;
        }
        foreach (Component part in new Component[] { counterText5, labelC })
            ScreenHelper.SetActiveTree(part != null ? part.gameObject : null, false);
        // The statistics header's first two column titles (StatsLogic.BuildHeader).
        ScreenHelper.SetText(labelA, SoldierTexts.StatHeaders[0]);
        ScreenHelper.SetText(labelB, SoldierTexts.StatHeaders[1]);
    }

    // The standings list's controls: the header row, then a copy of the row template per entry.
    public void BuildResultRows()
    {
        if (standingsList == null)
            return;
        var controls = new Component[standings.Count + 1];
        controls[0] = headerRow;
        for (int i = 1; i <= standings.Count; ++i)
        {
            var row = rowTemplate != null ? Object.Instantiate(rowTemplate) as LabelledButton : null;
            if (row == null)
                continue;
            StandingRow s = standings[i - 1];
            row.SetLabel1(s.characterName);
            // The flag match's standings hold each player's points as the first count (the online
            // controller's list by points leaves the entry value 0): that is the score shown.
            if (mode == 1)
            {
                row.SetLabel3("");
                row.SetLabel2(Decimal(s.firstCount));
            }
            else
            {
                row.SetLabel3(Decimal(s.secondCount));
                row.SetLabel2(Decimal(s.firstCount));
            }
            controls[i] = row;
        }
        standingsList.initialItems = controls;
    }

    public void SetName(string text) { ScreenHelper.SetText(nameText, text); }
    public void SetLevelLine(string text) { ScreenHelper.SetText(levelText, text); }
    public void SetImage(string frame) { ScreenHelper.SetFrame(image, frame); }

    public void SetCounters(string a, string b, string c, string d, string e)
    {
        ScreenHelper.SetText(counterText1, a);
        ScreenHelper.SetText(counterText2, b);
        ScreenHelper.SetText(counterText3, c);
        ScreenHelper.SetText(counterText4, d);
        ScreenHelper.SetText(counterText5, e);
    }

    public void SetModeTexts(string a, string b, string c)
    {
        ScreenHelper.SetText(modeText1, a);
        ScreenHelper.SetText(modeText2, b);
        ScreenHelper.SetText(modeText3, c);
    }

    static void Click() { ScreenHelper.GetAudioPlayer().PlayByPath(ScreenTexts.ClickSound); }

    public void OnLeave(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        Logic.LeaveToMenu();
        Click();
    }

    public void OnIgnore(QUIControl control, int eventType, float wparam, float lparam, object data) { }

    public void OnCloseIconNotice(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        Click();
        if (iconNotice != null)
            iconNotice.Hide();
        Logic.ShowPromptIfDue();
    }

    public void OnCloseCountNotice(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        Click();
        if (countNotice != null)
            countNotice.Hide();
        ShowIconNoticeOrPrompt();
    }
}
