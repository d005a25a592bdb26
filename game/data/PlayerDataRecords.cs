using System;
using System.Collections.Generic;
using System.Globalization;
using System.Xml;
using ZentroEngine;

// One level record of one character; the group's values are copied into each of its levels.
public class PlayerData
{
    public string unlockGunKey = "";
    public string name = "";
    public string unlockText = "";
    public string textB = "";
    public string selectedWeaponKey = "";
    public string groupText2 = "";
    public int level;
    public int levelNumber;
    public float experience;
    public int maxHealth;
    public float moveSpeed;
    public float levelFloat1;
    public float levelFloat2;
    public int groupInt1;
    public int groupInt2;
    public int groupInt3;
    public int groupInt4;
    public float experienceThreshold;
    public float groupFloat2;
    public float rating;

    public static float globalFloat1;
    public static float globalFloat2;
    public static int globalInt1;
    public static int shotCount;
    public static int globalInt3;
    public static int globalInt4;
    public static int globalInt5;
    public static int globalInt6;
    public static int globalInt7;
    public static int globalInt8;
    public static int headTagSeconds;
    public static int globalInt10;
    public static string displayText = "";
}

public class PlayerDataAssets : MonoBehaviour
{
    public TextAsset characterText1;
    public TextAsset characterText2;
    public TextAsset characterText3;
    public TextAsset characterText4;
    public TextAsset playerFile;
}

public class PlayerDataTable
{
    Dictionary<string, Dictionary<int, PlayerData>> groups = new Dictionary<string, Dictionary<int, PlayerData>>();
    Dictionary<string, List<PlayerData>> levelLists = new Dictionary<string, List<PlayerData>>();
    List<Dictionary<int, PlayerData>> groupList = new List<Dictionary<int, PlayerData>>();
    Dictionary<string, PlayerData> currentByName = new Dictionary<string, PlayerData>();
    List<PlayerData> current = new List<PlayerData>();
    GunTable gunTable;
    PlayerDataAssets holder;
    List<Player> characters = new List<Player>(4);
    Dictionary<string, Player> charactersByName = new Dictionary<string, Player>(4);
    Dictionary<string, List<GunBehaviourBase>> kind0Weapons = new Dictionary<string, List<GunBehaviourBase>>();
    Dictionary<string, List<GunBehaviourBase>> kind5Weapons = new Dictionary<string, List<GunBehaviourBase>>();
    Dictionary<string, List<GunBehaviourBase>> otherWeapons = new Dictionary<string, List<GunBehaviourBase>>();
    Dictionary<string, Dictionary<string, GunBehaviourBase>> weaponsByKey = new Dictionary<string, Dictionary<string, GunBehaviourBase>>();
    Dictionary<string, List<GunParameters>> availableGuns = new Dictionary<string, List<GunParameters>>(4);
    Dictionary<string, List<GunParameters>> gunsByName = new Dictionary<string, List<GunParameters>>(4);
    Dictionary<string, Dictionary<int, GunParameters>> gunsByNumber = new Dictionary<string, Dictionary<int, GunParameters>>();
    Dictionary<string, TextAsset> characterTexts = new Dictionary<string, TextAsset>(4);
    // The store's transactions whose packs are granted, oldest first, each with its product ("" when
    // read from a file saved before the products were kept), saved with the currencies they raised,
    // so that a transaction the store delivers again is never granted twice.
    List<KeyValuePair<string, string>> grantedTransactions = new List<KeyValuePair<string, string>>();

    // The store finishes a granted transaction right after the save, so only the last few can come
    // back; the ledger keeps that many, and beyond them every grant whose transaction is not finished
    // yet (its save failed, or the store has not heard of its finish): a transaction the store still
    // holds must never outlive the ledger's memory of its grant.
    public const int GrantedTransactionsKept = 64;

    // The granted transactions of this run that the store was not asked to finish yet.
    HashSet<string> unfinishedGrants = new HashSet<string>();

    static readonly string[] CharacterNames = {
        GameDataNames.CharacterA, GameDataNames.CharacterB, GameDataNames.CharacterC, GameDataNames.CharacterD,
    };

    public PlayerDataTable()
    {
        holder = RecordFiles.LoadHolder<PlayerDataAssets>();
        gunTable = new GunTable();
    }

