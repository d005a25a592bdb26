using System;
using System.Collections.Generic;
using System.Xml;
using ZentroEngine;

// The weapon types 1 to 36; the factory makes one behaviour class per family of them.
public enum Gun_Type
{
    Type1 = 1, Type2, Type3, Type4, Type5, Type6, Type7, Type8, Type9, Type10, Type11, Type12,
    Type13, Type14, Type15, Type16, Type17, Type18, Type19, Type20, Type21, Type22, Type23, Type24,
    Type25, Type26, Type27, Type28, Type29, Type30, Type31, Type32, Type33, Type34, Type35, Type36,
}

// One weapon of the game: the base gun file's record with the saved copy's values over it.
public class GunParameters
{
    public string key = "";
    public string textA = "";
    public string ownerName = "";
    public string text2 = "";
    public string headerA = "";
    public string headerB = "";
    public string textD = "";
    public string textC = "";
    public int number;
    public int statisticA;
    public int statisticB;
    public float shotSpeed;
    public int capacity;
    public float fireInterval;
    public int damage;
    public int requiredLevel;
    public int owned;
    public float float80;
    public int int84;
    public Gun_Type gunType;
    public int kind;
    public int int96;
    public int int100;
    public int ownerLevel;
    public int equipped;

    // Each rating: the stat as a single, the formula in double precision with single-precision
    // constants, truncated toward zero; a kind outside 0-5 rates 0.
    public int GetDamageRating()
    {
        switch (kind)
        {
            case 0: return (int)((float)(damage - 19) * (double)0.25f + 2);
            case 1: return (int)((float)(damage - 18) * (double)0.25f + 2);
            case 2: return (int)((float)(damage - 60) / (double)17.5f + 3);
            case 3: return (int)((float)(damage - 60) / (double)17.5f + 4);
            case 4: return (int)((float)(damage - 90) * (double)0.1f + 3);
            case 5: return (int)((float)(damage - 12) * (double)0.25f + 3);
            default: return 0;
        }
    }

    public int GetIntervalRating()
    {
        double interval = fireInterval;
        switch (kind)
        {
            case 0: return (int)(((double)0.4f - interval) * 10 + 2);
            case 1: return (int)(((double)0.2f - interval) * 50 + 3);
            case 2: return (int)(((double)1.2f - interval) * 5 + 3);
            case 3: return (int)(((double)1.2f - interval) * 5 + 2);
            case 4: return (int)((1.0 - interval) * 10 + 1);
            case 5: return (int)(((double)0.2f - interval) * 50 + 3);
            default: return 0;
        }
    }

    public int GetCapacityRating()
    {
        switch (kind)
        {
            case 0: return (int)((float)(capacity - 8) * 0.5 + 1);
            case 1: return (int)((float)(capacity - 20) * (double)0.2f + 3);
            case 2: return (int)((double)(capacity - 5) * 0.4 + 3.0);
            case 3: return capacity;
            case 4: return (capacity - 4) / 3 + 2;
            case 5: return (int)((float)(capacity - 20) * (double)0.2f + 2);
            default: return 0;
        }
    }

    public bool IsLevelReached()
    {
        return ownerLevel >= requiredLevel;
    }

    public bool IsUsable()
    {
        return owned == 1 && IsLevelReached();
    }

    public bool IsUsableAndEquipped()
    {
        return IsUsable() && equipped == 1;
    }
}

// The data prefab's holder of the weapon model prefabs and the base gun file.
public class GunAssets : MonoBehaviour
{
    public GameObject prefab1;
    public GameObject prefab2;
    public GameObject prefab3;
    public GameObject prefab4;
    public GameObject prefab5;
    public GameObject prefab6;
    public GameObject prefab7;
    public GameObject prefab8;
    public GameObject prefab9;
    public GameObject prefab10;
    public GameObject prefab11;
    public GameObject prefab12;
    public GameObject prefab13;
    public TextAsset gunFile;
}

// The guns: their records, the weapon-type name table, the model prefabs by type and one weapon
// behaviour per record.
public class GunTable
{
    List<GunBehaviourBase> behaviours = new List<GunBehaviourBase>();
    Dictionary<string, Gun_Type> typeNames = new Dictionary<string, Gun_Type>();
    Dictionary<Gun_Type, GameObject> modelPrefabs = new Dictionary<Gun_Type, GameObject>();
    Dictionary<string, GunParameters> gunsByKey = new Dictionary<string, GunParameters>();
    List<GunParameters> guns = new List<GunParameters>();
    GunAssets holder;

