using System;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;
using Object = ZentroEngine.Object;

// The shop's fixed texts.
public static class ShopTexts
{
    public const int Weapons = 0, Equipment = 1, Skills = 2;
    public static readonly string[] Titles = { "Weapons", "Equipment", "Skills" };
    public const string LevelPrefix = "Lv ";
    public const string LockedPrefix = "Unlocks at ";
    public const string LockedFirst = "level 3";
    public const string LockedOther = "level 7";
    public const string ShortOfA = "Not enough coins.";
    public const string ShortOfB = "Not enough gems.";
    public const string NoGun = "Choose a gun first.";
    // Said once a purchase is paid: both its prices are taken at once.
    public const string PaidBoth = "Paid {0} coins, {1} gems";
    public const string PaidCoins = "Paid {0} coins";
    public const string PaidGems = "Paid {0} gems";

    public static string PaidText(int priceA, int priceB)
    {
        string a = priceA.ToString(System.Globalization.CultureInfo.InvariantCulture);
        string b = priceB.ToString(System.Globalization.CultureInfo.InvariantCulture);
        if (priceB <= 0)
            return string.Format(PaidCoins, a);
        return priceA <= 0 ? string.Format(PaidGems, b) : string.Format(PaidBoth, a, b);
    }
    public const string BuySound = "Sounds/CoinsA";
    public const string EquipSound = "Sounds/Tab";
    public const string CellHandler = "OnCellClick";
    public static readonly string[] DialogHandlers = { "OnDialogButton1", "OnDialogButton2", "OnDialogButton3" };
    public const int TopSkillLevel = SkillTable.TopLevel;
    public const int BuyShortOfA = 0, BuyShortOfB = 1, BuyShortOfBoth = 2, Bought = 3;
}

// One cell's data.
public class ShopItemRow
{
    public string iconFrame = "";
    public string itemId = "";
    public string displayName = "";
    public string priceText = "";
    public int level;
    public bool locked;
    public bool owned;
    public bool equipped;
    public bool maxed;
}

// The detail panel's data.
public class ShopItemDetail
{
    public string detailIconFrame = "";
    public string unused1 = "";
    public string displayName = "";
    public string unused2 = "";
    public string priceAText = "";
    public string priceBText = "";
    public string description = "";
    public int rating1;
    public int rating2;
    public int rating3;
}

// One cell of the shop's grid.
public class ShopItemCell : QUIControl
{
    public QUISprite iconSprite;
    public Component ownedIcon;
    public Component priceTag;
    public Component lockedIcon;
    public Component equippedIcon;
    public QUIToggleButton button;
    public QUIBitmapText nameText;
    public QUIBitmapText priceText;
    public QUIBitmapText levelText;

    static GameObject Of(Component component) { return component != null ? component.gameObject : null; }

    public void SetIconFrame(string frame) { ScreenHelper.SetFrame(iconSprite, frame); }
    public void SetName(string text) { ScreenHelper.SetText(nameText, text); }
    public void SetPrice(string text) { ScreenHelper.SetText(priceText, text); }
    public void SetLevelText(string text) { ScreenHelper.SetText(levelText, text); }
    public void ShowOwnedIcon(bool show) { ScreenHelper.SetActiveTree(Of(ownedIcon), show); }
    public void ShowEquippedIcon(bool show) { ScreenHelper.SetActiveTree(Of(equippedIcon), show); }
    public void ShowLockedIcon(bool show) { ScreenHelper.SetActiveTree(Of(lockedIcon), show); }

    public void ShowPriceTag(bool show)
    {
        ScreenHelper.SetActiveTree(Of(priceTag), show);
        ScreenHelper.SetActiveTree(Of(priceText), show);
    }
}

// The shop's game rules: the display lists from the game data, buying with both currencies and
// equipping into the loadout slot the shop was opened for.
public class ShopLogic : MonoBehaviour
{
    public ShopPage page;

    static GameDataHub Hub { get { return GameDataHub.Instance; } }
    static GameSettings Settings { get { return Hub.Settings.GetSettings(); } }
    static string Decimal(int value) { return value.ToString(CultureInfo.InvariantCulture); }
    // The runtime's default text of a float ("12.5", "1E+07").
    public static string FloatText(float value) { return value.ToString(CultureInfo.InvariantCulture); }

