using System;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;
using Object = ZentroEngine.Object;

// The shop screen: the current category's items as cells in a scroll list on a panel that slides
// in from the side, the selected item's detail, the buy and equip buttons and the currencies in
// the top bar. It shares its level with the loadout screen (ShopSwitcher).
public class ShopPage : GridListPage
{
    public static bool IsSliding;
    public static bool Reselect;

    public TopBar topBar;
    public MessageDialog messageDialog;
    public QUIBitmapText detailNameText;
    public QUIBitmapText detailSecondText;
    public QUIBitmapText detailPriceAText;
    public QUIBitmapText detailPriceBText;
    public QUIBitmapText descriptionText;
    public Component detailPart1;
    public Component detailPart2;
    public Component detailPart3;
    public QUIBitmapText titleText;
    public QUISprite detailSprite;
    public Object reference;
    public Component priceIconA;
    public Component priceIconB;
    public QUIButtonBase equipButton;
    public QUIButtonBase buyButton;
    public QUIControl inputBlocker;
    public GameObject[] ratingBar1;
    public GameObject[] ratingBar2;
    public GameObject[] ratingBar3;
    public GameObject ratingDecoration1;
    public GameObject ratingDecoration2;
    public GameObject cellTemplate;
    public GameObject listPanel;
    public GameObject shopRoot;
    public QUIScrollList scrollList;
    public QUIQuad cellTarget;
    public ShopSwitcher switcher;
    public List<ShopItemRow> weaponRows = new List<ShopItemRow>();
    public List<ShopItemDetail> weaponDetails = new List<ShopItemDetail>();
    public List<ShopItemRow> equipmentRows = new List<ShopItemRow>();
    public List<ShopItemDetail> equipmentDetails = new List<ShopItemDetail>();
    public List<ShopItemRow> skillRows = new List<ShopItemRow>();
    public List<ShopItemDetail> skillDetails = new List<ShopItemDetail>();
    public string pendingId = "";
    public ShopItemCell[] cells = new ShopItemCell[0];
    public GameObject logicObject;
    public int category;
    public int selectedIndex = -1;
    public float slideDuration = 0.6f;
    public float slideDistance = 180.0f;
    public bool opened = true;
    public Vector3 buyButtonHome;
    public Vector3 equipButtonHome;

    ShopLogic Logic { get { return ScreenHelper.GetComponentSafe<ShopLogic>(logicObject); } }

    static GameObject Of(Component component) { return component != null ? component.gameObject : null; }

    void Start()
    {
        if (messageDialog != null)
        {
            QUIButtonBase[] buttons = { messageDialog.button1, messageDialog.button2, messageDialog.button3 };
            for (int i = 0; i < buttons.Length; ++i)
                if (buttons[i] != null)
                    ScreenHelper.BindControl(buttons[i], gameObject, GetType().Name, ShopTexts.DialogHandlers[i], "");
        }
        SetEquipButtonVisible(false);
        ScreenHelper.ShowButton(buyButton, false);
        if (buyButton != null)
            buyButtonHome = buyButton.transform.position;
        if (equipButton != null)
            equipButtonHome = equipButton.transform.position;
    }

    List<ShopItemRow> Rows
    {
        get { return category == ShopTexts.Weapons ? weaponRows : category == ShopTexts.Skills ? skillRows : equipmentRows; }
    }

    List<ShopItemDetail> Details
    {
        get { return category == ShopTexts.Weapons ? weaponDetails : category == ShopTexts.Skills ? skillDetails : equipmentDetails; }
    }

    string SelectedIdOfCategory()
    {
        ShopLogic logic = Logic;
        if (logic == null)
            return "";
        return category == ShopTexts.Weapons ? logic.GetSelectedWeapon()
             : category == ShopTexts.Skills ? logic.GetSelectedSkill() : logic.GetSelectedEquipment();
    }

    public void Open()
    {
        ShopLogic logic = Logic;
        if (logic != null)
            category = logic.GetCategory();
        if (inputBlocker != null)
            ScreenHelper.ShowControl(inputBlocker, false);
        Refresh();
        if (listPanel == null)
            return;
        if (listPanel.transform.localPosition.x > -10)
            SlideAndSwap(slideDuration, -slideDistance);
        else
            Slide(slideDuration, slideDistance);
    }

