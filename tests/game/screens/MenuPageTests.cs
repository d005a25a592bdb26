using System.IO;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class MenuPageTests
    {
        static string Journal()
        {
            string path = GameDataNative.HomeFolder() + "/journal.txt";
            return File.Exists(path) ? File.ReadAllText(path) : "";
        }

        static int Count(string text, string part)
        {
            int count = 0;
            for (int at = text.IndexOf(part); at >= 0; at = text.IndexOf(part, at + 1))
                ++count;
            return count;
        }

        [Test]
        public static void TheMainMenuShowsAdvertisingOnceARunAndSlidesItsSidePanel()
        {
            GameDataFixture.Fresh();
            PlakardPlugin.Initialize("test-advertising-key");
            int before = Count(Journal(), "Advertising show true");
            var first = new GameObject("Menu1").AddComponent<MainMenuPage>();
            first.gameObject.SendMessage("Start");
            var second = new GameObject("Menu2").AddComponent<MainMenuPage>();
            second.gameObject.SendMessage("Start");
            Assert.AreEqual(before + 1, Count(Journal(), "Advertising show true"), "once a run");

            var side = new GameObject("Side");
            side.AddComponent<BeganTouchBlocker>().blocking = false;
            side.AddComponent<TweenMover>();
            first.sidePanel = side.transform;
            first.OnToggleSidePanel(null, QUIButton.Clicked, 0, 0, null);
            first.OnToggleSidePanel(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsTrue(first.sidePanelOpen, "the second click while sliding changes nothing");
            Assert.IsTrue(first.sidePanelMoving);
            Assert.IsTrue(side.GetComponent<BeganTouchBlocker>().blocking, "the open panel takes touches");
            first.OnSlideDone();
            first.OnToggleSidePanel(null, QUIButton.Clicked, 0, 0, null);
            Assert.IsFalse(first.sidePanelOpen);
            Assert.IsFalse(side.GetComponent<BeganTouchBlocker>().blocking);
            foreach (Object o in new Object[] { first.gameObject, second.gameObject, side })
                Object.DestroyImmediate(o);
        }

        [Test]
        public static void TheTitlePageAsksForANameOnlyWhenNoneIsStored()
        {
            foreach (string stored in new[] { "", "Sergeant" })
            {
                GameDataFixture.Fresh();
                PlayerData.displayText = stored;
                var title = new GameObject("Title").AddComponent<TitlePage>();
                title.nameLogic = title.gameObject.AddComponent<PlayerNameLogic>();
                var prompt = new GameObject("Prompt");
                title.namePrompt = prompt.transform;
                int shows = ScreensNative.KeyboardShowCount();
                title.gameObject.SendMessage("Start");
                Assert.AreEqual(stored == "" ? shows + 1 : shows, ScreensNative.KeyboardShowCount(), "stored '" + stored + "'");
                Assert.AreEqual(stored == "", prompt.active);
                ScreensNative.KeyboardUserCloses(true);
                Object.DestroyImmediate(title.gameObject);
                Object.DestroyImmediate(prompt);
            }
        }
    }
}
