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

    public static void Purchase(string productId, string quantity) { PurchaseProduct(productId, quantity); }
    public static int GetPurchaseStatus() { return PurchaseStatus(); }
    public static void Restore() { RestoreProduct(); }
    public static int GetRestoreStatus() { return RestoreStatus(); }

    // The restored identifiers in order; the text ends with a bar, so the last piece is empty
    // unless the text was cut.
    public static string[] GetRestoredProductIds()
    {
        var buffer = new StringBuilder(RestoredTextCapacity);
        RestoreGetProductId(buffer);
        return buffer.ToString().Split('|');
    }
}
