// The fixed texts of the game's data: resource paths, Documents file names, the element and
// attribute names of the record files, the four characters and the weapon-type names. They define
// the file formats, so they stay as they are once chosen.
public static class GameDataNames
{
    // The data prefab with the four holder components, and the prefab holder the characters and
    // weapons share.
    public const string DataPrefabPath = "GameData/DataPrefab";
    public const string CharacterResourcesPath = "GameData/CharacterResources";

    // The level the start-up behaviour loads.
    public const string FirstLevelName = "Title";

    // Written XML: the declaration of every saved file.
    public const string XmlVersion = "1.0";
    public const string XmlEncoding = "utf-8";
    public const string XmlStandalone = "yes";

    // Shared element and attribute names of the record files.
    public const string RecordElement = "item";
    public const string Key = "key";
    public const string Number = "number";
    public const string Owned = "owned";
    public const string Equipped = "equipped";
    public const string TextA = "textA";
    public const string TextB = "textB";
    public const string TextC = "textC";
    public const string TextD = "textD";
    public const string StatisticA = "statA";
    public const string StatisticB = "statB";
    public const string HeaderA = "headerA";
    public const string HeaderB = "headerB";

    // Guns.
    public const string GunSavedFile = "guns.sav";
    public const string GunSavedRoot = "savedGuns";
    public const string GunOwnerName = "owner";
    public const string GunText2 = "text2";
    public const string GunShotSpeed = "shotSpeed";
    public const string GunCapacity = "capacity";
    public const string GunFireInterval = "fireInterval";
    public const string GunDamage = "damage";
    public const string GunRequiredLevel = "requiredLevel";
    public const string GunOwned = "gunOwned";
    public const string GunFloat80 = "float80";
    public const string GunInt84 = "int84";
    public const string GunType = "type";
    public const string GunKind = "kind";
    public const string GunInt96 = "int96";
    public const string GunInt100 = "int100";
    public const string GunOwnerLevel = "ownerLevel";

    // Equipment.
    public const string EquipmentSavedFile = "equipment.sav";
    public const string EquipmentSavedRoot = "savedEquipment";
    public const string EquipmentHeaderC = "headerC";
    public const string EquipmentText2 = "text2";

    // Skills.
    public const string SkillSavedFile = "skills.sav";
    public const string SkillSavedRoot = "savedSkills";
    public const string SkillText2 = "text2";
    public const string SkillText3 = "text3";
    public const string SkillValueA = "valueA";
    public const string SkillHeaderA = "skillHeaderA";
    public const string SkillHeaderB = "skillHeaderB";

    // Player data.
    public const string PlayerSavedFile = "players.sav";
    public const string PlayerSavedRoot = "savedPlayers";
    public const string PlayerGroupElement = "character";
    public const string PlayerLevelElement = "level";
    // The saved copy's record of the store's transactions granted (children of the root).
    public const string PlayerPurchaseElement = "purchase";
    public const string PlayerPurchaseTransaction = "transaction";
    public const string PlayerPurchaseProduct = "product";
    public static readonly string[] PlayerStatics = {
        "globalFloat1", "globalFloat2", "globalInt7", "globalInt6", "shotCount", "globalInt4", "globalInt8",
        "globalInt10", "globalInt3", "globalInt5", "headTagSeconds", "globalInt1", "displayText",
    };
    public const string PlayerLevel = "currentLevel";
    public const string PlayerMoveSpeed = "moveSpeed";
    public const string PlayerGroupInt1 = "groupInt1";
    public const string PlayerGroupInt2 = "groupInt2";
    public const string PlayerGroupInt3 = "groupInt3";
    public const string PlayerGroupInt4 = "groupInt4";
    public const string PlayerExperience = "experience";
    public const string PlayerGroupFloat2 = "groupFloat2";
    public const string PlayerSelectedWeapon = "selectedWeapon";
    public const string PlayerGroupText2 = "groupText2";
    public const string PlayerRating = "rating";
    public const string PlayerMaxHealth = "maxHealth";
    public const string PlayerLevelNumber = "levelNumber";
    public const string PlayerThreshold = "threshold";
    public const string PlayerLevelFloat1 = "levelFloat1";
    public const string PlayerLevelFloat2 = "levelFloat2";
    public const string PlayerUnlockGun = "unlockGun";
    public const string PlayerUnlockText = "unlockText";

    // Settings.
    public const string SettingsFile = "settings.sav";
    public const string SettingsRoot = "settings";
    public const string SettingsElement = "options";
    public const string SettingsSound = "sound";
    public const string SettingsMusic = "music";
    public const string SettingsSoldier = "soldier";
    public const string SettingsPromptVersion = "promptVersion";
    public const string SettingsPromptCounter = "promptCounter";
    public static readonly string[] ModeLevelNames = { "MatchModeA", "MatchModeB", "MatchModeC" };

    // The four characters (names A to D) and their display names; name C is the default character.
    public const string CharacterA = "Ranger";
    public const string CharacterB = "Vandal";
    public const string CharacterC = "Marshal";
    public const string CharacterD = "Warden";
    public const string DefaultCharacter = CharacterC;
    public static readonly string[] CharacterDisplayNames = { "The Ranger", "The Vandal", "The Marshal", "The Warden" };

    // The weapon-type names of the gun file, one per Gun_Type value 1 to 36 (index = value - 1).
    public static readonly string[] GunTypeNames = {
        "pistolA", "pistolB", "pistolC", "rifleA", "rifleB", "rifleC",
        "pistolD", "pistolE", "pistolF", "rifleD", "rifleE", "rifleF",
        "pistolG", "pistolH", "pistolI", "rifleG", "rifleH", "rifleI",
        "pistolJ", "pistolK", "pistolL", "rifleJ", "rifleK", "rifleL",
        "smgA", "smgB", "smgC", "launcherA", "launcherB", "launcherC",
        "shotgunA", "shotgunB", "shotgunC", "sniperA", "sniperB", "sniperC",
    };

    // The weapon behaviour names (the gun record keys), one per Gun_Type value 1 to 36.
    public static string GunBehaviourName(int type)
    {
        return "gun" + type.ToString("00", System.Globalization.CultureInfo.InvariantCulture);
    }
}

// Keys and identifiers of the game that would otherwise be built in: settings with their default
// values, set before the game data first loads. The cipher key defines the saved files' format; the
// cipher only hides the files from casual reading and protects nothing. The advertising and
// analytics identifiers are dummies: no real service key lives in the repository.
public static class GameKeySettings
{
    public static string CipherKey = "Emberline-Save-Key-01";
    public static string AdvertisingIdentifier = "emberline-ads-demo";
    public static string AnalyticsKey = "emberline-analytics-demo";
}