    public void Refresh()
    {
        BuildLists();
        if (scrollList != null)
        {
            scrollList.Clear(true);
            scrollList.ScrollTo(0);
        }
        if (category >= 0 && category < ShopTexts.Titles.Length)
            ScreenHelper.SetText(titleText, ShopTexts.Titles[category]);
        // Until a cell is selected there is no detail and nothing to buy or equip.
        selectedIndex = -1;
        ClearDetail();
        ScreenHelper.ShowButton(buyButton, false);
        SetEquipButtonVisible(false);
        FillCells(Rows.Count);
        SelectEquipped();
    }

    public void BuildLists()
    {
        ShopLogic logic = Logic;
        if (logic == null)
            return;
        switch (category)
        {
            case ShopTexts.Weapons:
                weaponRows = logic.BuildWeaponRows();
                weaponDetails = logic.BuildWeaponDetails();
                break;
            case ShopTexts.Equipment:
                equipmentRows = logic.BuildEquipmentRows();
                equipmentDetails = logic.BuildEquipmentDetails();
                break;
            case ShopTexts.Skills:
                skillRows = logic.BuildSkillRows();
                skillDetails = logic.BuildSkillDetails();
                break;
        }
    }

    // Shows a cell's row: icon, name, price, the owned, equipped and locked marks and, for a skill,
    // its level; binds its button to this page with its item index.
    void ShowRow(ShopItemCell cell, int index)
    {
        ShopItemRow row = Rows[index];
        cell.SetIconFrame(row.iconFrame);
        cell.SetName(row.displayName);
        cell.SetPrice(row.priceText);
        cell.ShowOwnedIcon(category != ShopTexts.Skills && row.owned);
        cell.ShowEquippedIcon(row.equipped);
        cell.ShowLockedIcon(row.locked);
        cell.ShowPriceTag(false);
        if (category == ShopTexts.Skills && !row.locked)
            cell.SetLevelText(ShopTexts.LevelPrefix + row.level.ToString(CultureInfo.InvariantCulture));
        if (cell.button != null)
            ScreenHelper.BindControl(cell.button, gameObject, GetType().Name, ShopTexts.CellHandler, index);
        QUITargetControl target = cell.GetComponent<QUITargetControl>();
        if (cellTarget != null && target != null)
            target.SetTarget(cellTarget);
    }

    public void FillCells(int count)
    {
        cells = new ShopItemCell[count];
        for (int i = 0; i < count; ++i)
        {
            ShopItemCell cell = cellTemplate != null ? ScreenHelper.InstantiateAs<ShopItemCell>(cellTemplate) : null;
            cells[i] = cell;
            if (cell == null)
                continue;
            ShowRow(cell, i);
            if (scrollList != null)
                scrollList.AddItem(cell);
        }
    }

    public override void FillCell(ChildAttacher page, int pageIndex, int cellIndex)
    {
        int index = cellsPerPage * pageIndex + cellIndex;
        if (index >= Rows.Count || cellTemplate == null)
            return;
        ShopItemCell cell = ScreenHelper.InstantiateAs<ShopItemCell>(cellTemplate);
        if (cell == null)
            return;
        ShowRow(cell, index);
        if (Rows[index].itemId == SelectedIdOfCategory())
            Select(index, cell);
        page.Attach(cell.gameObject);
    }

    void Select(int index, ShopItemCell cell)
    {
        selectedIndex = index;
        if (cell != null && cell.button != null)
        {
            cell.button.pressed = true;
            cell.button.fingerId = -1;
            cell.button.RefreshLook();
        }
        ShowDetail();
    }

    public void SelectEquipped()
    {
        string selected = SelectedIdOfCategory();
        List<ShopItemRow> rows = Rows;
        for (int i = 0; i < rows.Count; ++i)
            if (rows[i].itemId == selected)
                Select(i, i < cells.Length ? cells[i] : null);
    }

    public void ShowDetail()
    {
        if (category == ShopTexts.Weapons)
            ShowWeaponDetail();
        else if (category == ShopTexts.Equipment)
            ShowEquipmentDetail();
        else if (category == ShopTexts.Skills)
            ShowSkillDetail();
    }

