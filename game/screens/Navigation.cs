using ZentroEngine;
using Object = ZentroEngine.Object;

// The levels the loadout, stats, options and result screens lead to, and their web link.
public static class NavigationTexts
{
    public const string SubMenuLevel = ScreenLevels.Options;
    public const string ButtonsLevel = ScreenLevels.MainMenu;
    // Leaving a game: the level the main menu's match choices lead to, and the menu.
    public const string LeaveLevelA = MainMenuPage.SubScreenB;
    public const string LeaveMenuLevel = ScreenLevels.MainMenu;
}

// The options page: the music and sound switches (two-position sliders: the settings keep each as
// on or off), two web links and an about panel with its own close button (the back action closes it
// first too).
public class OptionsPage : MonoBehaviour
{
    public GameObject topBarObject;
    public GameObject aboutPanel;
    public OptionsLogic optionsLogic;
    public QUISlider musicSlider;
    public QUISlider soundSlider;
    public bool aboutOpen;
    // The sliders' own start-up posts their configured values: only changes after the page has
    // shown the stored switches are the player's.
    bool started;

    TopBar Bar { get { return ScreenHelper.GetComponentSafe<TopBar>(topBarObject); } }

    void Start()
    {
        TopBar bar = Bar;
        // The bar's first button is the back action, which also closes the about panel: it stays
        // enabled (no button of the bar leads to this screen).
        if (bar != null)
            bar.Event1 += OnBack;
        // Each switch shows as the audio applies it: on for a stored value above 0.
        if (optionsLogic != null)
        {
            if (musicSlider != null)
                musicSlider.Value = optionsLogic.GetSecondGroup() > 0 ? 1 : 0;
            if (soundSlider != null)
                soundSlider.Value = optionsLogic.GetFirstGroup() > 0 ? 1 : 0;
        }
        started = true;
    }

    public void StartTransition(string level)
    {
        TopBar bar = Bar;
        if (bar != null && bar.transition != null)
            bar.transition.FadeOut(level);
    }

    public void OnLink(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (optionsLogic != null)
            optionsLogic.OpenLink();
    }

    public void OnAbout(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        ShowAbout(eventType, true);
    }

    // The about panel's own OK.
    public void OnAboutClose(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        ShowAbout(eventType, false);
    }

    void ShowAbout(int eventType, bool shown)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        aboutOpen = shown;
        ScreenHelper.SetActiveTree(aboutPanel, shown);
    }

    public void OnSoundOnly(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            ScreenHelper.PlaySound(ScreenTexts.ClickSound);
    }

    public void OnLinkWithSuffix(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        if (optionsLogic != null)
            optionsLogic.OpenLinkWithSuffix();
    }

    // A slider is a switch: its thumb goes to the end nearer the finger (on past the middle), and
    // that position is what the settings keep, so what the page shows is what comes back.
    static int SwitchPosition(QUISlider slider)
    {
        int on = slider.Value >= 0.5f ? 1 : 0;
        if (slider.Value != on)
            slider.Value = on;
        return on;
    }

    public void OnSoundSlider(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!started || eventType != QUISlider.ValueChanged || optionsLogic == null || soundSlider == null)
            return;
        int on = SwitchPosition(soundSlider);
        if (on != optionsLogic.GetFirstGroup())
            optionsLogic.SetFirstGroup(on);
    }

    public void OnMusicSlider(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!started || eventType != QUISlider.ValueChanged || optionsLogic == null || musicSlider == null)
            return;
        int on = SwitchPosition(musicSlider);
        if (on != optionsLogic.GetSecondGroup())
            optionsLogic.SetSecondGroup(on);
    }

    public void OnBack()
    {
        if (aboutOpen)
        {
            aboutOpen = false;
            ScreenHelper.SetActiveTree(aboutPanel, false);
            return;
        }
        StartTransition(GameDataHub.Instance.Settings.PopScene());
    }
}

// A sub-menu with back and go buttons.
public class SubMenuPage : MonoBehaviour
{
    public GameObject logicObject;
    public Object reference1;
    public Object reference2;
    public Object reference3;
    public GameObject topBarObject;
    public QUIScreenFader transition;

    void Start()
    {
        TopBar bar = ScreenHelper.GetComponentSafe<TopBar>(topBarObject);
        if (bar == null)
            return;
        bar.Event1 += OnBack;
        bar.DisableButton3();
    }