    public GunTable GunTable { get { return gunTable; } }

    public bool IsTransactionGranted(string transaction)
    {
        return GrantedProduct(transaction) != null;
    }

    // The product recorded with a granted transaction ("" when the record has none); null when the
    // transaction is not granted.
    public string GrantedProduct(string transaction)
    {
        foreach (KeyValuePair<string, string> granted in grantedTransactions)
            if (granted.Key == transaction)
                return granted.Value;
        return null;
    }

    // Records the grant; it is kept beyond GrantedTransactionsKept until TransactionFinished.
    public void RecordGrantedTransaction(string transaction, string product)
    {
        if (IsTransactionGranted(transaction))
            return;
        grantedTransactions.Add(new KeyValuePair<string, string>(transaction, product));
        unfinishedGrants.Add(transaction);
        Trim();
    }

    // The store was asked to finish the transaction: its grant may leave the ledger once it is old.
    public void TransactionFinished(string transaction)
    {
        unfinishedGrants.Remove(transaction);
    }

    // The oldest grants beyond GrantedTransactionsKept go, except the ones not finished yet.
    void Trim()
    {
        int finished = grantedTransactions.Count - unfinishedGrants.Count;
        for (int i = 0; finished > GrantedTransactionsKept && i < grantedTransactions.Count;)
        {
            if (unfinishedGrants.Contains(grantedTransactions[i].Key))
                ++i;
            else
            {
                grantedTransactions.RemoveAt(i);
                --finished;
            }
        }
    }
    public List<Player> Characters { get { return characters; } }

    public void Load()
    {
        var file = new RecordFile(holder.playerFile != null ? holder.playerFile.name : "player file");
        XmlElement root = RecordFiles.ReadBase(holder.playerFile, file);
        ReadStatics(root, file)();
        foreach (XmlElement group in file.Records(root, GameDataNames.PlayerGroupElement))
        {
            string groupName = RecordFile.Text(group, GameDataNames.Key);
            string owner = GameDataNames.PlayerGroupElement + " '" + groupName + "'";
            file.Record = owner;
            if (Array.IndexOf(CharacterNames, groupName) < 0)
                throw file.Error("'" + groupName + "' is none of the four characters (" + string.Join(", ", CharacterNames) + ")");
            var levels = new Dictionary<int, PlayerData>();
            var list = new List<PlayerData>();
            foreach (XmlElement levelElement in file.Descendants(group, GameDataNames.PlayerLevelElement, owner))
            {
                var record = new PlayerData();
                record.level = file.Int(group, GameDataNames.PlayerLevel);
                record.moveSpeed = file.Float(group, GameDataNames.PlayerMoveSpeed);
                record.groupInt1 = file.Int(group, GameDataNames.PlayerGroupInt1);
                record.groupInt2 = file.Int(group, GameDataNames.PlayerGroupInt2);
                record.groupInt4 = file.Int(group, GameDataNames.PlayerGroupInt4);
                record.groupInt3 = file.Int(group, GameDataNames.PlayerGroupInt3);
                record.experience = file.Float(group, GameDataNames.PlayerExperience);
                record.groupFloat2 = file.Float(group, GameDataNames.PlayerGroupFloat2);
                record.textB = RecordFile.Text(group, GameDataNames.TextB);
                record.selectedWeaponKey = RecordFile.Text(group, GameDataNames.PlayerSelectedWeapon);
                record.groupText2 = RecordFile.Text(group, GameDataNames.PlayerGroupText2);
                record.name = groupName;
                record.rating = file.Float(levelElement, GameDataNames.PlayerRating);
                record.maxHealth = file.Int(levelElement, GameDataNames.PlayerMaxHealth);
                record.levelNumber = file.Int(levelElement, GameDataNames.PlayerLevelNumber);
                record.experienceThreshold = file.Float(levelElement, GameDataNames.PlayerThreshold);
                record.levelFloat2 = file.Float(levelElement, GameDataNames.PlayerLevelFloat2);
                record.levelFloat1 = file.Float(levelElement, GameDataNames.PlayerLevelFloat1);
                record.unlockGunKey = RecordFile.Text(levelElement, GameDataNames.PlayerUnlockGun);
                record.unlockText = RecordFile.Text(levelElement, GameDataNames.PlayerUnlockText);
                file.Add(levels, record.levelNumber, record, "level number");
                list.Add(record);
            }
            file.Record = owner;
            file.Add(groups, groupName, levels, "character");
            groupList.Add(levels);
            levelLists.Add(groupName, list);
        }

        if (RecordFiles.SavedCopyExists(GameDataNames.PlayerSavedFile))
            RecordFiles.ReadSaved(GameDataNames.PlayerSavedFile, GameDataNames.PlayerSavedRoot, ReadSavedCopy);
        // Every character the saved copy does not hold (all of them without a usable copy: a
        // damaged one is ignored) starts on its first level.
        StartOnFirstLevels(file);

        PlayerDataAssets h = holder;
        TextAsset[] texts = { h.characterText1, h.characterText2, h.characterText3, h.characterText4 };
        for (int i = 0; i < CharacterNames.Length; ++i)
            characterTexts.Add(CharacterNames[i], texts[i]);

        gunTable.Load();
        SortWeapons();
        SortGuns();
        foreach (Player character in characters)
        {
            string name = character.GetProfile().name;
            foreach (GunBehaviourBase weapon in WeaponsOf(name))
                gunTable.GetGun(weapon.GetState().name).ownerLevel = currentByName[name].level;
        }
    }

