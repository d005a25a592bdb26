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
        // Empties the purchase plug-in's holder and keeps the store, as a restart of the player does.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ForgetPurchases();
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
            public GameObject processing;

            public StoreScreen()
            {
                processing = new GameObject("Processing");
                processing.transform.localPosition = new Vector3(1000, 1000, 0);
                store = new GameObject("CurrencyStore").AddComponent<CurrencyStore>();
                spinner = new GameObject("Spinner").AddComponent<LoadingSpinner>();
                spinnerImage = new GameObject("SpinnerImage");
                spinner.spinner = spinnerImage.transform;
                store.spinner = spinner;
                store.processingPanel = processing;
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
                ZentroEngine.Object.DestroyImmediate(processing);
            }
        }

        struct PackCase
        {
            public string name, label, script, alert;
            public bool packA;
            public float addedA, addedB;
            public PackCase(string name, bool packA, string label, string script, float addedA, float addedB, string alert)
            {
                this.name = name; this.packA = packA; this.label = label; this.script = script;
                this.addedA = addedA; this.addedB = addedB; this.alert = alert;
            }
        }

        static void Tap(StoreScreen screen, QUIButton button, bool packA)
        {
            if (packA)
                screen.store.OnCurrencyAPackEvent(button, QUIButton.Clicked, 0, 0, null);
            else
                screen.store.OnCurrencyBPackEvent(button, QUIButton.Clicked, 0, 0, null);
        }

        const string Failed = "Alert Purchase failed | ";
        const string Cancelled = "Alert Purchase cancelled | ";

        [Test]
        public static void PackButtonsBuyThroughTheStoreAndGrantWhatWasBought()
        {
            var cases = new[] {
                new PackCase("pack A3", true, "110000", "", 110000, 0, ""),
                new PackCase("pack B2", false, "32", "", 0, 32, ""),
                // A cancel or failure hides the spinner and the processing panel and says so.
                new PackCase("cancelled", true, "10000", ", \"payments\": [[[{\"state\": \"failed\", \"code\": 2}]]]", 0, 0, Cancelled),
                new PackCase("failed", true, "10000", ", \"payments\": [[[{\"state\": \"failed\", \"code\": 0}]]]", 0, 0, Failed),
                new PackCase("no receipt", true, "10000", ", \"payments\": [[[{\"receipt\": false}]]]", 0, 0, Failed),
                new PackCase("unknown state", true, "10000", ", \"payments\": [[[{\"state\": \"unknown\"}]]]", 0, 0, Failed),
                new PackCase("label of no pack", true, "999", "", 0, 0, Failed),
            };
            foreach (PackCase c in cases)
            {
                GameDataFixture.Fresh();
                ScreensNative.Install(Catalogue(c.script));
                float a = PlayerData.globalFloat1, b = PlayerData.globalFloat2;
                var screen = new StoreScreen();
                QUIButton button = screen.PackButton(c.label);
                long start = JournalLength();
                Tap(screen, button, c.packA);
                Assert.IsTrue(screen.spinner.running, c.name + ": the spinner runs");
                Assert.AreEqual(Vector3.zero, screen.processing.transform.localPosition, c.name + ": the processing panel is shown");
                screen.RunFrames();
                Assert.AreEqual(a + c.addedA, PlayerData.globalFloat1, c.name);
                Assert.AreEqual(b + c.addedB, PlayerData.globalFloat2, c.name);
                Assert.IsFalse(screen.spinner.running, c.name + ": the spinner is hidden");
                Assert.AreEqual(new Vector3(1000, 1000, 0), screen.processing.transform.localPosition, c.name + ": the panel is hidden");
                Assert.IsFalse(screen.store.purchaseRunning, c.name);
                string journal = JournalSince(start);
                Assert.AreEqual(c.alert.Length != 0, journal.Contains("Alert "), c.name + ": " + journal);
                Assert.IsTrue(journal.Contains(c.alert), c.name + ": " + journal);

                // Saved: a fresh global data object reads the balances back.
                PlayerData.globalFloat1 = -1;
                PlayerData.globalFloat2 = -1;
                new GameDataFixture().Install(false);
                Assert.IsNotNull(GameDataHub.Instance);
                Assert.AreEqual(a + c.addedA, PlayerData.globalFloat1, c.name + " after a restart");
                Assert.AreEqual(b + c.addedB, PlayerData.globalFloat2, c.name + " after a restart");

                // After a failure the same pack is bought (the store's default: purchased).
                if (c.alert.Length != 0 && c.label != "999")
                {
                    Tap(screen, button, c.packA);
                    screen.RunFrames();
                    Assert.AreEqual(a + 10000, PlayerData.globalFloat1, c.name + ": the next purchase");
                }
                screen.Destroy();
                button.gameObject.SetActiveRecursively(false);
                ZentroEngine.Object.DestroyImmediate(button.gameObject);
            }
        }

        [Test]
        public static void ASecondTapWhileAPurchaseRunsIsIgnoredAndThePaidPackIsGranted()
        {
            GameDataFixture.Fresh();
            // The first payment takes two pumps to be purchased.
            ScreensNative.Install(Catalogue(", \"payments\": [[[{\"state\": \"purchasing\"}], [{\"state\": \"purchased\"}]]]"));
            float a = PlayerData.globalFloat1, b = PlayerData.globalFloat2;
            var screen = new StoreScreen();
            QUIButton coins = screen.PackButton("10000"), gems = screen.PackButton("225");
            Tap(screen, coins, true);
            ScreensNative.PumpStore();
            screen.store.gameObject.SendMessage("Update");
            Tap(screen, gems, false);
            Assert.AreEqual(StoreProducts.Ids[4], screen.store.productId, "the second tap changes nothing");
            screen.RunFrames();
            Assert.AreEqual(a + 10000, PlayerData.globalFloat1);
            Assert.AreEqual(b, PlayerData.globalFloat2);
            screen.Destroy();
            ZentroEngine.Object.DestroyImmediate(coins.gameObject);
            ZentroEngine.Object.DestroyImmediate(gems.gameObject);
        }

        [Test]
        public static void ATransactionDeliveredAgainIsGrantedOnlyIfItsGrantWasNotSaved()
        {
            // Saved: the grant is in players.sav and the transaction is redelivered (the player
            // stopped before finishing it); not saved: the grant was lost with the player.
            foreach (bool saved in new[] { true, false })
            {
                GameDataFixture.Fresh();
                ScreensNative.Install(Catalogue(""));
                float b = PlayerData.globalFloat2;
                IAPPlugin.Purchase(StoreProducts.Ids[2], StoreProducts.Quantity);
                ScreensNative.PumpStore();
                ScreensNative.PumpStore();
                Assert.AreEqual(1, IAPPlugin.GetPurchaseStatus());
                string[] reported = IAPPlugin.GetPurchasedTransaction();
                Assert.AreEqual(StoreProducts.Ids[2], reported[0]);
                if (saved)
                {
                    PlayerData.globalFloat2 += 110;
                    GameDataHub.Instance.PlayerData.RecordGrantedTransaction(reported[1], reported[0]);
                    Assert.IsTrue(GameDataHub.Instance.PlayerData.SavePlayerData());
                }
                ScreensNative.ForgetPurchases();
                new GameDataFixture().Install(false);
                Assert.IsNotNull(GameDataHub.Instance);
                Assert.AreEqual(saved, GameDataHub.Instance.PlayerData.IsTransactionGranted(reported[1]));
                PurchaseGrants.Resume();
                Assert.IsTrue(PurchaseGrants.Resuming);
                ScreensNative.PumpStore();
                Assert.AreEqual(1, IAPPlugin.GetPurchaseStatus());
                Assert.AreEqual(reported[1], IAPPlugin.GetPurchasedTransaction()[1]);
                Assert.AreEqual(StoreProducts.Ids[2], PurchaseGrants.GrantReported());
                Assert.AreEqual(b + 110, PlayerData.globalFloat2, saved ? "granted once" : "granted now");
                Assert.IsFalse(PurchaseGrants.Resuming, "nothing is left unfinished");
                new GameDataFixture().Install(false);
                Assert.IsNotNull(GameDataHub.Instance);
                Assert.AreEqual(b + 110, PlayerData.globalFloat2, "saved");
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
