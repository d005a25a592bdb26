using System;
using System.IO;
using System.Runtime.InteropServices;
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

        [DllImport("libc", EntryPoint = "symlink")] static extern int SymbolicLink(string target, string path);

        // A file that cannot be read, deciphered or parsed, or is another table's, keeps the
        // defaults, is named and is set aside before a save can write over it (moved: a later save
        // makes a new file); one with a bad value keeps what was read before it and a copy is kept
        // aside. An empty file is named. The global data object loads in every case.
        [Test]
        public static void ADamagedFileKeepsTheDefaultsIsSetAsideAndTheGameDataLoads()
        {
            string key = GameDataHub.SaveTextKey;
            // (what, content or null for a folder or a link, said, moved aside, copied aside)
            var cases = new[] {
                Tuple.Create("not Base64", "this is not Base64!", "cannot be deciphered", true, false),
                Tuple.Create("not XML", TextCipher.EncryptToBase64("<settings><options sound=", key), "not well-formed XML", true, false),
                Tuple.Create("another key", TextCipher.EncryptToBase64("<settings/>", "another key"), "is ignored", true, false),
                Tuple.Create("another table's", TextCipher.EncryptToBase64("<savedGuns/>", key), "the root element is 'savedGuns', not 'settings'", true, false),
                Tuple.Create("a word for a number", TextCipher.EncryptToBase64("<settings><options sound=\"0\" music=\"x\" /></settings>", key),
                             "attribute 'music' 'x' is not an integer", false, true),
                Tuple.Create("empty", "", "the saved copy 'settings.sav' is empty", false, false),
                Tuple.Create("a folder", (string)null, "cannot be read", true, false),
                Tuple.Create("a link to nothing", "link", "is a link to a missing file", true, false),
            };
            foreach (var c in cases)
            {
                new GameDataFixture().Install();
                if (c.Item2 == null)
                    Directory.CreateDirectory(SettingsPath);
                else if (c.Item2 == "link")
                    Assert.AreEqual(0, SymbolicLink(SettingsPath + ".gone", SettingsPath), c.Item1);
                else
                    File.WriteAllText(SettingsPath, c.Item2);
                GameDataNative.TakeLog();
                GameDataHub hub = GameDataHub.Instance;
                Assert.AreEqual(1, hub.Settings.GetSettings().musicSwitch, c.Item1);
                Assert.AreEqual(1.0f, hub.Settings.GetSettings().promptVersion, c.Item1);
                Assert.IsNotNull(hub.Skills, "the load went on");
                string log = GameDataNative.TakeLog();
                GameDataFixture.Contains(GameDataNames.SettingsFile, log, c.Item1);
                GameDataFixture.Contains(c.Item3, log, c.Item1);
                string aside = SettingsPath + DocumentsStore.RejectedSuffix;
                Assert.AreEqual(c.Item4 || c.Item5, DocumentsStore.IsPresent(aside), c.Item1 + ": kept aside");
                Assert.AreEqual(!c.Item4, DocumentsStore.IsPresent(SettingsPath), c.Item1 + ": moved");
                if (c.Item2 != null && c.Item2 != "link" && (c.Item4 || c.Item5))
                    Assert.AreEqual(c.Item2, File.ReadAllText(aside), c.Item1);
                if (c.Item2 == null)
                    Directory.Delete(aside);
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