    void StartOnFirstLevels(RecordFile file)
    {
        foreach (KeyValuePair<string, Dictionary<int, PlayerData>> group in groups)
        {
            if (currentByName.ContainsKey(group.Key))
                continue;
            file.Record = GameDataNames.PlayerGroupElement + " '" + group.Key + "'";
            PlayerData first = file.Get(group.Value, 1, "level number");
            currentByName.Add(first.name, first);
            current.Add(first);
        }
    }

    // A currency: a finite number, not below zero (a NaN would swallow every grant, an infinite one
    // every price). Any other value is skipped with a line, and the base value stands.
    static float Currency(XmlElement root, string attribute, RecordFile file, float standing)
    {
        float value = file.Float(root, attribute);
        if (!float.IsNaN(value) && !float.IsInfinity(value) && value >= 0 && value <= MaxCurrency)
            return value;
        file.Skip(file.Error("attribute '" + attribute + "' '" + RecordFile.Text(root, attribute) + "' is not a currency amount (a finite number from 0 to " +
                             RecordFile.Write(MaxCurrency) + ")").Message);
        return standing;
    }

    // Far above anything the packs and matches give, and still exact in a float's whole numbers.
    public const float MaxCurrency = 16000000f;

    // The player's name: at most MaxNameLength characters, as the name entry keeps it. A longer one
    // is skipped with a line, and the player is asked for a name again.
    static string DisplayName(XmlElement root, string attribute, RecordFile file)
    {
        string name = RecordFile.Text(root, attribute);
        if (name.Length <= MaxNameLength)
            return name;
        file.Skip(file.Error("attribute '" + attribute + "' holds a name of " + name.Length.ToString(CultureInfo.InvariantCulture) +
                             " characters, more than " + MaxNameLength.ToString(CultureInfo.InvariantCulture)).Message);
        return "";
    }

    public const int MaxNameLength = 10;

    // The thirteen file-wide values, applied by the returned step.
    static Action ReadStatics(XmlElement root, RecordFile file)
    {
        string[] n = GameDataNames.PlayerStatics;
        float f1 = Currency(root, n[0], file, PlayerData.globalFloat1), f2 = Currency(root, n[1], file, PlayerData.globalFloat2);
        int i7 = file.Int(root, n[2]), i6 = file.Int(root, n[3]), shots = file.Int(root, n[4]), i4 = file.Int(root, n[5]);
        int i8 = file.Int(root, n[6]), i10 = file.Int(root, n[7]), i3 = file.Int(root, n[8]), i5 = file.Int(root, n[9]);
        int head = file.Int(root, n[10]), i1 = file.Int(root, n[11]);
        string display = DisplayName(root, n[12], file);
        return () => {
            PlayerData.globalFloat1 = f1;
            PlayerData.globalFloat2 = f2;
            PlayerData.globalInt7 = i7;
            PlayerData.globalInt6 = i6;
            PlayerData.shotCount = shots;
            PlayerData.globalInt4 = i4;
            PlayerData.globalInt8 = i8;
            PlayerData.globalInt10 = i10;
            PlayerData.globalInt3 = i3;
            PlayerData.globalInt5 = i5;
            PlayerData.headTagSeconds = head;
            PlayerData.globalInt1 = i1;
            PlayerData.displayText = display;
        };
    }