    public int GetCategory() { return Settings.shopCategory; }
    public string GetSelectedWeapon() { return Settings.selectedGun; }
    public string GetSelectedEquipment() { return Settings.selectedEquipment; }
    public string GetSelectedSkill() { return Settings.selectedSkill; }
    public string GetPendingId() { return page != null ? page.GetPendingId() : ""; }
    public void PushScene() { Hub.Settings.PushScene(Application.loadedLevelName); }
    public int GetCurrencyA() { return (int)PlayerData.globalFloat1; }
    public int GetCurrencyB() { return (int)PlayerData.globalFloat2; }

    // 0 short of A only, 1 short of B only, 2 short of both or a currency that is not a number,
    // 3 bought.
    public int Buy(int priceA, int priceB, string id)
    {
        if (float.IsNaN(PlayerData.globalFloat1) || float.IsNaN(PlayerData.globalFloat2))
            return ShopTexts.BuyShortOfBoth;
        bool shortA = PlayerData.globalFloat1 < priceA;
        bool shortB = PlayerData.globalFloat2 < priceB;
        if (shortA && !shortB)
            return ShopTexts.BuyShortOfA;
        if (!shortA && shortB)
            return ShopTexts.BuyShortOfB;
        if (shortA)
            return ShopTexts.BuyShortOfBoth;
        PlayerData.globalFloat1 -= priceA;
        PlayerData.globalFloat2 -= priceB;
        if (page != null && page.topBar != null)
        {
            page.topBar.SetCurrencyA(FloatText(PlayerData.globalFloat1));
            page.topBar.SetCurrencyB(FloatText(PlayerData.globalFloat2));
        }
        // The price and the goods are saved together: never the one without the other.
        DocumentsStore.WriteTogether(() => SaveBought(id));
        return ShopTexts.Bought;
    }

    void SaveBought(string id)
    {
        switch (GetCategory())
        {
            case ShopTexts.Weapons:
                Hub.GunTable.GetGun(id).owned = 1;
                Hub.PlayerData.SavePlayerData();
                Hub.GunTable.Save();
                break;
            case ShopTexts.Equipment:
                Hub.Equipment.GetByKey(id).owned = 1;
                Hub.PlayerData.SavePlayerData();
                Hub.Equipment.Save();
                break;
            case ShopTexts.Skills:
                SkillParameters skill = Hub.Skills.GetByKey(id);
                skill.owned = 1;
                skill.valueA = Math.Min(skill.valueA + 1, ShopTexts.TopSkillLevel);
                Hub.PlayerData.SavePlayerData();
                Hub.Skills.Save();
                break;
        }
    }

    // Puts the item into the shop's slot; an item another slot holds stays where it is. The
    // loadout is saved at once, with the soldier it is for, so that what the slots show is what a
    // quit, a signal or a back without Done leaves.
    public void Equip(string id)
    {
        GameSettings s = Settings;
        switch (s.shopCategory)
        {
            case ShopTexts.Equipment:
                EquipEquipment(s.slotIndex, id);
                break;
            case ShopTexts.Weapons:
                if (s.slotIndex == 1)
                    EquipWeapon(id);
                break;
            case ShopTexts.Skills:
                EquipSkill(s.slotIndex, id);
                break;
        }
        LoadoutLogic.SaveLoadout();
    }

    static void EquipEquipment(int slot, string id)
    {
        string[] slots = { EquipmentParameter.headerA, EquipmentParameter.headerB, EquipmentParameter.headerC };
        if (slot < 0 || slot >= slots.Length)
            return;
        for (int i = 0; i < slots.Length; ++i)
            if (i != slot && slots[i] == id)
                return;
        EquipmentTable table = Hub.Equipment;
        if (slots[slot] == "")
            table.GetByKey(id).equipped = 1;
        else if (slots[slot] != id)
        {
            EquipmentParameter old = table.GetByKey(slots[slot]);
            if (old.IsOwnedAndEquipped())
                old.equipped = 0;
            table.GetByKey(id).equipped = 1;
        }
        if (slot == 0)
            EquipmentParameter.headerA = id;
        else if (slot == 1)
            EquipmentParameter.headerB = id;
        else
            EquipmentParameter.headerC = id;
    }

    static void EquipWeapon(string id)
    {
        PlayerData record = Hub.PlayerData.GetRecord(Settings.soldierName);
        if (id == record.selectedWeaponKey)
            return;
        GunTable guns = Hub.GunTable;
        if (record.selectedWeaponKey != "")
        {
            GunParameters old = guns.GetGun(record.selectedWeaponKey);
            if (old.IsUsableAndEquipped())
                old.equipped = 0;
        }
        guns.GetGun(id).equipped = 1;
        record.selectedWeaponKey = id;
    }

