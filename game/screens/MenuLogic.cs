using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;

// The fixed texts of the loadout and result logic.
public static class MenuLogicTexts
{
    public const string LevelPrefix = "Level ";
    public const string LevelSuffix = "";
    public const string RatingMessage = "Enjoying Emberline? Rate it in the store!";
    public const string RatingYes = "Rate now";
    public const string RatingNo = "Not now";
    public const string RatingAddress = "https://store.emberline.example/rate";
    public const float PromptVersion = 1.0f;
    public const int PromptDueAt = 3;
    public const int PromptDone = 10;
    // The level bar is full at this level (the top one).
    public const float LevelBarTop = 20.0f;
}

// Pushes the loaded level on the scene history before a level-menu button jumps elsewhere.
public class SceneNavigator : MonoBehaviour
{
    static void Push() { GameDataHub.Instance.Settings.PushScene(Application.loadedLevelName); }

    public void PushScene1() { Push(); }
    public void PushScene2() { Push(); }
    public void PushScene3() { Push(); }
    public void PushScene4() { Push(); }
}

// The loadout and shop screens' selections in the settings record, the loadout page's texts from
// the player records and the saving of everything the screens changed.
public class LoadoutLogic : MonoBehaviour
{
    public LoadoutPage page;

    static GameDataHub Hub { get { return GameDataHub.Instance; } }
    static GameSettings Settings { get { return Hub.Settings.GetSettings(); } }

    public string GetSoldierName() { return Settings.soldierName; }
    public void PushScene() { Hub.Settings.PushScene(Application.loadedLevelName); }
    public void SetShopCategory(int value) { Settings.shopCategory = value; }
    public void SetSelectedEquipment(string value) { Settings.selectedEquipment = value; }
    public void SetSelectedGun(string value) { Settings.selectedGun = value; }
    public void SetSelectedSkill(string value) { Settings.selectedSkill = value; }
    public void SetSlotIndex(int value) { Settings.slotIndex = value; }

    public void SaveAll() { SaveLoadout(); }

    // The chosen soldier (the settings), the soldiers' guns and the equipped items, together.
    public static void SaveLoadout()
    {
        DocumentsStore.WriteTogether(() => {
            Hub.Settings.WriteSettingsFile();
            Hub.PlayerData.SavePlayerData();
            Hub.Skills.Save();
            Hub.Equipment.Save();
            Hub.GunTable.Save();
        });
    }

    string ModelName(int index)
    {
        GameObject model = page != null ? page.GetCharacterModel(index) : null;
        return model != null ? model.name : null;
    }

    static string Decimal(int value) { return value.ToString(CultureInfo.InvariantCulture); }

    // The six slots from the record of the soldier at the index, who becomes the chosen soldier:
    // stored at once (the settings file), so that the soldier shown is the one a restart shows.
    public void FillSlots(LoadoutSlotView view, int index)
    {
        string name = ModelName(index);
        bool changed = name != Settings.soldierName;
        Settings.soldierName = name;
        if (changed && name != null)
            Hub.Settings.WriteSettingsFile();
        PlayerData record = Hub.PlayerData.GetRecord(name);
        GunParameters gun;
        if (record.selectedWeaponKey != "" && Hub.GunTable.GunsByKey.TryGetValue(record.selectedWeaponKey, out gun))
            view.SetSlot(0, gun.text2, gun.textA, gun.textD, Decimal(gun.damage), "", gun.key);
        else
            view.SetSlot(0, "", "", "", "", "", "");
        string[] equipped = { EquipmentParameter.headerA, EquipmentParameter.headerB, EquipmentParameter.headerC };
        for (int i = 0; i < equipped.Length; ++i)
        {
            if (equipped[i] == "")
            {
                view.SetSlot(3 + i, "", "", "", "", "", "");
                continue;
            }
            EquipmentParameter item = Hub.Equipment.GetByKey(equipped[i]);
            view.SetSlot(3 + i, item.text2, item.textA, item.textD, "", "", item.key);
        }
        string[] skills = { SkillParameters.headerA, SkillParameters.headerB };
        for (int i = 0; i < skills.Length; ++i)
        {
            if (skills[i] == "")
            {
                view.SetSlot(1 + i, "", "", "", "", "", "");
                continue;
            }
            SkillParameters skill = Hub.Skills.GetByKey(skills[i]);
            view.SetSlot(1 + i, skill.textC, skill.textA, skill.textD, Decimal(skill.valueA), "", skill.key);
        }
    }

    public void ShowProfile(int index)
    {
        string name = ModelName(index);
        if (name == null || page == null)
            return;
        PlayerData record = Hub.PlayerData.GetRecord(name);
        page.SetName(PlayerDataTable.MapName(name));
        page.SetLevel(MenuLogicTexts.LevelPrefix + Decimal(record.level) + MenuLogicTexts.LevelSuffix);
        page.SetInfo(record.groupText2);
    }

    // The level reached as a part of the top level, so that it grows from the first level on.
    public void SetLevelBar(int index)
    {
        string name = ModelName(index);
        if (name == null || page == null)
            return;
        page.SetBar1(Hub.PlayerData.GetRecord(name).level / MenuLogicTexts.LevelBarTop);
    }
}