    List<Action> ReadSavedCopy(XmlElement root, RecordFile file)
    {
        var changes = new List<Action>();
        changes.Add(ReadStatics(root, file));
        var granted = new List<KeyValuePair<string, string>>();
        file.EachRecord(root, GameDataNames.PlayerPurchaseElement, purchase => {
            string transaction = RecordFile.Text(purchase, GameDataNames.PlayerPurchaseTransaction);
            if (transaction.Length == 0)
                throw file.Error("attribute '" + GameDataNames.PlayerPurchaseTransaction + "' is missing or empty");
            granted.Add(new KeyValuePair<string, string>(transaction, RecordFile.Text(purchase, GameDataNames.PlayerPurchaseProduct)));
        });
        changes.Add(() => {
            // Every record the file holds: one older than the last GrantedTransactionsKept was kept
            // there for a transaction the store had not finished, and stays until the store's
            // redelivery of it is finished.
            grantedTransactions.Clear();
            unfinishedGrants.Clear();
            foreach (KeyValuePair<string, string> transaction in granted)
                if (!IsTransactionGranted(transaction.Key))
                    grantedTransactions.Add(transaction);
            for (int i = 0; i < grantedTransactions.Count - GrantedTransactionsKept; ++i)
                unfinishedGrants.Add(grantedTransactions[i].Key);
        });
        var seen = new HashSet<string>();
        file.EachRecord(root, GameDataNames.PlayerGroupElement, group => {
            string name = RecordFile.Text(group, GameDataNames.Key);
            file.NameRecord(GameDataNames.PlayerGroupElement, name);
            Dictionary<int, PlayerData> levels = file.Get(groups, name, "character");
            int level = file.Int(group, GameDataNames.PlayerLevel);
            PlayerData record = file.Get(levels, level, "level number");
            if (seen.Contains(name))
                throw file.Error("the character is saved twice");
            int g1 = file.Int(group, GameDataNames.PlayerGroupInt1);
            int g2 = file.Int(group, GameDataNames.PlayerGroupInt2);
            int g4 = file.Int(group, GameDataNames.PlayerGroupInt4);
            int g3 = file.Int(group, GameDataNames.PlayerGroupInt3);
            float experience = file.Float(group, GameDataNames.PlayerExperience);
            string selected = RecordFile.Text(group, GameDataNames.PlayerSelectedWeapon);
            seen.Add(name);
            changes.Add(() => {
                record.level = level;
                record.groupInt1 = g1;
                record.groupInt2 = g2;
                record.groupInt4 = g4;
                record.groupInt3 = g3;
                record.experience = experience;
                record.selectedWeaponKey = selected;
                currentByName.Add(name, record);
                current.Add(record);
            });
        });
        return changes;
    }

    void SortWeapons()
    {
        foreach (string name in groups.Keys)
        {
            Player character = PlayerCharacterFactory.Instance.Create(name);
            characters.Add(character);
            charactersByName.Add(name, character);
            var first = new List<GunBehaviourBase>();
            var second = new List<GunBehaviourBase>();
            var third = new List<GunBehaviourBase>();
            var byKey = new Dictionary<string, GunBehaviourBase>();
            foreach (GunBehaviourBase weapon in gunTable.Behaviours)
            {
                if (weapon == null)
                    continue;
                GunState state = weapon.GetState();
                if (!gunTable.GunsByKey.ContainsKey(state.name))
                    throw new GameDataException(gunTable.FileName + ": no gun record has the key '" + state.name +
                                                "' of the weapon type " + state.gunType + " (each type's record bears its weapon's name)");
                if (gunTable.GetGun(state.name).ownerName != name)
                    continue;
                byKey.Add(state.name, weapon);
                if (state.kind == 0)
                    first.Add(weapon);
                else if (state.kind == 5)
                    second.Add(weapon);
                else
                    third.Add(weapon);
            }
            kind0Weapons.Add(name, first);
            kind5Weapons.Add(name, second);
            otherWeapons.Add(name, third);
            weaponsByKey.Add(name, byKey);
        }
    }

