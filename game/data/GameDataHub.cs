using System;
using System.Collections;
using System.Collections.Generic;
using ZentroEngine;

// A save that could not be written is told to the player in a message box: what could not be kept
// and why. What the game shows stays as it is until the game closes, and is saved again at its next
// change; a purchase whose grant is not saved stays with the store, which hands it over again at
// the next start.
public static class SaveNotices
{
    public const string Title = "Not saved";

    static readonly string[] Files = {
        GameDataNames.PlayerSavedFile, GameDataNames.SettingsFile, GameDataNames.SkillSavedFile,
        GameDataNames.EquipmentSavedFile, GameDataNames.GunSavedFile,
    };
    static readonly string[] Words = {
        "your coins, gems, levels and purchases", "your settings", "your skills", "your equipment", "your guns",
    };

    static bool s_Listening;

    public static void Listen()
    {
        if (s_Listening)
            return;
        s_Listening = true;
        DocumentsStore.SaveFailed += Show;
    }

    // "Could not keep your settings (settings.sav: Disk full). ..."
    public static string MessageFor(List<KeyValuePair<string, string>> unwritten)
    {
        var parts = new List<string>();
        bool player = false;
        foreach (KeyValuePair<string, string> file in unwritten)
        {
            int index = Array.IndexOf(Files, file.Key);
            parts.Add((index >= 0 ? Words[index] : file.Key) + " (" + file.Key + ": " + Reason(file.Value) + ")");
            player |= file.Key == GameDataNames.PlayerSavedFile;
        }
        return "Could not keep " + string.Join(", ", parts.ToArray()) +
               ". What is shown stays until the game closes and is saved again at the next change" +
               (player ? "; a pack just bought is granted again at the next start." : ".");
    }

    // The system's words in short: the log has them whole, with the file's path.
    static string Reason(string failure)
    {
        if (failure.IndexOf("Disk full", StringComparison.OrdinalIgnoreCase) >= 0 ||
            failure.IndexOf("No space left", StringComparison.OrdinalIgnoreCase) >= 0)
            return "the disk is full";
        if (failure.IndexOf("denied", StringComparison.OrdinalIgnoreCase) >= 0)
            return "no right to write there";
        if (failure.IndexOf("Read-only file system", StringComparison.OrdinalIgnoreCase) >= 0)
            return "the disk is read-only";
        int path = failure.IndexOf(" Path ", StringComparison.Ordinal);
        return (path > 0 ? failure.Substring(0, path) : failure).TrimEnd('.', ' ');
    }

    static void Show(List<KeyValuePair<string, string>> unwritten)
    {
        string message = MessageFor(unwritten);
        Debug.LogError("Saves: " + message);
        MiscPlugin.ShowMessageBox(Title, message, new List<string>());
    }
}

// The game's one global data object: made by the first script that asks for it, it loads the
// settings and the record tables, and holds which character and weapon are current, the mode and
// the online match state.
public class GameDataHub
{
    MatchStateBase netState;
    PlayerDataTable playerData;
    EquipmentTable equipment;
    SkillTable skills;
    GunBehaviourBase currentWeapon;
    CharacterActor currentCharacter;
    SettingsStore settings;
    int mode;

    static GameDataHub s_Instance;

    // The key every saved file is enciphered with (a setting of the game, GameKeySettings).
    public static string SaveTextKey { get { return GameKeySettings.CipherKey; } }
    public static string XmlVersionText { get { return GameDataNames.XmlVersion; } }

    // The instance is stored before it loads, so that the loaders reach it; a load that fails
    // clears it again, so the next caller sees the failure anew instead of half-loaded tables.
    public static GameDataHub Instance
    {
        get
        {
            if (s_Instance == null)
            {
                s_Instance = new GameDataHub();
                try
                {
                    s_Instance.Init();
                }
                catch (Exception)
                {
                    s_Instance = null;
                    throw;
                }
            }
            return s_Instance;
        }
    }