    bool SelectionValid { get { return selectedIndex >= 0 && selectedIndex < Rows.Count && selectedIndex < Details.Count; } }

    public void ShowWeaponDetail()
    {
        if (!SelectionValid)
            return;
        ShopItemRow row = Rows[selectedIndex];
        ShopItemDetail detail = Details[selectedIndex];
        if (row.locked)
        {
            SetDetailMode(false);
            FillDetailTexts(detail);
            ShowPriceIcons(true);
            ScreenHelper.SetText(descriptionText, ShopTexts.LockedPrefix + (selectedIndex == 1 ? ShopTexts.LockedFirst : ShopTexts.LockedOther));
        }
        else
        {
            SetDetailMode(true);
            FillDetailTexts(detail);
            ScreenHelper.SetText(descriptionText, "");
        }
        // A locked gun's bars are its own, under their labels, as an available one's.
        ShowRatings(detail);
        PlaceButtons(row, !row.locked && !row.owned);
    }

    // The three rating bars and their labels: a gun's own ratings, or none for an item described in
    // words (equipment and skills have no power, speed or ammunition).
    void ShowRatings(ShopItemDetail gun)
    {
        foreach (Component part in new[] { detailPart1, detailPart2, detailPart3 })
            ScreenHelper.SetActiveTree(Of(part), gun != null);
        ScreenHelper.ShowFirst(ratingBar1, gun != null ? gun.rating1 : 0, true);
        ScreenHelper.ShowFirst(ratingBar2, gun != null ? gun.rating2 : 0, true);
        ScreenHelper.ShowFirst(ratingBar3, gun != null ? gun.rating3 : 0, true);
    }

    // The detail of an item described in words (equipment and skills); null without a selection.
    ShopItemRow ShowDescribedDetail()
    {
        if (!SelectionValid)
            return null;
        ShopItemDetail detail = Details[selectedIndex];
        SetDetailMode(true);
        FillDetailTexts(detail);
        ScreenHelper.SetText(descriptionText, detail.description);
        ShowRatings(null);
        return Rows[selectedIndex];
    }

    public void ShowEquipmentDetail()
    {
        ShopItemRow row = ShowDescribedDetail();
        if (row != null)
            PlaceButtons(row, !row.owned);
    }

    // A skill's own figure, its level, on the detail's second line.
    public const string SkillLevelPrefix = "Level ";

    public void ShowSkillDetail()
    {
        ShopItemRow row = ShowDescribedDetail();
        if (row == null)
            return;
        ScreenHelper.SetText(detailSecondText, SkillLevelPrefix + row.level.ToString(CultureInfo.InvariantCulture));
        ScreenHelper.ShowButton(buyButton, false);
        SetEquipButtonVisible(false);
        if (!row.maxed)
            ScreenHelper.ShowButton(buyButton, true);
        if (row.owned && !row.equipped)
            SetEquipButtonVisible(true);
        PlaceBuyButton();
    }

    // Weapons and equipment: the buy button for an item to buy, else the equip button for an
    // owned one that is not equipped, the prices hidden for owned items.
    void PlaceButtons(ShopItemRow row, bool buyable)
    {
        ScreenHelper.ShowButton(buyButton, false);
        SetEquipButtonVisible(false);
        if (!row.locked)
        {
            if (buyable)
                ScreenHelper.ShowButton(buyButton, true);
            else
            {
                HidePrices();
                if (!row.equipped)
                    SetEquipButtonVisible(true);
            }
        }
        PlaceBuyButton();
    }

    static bool Shown(QUIButtonBase button) { return button != null && button.gameObject.active; }

    // Alone, the buy button takes the equip button's place.
    void PlaceBuyButton()
    {
        if (buyButton == null)
            return;
        buyButton.transform.position = Shown(buyButton) && !Shown(equipButton) ? equipButtonHome : buyButtonHome;
    }

    public void SetEquipButtonVisible(bool show) { ScreenHelper.ShowButton(equipButton, show); }