    // The order the type names enter their table.
    static readonly int[] TypeNameOrder = {
        1, 2, 3, 7, 8, 9, 19, 20, 21, 13, 14, 15, 4, 5, 6, 10, 11, 12, 16, 17, 18, 22, 23, 24,
        25, 28, 31, 34, 26, 29, 32, 35, 27, 30, 33, 36,
    };

    public GunTable()
    {
        holder = RecordFiles.LoadHolder<GunAssets>();
    }

    public List<GunBehaviourBase> Behaviours { get { return behaviours; } }
    public Dictionary<string, GunParameters> GunsByKey { get { return gunsByKey; } }
    public List<GunParameters> Guns { get { return guns; } }
    public GunAssets Holder { get { return holder; } }
    // The base gun file's name, for the error messages.
    public string FileName { get { return holder.gunFile != null ? holder.gunFile.name : "gun file"; } }

    public void Load()
    {
        foreach (int type in TypeNameOrder)
            typeNames.Add(GameDataNames.GunTypeNames[type - 1], (Gun_Type)type);
        GameObject[] prefabs = {
            holder.prefab1, holder.prefab2, holder.prefab3, holder.prefab4, holder.prefab5, holder.prefab6, holder.prefab7,
            holder.prefab8, holder.prefab9, holder.prefab10, holder.prefab11, holder.prefab12, holder.prefab13,
        };
        int[,] prefabByType = {
            {7, 3}, {1, 3}, {19, 3}, {13, 3}, {25, 1}, {28, 5}, {31, 2}, {34, 4}, {26, 7}, {29, 9}, {32, 10},
            {35, 13}, {27, 6}, {30, 8}, {33, 11}, {36, 12},
        };
        for (int i = 0; i < prefabByType.GetLength(0); ++i)
            modelPrefabs.Add((Gun_Type)prefabByType[i, 0], prefabs[prefabByType[i, 1] - 1]);

        var file = new RecordFile(FileName);
        XmlElement root = RecordFiles.ReadBase(holder.gunFile, file);
        foreach (XmlElement element in file.Records(root, GameDataNames.RecordElement))
        {
            var gun = new GunParameters();
            gun.key = RecordFile.Text(element, GameDataNames.Key);
            file.NameRecord(GameDataNames.RecordElement, gun.key);
            gun.textA = RecordFile.Text(element, GameDataNames.TextA);
            gun.equipped = file.Int(element, GameDataNames.Equipped);
            gun.number = file.Int(element, GameDataNames.Number);
            gun.text2 = RecordFile.Text(element, GameDataNames.GunText2);
            gun.statisticA = file.Int(element, GameDataNames.StatisticA);
            gun.statisticB = file.Int(element, GameDataNames.StatisticB);
            gun.fireInterval = file.Float(element, GameDataNames.GunFireInterval);
            gun.damage = file.Int(element, GameDataNames.GunDamage);
            gun.owned = file.Int(element, GameDataNames.GunOwned);
            gun.capacity = file.Int(element, GameDataNames.GunCapacity);
            gun.shotSpeed = file.Float(element, GameDataNames.GunShotSpeed);
            gun.requiredLevel = file.Int(element, GameDataNames.GunRequiredLevel);
            gun.ownerName = RecordFile.Text(element, GameDataNames.GunOwnerName);
            gun.ownerLevel = file.Int(element, GameDataNames.GunOwnerLevel);
            gun.float80 = file.Float(element, GameDataNames.GunFloat80);
            gun.int84 = file.Int(element, GameDataNames.GunInt84);
            gun.headerA = RecordFile.Text(element, GameDataNames.HeaderA);
            gun.headerB = RecordFile.Text(element, GameDataNames.HeaderB);
            gun.int96 = file.Int(element, GameDataNames.GunInt96);
            gun.int100 = file.Int(element, GameDataNames.GunInt100);
            gun.textC = RecordFile.Text(element, GameDataNames.TextC);
            gun.textD = RecordFile.Text(element, GameDataNames.TextD);
            gun.kind = file.Int(element, GameDataNames.GunKind);
            gun.gunType = file.Get(typeNames, RecordFile.Text(element, GameDataNames.GunType), "weapon-type name");
            file.Add(gunsByKey, gun.key, gun, "gun key");
            guns.Add(gun);
        }

        var baseCapacities = new Dictionary<string, int>();
        foreach (GunParameters gun in guns)
            baseCapacities[gun.key] = gun.capacity;
        RecordFiles.ReadSaved(GameDataNames.GunSavedFile, GameDataNames.GunSavedRoot, ReadSavedCopy);

        foreach (GunParameters gun in guns)
            behaviours.Add(GunBehaviourFactory.Instance.Create(false, gun.gunType));
        KeepWholeShots(baseCapacities);
    }

