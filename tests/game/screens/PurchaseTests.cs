using System;
using System.Runtime.CompilerServices;
using System.Text;
using ZentroEngine;

namespace ZentroTests
{
    // The test-only internal calls of ScreensTestSupport.cpp.
    public static class ScreensNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string InstallStore(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PumpStore();

        public static void Install(string text)
        {
            string error = InstallStore(text);
            Assert.AreEqual("", error);
        }
    }

    public static class PurchaseTests
    {
        static string Restorable(int count)
        {
            var text = new StringBuilder("{\"restorable\": [");
            for (int i = 0; i < count; ++i)
                text.Append(i == 0 ? "" : ", ").Append("\"pack.restorable.").Append(100 + i).Append("\"");
            return text.Append("]}").ToString();
        }

        [Test]
        public static void RestoredIdentifiersComeBackSplitAndCutAtTheBufferSize()
        {
            ScreensNative.Install(Restorable(2));
            Assert.AreEqual(-1, IAPPlugin.GetRestoreStatus());
            Assert.AreEqual("", string.Join(",", IAPPlugin.GetRestoredProductIds()));
            IAPPlugin.Restore();
            Assert.AreEqual(0, IAPPlugin.GetRestoreStatus());
            ScreensNative.PumpStore();
            Assert.AreEqual(1, IAPPlugin.GetRestoreStatus());
            Assert.AreEqual("pack.restorable.100,pack.restorable.101,", string.Join(",", IAPPlugin.GetRestoredProductIds()));

            // 60 identifiers of 20 bytes with their bars: the text is cut after 1024 bytes, in the
            // 52nd identifier, which arrives shortened with no empty piece after it.
            ScreensNative.Install(Restorable(60));
            IAPPlugin.Restore();
            ScreensNative.PumpStore();
            string[] pieces = IAPPlugin.GetRestoredProductIds();
            Assert.AreEqual(52, pieces.Length);
            Assert.AreEqual("pack.restorable.150", pieces[50]);
            Assert.AreEqual("pack", pieces[51]);
        }

        [Test]
        public static void APurchaseIsPolledToItsEnd()
        {
            ScreensNative.Install("{\"products\": [{\"id\": \"pack.a3\", \"title\": \"Chest\", \"price\": 4.99}]}");
            Assert.AreEqual(-1, IAPPlugin.GetPurchaseStatus());
            IAPPlugin.Purchase("pack.a3", "1");
            IAPPlugin.Purchase("pack.a3", "1");
            Assert.AreEqual(0, IAPPlugin.GetPurchaseStatus());
            ScreensNative.PumpStore();
            ScreensNative.PumpStore();
            Assert.AreEqual(1, IAPPlugin.GetPurchaseStatus());
        }
    }
}
