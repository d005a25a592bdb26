using System;
using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class ScreenHelperTests
    {
        static readonly List<Object> s_Made = new List<Object>();

        static GameObject Make(string name, Transform parent = null)
        {
            var made = new GameObject(name);
            if (parent != null)
                made.transform.parent = parent;
            s_Made.Add(made);
            return made;
        }

        static void Clear()
        {
            foreach (Object made in s_Made)
                if (made != null)
                    Object.DestroyImmediate(made);
            s_Made.Clear();
        }

        [Test]
        public static void ScreenSizesFallIntoTheirClasses()
        {
            int[,] cases = {
                { 320, 480, 0 }, { 640, 960, 1 }, { 960, 640, 1 }, { 640, 1136, 2 }, { 768, 1024, 3 },
                { 1024, 768, 3 }, { 1536, 2048, 4 }, { 2048, 1536, 4 }, { 1136, 641, 0 },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Assert.AreEqual(cases[i, 2], ScreenHelper.ClassOf(cases[i, 0], cases[i, 1]), cases[i, 0] + "x" + cases[i, 1]);
        }

        // The index-th slot from 1: slot 1 stands at the origin, each further slot one step along
        // the row's axis (x across, y down a column), the other axes as the origin has them; the
        // element is marked for a rebuild.
        [Test]
        public static void PlaceInRowPutsTheIndexthSlotOneStepApart()
        {
            var origin = new Vector3(10f, 20f, 3f);
            var cases = new[] {
                new { vertical = false, index = 1f, expected = new Vector3(10f, 20f, 3f) },
                new { vertical = false, index = 2f, expected = new Vector3(14f, 20f, 3f) },
                new { vertical = false, index = 4f, expected = new Vector3(22f, 20f, 3f) },
                new { vertical = false, index = 0f, expected = new Vector3(6f, 20f, 3f) },
                new { vertical = false, index = 2.5f, expected = new Vector3(16f, 20f, 3f) },
                new { vertical = true, index = 1f, expected = new Vector3(10f, 20f, 3f) },
                new { vertical = true, index = 3f, expected = new Vector3(10f, 5f, 3f) },
            };
            QUIMeshElement element = Make("Slot").AddComponent<QUIMeshElement>();
            foreach (var c in cases)
            {
                element.rebuildMark = false;
                ScreenHelper.PlaceInRow(element, c.vertical, c.index, 4f, -7.5f, origin);
                string label = (c.vertical ? "column" : "row") + " slot " + c.index;
                Assert.AreEqual(c.expected, element.transform.position, label);
                Assert.IsTrue(element.rebuildMark, label + " marked for a rebuild");
            }
            ScreenHelper.PlaceInRow(null, false, 2f, 4f, 4f, origin);
            Clear();
        }

        // Only the x or the y axis is set, the other coordinates kept; another axis or no target
        // changes nothing.
        [Test]
        public static void SetPositionAxisSetsOnlyTheNamedAxis()
        {
            GameObject target = Make("Target");
            var start = new Vector3(1f, 2f, 3f);
            var cases = new[] {
                new { axis = (int)ScreenHelper.Axis.X, expected = new Vector3(9f, 2f, 3f) },
                new { axis = (int)ScreenHelper.Axis.Y, expected = new Vector3(1f, 9f, 3f) },
                new { axis = 2, expected = start },
                new { axis = -1, expected = start },
            };
            foreach (var c in cases)
            {
                target.transform.position = start;
                ScreenHelper.SetPositionAxis(target, 9f, c.axis);
                Assert.AreEqual(c.expected, target.transform.position, "axis " + c.axis);
            }
            ScreenHelper.SetPositionAxis(null, 9f, 0);
            Clear();
        }

        [Test]
        public static void ShowFirstShowsThatManyAndHidesTheRest()
        {
            var entries = new GameObject[3];
            for (int i = 0; i < entries.Length; ++i)
                entries[i] = Make("Entry" + i);
            var cases = new[] {
                new { count = 3, show = true, expected = "111" },
                new { count = 1, show = true, expected = "100" },
                new { count = 0, show = true, expected = "000" },
                new { count = 4, show = true, expected = "000" },  // outside: unchanged
                new { count = -1, show = true, expected = "000" },
                new { count = 2, show = false, expected = "000" },
            };
            foreach (var c in cases)
            {
                ScreenHelper.ShowFirst(entries, c.count, c.show);
                string shown = "";
                foreach (GameObject entry in entries)
                    shown += entry.active ? "1" : "0";
                Assert.AreEqual(c.expected, shown, "count " + c.count);
            }
            Clear();
        }

        [Test]
        public static void ReleaseOtherButtonsReleasesOneButtonOtherThanTheKeptOne()
        {
            GameObject group = Make("Group");
            var buttons = new QUIToggleButton[4];
            for (int i = 0; i < buttons.Length; ++i)
                buttons[i] = Make("Button" + i, group.transform).AddComponent<QUIToggleButton>();
            Func<string> pressed = () => {
                string text = "";
                foreach (QUIToggleButton b in buttons)
                    text += b.pressed ? "1" : "0";
                return text;
            };
            buttons[0].pressed = buttons[2].pressed = buttons[3].pressed = true;
            ScreenHelper.ReleaseOtherButtons(group, 2, false);
            Assert.AreEqual("0011", pressed());
            ScreenHelper.ReleaseOtherButtons(group, 2, false);
            Assert.AreEqual("0010", pressed());
            ScreenHelper.ReleaseOtherButtons(group, 2, false);
            Assert.AreEqual("0010", pressed(), "the kept button stays pressed");
            ScreenHelper.ReleaseOtherButtons(group, 2, true);
            Assert.AreEqual("0000", pressed());
            Clear();
        }

        [Test]
        public static void TheSpinnerStepsOnceEachTwelfthOfASecondAtMostOnceAFrame()
        {
            var spinner = Make("Spinner").AddComponent<LoadingSpinner>();
            GameObject image = Make("Image");
            spinner.spinner = image.transform;
            var cases = new[] {
                new { frame = 0.05, expected = new[] { 0, 30, 30, 60, 60, 90 } },
                new { frame = 0.1, expected = new[] { 30, 60, 90, 120, 150, 180 } },
                new { frame = 0.5, expected = new[] { 30, 60, 90, 120, 150, 180 } },
            };
            // The time manager's first frames advance by a fixed first step.
            GameDataNative.AdvanceFrame(0.05);
            GameDataNative.AdvanceFrame(0.05);
            foreach (var c in cases)
            {
                image.transform.eulerAngles = Vector3.zero;
                spinner.SetVisible(true);
                Assert.IsTrue(image.active);
                for (int i = 0; i < c.expected.Length; ++i)
                {
                    GameDataNative.AdvanceFrame(c.frame);
                    spinner.gameObject.SendMessage("Update");
                    float turned = (360f - image.transform.eulerAngles.z) % 360f;
                    Assert.AreEqual(c.expected[i], Mathf.RoundToInt(turned), "frame " + c.frame + " step " + i);
                }
                spinner.SetVisible(false);
                Assert.IsFalse(image.active);
                Assert.AreEqual(0f, spinner.timer);
            }
            Clear();
        }

        [Test]
        public static void TheBeganTouchBlockerTakesOnlyBeganTouchesInside()
        {
            var blocker = Make("Blocker").AddComponent<BeganTouchBlocker>();
            blocker.size = new Vector2(100, 100);
            var cases = new[] {
                new { phase = QUIInput.Began, x = 10f, blocking = true, taken = true },
                new { phase = QUIInput.Began, x = 300f, blocking = true, taken = false },
                new { phase = QUIInput.Began, x = 10f, blocking = false, taken = false },
                new { phase = QUIInput.Moved, x = 10f, blocking = true, taken = false },
                new { phase = QUIInput.Ended, x = 10f, blocking = true, taken = false },
            };
            foreach (var c in cases)
            {
                blocker.blocking = c.blocking;
                Assert.AreEqual(c.taken, blocker.HandleInput(new QUIInput(0, c.phase, new Vector2(c.x, 0))),
                                "phase " + c.phase + " at " + c.x + " blocking " + c.blocking);
            }
            Clear();
        }

        static TopBar MakeTopBar()
        {
            GameObject holder = Make("TopBar");
            var bar = holder.AddComponent<TopBar>();
            bar.currencyAText = Make("CurrencyA", holder.transform).AddComponent<QUIBitmapText>();
            bar.rankIcon = Make("Rank", holder.transform).AddComponent<QUISprite>();
            return bar;
        }

        [Test]
        public static void TheTopBarShowsCurrencyTextsAsWholeNumbersAboveTheBase()
        {
            TopBar bar = MakeTopBar();
            var cases = new[] {
                new { text = "50", baseValue = 80, shown = "0" },
                new { text = "1E+07", baseValue = 0, shown = "10000000" },
                new { text = "12.5", baseValue = 0, shown = "12" },
                new { text = "110050", baseValue = 50, shown = "110000" },
                new { text = (10000000f).ToString(), baseValue = 0, shown = "10000000" },
                new { text = (12.5f).ToString(), baseValue = 0, shown = "12" },
            };
            foreach (var c in cases)
            {
                bar.SetCurrencyBase(c.baseValue);
                bar.SetCurrencyA(c.text);
                Assert.AreEqual(c.shown, bar.currencyAText.Text, c.text);
                Assert.AreEqual(int.Parse(c.shown), bar.shownCurrencyA, c.text);
            }
            bar.SetRank(1);
            Assert.AreEqual(TopBar.RankFrames[1], bar.rankIcon.FrameName);
            bar.SetRank(4);
            Assert.AreEqual(TopBar.RankFrames[1], bar.rankIcon.FrameName, "rank 4 changes nothing");
            Clear();
        }

        [Test]
        public static void ProgressBarsMoveFromTheirHomesUnderAnOffsetParent()
        {
            TopBar bar = MakeTopBar();
            bar.transform.position = new Vector3(200, 300, 0);
            bar.bar1 = Make("Bar1", bar.transform).transform;
            bar.bar2 = Make("Bar2", bar.transform).transform;
            bar.bar1.transform.localPosition = new Vector3(10, 5, 0);
            bar.bar2.transform.localPosition = new Vector3(-20, -5, 0);
            bar.barFrame = Make("Frame", bar.transform).AddComponent<QUIQuad>();
            bar.barFrame.size = new Vector2(107, 10);
            foreach (float p in new[] { 0.5f, 0.5f, 0.25f, 1.0f, 1.5f, -0.1f, 1.0f })
            {
                bar.SetProgress(p);
                float offset = p < 0 || p > 1 ? 0 : (p - 1) * 100;
                Assert.AreEqual(new Vector3(10 + offset, 5, 0), bar.bar1.transform.localPosition, "progress " + p);
                Assert.AreEqual(new Vector3(-20 + offset, -5, 0), bar.bar2.transform.localPosition, "progress " + p);
            }
            Clear();
        }
    
        [Test]
        public static void SwipeProgressFollowsTheTrackedFingersDrag()
        {
            var swipe = Make("Swipe").AddComponent<SwipeGesture>();
            swipe.transform.position = new Vector3(100, 100, 0);
            swipe.size = new Vector2(200, 100);
            Func<int, int, float, float, float> step = (finger, phase, x, y) => {
                swipe.HandleInput(new QUIInput(finger, phase, new Vector2(x, y)));
                return swipe.GetProgress();
            };
            var cases = new[] {
                // drag length, flick speed, the touches (finger, phase, x, y) and the progress after each
                new { drag = 100f, flick = 1e9f, touches = new float[,] { { 0, 0, 50, 100 }, { 0, 1, 100, 100 }, { 1, 1, 200, 100 }, { 0, 1, 250, 100 }, { 0, 2, 250, 100 }, { 0, 1, 50, 100 } },
                  progress = new[] { 0f, 0.5f, 0.5f, 1f, 1f, 1f } },
                new { drag = 0f, flick = 1e9f, touches = new float[,] { { 0, 0, 50, 100 }, { 0, 1, 50, 100 } }, progress = new[] { 0f, 1f } },
                new { drag = 100f, flick = 1e9f, touches = new float[,] { { 0, 0, 150, 100 }, { 0, 1, 50, 100 } }, progress = new[] { 0f, 0f } },
                new { drag = 100f, flick = 1e9f, touches = new float[,] { { 0, 0, 500, 100 }, { 0, 1, 600, 100 } }, progress = new[] { 0f, 0f } },
                // a release without a move: speed 0 completes only with a flick speed of 0
                new { drag = 100f, flick = 0f, touches = new float[,] { { 0, 0, 50, 100 }, { 0, 2, 50, 100 } }, progress = new[] { 0f, 1f } },
                new { drag = 100f, flick = 10f, touches = new float[,] { { 0, 0, 50, 100 }, { 0, 2, 50, 100 } }, progress = new[] { 0f, 0f } },
            };
            for (int k = 0; k < cases.Length; ++k)
            {
                var c = cases[k];
                swipe.dragLength = c.drag;
                swipe.flickSpeed = c.flick;
                GameDataNative.AdvanceFrame(0.1);
                for (int i = 0; i < c.progress.Length; ++i)
                {
                    if (c.touches[i, 1] == QUIInput.Ended)
                        GameDataNative.AdvanceFrame(0.5);
                    Assert.AreEqual(c.progress[i], step((int)c.touches[i, 0], (int)c.touches[i, 1], c.touches[i, 2], c.touches[i, 3]),
                                    "case " + k + " touch " + i);
                }
                step(0, QUIInput.Ended, 0, 0);
            }
            Assert.IsTrue(swipe.HitTest(new Vector2(100, 50)), "on the bottom edge");
            Assert.IsFalse(swipe.HitTest(new Vector2(100, 150)), "on the top edge");
            Clear();
        }

        [Test]
        public static void PositionsPlacedForTheReferenceScreenMoveOutOnLargerOnes()
        {
            var target = Make("Scaled").transform;
            var cases = new[] {
                new { width = 1136f, height = 640f, x = 100f, y = 50f, toX = 118.33f, toY = 50f },
                new { width = 480f, height = 320f, x = 100f, y = 50f, toX = 100f, toY = 50f },
                new { width = 1024f, height = 768f, x = -90f, y = 64f, toX = -96f, toY = 76.8f },
            };
            foreach (var c in cases)
            {
                target.position = new Vector3(c.x, c.y, 7);
                ScreenScaledPosition.ScaleByScreen(new Rect(0, 0, c.width, c.height), target);
                Assert.IsTrue(Mathf.Abs(target.position.x - c.toX) < 0.01f && Mathf.Abs(target.position.y - c.toY) < 0.01f,
                              c.width + "x" + c.height + ": " + target.position);
                Assert.AreEqual(7f, target.position.z);
            }
            var group = Make("Group").AddComponent<ScreenScaledGroup>();
            group.targets.Add(target);
            group.scaling = false;
            target.position = new Vector3(100, 50, 0);
            group.gameObject.SendMessage("Start");
            Assert.AreEqual(new Vector3(100, 50, 0), target.position, "a cleared group moves nothing");
            Clear();
        }

        static void AreNear(Vector3 expected, Vector3 actual, string message)
        {
            Assert.IsTrue((expected - actual).magnitude < 1e-4f, message + ": expected " + expected + ", got " + actual);
        }

        [Test]
        public static void AbsoluteBoundsHoldEveryRectangleBelowTheRootInWorldSpace()
        {
            // The root sits at (10, 20, 0) through its parent; a rectangle of 4 x 2 one step aside, and
            // one of 2 x 6 turned a quarter about z, doubled and 3 deep.
            Transform parent = Make("Parent").transform;
            parent.position = new Vector3(10, 0, 0);
            Transform root = Make("Root", parent).transform;
            root.localPosition = new Vector3(0, 20, 0);
            AreNear(new Vector3(10, 20, 0), TextMarkup.CalculateAbsoluteBounds(root, false).center,
                    "no rectangles: the root's position");
            Assert.AreEqual(Vector3.zero, TextMarkup.CalculateAbsoluteBounds(root, false).size, "no rectangles: no size");

            Transform flat = Make("Flat", root).transform;
            flat.localPosition = new Vector3(1, 2, 0);
            flat.gameObject.AddComponent<QUIRectControl>().size = new Vector2(4, 2);
            Transform between = Make("Between", root).transform;
            between.localPosition = Vector3.zero;
            Transform turned = Make("Turned", between).transform;
            turned.localPosition = new Vector3(-5, 0, 3);
            turned.localRotation = Quaternion.Euler(0, 0, 90);
            turned.localScale = new Vector3(2, 2, 2);
            turned.gameObject.AddComponent<QUIRectControl>().size = new Vector2(2, 6);

            // Flat covers x 9..13, y 21..23 at z 0; turned covers x -1..11, y 18..22 at z 3.
            Bounds bounds = TextMarkup.CalculateAbsoluteBounds(root, false);
            AreNear(new Vector3(-1, 18, 0), bounds.min, "both rectangles");
            AreNear(new Vector3(13, 23, 3), bounds.max, "both rectangles");
            // The root's own transform does not change the world bounds, only where they are taken from.
            Bounds below = TextMarkup.CalculateAbsoluteBounds(turned, false);
            AreNear(new Vector3(-1, 18, 3), below.min, "the turned rectangle alone");
            AreNear(new Vector3(11, 22, 3), below.max, "the turned rectangle alone");
            // Relative to the root the same rectangles lie 10 left and 20 down.
            Bounds relative = TextMarkup.CalculateRelativeBounds(root, false);
            AreNear(bounds.min - new Vector3(10, 20, 0), relative.min, "relative to the root");
            AreNear(bounds.max - new Vector3(10, 20, 0), relative.max, "relative to the root");
            Clear();
        }
    }
}