    // A saved clip smaller than one shot of its gun takes the base file's again: every save holds
    // each gun's clip, and the shotguns' clips of 6 rounds, saved before their blasts of 8 were
    // counted into them, would empty at every blast.
    void KeepWholeShots(Dictionary<string, int> baseCapacities)
    {
        for (int i = 0; i < guns.Count; ++i)
        {
            GunParameters gun = guns[i];
            GunBehaviourBase behaviour = behaviours[i];
            int shot = behaviour != null ? behaviour.GetState().roundsPerShot : 1;
            int original;
            if (gun.capacity >= shot || !baseCapacities.TryGetValue(gun.key, out original) || original < shot)
                continue;
            Debug.Log(string.Format("Guns: the saved clip of {0} ({1} rounds) is smaller than its shot of {2}: its clip is {3} again",
                                    gun.key, gun.capacity, shot, original));
            gun.capacity = original;
        }
    }

    List<Action> ReadSavedCopy(XmlElement root, RecordFile file)
    {
        var changes = new List<Action>();
        file.EachRecord(root, GameDataNames.RecordElement, element => {
            string key = RecordFile.Text(element, GameDataNames.Key);
            file.NameRecord(GameDataNames.RecordElement, key);
            GunParameters gun = file.Get(gunsByKey, key, "gun key");
            int equipped = file.Flag(element, GameDataNames.Equipped);
            int owned = file.Flag(element, GameDataNames.GunOwned);
            int capacity = file.Int(element, GameDataNames.GunCapacity);
            float fireInterval = file.Float(element, GameDataNames.GunFireInterval);
            int ownerLevel = file.Int(element, GameDataNames.GunOwnerLevel);
            int int84 = file.Int(element, GameDataNames.GunInt84);
            string headerA = RecordFile.Text(element, GameDataNames.HeaderA);
            string headerB = RecordFile.Text(element, GameDataNames.HeaderB);
            int int96 = file.Int(element, GameDataNames.GunInt96);
            int int100 = file.Int(element, GameDataNames.GunInt100);
            changes.Add(() => {
                gun.equipped = equipped;
                gun.owned = owned;
                gun.capacity = capacity;
                gun.fireInterval = fireInterval;
                gun.ownerLevel = ownerLevel;
                gun.int84 = int84;
                gun.headerA = headerA;
                gun.headerB = headerB;
                gun.int96 = int96;
                gun.int100 = int100;
            });
        });
        return changes;
    }

    public GunParameters GetGun(string key)
    {
        GunParameters gun;
        if (!gunsByKey.TryGetValue(key, out gun))
            throw new KeyNotFoundException("no gun with the key '" + key + "'");
        return gun;
    }

    public GameObject GetModelPrefab(Gun_Type type)
    {
        GameObject prefab;
        return modelPrefabs.TryGetValue(type, out prefab) ? prefab : null;
    }

    public void Save()
    {
        RecordFiles.WriteSaved(GameDataNames.GunSavedFile, GameDataNames.GunSavedRoot, (document, root) => {
            foreach (GunParameters gun in guns)
            {
                XmlElement element = RecordFiles.AddRecord(document, root, GameDataNames.RecordElement);
                element.SetAttribute(GameDataNames.Key, gun.key);
                element.SetAttribute(GameDataNames.Equipped, RecordFile.Write(gun.equipped));
                element.SetAttribute(GameDataNames.GunOwned, RecordFile.Write(gun.owned));
                element.SetAttribute(GameDataNames.GunOwnerLevel, RecordFile.Write(gun.ownerLevel));
                element.SetAttribute(GameDataNames.GunFireInterval, RecordFile.Write(gun.fireInterval));
                element.SetAttribute(GameDataNames.GunCapacity, RecordFile.Write(gun.capacity));
                element.SetAttribute(GameDataNames.GunInt84, RecordFile.Write(gun.int84));
                element.SetAttribute(GameDataNames.HeaderA, gun.headerA);
                element.SetAttribute(GameDataNames.HeaderB, gun.headerB);
                element.SetAttribute(GameDataNames.GunInt96, RecordFile.Write(gun.int96));
                element.SetAttribute(GameDataNames.GunInt100, RecordFile.Write(gun.int100));
            }
        });
    }
}
