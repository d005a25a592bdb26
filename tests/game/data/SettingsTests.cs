using System.IO;
using System.Threading;
using System.Globalization;

namespace ZentroTests
{
    public static class SettingsTests
    {
        static string SettingsPath { get { return GameDataFixture.Documents + "/" + GameDataNames.SettingsFile; } }

        [Test]
        public static void AFreshInstallHasSoundAndMusicOnPromptVersionOneAndNoCount()
        {
            new GameDataFixture().Install();
            var store = new SettingsStore();
            store.Load();
            GameSettings s = store.GetSettings();
            Assert.IsTrue(s.IsSoundOn() && s.IsMusicOn());
            Assert.AreEqual(1.0f, s.promptVersion);
            Assert.AreEqual(0, s.promptCounter);
            Assert.AreEqual("", s.soldierName);
            s.soundSwitch = 2;
            Assert.IsFalse(s.IsSoundOn(), "only 1 is on");
        }

        [Test]
        public static void TheModeSlotAndNameFollowTheModeAndMatchKind()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            SettingsStore store = hub.Settings;
            int[,] cases = { { 0, 0, 0 }, { 1, 0, 1 }, { 2, 1, 5 }, { 0, 1, 3 }, { 3, 0, int.MaxValue }, { -1, 1, int.MaxValue }, { 1, 2, int.MaxValue } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                store.GetSettings().mode = cases[i, 0];
                hub.Mode = cases[i, 1];
                Assert.AreEqual(cases[i, 2], store.GetModeSlot(), "mode " + cases[i, 0] + " kind " + cases[i, 1]);
            }
            store.GetSettings().mode = 2;
            Assert.AreEqual(GameDataNames.ModeLevelNames[2], store.GetModeName());
            store.GetSettings().mode = 5;
            Assert.AreEqual("", store.GetModeName());
        }

        [Test]
        public static void TheSceneHistoryPopsSecondFirstThenEmpty()
        {
            var store = new SettingsStore();
            store.PushScene("first");
            store.PushScene("second");
            Assert.AreEqual("second", store.PopScene());
            Assert.AreEqual("first", store.PopScene());
            Assert.AreEqual("", store.PopScene());
            Assert.AreEqual("", store.PopScene());
        }

        [Test]
        public static void WritingAndReadingBackKeepsTheFiveStoredValuesOnly()
        {
            new GameDataFixture().Install();
            var store = new SettingsStore();
            GameSettings s = store.GetSettings();
            s.soundSwitch = 0; s.musicSwitch = 1; s.soldierName = "Warden"; s.promptVersion = 2.25f; s.promptCounter = 7;
            s.mode = 2; s.matchCountA = 9;
            store.WriteSettingsFile();
            var again = new SettingsStore();
            again.Load();
            GameSettings r = again.GetSettings();
            Assert.AreEqual(0, r.soundSwitch);
            Assert.AreEqual(1, r.musicSwitch);
            Assert.AreEqual("Warden", r.soldierName);
            Assert.AreEqual(2.25f, r.promptVersion);
            Assert.AreEqual(7, r.promptCounter);
            Assert.AreEqual(0, r.mode, "the mode is not stored");
            Assert.AreEqual(0, r.matchCountA, "match values are not stored");
        }

        // Each damaged file keeps the defaults (or what was read before the bad value), logs the
        // file's name, and the global data object still loads.
        [Test]
        public static void ADamagedFileKeepsTheDefaultsAndTheGameDataLoads()
        {
            string key = GameDataHub.SaveTextKey;
            string[] contents = {
                "this is not Base64!",
                TextCipher.EncryptToBase64("<settings><options sound=", key),
                TextCipher.EncryptToBase64("<settings><options sound=\"0\" music=\"x\" /></settings>", key),
                TextCipher.EncryptToBase64("<settings/>", "another key"),
            };
            foreach (string content in contents)
            {
                new GameDataFixture().Install();
                File.WriteAllText(SettingsPath, content);
                GameDataNative.TakeLog();
                GameDataHub hub = GameDataHub.Instance;
                Assert.AreEqual(1, hub.Settings.GetSettings().musicSwitch, content);
                Assert.AreEqual(1.0f, hub.Settings.GetSettings().promptVersion, content);
                Assert.IsNotNull(hub.Skills, "the load went on");
                GameDataFixture.Contains(GameDataNames.SettingsFile, GameDataNative.TakeLog(), content);
            }
        }

        [Test]
        public static void UnderAGermanLocaleTheFileReadsAndWritesAsUnderC()
        {
            CultureInfo before = Thread.CurrentThread.CurrentCulture;
            try
            {
                new GameDataFixture().Install();
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                var store = new SettingsStore();
                store.GetSettings().promptVersion = 1.5f;
                store.WriteSettingsFile();
                string xml = TextCipher.DecryptFromBase64(File.ReadAllText(SettingsPath), GameDataHub.SaveTextKey);
                GameDataFixture.Contains("promptVersion=\"1.5\"", xml);
                var again = new SettingsStore();
                again.Load();
                Assert.AreEqual(1.5f, again.GetSettings().promptVersion);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = before;
            }
        }
    }
}
