using ZentroEngine;
using Object = ZentroEngine.Object;

// The loadout screen: the four soldiers one at a time with their name, level, three bars and six
// loadout slots (a gun, two skills, three pieces of equipment). The arrows cycle the soldiers with
// a two-panel swap while the carousel slides the models; a slot opens the shop on its category;
// Done leaves, but only with a gun.
public class LoadoutPage : MonoBehaviour
{
    public const string NextHandler = "OnNext";
    public const string PreviousHandler = "OnPrevious";
    public const string DoneHandler = "OnDone";
    public const string SlotHandler = "OnSlotClick";
    public const float SwapTime = 0.6f;
    public const float SwapA = -160f;
    public const float SwapB = 330f;

    public static readonly string[] SoldierNames = SoldierTexts.Names;

    public GameObject panelA;
    public GameObject panelB;
    public SoldierCarousel carousel;
    public TopBar topBar;
    public LoadoutSlotView slotView;
    public Component[] barParts = new Component[6];
    public QUIBitmapText nameText;
    public QUIBitmapText infoText;
    public QUIBitmapText levelText;
    public QUIRectControl[] barFrames = new QUIRectControl[3];
    public QUIControl nextButton;
    public QUIControl previousButton;
    public QUIControl doneButton;
    // The screen's fade-in: the next and previous buttons appear once the screen has faded in.
    public QUIScreenFader hint;
    public ShopSwitcher switcher;
    public GameObject dataObject;
    public LevelDisplay levelDisplay;
    public int soldierIndex;
    public int soldierCount;
    public int selectedSlot = -1;
    public Vector3[] barPartHomes = new Vector3[6];
    public float[] barValues = new float[3];

    LoadoutLogic Logic { get { return ScreenHelper.GetComponentSafe<LoadoutLogic>(dataObject); } }

    public int GetSelectedSlot() { return selectedSlot; }
    public int GetCharacterIndex() { return soldierIndex; }

    void Awake()
    {
        if (hint != null)
            hint.fadeInDone = OnHintClosed;
    }

    void Start()
    {
        if (topBar != null)
            topBar.Event1 += OnBack;
        if (nextButton != null)
            ScreenHelper.BindControl(nextButton, gameObject, GetType().Name, NextHandler, null);
        if (previousButton != null)
            ScreenHelper.BindControl(previousButton, gameObject, GetType().Name, PreviousHandler, null);
        if (doneButton != null)
            ScreenHelper.BindControl(doneButton, gameObject, GetType().Name, DoneHandler, null);
        for (int i = 0; i < barParts.Length && i < barPartHomes.Length; ++i)
            if (barParts[i] != null)
                barPartHomes[i] = barParts[i].transform.localPosition;
    }

    public void Refresh()
    {
        ShowNavButtons(false);
        soldierCount = carousel != null && carousel.modelPrefabs != null ? carousel.modelPrefabs.Length : 0;
        LoadoutLogic logic = Logic;
        soldierIndex = SoldierTexts.IndexOf(logic != null ? logic.GetSoldierName() : null);
        if (carousel != null)
            carousel.currentIndex = soldierIndex;
        ShowCharacter(false);
        ShowCharacter(true);
    }

    public GameObject GetCharacterModel(int index)
    {
        if (carousel == null || carousel.modelPrefabs == null || index < 0 || index >= soldierCount ||
            index >= carousel.modelPrefabs.Length)
            return null;
        return carousel.modelPrefabs[index];
    }

    public void OnHintClosed() { ShowNavButtons(true); }

    public void ShowNavButtons(bool show)
    {
        foreach (QUIControl button in new[] { nextButton, previousButton })
        {
            if (button == null)
                continue;
            ScreenHelper.SetActiveTree(button.gameObject, show);
            if (show)
                button.ResetState();
        }
    }

    public void ShowSlots()
    {
        if (slotView == null)
            return;
        LoadoutLogic logic = Logic;
        if (logic != null)
            logic.FillSlots(slotView, soldierIndex);
        if (carousel != null)
            carousel.weaponName = GunSlotId();
        slotView.BindSlots(gameObject, GetType().Name, SlotHandler);
    }

    string GunSlotId()
    {
        return slotView != null && slotView.ids != null && slotView.ids.Length > 0 && slotView.ids[0] != null ? slotView.ids[0] : "";
    }

    string SlotId(int slot)
    {
        return slotView != null && slotView.ids != null && slot < slotView.ids.Length && slotView.ids[slot] != null ? slotView.ids[slot] : "";
    }

    public void SetName(string text) { ScreenHelper.SetText(nameText, text); }
    public void SetInfo(string text) { ScreenHelper.SetText(infoText, text); }
    public void SetLevel(string text) { ScreenHelper.SetText(levelText, text); }
    public void SetBar1(float value) { barValues[0] = value; }
    public void SetBar2(float value) { barValues[1] = value; }
    public void SetBar3(float value) { barValues[2] = value; }

