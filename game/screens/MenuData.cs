using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;

// The fixed texts of the menu data behaviours.
public static class MenuTexts
{
    public const string LevelPrefix = "LV ";
    public const string DefaultSoldier = GameDataNames.CharacterB;
    public const int TopLevel = 20;
    public const string Link = "https://emberline.example/news";
    public const string LinkBase = "https://emberline.example/";
    public const string LinkSuffix = "support";
}

// The sound and music switches, saved with the settings, and two web links.
public class OptionsLogic : MonoBehaviour
{
    static GameSettings Settings { get { return GameDataHub.Instance.Settings.GetSettings(); } }

    public void OpenLink() { Application.OpenURL(MenuTexts.Link); }
    public void OpenLinkWithSuffix() { Application.OpenURL(MenuTexts.LinkBase + MenuTexts.LinkSuffix); }
    public int GetFirstGroup() { return Settings.soundSwitch; }
    public int GetSecondGroup() { return Settings.musicSwitch; }

    public void SetFirstGroup(int value)
    {
        Settings.soundSwitch = value;
        QAudioManager.GetInstance().SetGroupAEnabled(value > 0);
        GameDataHub.Instance.Settings.WriteSettingsFile();
    }

    public void SetSecondGroup(int value)
    {
        Settings.musicSwitch = value;
        QAudioManager.GetInstance().SetGroupBEnabled(value > 0);
        GameDataHub.Instance.Settings.WriteSettingsFile();
    }
}

// A marker.
public class SceneTag : MonoBehaviour
{
    public Object tagged;
}

// The player's name, saved with the player data.
public class PlayerNameLogic : MonoBehaviour
{
    public bool HasNoName() { return PlayerData.displayText == ""; }

    public void SetName(string value)
    {
        PlayerData.displayText = value;
        GameDataHub.Instance.PlayerData.SavePlayerData();
    }
}

// The top bar's level, currencies and progress from the current soldier, and the way back
// through the scene history.
public class LevelDisplay : MonoBehaviour
{
    public TopBar topBar;
    public string levelText = "";
    public string currencyAText = "";
    public string currencyBText = "";

    void Start()
    {
        GameSettings settings = GameDataHub.Instance.Settings.GetSettings();
        if (settings.soldierName == "")
            settings.soldierName = MenuTexts.DefaultSoldier;
        PlayerData record = GameDataHub.Instance.PlayerData.GetRecord(settings.soldierName);
        levelText = MenuTexts.LevelPrefix + record.level.ToString(CultureInfo.InvariantCulture);
        currencyAText = PlayerData.globalFloat1.ToString(CultureInfo.InvariantCulture);
        currencyBText = PlayerData.globalFloat2.ToString(CultureInfo.InvariantCulture);
        if (topBar == null)
            return;
        topBar.SetLevelText(levelText);
        topBar.SetCurrencyA(currencyAText);
        topBar.SetCurrencyB(currencyBText);
        // The soldier's rank icon: the frame his record names.
        topBar.SetRankFrame(record.textB);
        topBar.SetProgress(record.level / (float)MenuTexts.TopLevel);
    }

    public void ShowLevel(string soldier)
    {
        PlayerData record = GameDataHub.Instance.PlayerData.GetRecord(soldier);
        if (topBar != null)
            topBar.SetLevelText(MenuTexts.LevelPrefix + record.level.ToString(CultureInfo.InvariantCulture));
    }

    public void PushScene()
    {
        GameDataHub.Instance.Settings.PushScene(Application.loadedLevelName);
    }

    public void GoBack()
    {
        string level = GameDataHub.Instance.Settings.PopScene();
        if (topBar != null)
            topBar.StartTransition(level);
    }
}

// Leaves the match for the menu once its stamp has shrunk into place, the game stopped meanwhile.
// A level loaded before the stamp is done (a quit from the pause panel, a lost connection) ends the
// stamp with this level, so the stopped time goes back to normal when this behaviour goes: the next
// level's fades run on the scaled time.
public class QuitToMenu : MonoBehaviour
{
    // Logged when the stamp starts, with the server time (ms) by the match's clock, and when it ends.
    public const string StampShownLogFormat = "Match: the time-up stamp shows at server time {0:F0}, the game's time stopped";
    public const string StampDoneLog = "Match: the time-up stamp is done, on to ";

    public QuitState state;
    public TweenMover stamp;
    bool stopped;

    public void Quit()
    {
        Time.timeScale = 0.0f;
        stopped = true;
        Debug.Log(string.Format(CultureInfo.InvariantCulture, StampShownLogFormat, NetGameController.Now()));
        if (state != null)
            state.leaving = true;
        if (stamp == null)
            return;
        StartCoroutine(stamp.ScaleSequence(new[] { stamp.gameObject }, 1.0f, 5.0f, 1.0f));
        stamp.SetDoneCallback(OnStamped);
    }

    // The match is over: on to the result screen.
    public void OnStamped()
    {
        Time.timeScale = 1.0f;
        stopped = false;
        Debug.Log(StampDoneLog + ScreenLevels.Result);
        Application.LoadLevel(ScreenLevels.Result);
    }

    void OnDestroy()
    {
        if (stopped)
            Time.timeScale = 1.0f;
    }
}

// The leaving flag of a match scene.
public class QuitState : MonoBehaviour
{
    public bool leaving;
}

// The item list's record source: always a new empty list.
public class ItemListSource : MonoBehaviour
{
    public Object unused;

    public List<ItemListRecord> GetRecords() { return new List<ItemListRecord>(); }
}

public class ItemListRecord
{
    public string iconFrame = "";
    public string[] texts = { "", "", "", "", "", "", "" };
    public bool label;
}