    void SortGuns()
    {
        foreach (string name in charactersByName.Keys)
        {
            var byNumber = new Dictionary<int, GunParameters>();
            var all = new List<GunParameters>();
            var available = new List<GunParameters>();
            foreach (GunParameters gun in gunTable.Guns)
            {
                if (gun.ownerName != name)
                    continue;
                if (byNumber.ContainsKey(gun.number))
                    throw new GameDataException("gun '" + gun.key + "': duplicate number " + gun.number + " among the guns of '" + name + "'");
                byNumber.Add(gun.number, gun);
                all.Add(gun);
                if (gun.ownerLevel >= gun.requiredLevel)
                    available.Add(gun);
            }
            gunsByNumber.Add(name, byNumber);
            gunsByName.Add(name, all);
            availableGuns.Add(name, available);
            GameDataHub.Instance.Settings.GetSettings().matchValueK = available.Count;
        }
    }

    IEnumerable<GunBehaviourBase> WeaponsOf(string name)
    {
        foreach (GunBehaviourBase weapon in kind0Weapons[name])
            yield return weapon;
        foreach (GunBehaviourBase weapon in otherWeapons[name])
            yield return weapon;
        foreach (GunBehaviourBase weapon in kind5Weapons[name])
            yield return weapon;
    }

    static TValue Find<TValue>(Dictionary<string, TValue> table, string name, string what)
    {
        TValue value;
        if (name == null || !table.TryGetValue(name, out value))
            throw new KeyNotFoundException("no " + what + " for the character '" + name + "'");
        return value;
    }

    public PlayerData GetRecord(string name) { return Find(currentByName, name, "record"); }

    // The entry of a number in a character's own table.
    static TValue Find<TValue>(Dictionary<string, Dictionary<int, TValue>> table, string name, int number, string what)
    {
        TValue value;
        if (!Find(table, name, what + "s").TryGetValue(number, out value))
            throw new KeyNotFoundException("no " + what + " " + number + " for the character '" + name + "'");
        return value;
    }

    public PlayerData GetNested2(string name, int level) { return Find(groups, name, level, "level"); }

    public Player GetCharacter(string name) { return Find(charactersByName, name, "character object"); }
    public bool HasCharacter(string name) { return charactersByName.ContainsKey(name); }
    public TextAsset GetEntry(string name) { return Find(characterTexts, name, "character text"); }

    public GunParameters GetNested(string name, int number) { return Find(gunsByNumber, name, number, "gun number"); }

    public GunBehaviourBase GetOwnedWeapon(string name, string key)
    {
        GunBehaviourBase weapon;
        return key != null && Find(weaponsByKey, name, "weapons").TryGetValue(key, out weapon) ? weapon : null;
    }

    static List<GunBehaviourBase> ListOrNull(Dictionary<string, List<GunBehaviourBase>> table, string name)
    {
        List<GunBehaviourBase> list;
        return name != null && table.TryGetValue(name, out list) ? list : null;
    }

    public List<GunBehaviourBase> GetKind0Weapons(string name) { return ListOrNull(kind0Weapons, name); }
    public List<GunBehaviourBase> GetKind5Weapons(string name) { return ListOrNull(kind5Weapons, name); }
    public List<GunBehaviourBase> GetOtherWeapons(string name) { return ListOrNull(otherWeapons, name); }

    public static string MapName(string name)
    {
        int index = name == null ? -1 : Array.IndexOf(CharacterNames, name);
        return index < 0 ? "" : GameDataNames.CharacterDisplayNames[index];
    }