    void ShowPriceIcons(bool show)
    {
        ScreenHelper.SetActiveTree(Of(priceIconA), show);
        ScreenHelper.SetActiveTree(Of(priceIconB), show);
    }

    public void SetDetailMode(bool available)
    {
        ScreenHelper.SetActiveTree(ratingDecoration1, available);
        ScreenHelper.SetActiveTree(ratingDecoration2, available);
        ScreenHelper.SetActiveTree(Of(detailPart1), available);
        ScreenHelper.SetActiveTree(Of(detailPart2), available);
        ScreenHelper.SetActiveTree(Of(detailPart3), available);
        ShowPriceIcons(available);
    }

    public void HidePrices()
    {
        ShowPriceIcons(false);
        ScreenHelper.SetText(detailPriceAText, "");
        ScreenHelper.SetText(detailPriceBText, "");
    }

    // The detail sprite shows the detail's first unused text, which is always empty: the records'
    // detail icons are not shown.
    public void FillDetailTexts(ShopItemDetail detail)
    {
        ScreenHelper.SetFrame(detailSprite, detail.unused1);
        ScreenHelper.SetText(detailNameText, detail.displayName);
        ScreenHelper.SetText(detailSecondText, "");
        ScreenHelper.SetText(detailPriceAText, PriceShown(detail.priceAText));
        ScreenHelper.SetText(detailPriceBText, PriceShown(detail.priceBText));
    }

    // A price as the purchase takes it: the record's text read as a number and cut to its whole
    // part (a price of 12.5 takes 12 and shows 12; ten million shows its digits, not "1E+07").
    static string PriceShown(string text)
    {
        return string.IsNullOrEmpty(text) ? "" : PriceOf(text).ToString(CultureInfo.InvariantCulture);
    }

    // No detail: no texts, no rating bars and no currency icons without their prices.
    public void ClearDetail()
    {
        FillDetailTexts(new ShopItemDetail());
        ScreenHelper.SetText(descriptionText, "");
        ShowRatings(null);
        ShowPriceIcons(false);
    }

    public void RefreshMarks(bool afterEquip)
    {
        BuildLists();
        List<ShopItemRow> rows = Rows;
        bool selectedCell = selectedIndex >= 0 && selectedIndex < cells.Length && cells[selectedIndex] != null;
        if (afterEquip)
        {
            for (int i = 0; i < cells.Length && i < rows.Count; ++i)
                if (cells[i] != null)
                    cells[i].ShowEquippedIcon(rows[i].equipped);
            if (selectedCell)
                SetEquipButtonVisible(false);
            return;
        }
        if (!selectedCell || selectedIndex >= rows.Count)
            return;
        ShopItemCell cell = cells[selectedIndex];
        ShopItemRow row = rows[selectedIndex];
        if (category != ShopTexts.Skills)
        {
            cell.ShowOwnedIcon(true);
            ScreenHelper.ShowButton(buyButton, false);
            SetEquipButtonVisible(true);
            return;
        }
        cell.ShowOwnedIcon(false);
        SetLevelText(selectedIndex);
        if (row.maxed)
            ScreenHelper.ShowButton(buyButton, false);
        if (!row.equipped)
            SetEquipButtonVisible(true);
    }

    public void SetLevelText(int index)
    {
        if (index >= 0 && index < cells.Length && cells[index] != null && index < skillRows.Count)
            cells[index].SetLevelText(ShopTexts.LevelPrefix + skillRows[index].level.ToString(CultureInfo.InvariantCulture));
    }

    public void ReportEquipped()
    {
        if (category < 0 || category > 2 || !SelectionValid || switcher == null)
            return;
        ShopItemRow row = Rows[selectedIndex];
        switcher.ReportEquipped(row.iconFrame, row.itemId);
    }

    public int GetSelectedIndex() { return selectedIndex; }

    public string GetSelectedId()
    {
        if (category < 0 || category > 2 || selectedIndex < 0 || selectedIndex >= Rows.Count)
            return "";
        return Rows[selectedIndex].itemId;
    }

    public void RememberSelectedId() { pendingId = GetSelectedId(); }
    public string GetPendingId() { return pendingId; }

