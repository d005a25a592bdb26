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
    // The message box of a purchase that did not go through.
    public const string FailedTitle = "Purchase failed";
    public const string FailedMessage = "The store could not complete the purchase.";
    public const string CancelledTitle = "Purchase cancelled";
    public const string CancelledMessage = "The purchase was cancelled.";
    // The price shown for a pack the store does not offer.
    public const string NotOnSale = "Not on sale";
}

// Grants the packs of the store's purchased transactions exactly once. The purchase plug-in reports
// a purchased transaction without finishing it; the grant is recorded in the saved player data with
// the transaction's identifier and product, and only once that save is written is the transaction
// finished. So a pack the store took money for is granted at the latest at the next start (the
// store delivers an unfinished transaction again), and a transaction delivered again after its
// grant was saved is only finished. A transaction whose number the ledger holds for another product
// is another purchase under a number given twice: it is not granted, and the store keeps it. One
// whose number the ledger holds without a product is an earlier release's grant that was saved
// before the store could finish it: it is finished. A save of the grant that fails is told in a
// message box (SaveNotices), and the store keeps the transaction for the next start.
public static class PurchaseGrants
{
    // A resume waits for the store's unfinished transactions (PurchaseKeeper polls it).
    public static bool Resuming;

    // Whether the last transaction reported had its pack granted then (false: it was granted before,
    // refused, or of no pack; each of those is logged by GrantReported).
    public static bool GrantedNow;

    // The reported transaction's product, granted unless the ledger has its transaction; "" when
    // no transaction is reported.
    public static string GrantReported()
    {
        GrantedNow = false;
        string[] reported = IAPPlugin.GetPurchasedTransaction();
        if (reported == null)
            return "";
        string product = reported[0], transaction = reported[1];
        PlayerDataTable table = GameDataHub.Instance.PlayerData;
        bool finish = true;
        int pack = System.Array.IndexOf(StoreProducts.Ids, product);
        string granted = table.GrantedProduct(transaction);
        if (pack < 0)
            Debug.LogError("Store: the transaction " + transaction + " is of the product " + product +
                           ", which the game does not sell: no pack is granted, and the transaction is finished");
        else if (granted == product)
            Debug.Log("Store: the transaction " + transaction + " is finished, its pack granted before: " + product);
        else if (granted != null && granted.Length == 0)
            // An earlier release saved its grants without their products; the store numbers afresh
            // above every number such a release gave, so a number it still delivers is that
            // release's own purchase, granted and saved before it could be finished.
            Debug.Log("Store: the transaction " + transaction + " is finished, its pack granted before by an earlier release: " + product);
        else if (granted != null)
        {
            finish = false;
            Debug.LogError("Store: the transaction " + transaction + " (" + product + ") is not granted: the ledger of grants holds its number for the product " +
                           granted + "; the store keeps the transaction and delivers it again at the next start");
        }
        else
        {
            if (pack >= StoreProducts.FirstA)
                PlayerData.globalFloat1 += StoreProducts.Amounts[pack];
            else
                PlayerData.globalFloat2 += StoreProducts.Amounts[pack];
            table.RecordGrantedTransaction(transaction, product);
            finish = table.SavePlayerData();
            GrantedNow = true;
            if (!finish)
                Debug.LogError("Store: the grant of the transaction " + transaction + " (" + product +
                               ") is not saved; the store keeps the transaction and delivers it again at the next start");
        }
        if (finish)
        {
            IAPPlugin.FinishPurchase();
            table.TransactionFinished(transaction);
        }
        Resume();
        return product;
    }

    // Has the store hand over what is left unfinished (after a start, or after a purchase that
    // was answered with another transaction first).
    public static void Resume()
    {
        IAPPlugin.Resume();
        Resuming = IAPPlugin.GetPurchaseStatus() == 0;
    }
}

// Kept across levels from the start: grants the transactions a resume hands over while no store
// screen's purchase runs.
public class PurchaseKeeper : MonoBehaviour
{
    public const string ObjectName = "Purchase Keeper";

    public static void Begin()
    {
        var keeper = new GameObject(ObjectName);
        Object.DontDestroyOnLoad(keeper);
        keeper.AddComponent<PurchaseKeeper>();
        PurchaseGrants.Resume();
    }