    // The bar's two parts one frame width times (t - 1) left of their homes: t = 1 full, 0 empty.
    void PlaceBar(int bar, float t)
    {
        if (t < 0 || t > 1)
            return;
        float travel = barFrames[bar] != null ? barFrames[bar].size.x : 0;
        for (int part = 2 * bar; part < 2 * bar + 2; ++part)
        {
            if (barParts[part] == null)
                continue;
            Vector3 home = barPartHomes[part];
            barParts[part].transform.localPosition = new Vector3(home.x + (t - 1) * travel, home.y, home.z);
        }
    }

    public void PlaceBar1(float t) { PlaceBar(0, t); }
    public void PlaceBar2(float t) { PlaceBar(1, t); }
    public void PlaceBar3(float t) { PlaceBar(2, t); }

    public void ShowCharacter(bool withBars)
    {
        LoadoutLogic logic = Logic;
        if (withBars)
        {
            if (logic != null)
                logic.SetLevelBar(soldierIndex);
            PlaceBar1(barValues[0]);
            PlaceBar3(barValues[2]);
            PlaceBar2(barValues[1]);
            return;
        }
        if (logic != null)
            logic.ShowProfile(soldierIndex);
        ShowSlots();
    }

    public void SwapCharacter(int previous)
    {
        ScreenHelper.PlaySound(SoldierTexts.SwapSound);
        TweenMover.SwingPanel(this, panelA, SwapTime, SwapA, 0, OnPanelATurned, null);
        TweenMover.SwingPanel(this, panelB, SwapTime, SwapB, 1, null, OnPanelBDone);
        if (carousel != null)
            carousel.SwitchTo(soldierIndex, previous);
        ShowNavButtons(false);
    }

    public void OnPanelATurned()
    {
        ShowDoneButton(true);
        ShowCharacter(false);
        ScreenHelper.PlaySound(SoldierTexts.TurnSound);
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(panelA);
        if (mover != null)
            mover.ClearTurnCallback();
    }

    public void OnPanelBDone()
    {
        ShowCharacter(true);
        ShowNavButtons(true);
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(panelB);
        if (mover != null)
            mover.ClearDoneCallback();
        if (carousel != null)
            carousel.MountWeapon();
    }

    public void ShowDoneButton(bool show)
    {
        if (doneButton != null)
            ScreenHelper.SetActiveTree(doneButton.gameObject, show);
    }

    void ShowSoldier(int previous)
    {
        if (topBar != null)
            topBar.SetRank(soldierIndex);
        LevelDisplay display = topBar != null ? ScreenHelper.GetComponentSafe<LevelDisplay>(topBar.navigator) : null;
        if (display != null)
            display.ShowLevel(SoldierNames[soldierIndex]);
        SwapCharacter(previous);
    }

    public void OnNext(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked || soldierCount <= 0)
            return;
        int previous = soldierIndex;
        soldierIndex = soldierIndex + 1 >= soldierCount ? 0 : soldierIndex + 1;
        ShowSoldier(previous);
    }

    public void OnPrevious(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked || soldierCount <= 0)
            return;
        int previous = soldierIndex;
        soldierIndex = soldierIndex - 1 < 0 ? soldierCount - 1 : soldierIndex - 1;
        ShowSoldier(previous);
    }

    // A slot opens the shop on its category with its item selected and the slot to equip into.
    public void OnSlotClick(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Pressed || ShopPage.IsSliding)
            return;
        int slot = (int)ScreenHelper.GetBoundArgument(control);
        if (slot == selectedSlot && !ShopPage.Reselect)
            return;
        ShopPage.Reselect = false;
        selectedSlot = slot;
        LoadoutLogic logic = Logic;
        if (logic != null)
        {
            if (slot == 0)
            {
                logic.SetShopCategory(ShopTexts.Weapons);
                logic.SetSelectedGun(SlotId(0));
                logic.SetSlotIndex(1);
            }
            else if (slot == 1 || slot == 2)
            {
                logic.SetShopCategory(ShopTexts.Skills);
                logic.SetSelectedSkill(SlotId(slot));
                logic.SetSlotIndex(slot % 3);
            }
            else
            {
                logic.SetShopCategory(ShopTexts.Equipment);
                logic.SetSelectedEquipment(SlotId(slot));
                logic.SetSlotIndex(slot % 3);
            }
        }
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (switcher != null)
            switcher.OpenShop();
    }

    void ShowNoGunMessage()
    {
        MessageDialog dialog = switcher != null && switcher.shopPage != null ? switcher.shopPage.messageDialog : null;
        if (dialog == null)
            return;
        dialog.Open(true);
        dialog.SetMessage(ShopTexts.NoGun);
    }

    public void OnDone(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (GunSlotId() == "")
        {
            ShowNoGunMessage();
            return;
        }
        LoadoutLogic logic = Logic;
        if (logic != null)
            logic.SaveAll();
        if (levelDisplay != null)
            levelDisplay.GoBack();
    }

    // Leaves as Done does, saving: the soldier shown is the one chosen, and back keeps it.
    public void OnBack()
    {
        if (GunSlotId() == "")
        {
            ShowNoGunMessage();
            return;
        }
        LoadoutLogic logic = Logic;
        if (logic != null)
            logic.SaveAll();
        if (levelDisplay != null)
            levelDisplay.GoBack();
    }

    public void Nothing() { }
}
