using System;
using System.IO;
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
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTimeScale(float scale);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float TimeScale();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void KeyboardUserTypes(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void KeyboardUserCloses(bool done);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int KeyboardShowCount();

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
    
        // The store file of the tests: the eight packs, then the given rest.
        public static string Catalogue(string rest)
        {
            var text = new StringBuilder("{\"products\": [");
            for (int i = 0; i < StoreProducts.Ids.Length; ++i)
                text.Append(i == 0 ? "" : ", ").Append("{\"id\": \"").Append(StoreProducts.Ids[i])
                    .Append("\", \"title\": \"Pack ").Append(i + 1).Append("\", \"price\": ").Append(i + 1).Append(".99}");
            return text.Append("]").Append(rest).Append("}").ToString();
        }

        static string SavedFiles(string folder)
        {
            var text = new StringBuilder();
            foreach (string file in Directory.GetFiles(folder))
                text.Append(file).Append('=').Append(File.ReadAllText(file)).Append('\n');
            return text.ToString();
        }

        static string JournalPath { get { return GameDataNative.HomeFolder() + "/journal.txt"; } }
        static long JournalLength() { return File.Exists(JournalPath) ? new FileInfo(JournalPath).Length : 0; }
        static string JournalSince(long start)
        {
            using (var file = new FileStream(JournalPath, FileMode.Open, FileAccess.Read))
            {
                file.Seek(start, SeekOrigin.Begin);
                return new StreamReader(file).ReadToEnd();
            }
        }

        class StoreScreen
        {
            public CurrencyStore store;
            public LoadingSpinner spinner;
            public GameObject spinnerImage;

            public StoreScreen()
            {
                store = new GameObject("CurrencyStore").AddComponent<CurrencyStore>();
                spinner = new GameObject("Spinner").AddComponent<LoadingSpinner>();
                spinnerImage = new GameObject("SpinnerImage");
                spinner.spinner = spinnerImage.transform;
                store.spinner = spinner;
            }

            public QUIButton PackButton(string label)
            {
                var button = new GameObject("Pack").AddComponent<QUIButton>();
                var text = new GameObject("Label");
                text.transform.parent = button.transform;
                text.AddComponent<QUIBitmapText>().Text = label;
                return button;
            }

            // Frames until the purchase is no longer running, at most ten: the store answers
            // between frames and the screen polls in its Update.
            public void RunFrames()
            {
                for (int i = 0; i < 10 && store.purchaseRunning; ++i)
                {
                    ScreensNative.PumpStore();
                    store.gameObject.SendMessage("Update");
                }
            }

            public void Destroy()
            {
                ZentroEngine.Object.DestroyImmediate(store.gameObject);
                ZentroEngine.Object.DestroyImmediate(spinner.gameObject);
                ZentroEngine.Object.DestroyImmediate(spinnerImage);
            }
        }

        struct PackCase
        {
            public string name, label, script;
            public bool packA;
            public float addedA, addedB;
            public bool stillRunning;
            public PackCase(string name, bool packA, string label, string script, float addedA, float addedB, bool stillRunning)
            {
                this.name = name; this.packA = packA; this.label = label; this.script = script;
                this.addedA = addedA; this.addedB = addedB; this.stillRunning = stillRunning;
            }
        }

        [Test]
        public static void PackButtonsBuyThroughTheStoreAndGrantWhatWasBought()
        {
            var cases = new[] {
                new PackCase("pack A3", true, "110000", "", 110000, 0, false),
                new PackCase("pack B2", false, "32", "", 0, 32, false),
                // A cancel or failure hides the spinner and leaves the purchase running (harmless:
                // the spinner is hidden again each frame until the next purchase).
                new PackCase("cancelled", true, "10000", ", \"payments\": [[[{\"state\": \"failed\", \"code\": 2}]]]", 0, 0, true),
                new PackCase("failed", true, "10000", ", \"payments\": [[[{\"state\": \"failed\", \"code\": 0}]]]", 0, 0, true),
                new PackCase("label of no pack", true, "999", "", 0, 0, true),
            };
            foreach (PackCase c in cases)
            {
                GameDataFixture.Fresh();
                ScreensNative.Install(Catalogue(c.script));
                float a = PlayerData.globalFloat1, b = PlayerData.globalFloat2;
                var screen = new StoreScreen();
                QUIButton button = screen.PackButton(c.label);
                if (c.packA)
                    screen.store.OnCurrencyAPackEvent(button, QUIButton.Clicked, 0, 0, null);
                else
                    screen.store.OnCurrencyBPackEvent(button, QUIButton.Clicked, 0, 0, null);
                Assert.IsTrue(screen.spinner.running, c.name + ": the spinner runs");
                screen.RunFrames();
                Assert.AreEqual(a + c.addedA, PlayerData.globalFloat1, c.name);
                Assert.AreEqual(b + c.addedB, PlayerData.globalFloat2, c.name);
                Assert.IsFalse(screen.spinner.running, c.name + ": the spinner is hidden");
                Assert.AreEqual(c.stillRunning, screen.store.purchaseRunning, c.name);

                // Saved: a fresh global data object reads the balances back.
                PlayerData.globalFloat1 = -1;
                PlayerData.globalFloat2 = -1;
                new GameDataFixture().Install(false);
                Assert.IsNotNull(GameDataHub.Instance);
                Assert.AreEqual(a + c.addedA, PlayerData.globalFloat1, c.name + " after a restart");
                Assert.AreEqual(b + c.addedB, PlayerData.globalFloat2, c.name + " after a restart");
                screen.Destroy();
                button.gameObject.SetActiveRecursively(false);
                ZentroEngine.Object.DestroyImmediate(button.gameObject);
            }
        }

        [Test]
        public static void AGrantOfNoPackLogsItsEventAndChangesNothing()
        {
            GameDataFixture.Fresh();
            string saved = GameDataFixture.Documents;
            string before = SavedFiles(saved);
            float a = PlayerData.globalFloat1, b = PlayerData.globalFloat2;
            var screen = new StoreScreen();
            screen.store.purchaseRunning = true;
            long start = JournalLength();
            screen.store.GrantProduct("com.example.unknown");
            Assert.AreEqual("Analytics event Store purchase {product=com.example.unknown}\n", JournalSince(start));
            Assert.AreEqual(a, PlayerData.globalFloat1);
            Assert.AreEqual(b, PlayerData.globalFloat2);
            Assert.AreEqual(before, SavedFiles(saved), "nothing saved");
            Assert.IsFalse(screen.store.purchaseRunning);
            screen.Destroy();
        }
    }
}