    public void StartTransition(string level)
    {
        if (transition != null)
            transition.FadeOut(level);
    }

    public void OnBack()
    {
        LevelDisplay display = ScreenHelper.GetComponentSafe<LevelDisplay>(logicObject);
        if (display != null)
            display.GoBack();
    }

    public void OnBackClick(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            OnBack();
    }

    public void OnGoClick(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            StartTransition(NavigationTexts.SubMenuLevel);
    }

    public void OnNothing(QUIControl control, int eventType, float wparam, float lparam, object data) { }
}

// Leaves a game for a menu level as every end of online play does (MatchExit): the match state and
// the per-match settings are cleared, the kept connection ends and the objects kept across the
// match's levels go.
public class LeaveGameHandler : MonoBehaviour
{
    public void OnLeaveToLevelA(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            Leave(NavigationTexts.LeaveLevelA);
    }

    // Nothing of the handler survives into the menu.
    public void OnLeaveToMenu(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked)
            return;
        Leave(NavigationTexts.LeaveMenuLevel);
        Object.Destroy(gameObject);
    }

    static void Leave(string level)
    {
        MatchExit.End("the player left the game for " + level);
        Application.LoadLevel(level);
    }
}

// A plain level button and a close button.
public class LevelButtons : MonoBehaviour
{
    public void OnLoadLevel(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            Application.LoadLevel(NavigationTexts.ButtonsLevel);
    }

    public void OnClose(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType == QUIButton.Clicked)
            Object.Destroy(gameObject);
    }
}

// Flips the loadout screen and the shop screen inside their one level.
public class ShopSwitcher : MonoBehaviour
{
    public LoadoutPage loadoutPage;
    public ShopPage shopPage;
    public GameObject loadoutPanel;
    public bool flag = true;

    public bool GetFlag() { return flag; }

    void Start()
    {
        ShowLoadoutViews();
    }

    void ShowLoadoutButtons(bool show)
    {
        if (loadoutPage == null)
            return;
        ScreenHelper.SetActiveTree(loadoutPage.panelA, false);
        if (loadoutPage.doneButton != null)
            ScreenHelper.SetActiveTree(loadoutPage.doneButton.gameObject, show);
        if (loadoutPage.slotView != null)
            ScreenHelper.SetActiveTree(loadoutPage.slotView.gameObject, show);
    }

    public void ShowLoadoutViews()
    {
        ScreenHelper.SetActiveTree(loadoutPanel, true);
        ShowLoadoutButtons(true);
        if (shopPage != null)
            ScreenHelper.SetActiveTree(shopPage.shopRoot, false);
        if (loadoutPage != null)
            loadoutPage.Refresh();
    }

    public void ShowLoadoutNavigation()
    {
        if (loadoutPage == null)
            return;
        loadoutPage.ShowNavButtons(true);
        if (loadoutPage.carousel != null)
            loadoutPage.carousel.ShowCurrent();
    }

    public void CloseShop()
    {
        ShowLoadoutViews();
        ShowLoadoutNavigation();
        if (loadoutPage != null && loadoutPage.slotView != null)
            loadoutPage.slotView.ResetSlotButton(loadoutPage.GetSelectedSlot());
    }

    public void OpenShop()
    {
        if (loadoutPage != null && loadoutPage.carousel != null)
            loadoutPage.carousel.ParkCurrent();
        ScreenHelper.SetActiveTree(loadoutPanel, false);
        ShowLoadoutButtons(false);
        if (loadoutPage != null)
            loadoutPage.ShowNavButtons(false);
        if (shopPage == null)
            return;
        ScreenHelper.SetActiveTree(shopPage.shopRoot, true);
        shopPage.Open();
    }

    public void ReportEquipped(string frame, string id)
    {
        if (loadoutPage == null)
            return;
        if (loadoutPage.slotView != null)
            loadoutPage.slotView.SetSlotIcon(loadoutPage.GetSelectedSlot(), frame, id);
        if (loadoutPage.carousel != null)
            loadoutPage.carousel.weaponName = id;
        ApplyLoadout();
    }

    public void ApplyLoadout()
    {
        if (loadoutPage == null || loadoutPage.slotView == null)
            return;
        LoadoutLogic logic = ScreenHelper.GetComponentSafe<LoadoutLogic>(loadoutPage.dataObject);
        if (logic != null)
            logic.FillSlots(loadoutPage.slotView, loadoutPage.GetCharacterIndex());
    }
}