    static void EquipSkill(int slot, string id)
    {
        if (slot != 1 && slot != 2)
            return;
        string own = slot == 1 ? SkillParameters.headerA : SkillParameters.headerB;
        string other = slot == 1 ? SkillParameters.headerB : SkillParameters.headerA;
        if (other == id)
            return;
        SkillTable table = Hub.Skills;
        if (own != "")
        {
            SkillParameters old = table.GetByKey(own);
            if (old.IsOwnedAndEquipped())
                old.equipped = 0;
        }
        if (slot == 1)
            SkillParameters.headerA = id;
        else
            SkillParameters.headerB = id;
        table.GetByKey(id).equipped = 1;
    }

    public void ShowPreviousScene()
    {
        string level = Hub.Settings.PopScene();
        if (page != null)
            page.StartTransition(level);
    }

    static List<GunParameters> Weapons()
    {
        var guns = new List<GunParameters>();
        for (int i = 0; i < 3; ++i)
            guns.Add(Hub.PlayerData.GetNested(Settings.soldierName, i));
        return guns;
    }

    static List<EquipmentParameter> EquipmentItems()
    {
        var items = new List<EquipmentParameter>();
        for (int i = 0; i < 5; ++i)
            items.Add(Hub.Equipment.GetEquipment(i));
        return items;
    }

    static List<SkillParameters> SkillItems()
    {
        var skills = new List<SkillParameters>();
        for (int i = 0; i < 3; ++i)
            skills.Add(Hub.Skills.GetSkill(i));
        return skills;
    }

    public List<ShopItemRow> BuildWeaponRows()
    {
        var rows = new List<ShopItemRow>();
        foreach (GunParameters gun in Weapons())
        {
            var row = new ShopItemRow { iconFrame = gun.text2, itemId = gun.key, displayName = gun.textA, priceText = Decimal(gun.statisticA) };
            if (gun.IsUsableAndEquipped())
                row.owned = row.equipped = true;
            else if (gun.IsUsable())
                row.owned = true;
            else if (!gun.IsLevelReached())
                row.locked = true;
            rows.Add(row);
        }
        return rows;
    }

    public List<ShopItemDetail> BuildWeaponDetails()
    {
        var details = new List<ShopItemDetail>();
        foreach (GunParameters gun in Weapons())
            details.Add(new ShopItemDetail {
                detailIconFrame = gun.textC, displayName = gun.textA, priceAText = Decimal(gun.statisticA),
                priceBText = Decimal(gun.statisticB), rating1 = gun.GetDamageRating(), rating2 = gun.GetIntervalRating(),
                rating3 = gun.GetCapacityRating() });
        return details;
    }

    public List<ShopItemRow> BuildEquipmentRows()
    {
        var rows = new List<ShopItemRow>();
        foreach (EquipmentParameter item in EquipmentItems())
        {
            var row = new ShopItemRow { iconFrame = item.text2, itemId = item.key, displayName = item.textA };
            if (item.IsOwnedAndEquipped())
                row.owned = row.equipped = true;
            else if (item.owned == 1)
                row.owned = true;
            rows.Add(row);
        }
        return rows;
    }

    public List<ShopItemDetail> BuildEquipmentDetails()
    {
        var details = new List<ShopItemDetail>();
        foreach (EquipmentParameter item in EquipmentItems())
            details.Add(new ShopItemDetail {
                detailIconFrame = item.textC, displayName = item.textA, priceAText = FloatText(item.statisticA),
                priceBText = FloatText(item.statisticB), description = item.textD });
        return details;
    }

    public List<ShopItemRow> BuildSkillRows()
    {
        var rows = new List<ShopItemRow>();
        foreach (SkillParameters skill in SkillItems())
        {
            var row = new ShopItemRow { iconFrame = skill.textC, itemId = skill.key, displayName = skill.textA, level = skill.valueA,
                                        maxed = skill.valueA >= ShopTexts.TopSkillLevel };
            if (skill.IsOwnedAndEquipped())
                row.owned = row.equipped = true;
            else if (skill.IsOwned())
                row.owned = true;
            rows.Add(row);
        }
        return rows;
    }

    public List<ShopItemDetail> BuildSkillDetails()
    {
        var details = new List<ShopItemDetail>();
        foreach (SkillParameters skill in SkillItems())
            details.Add(new ShopItemDetail {
                detailIconFrame = skill.textC, displayName = skill.textA, priceAText = Decimal(skill.statisticA),
                priceBText = Decimal(skill.statisticB), description = skill.textD });
        return details;
    }
}
