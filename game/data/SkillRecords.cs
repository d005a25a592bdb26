using System;
using System.Collections.Generic;
using System.Globalization;
using System.Xml;
using ZentroEngine;

// What a skill does when its button is used in a match (MatchHud.GetSkillState).
public enum SkillKind
{
    // A grenade thrown along the aim: the throw action.
    Grenade = 0,
    // For the buff's time the soldier takes under a third of each hit (PlayerVitals.ApplyDamage).
    Shield = 1,
    // Health back to full at once.
    Heal = 2,
}

public class SkillParameters
{
    public string key = "";
    public string textA = "";
    public string text2 = "";
    public string text3 = "";
    public string textD = "";
    public string textC = "";
    public string textB = "";
    public int number;
    public int equipped;
    public int valueA;
    public int owned;
    public int statisticA;
    public int statisticB;
    public SkillKind kind;

    public static string headerA = "";
    public static string headerB = "";

    public bool IsOwned()
    {
        return owned == 1;
    }

    public bool IsOwnedAndEquipped()
    {
        return owned == 1 && equipped == 1;
    }
}

public class SkillAssets : MonoBehaviour
{
    public TextAsset skillFile;
}

public class SkillTable
{
    Dictionary<string, SkillParameters> byKey = new Dictionary<string, SkillParameters>(3);
    Dictionary<int, SkillParameters> byNumber = new Dictionary<int, SkillParameters>(3);
    List<SkillParameters> skills = new List<SkillParameters>(3);
    List<SkillParameters> selected = new List<SkillParameters>(2);
    SkillAssets holder;

    public SkillTable()
    {
        holder = RecordFiles.LoadHolder<SkillAssets>();
    }

    public List<SkillParameters> Skills { get { return skills; } }
    public List<SkillParameters> Selected { get { return selected; } }

    public void Load()
    {
        var file = new RecordFile(holder.skillFile != null ? holder.skillFile.name : "skill file");
        XmlElement root = RecordFiles.ReadBase(holder.skillFile, file);
        SkillParameters.headerA = RecordFile.Text(root, GameDataNames.SkillHeaderA);
        SkillParameters.headerB = RecordFile.Text(root, GameDataNames.SkillHeaderB);
        foreach (XmlElement element in file.Records(root, GameDataNames.RecordElement))
        {
            var skill = new SkillParameters();
            file.NameRecord(GameDataNames.RecordElement, RecordFile.Text(element, GameDataNames.Key));
            skill.valueA = file.Int(element, GameDataNames.SkillValueA);
            skill.statisticA = file.Int(element, GameDataNames.StatisticA);
            skill.statisticB = file.Int(element, GameDataNames.StatisticB);
            skill.owned = file.Int(element, GameDataNames.Owned);
            skill.key = RecordFile.Text(element, GameDataNames.Key);
            skill.text2 = RecordFile.Text(element, GameDataNames.SkillText2);
            skill.text3 = RecordFile.Text(element, GameDataNames.SkillText3);
            skill.textB = RecordFile.Text(element, GameDataNames.TextB);
            skill.textC = RecordFile.Text(element, GameDataNames.TextC);
            skill.textD = RecordFile.Text(element, GameDataNames.TextD);
            skill.number = file.Int(element, GameDataNames.Number);
            skill.textA = RecordFile.Text(element, GameDataNames.TextA);
            skill.equipped = file.Int(element, GameDataNames.Equipped);
            if (skill.number >= 0 && skill.number <= 2)
                skill.kind = (SkillKind)skill.number;
            file.Add(byKey, skill.key, skill, "skill key");
            skills.Add(skill);
            file.Add(byNumber, skill.number, skill, "skill number");
        }
        if (!RecordFiles.SavedCopyExists(GameDataNames.SkillSavedFile))
            return;
        RecordFiles.ReadSaved(GameDataNames.SkillSavedFile, GameDataNames.SkillSavedRoot, (savedRoot, saved) => {
            var changes = new List<Action>();
            string a = saved.SlotKey(savedRoot, GameDataNames.SkillHeaderA, byKey);
            string b = saved.SlotKey(savedRoot, GameDataNames.SkillHeaderB, byKey);
            changes.Add(() => {
                SkillParameters.headerA = a;
                SkillParameters.headerB = b;
            });
            saved.EachRecord(savedRoot, GameDataNames.RecordElement, element => {
                string key = RecordFile.Text(element, GameDataNames.Key);
                saved.NameRecord(GameDataNames.RecordElement, key);
                SkillParameters skill = saved.Get(byKey, key, "skill key");
                int owned = saved.Flag(element, GameDataNames.Owned);
                int valueA = saved.Int(element, GameDataNames.SkillValueA);
                // A level the shop cannot give is skipped with a line: the base level stands.
                bool levelKept = valueA >= 0 && valueA <= TopLevel;
                if (!levelKept)
                    saved.Skip(saved.Error("attribute '" + GameDataNames.SkillValueA + "' '" + valueA.ToString(CultureInfo.InvariantCulture) +
                                           "' is not a skill level (0 to " + TopLevel.ToString(CultureInfo.InvariantCulture) + ")").Message);
                int equipped = saved.Flag(element, GameDataNames.Equipped);
                changes.Add(() => {
                    skill.owned = owned;
                    if (levelKept)
                        skill.valueA = valueA;
                    skill.equipped = equipped;
                });
            });
            return changes;
        });
    }

    // The highest level the shop raises a skill to.
    public const int TopLevel = 99;

    public SkillParameters GetByKey(string key)
    {
        SkillParameters skill;
        if (!byKey.TryGetValue(key, out skill))
            throw new KeyNotFoundException("no skill with the key '" + key + "'");
        return skill;
    }

    public SkillParameters GetSkill(int number)
    {
        SkillParameters skill;
        if (!byNumber.TryGetValue(number, out skill))
            throw new KeyNotFoundException("no skill with the number " + number);
        return skill;
    }

    // The first two owned and equipped skills in file order; the table's own list.
    public List<SkillParameters> RebuildSelected()
    {
        selected.Clear();
        foreach (SkillParameters skill in skills)
        {
            if (selected.Count >= 2)
                continue;
            if (skill.IsOwnedAndEquipped())
                selected.Add(skill);
        }
        return selected;
    }

    public void Save()
    {
        RecordFiles.WriteSaved(GameDataNames.SkillSavedFile, GameDataNames.SkillSavedRoot, (document, root) => {
            root.SetAttribute(GameDataNames.SkillHeaderA, SkillParameters.headerA);
            root.SetAttribute(GameDataNames.SkillHeaderB, SkillParameters.headerB);
            foreach (SkillParameters skill in byKey.Values)
            {
                XmlElement element = RecordFiles.AddRecord(document, root, GameDataNames.RecordElement);
                element.SetAttribute(GameDataNames.Owned, RecordFile.Write(skill.owned));
                element.SetAttribute(GameDataNames.Key, skill.key);
                element.SetAttribute(GameDataNames.SkillValueA, RecordFile.Write(skill.valueA));
                element.SetAttribute(GameDataNames.Equipped, RecordFile.Write(skill.equipped));
            }
        });
    }
}
