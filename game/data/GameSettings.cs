using System;
using System.Collections.Generic;
using System.Xml;
using ZentroEngine;

// The per-device options and the results of the match in progress.
public class GameSettings
{
    public string selectedGun = "";
    public string selectedEquipment = "";
    public string selectedSkill = "";
    // Written by the level-up with the unlocking level's notice text.
    public string matchLabel = "";
    // The chosen soldier (the current character's name); stored in the settings file.
    public string soldierName = "";
    public string textF = "";
    public Stack<string> sceneHistory = new Stack<string>();
    public int shopCategory;
    public int slotIndex;
    public float matchTime;
    public float matchEarnings;
    public int matchCountA;
    public int matchCountB;
    // The online match's points.
    public int matchPoints;
    public bool matchLost;
    // The level-up's new level.
    public int matchValueI;
    public bool levelUpFlag;
    // Set by the level-up when a level unlocks a gun.
    public bool matchFlagJ;
    // The number of available guns, written while the player data loads.
    public int matchValueK;
    public int matchValueL;
    public int soundSwitch = 1;
    public int musicSwitch = 1;
    public float promptVersion = 1.0f;
    public int promptCounter;
    // The chosen game mode 0-2 (the map index); not stored.
    public int mode;

    static GameSettings()
    {
    }

    public bool IsSoundOn()
    {
        return soundSwitch == 1;
    }

    public bool IsMusicOn()
    {
        return musicSwitch == 1;
    }

    public void ResetMatch()
    {
        matchCountB = 0;
        matchCountA = 0;
        matchPoints = 0;
        matchEarnings = 0.0f;
        matchTime = 0.0f;
        matchLost = false;
        matchValueI = 0;
        levelUpFlag = false;
        matchFlagJ = false;
        matchValueK = 0;
        matchValueL = 0;
        matchLabel = "";
    }
}

// Owns the settings record and its enciphered file in the Documents folder.
public class SettingsStore
{
    public GameSettings settings;

    public SettingsStore()
    {
        settings = new GameSettings();
    }

    public GameSettings GetSettings()
    {
        return settings;
    }

    // Reads the stored options. A missing file keeps the defaults quietly. An empty file is named;
    // one that cannot be read, is not Base64, not the cipher's text, not XML or another table's is
    // named and set aside as "settings.sav.rejected" (so the next save does not write over it),
    // the defaults kept; a value that does not parse is named, the values read before it kept, and
    // a copy of the file is kept aside: the game's data goes on loading either way.
    public void Load()
    {
        RecordFiles.ReadSaved(GameDataNames.SettingsFile, GameDataNames.SettingsRoot, (root, file) => {
            file.EachRecord(root, GameDataNames.SettingsElement, element => {
                settings.soundSwitch = file.Int(element, GameDataNames.SettingsSound);
                settings.musicSwitch = file.Int(element, GameDataNames.SettingsMusic);
                settings.soldierName = RecordFile.Text(element, GameDataNames.SettingsSoldier);
                settings.promptVersion = file.Float(element, GameDataNames.SettingsPromptVersion);
                settings.promptCounter = file.Int(element, GameDataNames.SettingsPromptCounter);
            });
            return new List<Action>();
        });
    }

    public void WriteSettingsFile()
    {
        RecordFiles.WriteSaved(GameDataNames.SettingsFile, GameDataNames.SettingsRoot, (document, root) => {
            XmlElement element = RecordFiles.AddRecord(document, root, GameDataNames.SettingsElement);
            element.SetAttribute(GameDataNames.SettingsSound, RecordFile.Write(settings.soundSwitch));
            element.SetAttribute(GameDataNames.SettingsMusic, RecordFile.Write(settings.musicSwitch));
            element.SetAttribute(GameDataNames.SettingsSoldier, settings.soldierName);
            element.SetAttribute(GameDataNames.SettingsPromptVersion, RecordFile.Write(settings.promptVersion));
            element.SetAttribute(GameDataNames.SettingsPromptCounter, RecordFile.Write(settings.promptCounter));
        });
    }

    public string GetModeName()
    {
        int mode = settings.mode;
        return mode >= 0 && mode < GameDataNames.ModeLevelNames.Length ? GameDataNames.ModeLevelNames[mode] : "";
    }

    public void PushScene(string name)
    {
        settings.sceneHistory.Push(name);
    }

    public string PopScene()
    {
        return settings.sceneHistory.Count == 0 ? "" : settings.sceneHistory.Pop();
    }

    // The mode plus three times the match kind that the global data object keeps.
    public int GetModeSlot()
    {
        int mode = settings.mode;
        int kind = GameDataHub.Instance.Mode;
        if (mode < 0 || mode > 2 || kind < 0 || kind > 1)
            return int.MaxValue;
        return mode + 3 * kind;
    }
}
