using System.Collections.Generic;
using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The mission result screen as its level lays it out, its behaviours and coroutines run by the
    // engine's frame steps: the counters, the standings of the match, the bars and what follows them.
    public static class ResultTests
    {
        const double Frame = 1.0 / 60;

        // The result level's parts: the page is made inactive, wired, then activated, so that its
        // Awake sees its parts as the level's loading would.
        sealed class ResultScene
        {
            public readonly ScreenParts Parts = new ScreenParts();
            public readonly ResultPage Page;
            public readonly QUIScreenFader Fader;
            public readonly TopBar Bar;

            public ResultScene()
            {
                GameObject pageObject = Parts.Make("Result");
                pageObject.active = false;
                Page = pageObject.AddComponent<ResultPage>();
                Page.dataObject = Parts.Make("Result Logic");
                Page.dataObject.AddComponent<ResultLogic>();
                Bar = Parts.Add<TopBar>("Top Bar");
                Bar.currencyAText = Parts.Text("Coins");
                Bar.currencyAText.gameObject.AddComponent<TweenMover>();
                Page.topBar = Bar;
                Page.counterText1 = Parts.Text("Counter 1");
                Page.counterText2 = Parts.Text("Counter 2");
                Page.counterText3 = Parts.Text("Counter 3");
                Page.counterText4 = Parts.Text("Counter 4");
                Page.counterText5 = Parts.Text("Counter 5");
                Page.labelA = Parts.Text("Label A");
                Page.labelB = Parts.Text("Label B");
                Page.labelC = Parts.Text("Label C");
                Page.labelD = Parts.Text("Label D");
                Page.nameText = Parts.Text("Name");
                Page.levelText = Parts.Text("Level");
                Page.progressBar1 = Parts.Add<TweenMover>("Bar 1").transform;
                Page.progressBar2 = Parts.Add<TweenMover>("Bar 2").transform;
                Page.touchBlocker = Parts.Add<BeganTouchBlocker>("Blocker");
                Page.iconNotice = Parts.Add<IconNoticePanel>("Icon Notice");
                Page.iconNotice.text = Parts.Text("Icon Text");
                Page.countNotice = Parts.Add<CountNoticePanel>("Count Notice");
                Page.countNotice.textA = Parts.Text("Count A");
                Page.countNotice.textB = Parts.Text("Count B");
                Page.iconNotice.Hide();
                Page.countNotice.Hide();
                Page.standingsList = Parts.Add<QUIScrollList>("Standings");
                Page.headerRow = Parts.Add<QUIControl>("Header");
                LabelledButton row = Parts.Add<LabelledButton>("Row");
                row.label1 = Parts.Text("Row Label 1");
                row.label2 = Parts.Text("Row Label 2");
                row.label3 = Parts.Text("Row Label 3");
                foreach (QUIBitmapText text in new[] { row.label1, row.label2, row.label3 })
                    text.transform.parent = row.transform;
                Page.rowTemplate = row;
                Page.carousel = Parts.Add<SoldierCarousel>("Carousel");
                Fader = Parts.Add<QUIScreenFader>("Transition");
                Fader.fadeInTime = 0.1f;
                Page.countStarter = Fader;
                pageObject.active = true;
            }

            public void Frames(int count)
            {
                for (int i = 0; i < count; ++i)
                {
                    GameDataNative.AdvanceFrame(Frame);
                    OnlineNative.RunBehaviours();
                }
            }

            // Frames until the counters have started (the screen has faded in).
            public void UntilCounting()
            {
                for (int i = 0; i < 60 && Page.counterText1.Text == ""; ++i)
                    Frames(1);
                Assert.AreNotEqual("", Page.counterText1.Text, "the counters started once the screen faded in");
            }

            public void Destroy()
            {
                foreach (LabelledButton made in Object.FindObjectsOfType(typeof(LabelledButton)))
                    Object.DestroyImmediate(made.gameObject);
                Parts.Destroy();
                NetGameController.standings = null;
            }
        }

        static string Journal()
        {
            string path = GameDataNative.HomeFolder() + "/journal.txt";
            return File.Exists(path) ? File.ReadAllText(path) : "";
        }

        static GameSettings Match(int time, int earnings, int countA, int countB)
        {
            GameDataHub hub = GameDataFixture.Fresh();
            // The basic match.
            hub.Mode = 0;
            GameSettings settings = hub.Settings.GetSettings();
            settings.soldierName = "Vandal";
            settings.matchTime = time;
            settings.matchEarnings = earnings;
            settings.matchCountA = countA;
            settings.matchCountB = countB;
            return settings;
        }

        [Test]
        public static void TheCountersCountUpOnFramesAndTheStandingsOfTheMatchAreListed()
        {
            Match(250, 130, 2, 1);
            // The standings the match's end stored: the winner of a two-player match first.
            NetGameController.standings = new List<ListedData> {
                new ListedData(null, "Lobby Tester", 2, 1, 1), new ListedData(null, "Other Tester", 1, -1, 2) };
            var scene = new ResultScene();
            Assert.AreEqual(3, scene.Page.standingsList.initialItems.Length, "the header row and one row per entry");
            Assert.AreSame(scene.Page.headerRow, scene.Page.standingsList.initialItems[0]);
            var rows = new List<string>();
            for (int i = 1; i < 3; ++i)
            {
                var row = (LabelledButton)scene.Page.standingsList.initialItems[i];
                rows.Add(row.label1.Text + " " + row.label2.Text + " " + row.label3.Text);
            }
            Assert.AreEqual("Lobby Tester 2 1|Other Tester 1 -1", string.Join("|", rows.ToArray()), "name, first and second count");
            Assert.IsFalse(scene.Page.counterText5.gameObject.active, "the basic match hides the fifth counter");
            Assert.AreEqual(SoldierTexts.StatHeaders[0], scene.Page.labelA.Text);

            scene.UntilCounting();
            var shown = new List<string> { scene.Page.counterText1.Text + "/" + scene.Page.counterText2.Text + "/" + scene.Page.counterText3.Text };
            Assert.IsTrue(scene.Page.touchBlocker.blocking, "touches wait for the count");
            for (int i = 0; i < 3; ++i)
            {
                scene.Frames(1);
                shown.Add(scene.Page.counterText1.Text + "/" + scene.Page.counterText2.Text + "/" + scene.Page.counterText3.Text);
            }
            Assert.AreEqual("100/100/2 200/130/2 250/130/2 250/130/2", string.Join(" ", shown.ToArray()));
            Assert.IsFalse(scene.Page.touchBlocker.blocking, "the count has ended");
            scene.Frames(2);
            Assert.AreEqual("130", scene.Bar.currencyAText.Text, "the bar's coins counted up by the earnings");
            Assert.AreEqual("The Vandal", scene.Page.nameText.Text);
            Assert.AreEqual(MenuLogicTexts.LevelPrefix + "1", scene.Page.levelText.Text);
            scene.Destroy();
        }

        // At level progress 0 the bars move by nothing and end at once: the count notice, the icon
        // notice and the prompt follow in that order of preference, each after the one before closes.
        [Test]
        public static void AtLevelProgressZeroTheNoticesAndThePromptFollowTheCount()
        {
            var cases = new[] {
                new { Name = "both notices", LevelUp = true, Icon = true, First = "count" },
                new { Name = "the icon notice", LevelUp = false, Icon = true, First = "icon" },
                new { Name = "no notice", LevelUp = false, Icon = false, First = "prompt" },
            };
            foreach (var c in cases)
            {
                GameSettings settings = Match(0, 0, 0, 0);
                settings.levelUpFlag = c.LevelUp;
                settings.matchValueI = 4;
                settings.matchFlagJ = c.Icon;
                settings.matchLabel = "icon_skill1";
                // The fourth counted opening: the prompt is due.
                settings.promptCounter = 3;
                File.Delete(GameDataNative.HomeFolder() + "/journal.txt");
                GameDataNative.QueueAlertAnswer(0);
                var scene = new ResultScene();
                scene.UntilCounting();
                scene.Frames(2);
                ResultPage page = scene.Page;
                string first = page.countNotice.gameObject.active ? "count" : page.iconNotice.gameObject.active ? "icon"
                    : Journal().Contains("OpenURL " + MenuLogicTexts.RatingAddress) ? "prompt" : "nothing";
                Assert.AreEqual(c.First, first, c.Name);
                if (c.LevelUp)
                {
                    Assert.AreEqual("4", page.countNotice.textA.Text, c.Name);
                    page.OnCloseCountNotice(null, QUIButton.Clicked, 0, 0, null);
                    Assert.IsFalse(page.countNotice.gameObject.active, c.Name + ": closed");
                    Assert.IsTrue(page.iconNotice.gameObject.active, c.Name + ": the icon notice after it");
                }
                if (c.Icon)
                {
                    Assert.AreEqual("icon_skill1", page.iconNotice.text.Text, c.Name);
                    Assert.IsFalse(Journal().Contains("OpenURL"), c.Name + ": no prompt yet");
                    page.OnCloseIconNotice(null, QUIButton.Clicked - 1, 0, 0, null);
                    Assert.IsTrue(page.iconNotice.gameObject.active, c.Name + ": another event closes nothing");
                    page.OnCloseIconNotice(null, QUIButton.Clicked, 0, 0, null);
                    Assert.IsFalse(page.iconNotice.gameObject.active, c.Name);
                }
                GameDataFixture.Contains("OpenURL " + MenuLogicTexts.RatingAddress, Journal(), c.Name + ": the prompt last");
                Assert.AreEqual(0, (int)Bar(page).transform.position.x, c.Name + ": the bars did not move");
                scene.Destroy();
            }
        }

        static Component Bar(ResultPage page) { return page.progressBar2; }

        // The flag match shows its own value and labels, and the standings each player's points: the
        // first count of the list the online controller sorts by points (its other two are 0).
        [Test]
        public static void TheFlagMatchShowsItsValueAndTheEntriesValues()
        {
            GameSettings settings = Match(0, 0, 0, 0);
            settings.matchValueL = 150;
            GameDataHub.Instance.Mode = 1;
            NetGameController.standings = new List<ListedData> { new ListedData(null, "Carrier", 40, 0, 0) };
            var scene = new ResultScene();
            var row = (LabelledButton)scene.Page.standingsList.initialItems[1];
            Assert.AreEqual("Carrier|40|", row.label1.Text + "|" + row.label2.Text + "|" + row.label3.Text);
            Assert.IsFalse(scene.Page.counterText3.gameObject.active || scene.Page.labelA.gameObject.active, "hidden");
            Assert.AreEqual(ResultTexts.FlagLabelC, scene.Page.labelC.Text);
            scene.UntilCounting();
            scene.Frames(2);
            Assert.AreEqual("150", scene.Page.counterText5.Text);
            scene.Destroy();

            // Without standings the list holds the header row alone.
            Match(0, 0, 0, 0);
            scene = new ResultScene();
            Assert.AreEqual(1, scene.Page.standingsList.initialItems.Length);
            scene.Destroy();
        }
    }
}
