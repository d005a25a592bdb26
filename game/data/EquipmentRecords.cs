using System;
using System.Collections.Generic;
using System.Xml;
using ZentroEngine;

public enum EquipmentEffectKind
{
    // The laser sight, with a tenth more damage.
    Sight = 0,
    // A magazine twice as big.
    Magazine = 1,
    // Half as much health again.
    Armour = 2,
    // Health comes back sooner and faster.
    Regeneration = 3,
    // A fifth more speed in a roll (the dash); walking keeps the soldier's own speed.
    Speed = 4,
}

public class EquipmentParameter
{
    public string key = "";
    public string text2 = "";
    public string textD = "";
    public string textC = "";
    public string textB = "";
    public string textA = "";
    public int owned;
    public int equipped;
    public float statisticA;
    public float statisticB;
    public int number;
    public EquipmentEffectKind effectKind;

    public static string headerA = "";
    public static string headerB = "";
    public static string headerC = "";

    public bool IsOwned()
    {
        return owned == 1;
    }

    public bool IsOwnedAndEquipped()
    {
        return owned == 1 && equipped == 1;
    }
}

public class EquipmentAssets : MonoBehaviour
{
    public TextAsset equipmentFile;
}

public class EquipmentTable
{
    Dictionary<string, EquipmentParameter> byKey = new Dictionary<string, EquipmentParameter>(5);
    Dictionary<int, EquipmentParameter> byNumber = new Dictionary<int, EquipmentParameter>(5);
    List<EquipmentParameter> items = new List<EquipmentParameter>(5);
    EquipmentAssets holder;

    public EquipmentTable()
    {
        holder = RecordFiles.LoadHolder<EquipmentAssets>();
    }

    public List<EquipmentParameter> Items { get { return items; } }

    public void Load()
    {
        var file = new RecordFile(holder.equipmentFile != null ? holder.equipmentFile.name : "equipment file");
        XmlElement root = RecordFiles.ReadBase(holder.equipmentFile, file);
        ReadHeaders(root);
        foreach (XmlElement element in file.Records(root, GameDataNames.RecordElement))
        {
            var item = new EquipmentParameter();
            item.textA = RecordFile.Text(element, GameDataNames.TextA);
            item.key = RecordFile.Text(element, GameDataNames.Key);
            file.NameRecord(GameDataNames.RecordElement, item.key);
            item.text2 = RecordFile.Text(element, GameDataNames.EquipmentText2);
            item.textB = RecordFile.Text(element, GameDataNames.TextB);
            item.textC = RecordFile.Text(element, GameDataNames.TextC);
            item.textD = RecordFile.Text(element, GameDataNames.TextD);
            item.owned = file.Int(element, GameDataNames.Owned);
            item.equipped = file.Int(element, GameDataNames.Equipped);
            item.statisticA = file.Float(element, GameDataNames.StatisticA);
            item.statisticB = file.Float(element, GameDataNames.StatisticB);
            item.number = file.Int(element, GameDataNames.Number);
            if (item.number >= 0 && item.number <= 4)
                item.effectKind = (EquipmentEffectKind)item.number;
            file.Add(byKey, item.key, item, "equipment key");
            items.Add(item);
            file.Add(byNumber, item.number, item, "equipment number");
        }
        RecordFiles.ReadSaved(GameDataNames.EquipmentSavedFile, GameDataNames.EquipmentSavedRoot, (savedRoot, saved) => {
            var changes = new List<Action>();
            string a = saved.SlotKey(savedRoot, GameDataNames.HeaderA, byKey);
            string b = saved.SlotKey(savedRoot, GameDataNames.HeaderB, byKey);
            string c = saved.SlotKey(savedRoot, GameDataNames.EquipmentHeaderC, byKey);
            changes.Add(() => {
                EquipmentParameter.headerA = a;
                EquipmentParameter.headerB = b;
                EquipmentParameter.headerC = c;
            });
            saved.EachRecord(savedRoot, GameDataNames.RecordElement, element => {
                string key = RecordFile.Text(element, GameDataNames.Key);
                saved.NameRecord(GameDataNames.RecordElement, key);
                EquipmentParameter item = saved.Get(byKey, key, "equipment key");
                int owned = saved.Flag(element, GameDataNames.Owned);
                int equipped = saved.Flag(element, GameDataNames.Equipped);
                changes.Add(() => {
                    item.owned = owned;
                    item.equipped = equipped;
                });
            });
            return changes;
        });
    }

    static void ReadHeaders(XmlElement root)
    {
        EquipmentParameter.headerA = RecordFile.Text(root, GameDataNames.HeaderA);
        EquipmentParameter.headerB = RecordFile.Text(root, GameDataNames.HeaderB);
        EquipmentParameter.headerC = RecordFile.Text(root, GameDataNames.EquipmentHeaderC);
    }

    public EquipmentParameter GetByKey(string key)
    {
        EquipmentParameter item;
        if (!byKey.TryGetValue(key, out item))
            throw new KeyNotFoundException("no equipment with the key '" + key + "'");
        return item;
    }

    public EquipmentParameter GetEquipment(int number)
    {
        EquipmentParameter item;
        if (!byNumber.TryGetValue(number, out item))
            throw new KeyNotFoundException("no equipment with the number " + number);
        return item;
    }

    public void Save()
    {
        RecordFiles.WriteSaved(GameDataNames.EquipmentSavedFile, GameDataNames.EquipmentSavedRoot, (document, root) => {
            root.SetAttribute(GameDataNames.HeaderA, EquipmentParameter.headerA);
            root.SetAttribute(GameDataNames.HeaderB, EquipmentParameter.headerB);
            root.SetAttribute(GameDataNames.EquipmentHeaderC, EquipmentParameter.headerC);
            foreach (EquipmentParameter item in byKey.Values)
            {
                XmlElement element = RecordFiles.AddRecord(document, root, GameDataNames.RecordElement);
                element.SetAttribute(GameDataNames.Key, item.key);
                element.SetAttribute(GameDataNames.Owned, RecordFile.Write(item.owned));
                element.SetAttribute(GameDataNames.Equipped, RecordFile.Write(item.equipped));
            }
        });
    }
}
