using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

// The purchase plug-in's platform-invoke wrappers. A purchase or restore runs between frames; its
// status is polled once a frame: purchase -1 failed or none, 0 running, 1 purchased, -2 cancelled;
// restore -1 failed or none, 0 running, 1 finished.
public static class IAPPlugin
{
    // RestoreGetProductId writes 1024 bytes of text and a NUL after them.
    const int RestoredTextCapacity = 1025;

    [DllImport("__Internal")] static extern void PurchaseProduct(string productId, string quantity);
    [DllImport("__Internal")] static extern int PurchaseStatus();
    [DllImport("__Internal")] static extern void RestoreProduct();
    [DllImport("__Internal")] static extern int RestoreStatus();
    [DllImport("__Internal")] static extern void RestoreGetProductId(StringBuilder buffer);
    [DllImport("__Internal")] static extern void PurchaseGetTransaction(StringBuilder buffer);
    [DllImport("__Internal")] static extern void PurchaseFinish();
    [DllImport("__Internal")] static extern void PurchaseResume();
    [DllImport("__Internal")] static extern void ProductsRequest(string identifiers);
    [DllImport("__Internal")] static extern int ProductsStatus();
    [DllImport("__Internal")] static extern void ProductsGetInfo(StringBuilder buffer);

    public static void Purchase(string productId, string quantity) { PurchaseProduct(productId, quantity); }
    public static int GetPurchaseStatus() { return PurchaseStatus(); }
    public static void Restore() { RestoreProduct(); }
    public static int GetRestoreStatus() { return RestoreStatus(); }

    // The purchased transaction while the status is 1: its product and its identifier; null
    // otherwise. The store keeps delivering it, across restarts too, until FinishPurchase.
    public static string[] GetPurchasedTransaction()
    {
        var buffer = new StringBuilder(RestoredTextCapacity);
        PurchaseGetTransaction(buffer);
        string[] pieces = buffer.ToString().Split('|');
        return pieces.Length == 2 && pieces[0].Length != 0 && pieces[1].Length != 0 ? pieces : null;
    }

    // Called once the purchased pack's grant is saved.
    public static void FinishPurchase() { PurchaseFinish(); }

    // Has the store hand over the transactions left unfinished, unless a purchase runs; they are
    // then reported through the purchase status one at a time.
    public static void Resume() { PurchaseResume(); }

    // Asks the store for the products' titles and prices, to show them before a purchase.
    public static void RequestProducts(string[] identifiers) { ProductsRequest(string.Join("|", identifiers)); }

    // -1 no request or no product known, 0 running, 1 answered.
    public static int GetProductsStatus() { return ProductsStatus(); }

    // The answered products by identifier: their title and their price as the store shows it.
    public static Dictionary<string, string[]> GetProducts()
    {
        var buffer = new StringBuilder(RestoredTextCapacity);
        ProductsGetInfo(buffer);
        var products = new Dictionary<string, string[]>();
        foreach (string entry in buffer.ToString().Split('|'))
        {
            string[] fields = entry.Split('\t');
            if (fields.Length == 3 && fields[0].Length != 0)
                products[fields[0]] = new[] { fields[1], fields[2] };
        }
        return products;
    }

    // The restored identifiers in order; the text ends with a bar, so the last piece is empty
    // unless the text was cut.
    public static string[] GetRestoredProductIds()
    {
        var buffer = new StringBuilder(RestoredTextCapacity);
        RestoreGetProductId(buffer);
        return buffer.ToString().Split('|');
    }
}