    public void Init()
    {
        SaveNotices.Listen();
        mode = 1;
        settings = new SettingsStore();
        settings.Load();
        playerData = new PlayerDataTable();
        playerData.Load();
        equipment = new EquipmentTable();
        equipment.Load();
        skills = new SkillTable();
        skills.Load();
        RefreshCurrentCharacter();
    }

    public int Mode { get { return mode; } set { mode = value; } }
    public SettingsStore Settings { get { return settings; } }
    public PlayerDataTable PlayerData { get { return playerData; } }
    public EquipmentTable Equipment { get { return equipment; } }
    public SkillTable Skills { get { return skills; } }
    public MatchStateBase NetState { get { return netState; } }
    public GunTable GunTable { get { return playerData.GunTable; } }
    public CharacterActor CurrentCharacter { get { return currentCharacter; } }

    public CharacterActor RefreshCurrentCharacter()
    {
        GameSettings record = settings.GetSettings();
        if (record.soldierName != "" && playerData.HasCharacter(record.soldierName))
        {
            currentCharacter = (CharacterActor)playerData.GetCharacter(record.soldierName);
        }
        else
        {
            // A name that no character bears (a damaged or older settings file) would stop every
            // start: the default soldier stands in.
            if (record.soldierName != "")
                Debug.LogError("Game data: the soldier '" + record.soldierName + "' of " + GameDataNames.SettingsFile +
                               " names no character; the default soldier " + GameDataNames.DefaultCharacter + " is taken");
            SetDefaultCharacter(record);
        }
        return currentCharacter;
    }

    void SetDefaultCharacter(GameSettings record)
    {
        currentCharacter = (CharacterActor)playerData.GetCharacter(GameDataNames.DefaultCharacter);
        record.soldierName = currentCharacter.GetProfile().name;
    }

    public GunBehaviourBase RefreshCurrentWeapon()
    {
        string name = RefreshCurrentCharacter().GetProfile().name;
        PlayerData record = playerData.GetRecord(name);
        currentWeapon = playerData.GetOwnedWeapon(name, record.selectedWeaponKey);
        return currentWeapon;
    }

    // The state of the current match kind: 1 the flag match, every other value the basic match.
    // A state still held is released first, so that its connection does not outlive it.
    public MatchStateBase CreateNetState()
    {
        ReleaseNetState();
        if (mode == 1)
            netState = new NetFlagMatchState();
        else
            netState = new NetBasicMatchState();
        return netState;
    }

    public void ReleaseNetState()
    {
        if (netState == null)
            return;
        MatchStateBase released = netState;
        netState = null;
        released.Cleanup();
    }

    public void TickNetState()
    {
        if (netState != null)
            netState.Tick(Time.deltaTime);
    }
}

// On the game's first level: forces the game data into existence, starts advertising and
// analytics, and offers the level change that follows. Until the title screen sends it, the
// level change is asked for by message one frame after the start.
public class GameStartup : MonoBehaviour
{
    public GameObject unused;

    IEnumerator Start()
    {
        GameDataHub data = GameDataHub.Instance;
        PlakardPlugin.Initialize(GameKeySettings.AdvertisingIdentifier);
        TallyoPlugin.StartSession(GameKeySettings.AnalyticsKey);
        // Packs the store took money for whose grant was not saved before the last run ended.
        PurchaseKeeper.Begin();
        Debug.Log("Game data loaded: " + data.GunTable.Guns.Count + " guns, " + data.Equipment.Items.Count +
                  " equipment, " + data.Skills.Skills.Count + " skills, " + data.PlayerData.Characters.Count + " characters");
        yield return null;
        gameObject.SendMessage("LoadNextLevel");
    }

    void LoadNextLevel()
    {
        Debug.Log("Game start-up: loading the level " + GameDataNames.FirstLevelName);
        Application.LoadLevel(GameDataNames.FirstLevelName);
    }
}
