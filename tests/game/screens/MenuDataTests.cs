using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class MenuDataTests
    {
        [Test]
        public static void ANameChangeIsSavedWithThePlayerData()
        {
            GameDataFixture.Fresh();
            var holder = new GameObject("Logic");
            var logic = holder.AddComponent<PlayerNameLogic>();
            PlayerData.displayText = "";
            Assert.IsTrue(logic.HasNoName());
            logic.SetName("Sergeant");
            Assert.IsFalse(logic.HasNoName());
            PlayerData.displayText = "forgotten";
            new GameDataFixture().Install(false);
            Assert.IsNotNull(GameDataHub.Instance);
            Assert.AreEqual("Sergeant", PlayerData.displayText, "read back after a restart");
            Object.DestroyImmediate(holder);
        }

        [Test]
        public static void TheSoundSwitchesAreSavedAndSwitchTheirGroups()
        {
            GameDataFixture.Fresh();
            var logic = new GameObject("Options").AddComponent<OptionsLogic>();
            string file = Path.Combine(GameDataFixture.Documents, GameDataNames.SettingsFile);
            int[,] cases = { { 0, 0 }, { 3, 1 }, { -2, 0 }, { 1, 1 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                logic.SetFirstGroup(cases[i, 0]);
                Assert.AreEqual(cases[i, 0], logic.GetFirstGroup());
                Assert.AreEqual(cases[i, 1] == 1, QAudioManager.GetInstance().IsGroupAEnabled(), "sound " + cases[i, 0]);
                logic.SetSecondGroup(cases[i, 0]);
                Assert.AreEqual(cases[i, 0], logic.GetSecondGroup());
                Assert.IsTrue(File.Exists(file));
            }
            Object.DestroyImmediate(logic.gameObject);
        }

        [Test]
        public static void TheLevelDisplayFillsTheTopBarAndGoesBackThroughTheHistory()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            hub.Settings.GetSettings().soldierName = "";
            var holder = new GameObject("Navigator");
            var bar = holder.AddComponent<TopBar>();
            bar.levelText = new GameObject("Level").AddComponent<QUIBitmapText>();
            bar.currencyAText = new GameObject("A").AddComponent<QUIBitmapText>();
            bar.transition = new GameObject("Fader").AddComponent<QUIScreenFader>();
            var display = holder.AddComponent<LevelDisplay>();
            display.topBar = bar;
            PlayerData.globalFloat1 = 10000000f;
            holder.SendMessage("Start");
            Assert.AreEqual(MenuTexts.DefaultSoldier, hub.Settings.GetSettings().soldierName);
            Assert.AreEqual("10000000", bar.currencyAText.Text, "the default float text read as a number");
            GameDataFixture.Contains(MenuTexts.LevelPrefix, bar.levelText.Text);

            hub.Settings.PushScene("LevelMenu");
            display.GoBack();
            Assert.AreEqual(QUIScreenFader.FadeState.FadingOut, bar.transition.state);
            Assert.AreEqual("LevelMenu", bar.transition.levelToLoad);
            display.GoBack();
            Assert.AreEqual("", bar.transition.levelToLoad, "an empty history gives no level");
            Object.DestroyImmediate(bar.levelText.gameObject);
            Object.DestroyImmediate(bar.currencyAText.gameObject);
            Object.DestroyImmediate(bar.transition.gameObject);
            Object.DestroyImmediate(holder);
        }
    
        [Test]
        public static void TheNameKeyboardKeepsTenCharactersAndAcceptsOnlyAWholeName()
        {
            GameDataFixture.Fresh();
            var holder = new GameObject("Names");
            var entry = holder.AddComponent<NameEntryKeyboard>();
            entry.nameStore = holder.AddComponent<PlayerNameLogic>();
            var display = new GameObject("Display").AddComponent<NamePanel>();
            display.nameText = new GameObject("Name").AddComponent<QUIBitmapText>();
            display.hiddenOnName = new GameObject("Prompt");
            entry.nameDisplay = display;
            PlayerData.displayText = "";

            NameEntryKeyboard.Open("");
            int shows = ScreensNative.KeyboardShowCount();
            ScreensNative.KeyboardUserTypes("Bad!Name");
            ScreensNative.KeyboardUserCloses(true);
            entry.Poll();
            Assert.AreEqual("", PlayerData.displayText, "a name with a character outside the pattern is refused");
            Assert.AreEqual(shows + 1, ScreensNative.KeyboardShowCount(), "the keyboard opens again");
            Assert.AreEqual("Bad!Name", NameEntryKeyboard.GetText());

            ScreensNative.KeyboardUserCloses(false);
            entry.Poll();
            Assert.AreEqual(shows + 2, ScreensNative.KeyboardShowCount(), "dismissed without Done: shown again");

            ScreensNative.KeyboardUserTypes("Sergeant Ash");
            entry.Poll();
            Assert.AreEqual("Sergeant A", NameEntryKeyboard.GetText(), "cut to ten characters while typed");
            ScreensNative.KeyboardUserCloses(true);
            entry.Poll();
            Assert.AreEqual("Sergeant A", PlayerData.displayText);
            Assert.AreEqual("Sergeant A", display.nameText.Text);
            Assert.IsFalse(display.hiddenOnName.active);
            int after = ScreensNative.KeyboardShowCount();
            entry.Poll();
            Assert.AreEqual(after, ScreensNative.KeyboardShowCount(), "accepted: the keyboard is let go");

            PlayerData.displayText = "";
            new GameDataFixture().Install(false);
            Assert.IsNotNull(GameDataHub.Instance);
            Assert.AreEqual("Sergeant A", PlayerData.displayText, "saved");
            foreach (Object o in new Object[] { holder, display.nameText.gameObject, display.hiddenOnName, display.gameObject })
                Object.DestroyImmediate(o);
        }

        [Test]
        public static void TheLevelMenuPushesTheSceneAndFadesToTheButtonsLevel()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            var holder = new GameObject("Menu");
            var bar = holder.AddComponent<TopBar>();
            bar.transition = new GameObject("Fader").AddComponent<QUIScreenFader>();
            holder.AddComponent<LevelDisplay>().topBar = bar;
            var page = holder.AddComponent<LevelMenuPage>();
            page.navigator = holder;
            page.topBar = holder;
            while (hub.Settings.PopScene() != "") { }
            page.OnButton2(null, QUIButton.Pressed, 0, 0, null);
            Assert.AreEqual(QUIScreenFader.FadeState.Idle, bar.transition.state, "only a click counts");
            page.OnButton2(null, QUIButton.Clicked, 0, 0, null);
            page.OnButton2(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(LevelMenuPage.Levels[1], bar.transition.levelToLoad);
            Assert.AreEqual(2, hub.Settings.GetSettings().sceneHistory.Count, "pushed once a click");
            // "Basic" and "Flag" choose their match kind; the other two buttons leave it.
            page.OnButton1(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(0, hub.Mode, "Basic");
            page.OnButton2(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(1, hub.Mode, "Flag");
            page.OnButton3(null, QUIButton.Clicked, 0, 0, null);
            Assert.AreEqual(1, hub.Mode, "Loadout");
            Object.DestroyImmediate(bar.transition.gameObject);
            Object.DestroyImmediate(holder);
        }

        // The time-up stamp stops the game's time; a level left before the stamp is done (its
        // behaviour destroyed with the level) must not leave it stopped, or no later fade ends.
        [Test]
        public static void LeavingDuringTheTimeUpStampRestoresTheTimeScale()
        {
            GameDataFixture.Fresh();
            var holder = new GameObject("Quit");
            var quit = holder.AddComponent<QuitToMenu>();
            quit.state = holder.AddComponent<QuitState>();
            quit.stamp = new GameObject("Stamp").AddComponent<TweenMover>();
            quit.Quit();
            Assert.AreEqual(0.0f, ScreensNative.TimeScale(), "stopped while the stamp shrinks");
            Assert.IsTrue(quit.state.leaving);
            Object.DestroyImmediate(holder);
            Assert.AreEqual(1.0f, ScreensNative.TimeScale(), "the level went during the stamp");

            var untouched = new GameObject("Idle").AddComponent<QuitToMenu>();
            ScreensNative.SetTimeScale(0.5f);
            Object.DestroyImmediate(untouched.gameObject);
            Assert.AreEqual(0.5f, ScreensNative.TimeScale(), "a quit panel that never quit leaves the scale alone");
            ScreensNative.SetTimeScale(1.0f);
            Object.DestroyImmediate(quit.stamp.gameObject);
        }
    }
}
