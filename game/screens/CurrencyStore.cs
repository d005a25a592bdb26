using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;

// The currency store's products: eight consumable packs, B 1-4 then A 1-4, with their amounts and
// the labels of the pack buttons. Consumables only: a restore never brings them back.
public static class StoreProducts
{
    public static readonly string[] Ids = {
        "com.emberline.gems.10", "com.emberline.gems.32", "com.emberline.gems.110", "com.emberline.gems.225",
        "com.emberline.coins.10000", "com.emberline.coins.32000", "com.emberline.coins.110000", "com.emberline.coins.225000",
    };
    public static readonly float[] Amounts = { 10, 32, 110, 225, 10000, 32000, 110000, 225000 };
    // The pack buttons' label texts, in pack order.
    public static readonly string[] LabelsB = { "10", "32", "110", "225" };
    public static readonly string[] LabelsA = { "10000", "32000", "110000", "225000" };

    public const int FirstA = 4;
    public const string Quantity = "1";
    public const string BuyByParentControl = "BuyButton";
    public const string CloseControl = "CloseButton";
    public const string InfoControl = "InfoButton";
    public const string GrantEvent = "Store purchase";
    public const string GrantKey = "product";
    public const string BalancesEvent = "Store balances";
    public const string BalanceAKey = "coins";
    public const string BalanceBKey = "gems";
}

// The store screen: its buttons start a purchase through the device store, a spinner shows while
// it runs, its status is polled once a frame and a purchased pack is added to its currency and
// saved. Packs are granted on the device when the store reports them: purchases are not verified.
public class CurrencyStore : MonoBehaviour
{
    public LoadingSpinner spinner;
    public TopBar topBar;
    public GameObject tabPanelA;
    public GameObject tabPanelB;
    public Object sceneReference1;
    public Object sceneReference2;
    public GameObject processingPanel;
    public GameObject storePanel;
    public string productId = "";
    public bool purchaseRunning;
    public int packCounter;

    static Dictionary<string, int> s_LabelsA;
    static Dictionary<string, int> s_LabelsB;

    static Dictionary<string, int> Table(string[] labels)
    {
        var table = new Dictionary<string, int>();
        for (int i = 0; i < labels.Length; ++i)
            table[labels[i]] = i;
        return table;
    }

    void Update()
    {
        if (!purchaseRunning)
            return;
        int status = IAPPlugin.GetPurchaseStatus();
        if (status == 1)
        {
            GrantProduct(productId);
            SetSpinner(false);
        }
        else if (status == -1 || status == -2)
            SetSpinner(false);
    }

    void SetSpinner(bool visible)
    {
        if (spinner != null)
            spinner.SetVisible(visible);
    }

    public void OnControlEvent(QUIControl control, int eventCode, float value1, float value2, object data)
    {
        if (eventCode != QUIButton.Clicked || control == null)
            return;
        string name = control.gameObject.name;
        if (name == StoreProducts.BuyByParentControl)
        {
            Transform parent = control.transform.parent;
            BuyProduct(parent != null ? parent.gameObject.name : "");
            control.ResetState();
            ShowProcessingPanel();
        }
        else if (name == StoreProducts.CloseControl)
            HideStore();
    }

    public void OnCurrencyAPackEvent(QUIControl control, int eventCode, float value1, float value2, object data)
    {
        if (s_LabelsA == null)
            s_LabelsA = Table(StoreProducts.LabelsA);
        BuyPack(control, eventCode, s_LabelsA, StoreProducts.FirstA, ScreenTexts.PackASound);
    }

    public void OnCurrencyBPackEvent(QUIControl control, int eventCode, float value1, float value2, object data)
    {
        if (s_LabelsB == null)
            s_LabelsB = Table(StoreProducts.LabelsB);
        BuyPack(control, eventCode, s_LabelsB, 0, ScreenTexts.PackBSound);
    }

    void BuyPack(QUIControl control, int eventCode, Dictionary<string, int> labels, int first, string sound)
    {
        if (eventCode != QUIButton.Clicked)
            return;
        SetSpinner(true);
        QUIBitmapText label = control != null ? control.GetComponentInChildren<QUIBitmapText>() : null;
        string text = label != null ? label.Text : null;
        ScreenHelper.PlaySound(sound);
        int index;
        string id = text != null && labels.TryGetValue(text, out index) ? StoreProducts.Ids[first + index] : "";
        packCounter = 0;
        BuyProduct(id);
    }

    public void OnTabEvent(QUIControl control, int eventCode, float value1, float value2, object data)
    {
        if (eventCode != QUIButton.Clicked || tabPanelA == null || tabPanelB == null)
            return;
        Vector3 a = tabPanelA.transform.localPosition;
        tabPanelA.transform.localPosition = tabPanelB.transform.localPosition;
        tabPanelB.transform.localPosition = a;
        ScreenHelper.PlaySound(ScreenTexts.TabSound);
    }

    public void OnSecondTabEvent(QUIControl control, int eventCode, float value1, float value2, object data)
    {
        OnTabEvent(control, eventCode, value1, value2, data);
    }

    public void BuyProduct(string id)
    {
        productId = id;
        IAPPlugin.Purchase(id, StoreProducts.Quantity);
        purchaseRunning = true;
    }

    public void GrantProduct(string id)
    {
        purchaseRunning = false;
        var parameters = new Hashtable();
        parameters.Add(StoreProducts.GrantKey, id);
        TallyoPlugin.LogEvent(StoreProducts.GrantEvent, parameters);
        int pack = System.Array.IndexOf(StoreProducts.Ids, id);
        if (pack >= 0)
        {
            if (pack >= StoreProducts.FirstA)
                PlayerData.globalFloat1 += StoreProducts.Amounts[pack];
            else
                PlayerData.globalFloat2 += StoreProducts.Amounts[pack];
            GameDataHub.Instance.PlayerData.SavePlayerData();
        }
        if (topBar != null)
        {
            topBar.SetCurrencyA(PlayerData.globalFloat1.ToString(CultureInfo.InvariantCulture));
            topBar.SetCurrencyB(PlayerData.globalFloat2.ToString(CultureInfo.InvariantCulture));
        }
    }

    static void Move(GameObject panel, float x, float y)
    {
        if (panel == null)
            return;
        panel.transform.localPosition = new Vector3(x, y, panel.transform.localPosition.z);
    }

    public void ShowProcessingPanel() { Move(processingPanel, 0, 0); }

    public void HideProcessingPanel()
    {
        Move(processingPanel, 1000, 1000);
        purchaseRunning = false;
    }

    public void HideStore() { Move(storePanel, 1000, 1000); }

    public void LogBalances()
    {
        var parameters = new Hashtable();
        parameters.Add(StoreProducts.BalanceAKey, PlayerData.globalFloat1.ToString(CultureInfo.InvariantCulture));
        parameters.Add(StoreProducts.BalanceBKey, PlayerData.globalFloat2.ToString(CultureInfo.InvariantCulture));
        TallyoPlugin.LogEvent(StoreProducts.BalancesEvent, parameters);
    }
}