// The mission result screen's data: the rating prompt, the finished match's summary and notices,
// and the way back to the menu. The settings record is taken on first use.
public class ResultLogic : MonoBehaviour
{
    public GameSettings settings;
    public bool promptDue;

    GameSettings Settings
    {
        get
        {
            if (settings == null)
                settings = GameDataHub.Instance.Settings.GetSettings();
            return settings;
        }
    }

    public string GetSoldierGunId()
    {
        return GameDataHub.Instance.PlayerData.GetRecord(Settings.soldierName).selectedWeaponKey;
    }

    // Counts the result screen's openings: the fourth under prompt version 1.0 makes the rating
    // prompt due, once; an older version starts the count again.
    public void CountLaunch()
    {
        PlakardPlugin.Show(false);
        GameSettings s = Settings;
        if (s.promptVersion == MenuLogicTexts.PromptVersion)
        {
            if (s.promptCounter < MenuLogicTexts.PromptDueAt)
            {
                promptDue = false;
                ++s.promptCounter;
            }
            else if (s.promptCounter == MenuLogicTexts.PromptDueAt)
            {
                promptDue = true;
                s.promptCounter = MenuLogicTexts.PromptDone;
            }
            else
                promptDue = false;
        }
        else if (s.promptVersion < MenuLogicTexts.PromptVersion)
        {
            promptDue = false;
            s.promptCounter = 1;
            s.promptVersion = MenuLogicTexts.PromptVersion;
        }
        GameDataHub.Instance.Settings.WriteSettingsFile();
    }

    public void ShowPromptIfDue()
    {
        if (!promptDue)
            return;
        var buttons = new List<string> { MenuLogicTexts.RatingYes, MenuLogicTexts.RatingNo };
        if (MiscPlugin.ShowMessageBox("", MenuLogicTexts.RatingMessage, buttons) == 0)
            Application.OpenURL(MenuLogicTexts.RatingAddress);
    }

    public IconNoticeRecord GetIconNotice()
    {
        GameSettings s = Settings;
        return new IconNoticeRecord { frameName = s.matchLabel, text = s.matchLabel, tag = s.matchFlagJ };
    }

    public CountNoticeRecord GetCountNotice()
    {
        GameSettings s = Settings;
        return new CountNoticeRecord { first = s.levelUpFlag ? 1 : 0, second = s.matchValueI, third = 5 };
    }

    public bool IsSecondMatchKind() { return GameDataHub.Instance.Mode == 1; }

    public MatchSummary GetSummary()
    {
        GameSettings s = Settings;
        PlayerDataTable table = GameDataHub.Instance.PlayerData;
        PlayerData record = table.GetRecord(s.soldierName);
        var summary = new MatchSummary();
        summary.displayName = PlayerDataTable.MapName(s.soldierName);
        summary.soldierName = s.soldierName;
        summary.matchLost = s.matchLost;
        summary.level = record.level;
        summary.experience = record.experience;
        summary.nextThreshold = record.level < MenuTexts.TopLevel
            ? table.GetNested2(s.soldierName, record.level + 1).experienceThreshold : 0.0f;
        summary.levelProgress = record.level < MenuTexts.TopLevel ? record.experience / summary.nextThreshold : 1.0f;
        summary.matchTime = (int)s.matchTime;
        summary.matchEarnings = (int)s.matchEarnings;
        summary.matchCountA = s.matchCountA;
        summary.matchCountB = s.matchCountB;
        summary.matchValueL = s.matchValueL;
        return summary;
    }

    // One row per entry of the finished match's standings, in their order; none without them.
    public List<StandingRow> GetStandings()
    {
        var rows = new List<StandingRow>();
        List<ListedData> standings = NetGameController.standings;
        if (standings == null)
            return rows;
        foreach (ListedData entry in standings)
        {
            var row = new StandingRow();
            row.characterName = LoadoutName(entry);
            row.secondCount = entry.second;
            row.firstCount = entry.first;
            row.entryValue = entry.third;
            rows.Add(row);
        }
        return rows;
    }

    // The loadout name of an entry's character: its profile's display text, else the entry's name
    // (a character that went with the match level).
    static string LoadoutName(ListedData entry)
    {
        var actor = entry.character as CharacterActor;
        if (actor != null && actor.GetProfile() != null && !string.IsNullOrEmpty(actor.GetProfile().displayText))
            return actor.GetProfile().displayText;
        return entry.name ?? "";
    }

    // The result screen comes after the match level, whose controller went with it: the match that
    // ran to its time ends here, its results read, as every match ends (MatchExit).
    public void LeaveToMenu()
    {
        PlakardPlugin.Hide();
        MatchExit.End("the match's time is up and its results were shown");
        Application.LoadLevel(ScreenLevels.MainMenu);
    }
}

public class MatchSummary
{
    public string displayName = "";
    public string soldierName = "";
    public bool matchLost;
    public int level;
    public float levelProgress;
    public int matchTime;
    public int matchEarnings;
    // The experience and what the next level needs (0 at the top level), for the bars' labels.
    public float experience;
    public float nextThreshold;
    public int matchCountA;
    public int matchCountB;
    public int matchValueL;
}

public class StandingRow
{
    public string characterName = "";
    public int secondCount;
    public int firstCount;
    public int entryValue;
}