    // Raises the character's level when its experience reached a later level's threshold. The
    // record stays the one chosen at load (its health, rating and unlock fields are the old
    // level's) until the next load picks the saved level's record.
    public bool LevelUp(string name)
    {
        PlayerData record = GetRecord(name);
        float xp = record.experience;
        List<PlayerData> levels = levelLists[name];
        int index = -1;
        for (int i = 0; i <= levels.Count - 2; ++i)
        {
            float t = levels[i].experienceThreshold;
            float u = levels[i + 1].experienceThreshold;
            if (t > xp)
                return false;
            if (t <= xp && xp < u)
            {
                index = i;
                break;
            }
            if (xp >= u)
                index = i + 1;
        }
        if (index == -1 || record.level >= levels[index].levelNumber)
            return false;
        record.level = levels[index].levelNumber;
        record.levelFloat1 = levels[index].levelFloat1;
        record.levelFloat2 = levels[index].levelFloat2;

        GameSettings settings = GameDataHub.Instance.Settings.GetSettings();
        settings.matchValueI = record.level;
        PlayerData reached = GetNested2(name, record.level);
        if (reached.unlockText.Length != 0 && !gunTable.GetGun(reached.unlockGunKey).IsLevelReached())
        {
            settings.matchFlagJ = true;
            settings.matchLabel = reached.unlockText;
        }
        foreach (GunBehaviourBase weapon in WeaponsOf(name))
            gunTable.GetGun(weapon.GetState().name).ownerLevel = record.level;
        List<GunParameters> available = availableGuns[name];
        available.Clear();
        foreach (GunParameters gun in gunsByName[name])
            if (gun.IsLevelReached())
                available.Add(gun);
        return true;
    }

    // True when the file was written.
    public bool SavePlayerData()
    {
        return RecordFiles.WriteSaved(GameDataNames.PlayerSavedFile, GameDataNames.PlayerSavedRoot, (document, root) => {
            string[] n = GameDataNames.PlayerStatics;
            root.SetAttribute(n[12], PlayerData.displayText);
            root.SetAttribute(n[0], RecordFile.Write(PlayerData.globalFloat1));
            root.SetAttribute(n[1], RecordFile.Write(PlayerData.globalFloat2));
            root.SetAttribute(n[2], RecordFile.Write(PlayerData.globalInt7));
            root.SetAttribute(n[3], RecordFile.Write(PlayerData.globalInt6));
            root.SetAttribute(n[4], RecordFile.Write(PlayerData.shotCount));
            root.SetAttribute(n[5], RecordFile.Write(PlayerData.globalInt4));
            root.SetAttribute(n[6], RecordFile.Write(PlayerData.globalInt8));
            root.SetAttribute(n[7], RecordFile.Write(PlayerData.globalInt10));
            root.SetAttribute(n[8], RecordFile.Write(PlayerData.globalInt3));
            root.SetAttribute(n[9], RecordFile.Write(PlayerData.globalInt5));
            root.SetAttribute(n[10], RecordFile.Write(PlayerData.headTagSeconds));
            root.SetAttribute(n[11], RecordFile.Write(PlayerData.globalInt1));
            foreach (PlayerData record in current)
            {
                XmlElement group = RecordFiles.AddRecord(document, root, GameDataNames.PlayerGroupElement);
                group.SetAttribute(GameDataNames.Key, record.name);
                group.SetAttribute(GameDataNames.PlayerGroupInt1, RecordFile.Write(record.groupInt1));
                group.SetAttribute(GameDataNames.PlayerGroupInt2, RecordFile.Write(record.groupInt2));
                group.SetAttribute(GameDataNames.PlayerGroupInt3, RecordFile.Write(record.groupInt3));
                group.SetAttribute(GameDataNames.PlayerGroupInt4, RecordFile.Write(record.groupInt4));
                group.SetAttribute(GameDataNames.PlayerExperience, RecordFile.Write(record.experience));
                group.SetAttribute(GameDataNames.PlayerLevel, RecordFile.Write(record.level));
                group.SetAttribute(GameDataNames.PlayerSelectedWeapon, record.selectedWeaponKey);
            }
            foreach (KeyValuePair<string, string> transaction in grantedTransactions)
            {
                XmlElement purchase = RecordFiles.AddRecord(document, root, GameDataNames.PlayerPurchaseElement);
                purchase.SetAttribute(GameDataNames.PlayerPurchaseTransaction, transaction.Key);
                purchase.SetAttribute(GameDataNames.PlayerPurchaseProduct, transaction.Value);
            }
        });
    }
}