    void Update()
    {
        if (!PurchaseGrants.Resuming)
            return;
        int status = IAPPlugin.GetPurchaseStatus();
        if (status == 1)
        {
            string product = PurchaseGrants.GrantReported();
            if (PurchaseGrants.GrantedNow)
                Debug.Log("Store: a transaction left unfinished is granted: " + product);
        }
        else if (status != 0)
            PurchaseGrants.Resuming = false;
    }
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
    // Each pack's title and price labels, in the order of StoreProducts.Ids, filled from the
    // store's answer to the products request the screen makes at its start.
    public QUIBitmapText[] packTitles;
    public QUIBitmapText[] packPrices;
    public bool productsShown;

    static Dictionary<string, int> s_LabelsA;
    static Dictionary<string, int> s_LabelsB;

    void Start()
    {
        if (topBar != null)
            topBar.Event1 += GoBack;
        IAPPlugin.RequestProducts(StoreProducts.Ids);
    }

    // Once the store has answered: each pack's title and price as the store reports them; a pack
    // the store does not know is not on sale (its purchase fails as the store answers it).
    void ShowProducts()
    {
        int status = IAPPlugin.GetProductsStatus();
        if (status == 0)
            return;
        productsShown = true;
        Dictionary<string, string[]> products = status == 1 ? IAPPlugin.GetProducts() : new Dictionary<string, string[]>();
        for (int i = 0; i < StoreProducts.Ids.Length; ++i)
        {
            string[] product;
            bool known = products.TryGetValue(StoreProducts.Ids[i], out product);
            if (packTitles != null && i < packTitles.Length)
                ScreenHelper.SetText(packTitles[i], known ? product[0] : "");
            if (packPrices != null && i < packPrices.Length)
                ScreenHelper.SetText(packPrices[i], known ? product[1] : StoreProducts.NotOnSale);
        }
    }

    // Back (the top bar's, or the store panel's close): to the screen the store was opened from.
    void GoBack()
    {
        LevelDisplay display = topBar != null && topBar.navigator != null ? topBar.navigator.GetComponent<LevelDisplay>() : null;
        if (display != null)
            display.GoBack();
    }

    static Dictionary<string, int> Table(string[] labels)
    {
        var table = new Dictionary<string, int>();
        for (int i = 0; i < labels.Length; ++i)
            table[labels[i]] = i;
        return table;
    }

    // The pack granted is the one of the transaction the store reports, not the one tapped last.
    void Update()
    {
        if (!productsShown)
            ShowProducts();
        if (!purchaseRunning)
            return;
        int status = IAPPlugin.GetPurchaseStatus();
        if (status == 1)
        {
            GrantProduct(PurchaseGrants.GrantReported());
            SetSpinner(false);
            HideProcessingPanel();
        }
        else if (status == -1 || status == -2)
        {
            SetSpinner(false);
            HideProcessingPanel();
            ShowFailure(status == -2);
        }
    }

    // A message box says the purchase did not go through; the packs are shown again.
    void ShowFailure(bool cancelled)
    {
        Debug.Log("Store: the purchase " + (cancelled ? "was cancelled" : "failed") + ": " + productId);
        MiscPlugin.ShowMessageBox(cancelled ? StoreProducts.CancelledTitle : StoreProducts.FailedTitle,
                                  cancelled ? StoreProducts.CancelledMessage : StoreProducts.FailedMessage,
                                  new List<string>());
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
        {
            ScreenHelper.PlaySound(ScreenTexts.ClickSound);
            HideStore();
            GoBack();
        }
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
        if (eventCode != QUIButton.Clicked || purchaseRunning)
            return;
        SetSpinner(true);
        ShowProcessingPanel();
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

    // A tap while a purchase runs is ignored (the processing panel swallows it on the screen).
    public void BuyProduct(string id)
    {
        if (purchaseRunning)
            return;
        productId = id;
        PurchaseGrants.Resuming = false;
        IAPPlugin.Purchase(id, StoreProducts.Quantity);
        purchaseRunning = true;
    }

    // After the grant (PurchaseGrants.GrantReported, which adds the pack of that id to its
    // currency and saves): logs it and shows the balances.
    public void GrantProduct(string id)
    {
        purchaseRunning = false;
        var parameters = new Hashtable();
        parameters.Add(StoreProducts.GrantKey, id);
        TallyoPlugin.LogEvent(StoreProducts.GrantEvent, parameters);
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
