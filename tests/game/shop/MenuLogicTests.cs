using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class MenuLogicTests
    {
        static string Journal()
        {
            string path = GameDataNative.HomeFolder() + "/journal.txt";
            return File.Exists(path) ? File.ReadAllText(path) : "";
        }

        [Test]
        public static void TheRatingPromptIsDueOnceOnTheFourthCountedLaunch()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            GameSettings settings = hub.Settings.GetSettings();
            Assert.AreEqual(1.0f, settings.promptVersion);
            var logic = new GameObject("Result Logic").AddComponent<ResultLogic>();
            int[] counters = { 1, 2, 3, 10, 10, 10 };
            bool[] due = { false, false, false, true, false, false };
            for (int i = 0; i < counters.Length; ++i)
            {
                logic.CountLaunch();
                Assert.AreEqual(counters[i], settings.promptCounter, "launch " + (i + 1));
                Assert.AreEqual(due[i], logic.promptDue, "launch " + (i + 1));
                if (i == 3)
                {
                    GameDataNative.QueueAlertAnswer(0);
                    logic.ShowPromptIfDue();
                    GameDataFixture.Contains("OpenURL " + MenuLogicTexts.RatingAddress, Journal());
                }
            }
            Object.DestroyImmediate(logic.gameObject);

            // A file of an older prompt version starts the count again under 1.0.
            settings.promptVersion = 0.5f;
            settings.promptCounter = 7;
            hub.Settings.WriteSettingsFile();
            new GameDataFixture().Install(false);
            logic = new GameObject("Result Logic").AddComponent<ResultLogic>();
            logic.CountLaunch();
            settings = GameDataHub.Instance.Settings.GetSettings();
            Assert.AreEqual(1, settings.promptCounter);
            Assert.AreEqual(1.0f, settings.promptVersion);
            Assert.IsFalse(logic.promptDue);
            new GameDataFixture().Install(false);
            Assert.AreEqual(1, GameDataHub.Instance.Settings.GetSettings().promptCounter, "written");
            Object.DestroyImmediate(logic.gameObject);
        }

        [Test]
        public static void TheSummaryCarriesTheMatchAndTheLevelProgress()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            GameSettings settings = hub.Settings.GetSettings();
            settings.soldierName = "Vandal";
            settings.matchTime = 250.9f;
            settings.matchEarnings = 99.5f;
            settings.matchCountA = 3;
            settings.matchLost = true;
            PlayerData record = hub.PlayerData.GetRecord("Vandal");
            record.experience = 125;
            var logic = new GameObject("Result Logic").AddComponent<ResultLogic>();
            MatchSummary summary = logic.GetSummary();
            Assert.AreEqual("The Vandal|Vandal|True|1|250|99|3", summary.displayName + "|" + summary.soldierName + "|" +
                            summary.matchLost + "|" + summary.level + "|" + summary.matchTime + "|" + summary.matchEarnings + "|" + summary.matchCountA);
            Assert.AreEqual(0.5f, summary.levelProgress, "125 of the next level's 250");
            Assert.AreEqual("To level 2|125/250 s played", ResultTexts.BarsText(summary) + "|" + ResultTexts.BarsFiguresText(summary),
                            "the bars' labels");
            Assert.AreEqual("gun07", logic.GetSoldierGunId());
            record.level = 20;
            MatchSummary top = logic.GetSummary();
            Assert.AreEqual(1.0f, top.levelProgress, "the top level");
            Assert.AreEqual("Top level|", ResultTexts.BarsText(top) + "|" + ResultTexts.BarsFiguresText(top));
            hub.Mode = 1;
            Assert.IsTrue(logic.IsSecondMatchKind());
            settings.levelUpFlag = true;
            settings.matchValueI = 4;
            CountNoticeRecord count = logic.GetCountNotice();
            Assert.AreEqual("1/4/5", count.first + "/" + count.second + "/" + count.third);
            Object.DestroyImmediate(logic.gameObject);
        }

        [Test]
        public static void TheOptionsBackClosesTheAboutPanelFirstAndSlidersActOnlyOnTheirEvent()
        {
            GameDataHub hub = GameDataFixture.Fresh();
            GameSettings settings = hub.Settings.GetSettings();
            var parts = new ScreenParts();
            GameObject barObject = parts.Make("Top Bar");
            TopBar bar = barObject.AddComponent<TopBar>();
            bar.transition = parts.Add<QUIScreenFader>("Fader");
            bar.button1 = parts.Add<QUIButton>("Back Button");
            OptionsPage page = parts.Add<OptionsPage>("Options");
            page.topBarObject = barObject;
            page.aboutPanel = parts.Make("About");
            page.optionsLogic = parts.Add<OptionsLogic>("Options Logic");
            page.musicSlider = parts.Add<QUISlider>("Music");
            page.soundSlider = parts.Add<QUISlider>("Sound");
            settings.musicSwitch = 0;
            page.gameObject.SendMessage("Start");
            Assert.AreEqual(0f, page.musicSlider.Value, "the stored switch");
            Assert.AreEqual(1f, page.soundSlider.Value);

            page.musicSlider.Value = 1;
            page.OnMusicSlider(page.musicSlider, QUISlider.ValueChanged + 1, 0, 0, null);
            Assert.AreEqual(0, settings.musicSwitch, "another event changes nothing");
            page.OnMusicSlider(page.musicSlider, QUISlider.ValueChanged, 0, 0, null);
            Assert.AreEqual(1, settings.musicSwitch);
            Assert.IsTrue(QAudioManager.GetInstance().IsGroupBEnabled());
            // A slider is a switch: the thumb goes to the nearer end, and that is what is stored.
            foreach (float[] move in new[] { new[] { 0.3f, 0f }, new[] { 0.9f, 1f }, new[] { 0.49f, 0f }, new[] { 0.5f, 1f } })
            {
                page.soundSlider.Value = move[0];
                page.OnSoundSlider(page.soundSlider, QUISlider.ValueChanged, 0, 0, null);
                Assert.AreEqual(move[1], page.soundSlider.Value, "the thumb of " + move[0]);
                Assert.AreEqual((int)move[1], settings.soundSwitch, "the switch of " + move[0]);
            }
            Assert.IsFalse(bar.button1.disabled, "the back button stays enabled");

            hub.Settings.PushScene("MainMenu");
            page.OnAbout(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsTrue(page.aboutPanel.active);
            page.OnBack();
            Assert.IsFalse(page.aboutPanel.active, "closed");
            page.OnAbout(null, QUIButton.Clicked, 0, 0, null);
            page.OnAboutClose(null, 2, 0, 0, null);
            Assert.IsTrue(page.aboutPanel.active, "only a click closes it");
            page.OnAboutClose(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsFalse(page.aboutPanel.active, "closed by its own OK");
            Assert.IsFalse(page.aboutOpen);
            Assert.AreEqual(QUIScreenFader.FadeState.Idle, bar.transition.state, "and nothing else");
            page.OnBack();
            Assert.AreEqual("MainMenu", bar.transition.levelToLoad);
            settings.soundSwitch = 1;
            QAudioManager.GetInstance().SetGroupAEnabled(true);
            parts.Destroy();
        }
    }
}