    // A price text is a record's price in the runtime's default number text: "12.5" or "1E+07" for
    // an equipment price. It is read as a number and cut to a whole one; empty is 0.
    static int PriceOf(string text)
    {
        if (string.IsNullOrEmpty(text))
            return 0;
        double value = double.Parse(text, NumberStyles.Float, CultureInfo.InvariantCulture);
        value = Math.Truncate(value);
        return value >= int.MaxValue ? int.MaxValue : value <= int.MinValue ? int.MinValue : (int)value;
    }

    public int GetPriceA() { return SelectionValid ? PriceOf(Details[selectedIndex].priceAText) : 0; }
    public int GetPriceB() { return SelectionValid ? PriceOf(Details[selectedIndex].priceBText) : 0; }

    public void StartTransition(string level)
    {
        if (topBar != null && topBar.transition != null)
            topBar.transition.FadeOut(level);
    }

    public void Slide(float duration, float distance)
    {
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(listPanel);
        if (mover == null)
            return;
        IsSliding = true;
        opened = distance > 0;
        mover.SetDoneCallback(OnSlideDone);
        StartCoroutine(mover.MoveBy(listPanel, duration, distance, 0));
    }

    public void SlideAndSwap(float duration, float distance)
    {
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(listPanel);
        if (mover == null)
            return;
        IsSliding = true;
        mover.SetTurnCallback(Refresh);
        mover.SetDoneCallback(OnSlideDone);
        StartCoroutine(mover.MoveAndReturn(listPanel, duration, distance, 0));
    }

    // The panel arrived: touches reach the cells again; an opening slide ends the sliding, a
    // closing one leaves it to the soldier's slide-in.
    public void OnSlideDone()
    {
        if (inputBlocker != null)
            ScreenHelper.ShowControl(inputBlocker, true);
        if (opened)
            IsSliding = false;
    }

    public void OnCellClick(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIToggleButton.TurnedOn)
            return;
        selectedIndex = (int)ScreenHelper.GetBoundArgument(control);
        ShowDetail();
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (scrollList != null)
            ScreenHelper.ReleaseOtherButtons(scrollList.gameObject, selectedIndex, false);
    }

    void ShowMessage(string message)
    {
        if (messageDialog == null)
            return;
        messageDialog.Open(false);
        messageDialog.SetMessage(message);
    }

    public void OnBuy(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ShopTexts.BuySound);
        ShopLogic logic = Logic;
        if (logic == null)
            return;
        int priceA = GetPriceA(), priceB = GetPriceB();
        int result = logic.Buy(priceA, priceB, GetSelectedId());
        if (result == ShopTexts.Bought)
        {
            RememberSelectedId();
            if (switcher != null)
                switcher.ApplyLoadout();
            RefreshMarks(false);
            ShowDetail();
            // The detail's second line says what the purchase took, until another item is shown.
            ScreenHelper.SetText(detailSecondText, ShopTexts.PaidText(priceA, priceB));
        }
        else
            ShowMessage(result == ShopTexts.BuyShortOfB ? ShopTexts.ShortOfB : ShopTexts.ShortOfA);
    }

    public void OnEquip(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        RememberSelectedId();
        ScreenHelper.PlaySound(ShopTexts.EquipSound);
        ShopLogic logic = Logic;
        if (logic != null)
            logic.Equip(pendingId);
        ReportEquipped();
        RefreshMarks(true);
        ShowDetail();
    }

    public void OnCurrencyStore(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        ShopLogic logic = Logic;
        if (logic != null)
            logic.PushScene();
        if (topBar != null)
            topBar.StartTransition(ScreenLevels.CurrencyStore);
    }

    public void OnClose(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        Reselect = true;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        Slide(slideDuration, -slideDistance);
        if (switcher != null)
            switcher.CloseShop();
    }

    void HideDialog(int eventType)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (messageDialog != null)
            messageDialog.Hide();
    }

    public void OnDialogButton1(QUIControl control, int eventType, float wparam, float lparam, object data) { HideDialog(eventType); }
    public void OnDialogButton2(QUIControl control, int eventType, float wparam, float lparam, object data) { HideDialog(eventType); }
    public void OnDialogButton3(QUIControl control, int eventType, float wparam, float lparam, object data) { HideDialog(eventType); }
}
