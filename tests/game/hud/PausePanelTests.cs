using System.Collections;
using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class PausePanelTests
    {
        // Steps the coroutine one test-clock frame at a time to its end; the frames it took.
        static int Run(IEnumerator slide, double frame, GameObject target, float start, float distance)
        {
            for (int frames = 1; frames <= 100; ++frames)
            {
                GameDataNative.AdvanceFrame(frame);
                if (!slide.MoveNext())
                    return frames;
                float y = target.transform.position.y;
                Assert.IsTrue(Mathf.Abs(y - start) <= Mathf.Abs(distance), "frame " + frames + " at " + y);
            }
            return -1;
        }

        [Test]
        public static void TheSlideCoversItsDistanceInHalfItsTimeAndEndsExactlyThere()
        {
            GameDataFixture.Fresh();
            GameDataNative.AdvanceFrame(0.02);
            GameDataNative.AdvanceFrame(0.02);
            var panel = new GameObject("Sliding");
            foreach (float distance in new[] { 380.0f, -380.0f })
            {
                panel.transform.position = new Vector3(7.0f, -123.25f, 4.0f);
                // 1520 units a second, 30.4 a frame of 0.02 s: 364.8 after 12 frames, past 380 at the 13th.
                int frames = Run(PausePanel.Slide(panel, 0.5f, distance, 1), 0.02, panel, -123.25f, distance);
                Assert.AreEqual(new Vector3(7.0f, -123.25f + distance, 4.0f), panel.transform.position, "slide of " + distance);
                Assert.AreEqual(13, frames, "about a quarter of a second: " + distance);
            }
            panel.transform.position = new Vector3(1, 2, 3);
            IEnumerator sideways = PausePanel.Slide(panel, 1.0f, 10.0f, 0);
            while (sideways.MoveNext())
                GameDataNative.AdvanceFrame(0.1);
            Assert.AreEqual(new Vector3(11, 2, 3), panel.transform.position, "along x");
            PausePanel.SetAxisPosition(panel, 50.0f, 2);
            Assert.AreEqual(new Vector3(11, 2, 3), panel.transform.position, "no third axis");
            string error = GameDataFixture.ErrorOf(() => PausePanel.Slide(panel, 1, 1, 1).Reset());
            Assert.IsNotNull(error, "a slide cannot be reset");
            Object.DestroyImmediate(panel);
        }

        // A row as the panel's template makes it: its owner quad, highlight and five texts.
        static GameObject RowTemplate()
        {
            var row = new GameObject("Row Template");
            var owner = new GameObject(PausePanel.OwnerChild);
            owner.transform.parent = row.transform;
            owner.AddComponent<QUIQuad>();
            new GameObject(PausePanel.HighlightChild).transform.parent = row.transform;
            foreach (string name in PausePanel.TextChildren)
            {
                var text = new GameObject(name);
                text.transform.parent = row.transform;
                text.AddComponent<QUIBitmapText>();
                text.AddComponent<QUIDynamicMesh>();
            }
            row.AddComponent<QUITargetControl>();
            return row;
        }

        static string Text(QUIScrollListObject row, string child)
        {
            return row.transform.Find(child).GetComponent<QUIBitmapText>().Text;
        }

        static bool Highlighted(QUIScrollListObject row)
        {
            return row.transform.Find(PausePanel.HighlightChild).gameObject.active;
        }

        [Test]
        public static void TheStandingsFillTheRowPoolAndShowAtMostEightPlayers()
        {
            var s = new SpawnedSoldier();
            var made = new List<Object>();
            var holder = new GameObject("PausePanel");
            var panel = holder.AddComponent<PausePanel>();
            panel.blocker = new GameObject("Blocker");
            panel.blocker.AddComponent<BeganTouchBlocker>();
            panel.slidingPanel = new GameObject("Sliding");
            panel.resultList = new GameObject("Results").AddComponent<QUIScrollList>();
            panel.touchTarget = new GameObject("Touch Target");
            panel.touchTarget.AddComponent<QUIQuad>();
            GameObject template = RowTemplate();
            panel.rowTemplate = template;
            // The headings are texts named as the row's.
            panel.headings = RowTemplate();
            made.AddRange(new Object[] { holder, panel.blocker, panel.slidingPanel, panel.resultList.gameObject, panel.touchTarget, template, panel.headings });
            GameDataHub.Instance.Mode = 0;
            panel.resultList.CreateContainer();
            holder.SendMessage("Start");
            Assert.AreEqual(8, panel.rows.Count);
            Assert.IsFalse(panel.blocker.GetComponent<BeganTouchBlocker>().blocking);
            foreach (QUIScrollListObject row in panel.rows)
            {
                made.Add(row.gameObject);
                Assert.AreEqual(PausePanel.Parked, row.transform.position);
            }

            // Nine players: the pool's eight rows show the first eight, in order.
            var nine = new List<ListedData>();
            for (int i = 0; i < 9; ++i)
                nine.Add(new ListedData(null, "Player" + i, 10 - i, i, 0));
            nine[2].character = s.player;
            s.Status.matchEarnings = 12.5f;
            // A remote soldier's coins of the match never reach this player: its own figure (kept
            // on its own machine) is no figure here, and the column says it is unknown.
            var remote = new RemoteCharacterActor("Remote");
            remote.GetStatus().matchEarnings = 7.0f;
            remote.GetProfile().displayText = "Bravo";
            nine[0].character = remote;
            s.player.GetProfile().displayText = "Ash";
            panel.ShowStandings(nine);
            Assert.AreEqual(8, panel.resultList.items.Count);
            for (int i = 0; i < 8; ++i)
            {
                QUIScrollListObject row = panel.rows[i];
                Assert.AreSame(row, panel.resultList.items[i]);
                Assert.AreEqual((i + 1).ToString(), Text(row, "Rank"));
                Assert.AreEqual((10 - i).ToString(), Text(row, "First"));
                Assert.AreEqual(i.ToString(), Text(row, "Second"));
                Assert.AreEqual(i == 2, Highlighted(row), "only the local player's row is highlighted: " + i);
                Assert.AreSame(panel.touchTarget.GetComponent<QUIQuad>(), row.GetComponent<QUITargetControl>().clipQuad);
            }
            Assert.AreEqual("Ash", Text(panel.rows[2], "Name"));
            Assert.AreEqual("12.5", Text(panel.rows[2], "Earnings"));
            Assert.AreEqual("Bravo", Text(panel.rows[0], "Name"));
            foreach (int other in new[] { 0, 1, 7 })
                Assert.AreEqual(PausePanel.UnknownEarnings, Text(panel.rows[other], "Earnings"), "row " + other);
            // The headings of each match kind: the flag match's list leaves its second count at 0,
            // a figure of nothing, so that column and its heading stay empty.
            var kinds = new[] {
                new { mode = 0, headings = new[] { "#", "Coins", "Soldier", "Kills", "+/-" }, second = "1" },
                new { mode = 1, headings = new[] { "#", "Coins", "Soldier", "Score", "" }, second = "" },
            };
            foreach (var kind in kinds)
            {
                GameDataHub.Instance.Mode = kind.mode;
                panel.ShowStandings(nine);
                for (int t = 0; t < PausePanel.TextChildren.Length; ++t)
                {
                    string column = PausePanel.TextChildren[t];
                    Assert.AreEqual(kind.headings[t], panel.headings.transform.Find(column).GetComponent<QUIBitmapText>().Text, "mode " + kind.mode + " " + column);
                }
                Assert.AreEqual(kind.second, Text(panel.rows[1], "Second"), "mode " + kind.mode);
                Assert.AreEqual("9", Text(panel.rows[1], "First"), "mode " + kind.mode);
            }
            GameDataHub.Instance.Mode = 0;

            // Three players use rows 0-2; the others keep their old texts out of the list.
            panel.ShowStandings(nine.GetRange(6, 3));
            Assert.AreEqual(3, panel.resultList.items.Count);
            Assert.AreEqual("Player6", Text(panel.rows[0], "Name"));
            Assert.AreEqual("Player3", Text(panel.rows[3], "Name"));

            // Opening raises the blocker and fills the standings from the controller: the local
            // player alone, highlighted.
            panel.Open();
            Assert.IsTrue(panel.blocker.GetComponent<BeganTouchBlocker>().blocking);
            Assert.AreEqual(1, panel.resultList.items.Count);
            Assert.IsTrue(Highlighted(panel.rows[0]));
            Assert.AreSame(NetGameController.standings[0].character, s.player);
            // The open panel follows the match: a kill's reward shows in the earnings column.
            s.Status.matchEarnings = 13.5f;
            holder.SendMessage("Update");
            Assert.AreEqual("13.5", Text(panel.rows[0], "Earnings"));
            Assert.AreEqual(1, panel.resultList.items.Count);
            panel.Close();
            Assert.IsFalse(panel.blocker.GetComponent<BeganTouchBlocker>().blocking);
            // The closed one shows the standings it had.
            s.Status.matchEarnings = 14.5f;
            holder.SendMessage("Update");
            Assert.AreEqual("13.5", Text(panel.rows[0], "Earnings"));
            foreach (Object o in made)
                Object.DestroyImmediate(o);
        }
    }
}
