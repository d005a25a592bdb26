using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // Receives the real-time player's end message.
    public class PlayEnds : MonoBehaviour
    {
        public int count;

        void OnPlayed()
        {
            ++count;
        }
    }

    // Scroll lists, drag panels, zoom and the real-time animation player, on the time manager's
    // test clock with fixed frames.
    public static class QUIMotionTests
    {
        static QUIScrollList List(QUIControlRoot root, float[] widths, float spacing)
        {
            QUIScrollList list = Kit.Control<QUIScrollList>("list", root.transform, 0, 0, 0, 40, 20);
            list.spacing = spacing;
            list.CreateContainer();
            Component[] items = new Component[widths.Length];
            for (int i = 0; i < widths.Length; ++i)
                items[i] = Kit.Control<QUIButton>("item " + i, null, 0, 0, -1, widths[i], 10);
            list.AddItems(items);
            return list;
        }

        // One frame of `seconds` on the clock, then the list's frame step.
        static void Frame(QUIScrollList list, double seconds)
        {
            QUINative.AdvanceFrame(seconds);
            list.UpdateMotion();
        }

        [Test]
        public static void ScrollListsLayTheirItemsOutAndScrollWithinTheirRange()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIScrollList list = List(root, new float[] { 10, 20, 30 }, 2);
            try
            {
                float[] expected = { -15, 2, 29 };
                for (int i = 0; i < 3; ++i)
                    Assert.AreEqual(expected[i], list.items[i].transform.localPosition.x, "item " + i);
                Assert.AreEqual(66f, list.contentLength);
                list.ScrollTo(1);
                Assert.AreEqual(-24f, list.container.transform.localPosition.x, "the range is 24");
                list.ScrollTo(float.NaN);
                Assert.AreEqual(1f, list.scrollPosition, "NaN is ignored");
                list.ScrollTo(0);

                // Content exactly as long as the window (with the trailing gap) has no range.
                QUIScrollList exact = List(root, new float[] { 18, 20 }, 2);
                exact.size = new Vector2(44, 20);
                exact.Layout();
                exact.HandleInput(Kit.Record(1, QUIInput.Began, 0, 0));
                exact.HandleInput(Kit.Record(1, QUIInput.Moved, -10, 0));
                Assert.AreEqual(0f, exact.scrollPosition, "no scroll range, no step");
                Assert.AreEqual(0f, exact.container.transform.localPosition.x);
                Kit.DestroyOwn(exact);

                // A vertical list puts the first item's top on the window's top edge.
                QUIScrollList column = List(root, new float[] { 10, 10 }, 2);
                column.direction = ScrollDirection.Vertical;
                column.Layout();
                Assert.AreEqual(5f, column.items[0].transform.localPosition.y);
                Assert.AreEqual(-7f, column.items[1].transform.localPosition.y);
                Kit.DestroyOwn(column);
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        [Test]
        public static void ADragPastTheThresholdScrollsCoastsAndSpringsBack()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIScrollList list = List(root, new float[] { 10, 20, 30 }, 2);
            list.dragThreshold = 5;
            list.cancelOnMove = true;
            try
            {
                QUIButton first = list.items[2].GetComponent<QUIButton>();
                Frame(list, 0.1);
                list.HandleInput(Kit.Record(0, QUIInput.Began, 15, 0));
                Assert.AreSame(first, list.pressedControl, "the item took the touch");
                Assert.IsTrue(first.pressed);
                log.Take();
                // Within the threshold: no drag, but event 1, and the pressed item is reset.
                list.HandleInput(Kit.Record(0, QUIInput.Moved, 18, 8));
                Assert.IsFalse(list.dragging);
                Assert.IsFalse(first.pressed, "cancelOnMove resets the pressed item");
                Assert.IsTrue(log.Take().EndsWith("list 1"));
                // 8 units left since touch-down: the drag starts and scrolls by 8 / 28.
                list.HandleInput(Kit.Record(0, QUIInput.Moved, 7, 0));
                Assert.IsTrue(list.dragging);
                Assert.AreNear(8.0 / 28, list.scrollPosition, 1e-6);
                list.HandleInput(Kit.Record(0, QUIInput.Moved, 3, 0));
                Assert.AreNear(12.0 / 28, list.scrollPosition, 1e-6);
                // A second finger's ended record ends the drag.
                list.HandleInput(Kit.Record(5, QUIInput.Ended, 100, 100));
                Assert.IsFalse(list.touching);
                Assert.IsTrue(list.coasting);
                // Coasting keeps the last step, less 40 % per 0.166 s of real time.
                float before = list.scrollPosition;
                Frame(list, 0.166);
                Assert.AreNear(before + 4.0 / 28 * 0.6, list.scrollPosition, 1e-5);

                // Pulled past the start: damped, then back to exactly 0 after release.
                list.ScrollTo(0);
                list.HandleInput(Kit.Record(0, QUIInput.Began, 0, 0));
                float x = 0;
                for (int i = 0; i < 20; ++i)
                {
                    x += 6;
                    list.HandleInput(Kit.Record(0, QUIInput.Moved, x, 0));
                }
                Assert.IsTrue(list.scrollPosition < 0 && list.scrollPosition >= -list.overscroll,
                              "never beyond overscroll: " + list.scrollPosition);
                list.HandleInput(Kit.Record(0, QUIInput.Ended, x, 0));
                for (int i = 0; i < 200 && list.coasting; ++i)
                    Frame(list, 1.0 / 30);
                Assert.IsFalse(list.coasting, "coasting ends");
                Assert.AreEqual(0f, list.scrollPosition);
                Assert.AreEqual(0f, list.container.transform.localPosition.x);

                // A long frame (a hitch) stops the coasting step rather than reversing it, and
                // springs a list beyond an end onto that end rather than past it.
                // position, step, frame → position after, step after
                object[,] hitches = {
                    { 0.5f, 0.01f, 0.5, 0.5f, 0f },
                    { 0.5f, -0.01f, 2.0, 0.5f, 0f },
                    { 1.2f, 0f, 0.5, 1f, 0f },
                    { -0.1f, 0f, 0.4, 0f, 0f },
                };
                for (int i = 0; i < hitches.GetLength(0); ++i)
                {
                    Frame(list, 1.0 / 30);
                    list.scrollPosition = (float)hitches[i, 0];
                    list.scrollStep = (float)hitches[i, 1];
                    list.coasting = true;
                    Frame(list, (double)hitches[i, 2]);
                    Assert.AreNear((float)hitches[i, 3], list.scrollPosition, 1e-6, "hitch " + i + ": position");
                    Assert.AreEqual((float)hitches[i, 4], list.scrollStep, "hitch " + i + ": step");
                    Assert.IsFalse(list.coasting, "hitch " + i + ": at rest");
                }
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        static QUIDragPanel Panel(QUIControlRoot root, float[] snapX)
        {
            QUIDragPanel panel = Kit.Control<QUIDragPanel>("panel", root.transform, 0, 0, 0, 400, 400);
            panel.content = Kit.Object("content", panel.transform, 0, 0, 0);
            panel.content.AddComponent<QUIControl>();
            panel.softMin = new Vector2(-50, -50);
            panel.softMax = new Vector2(50, 50);
            panel.hardMin = new Vector2(-150, -150);
            panel.hardMax = new Vector2(150, 150);
            panel.snapPointsX = snapX;
            return panel;
        }

        static void Frame(QUIDragPanel panel, double seconds)
        {
            QUINative.AdvanceFrame(seconds);
            panel.UpdateVelocity(Time.deltaTime);
        }

        [Test]
        public static void DragPanelsDampBeyondTheSoftLimitsAndSnapByFlicks()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIDragPanel panel = Panel(root, null);
            try
            {
                QUINative.AdvanceFrame(0.1);
                QUINative.AdvanceFrame(0.1);
                Assert.AreNear(0.1, Time.deltaTime, 1e-6, "the clock's frame");
                // Thresholds of 3: 3 units do not start a drag, 3.5 do, with the whole movement.
                panel.HandleInput(Kit.Record(0, QUIInput.Began, 0, 0));
                panel.HandleInput(Kit.Record(0, QUIInput.Moved, 3, 3));
                Assert.IsFalse(panel.dragStarted);
                panel.HandleInput(Kit.Record(0, QUIInput.Moved, 3.5f, 0));
                Assert.IsTrue(panel.dragStarted);
                Assert.AreEqual(3.5f, panel.content.transform.localPosition.x);
                Assert.AreEqual("panel 1, panel 2 3.5 0", log.Take());
                // Beyond the soft maximum, 10 units more move the content 2.5.
                panel.panelPosition = new Vector2(60, 0);
                panel.HandleInput(Kit.Record(0, QUIInput.Moved, 13.5f, 0));
                Assert.AreEqual(62.5f, panel.panelPosition.x);
                panel.HandleInput(Kit.Record(1, QUIInput.Moved, 100, 0));
                Assert.AreEqual(62.5f, panel.panelPosition.x, "another finger is ignored");
                Assert.IsTrue(panel.HandleInput(Kit.Record(0, QUIInput.Ended, 13.5f, 0)), "a drag's end is taken");
                // Without snap points: the velocity fades, then the spring pulls it inside.
                for (int i = 0; i < 400 && panel.coasting; ++i)
                    Frame(panel, 1.0 / 30);
                Assert.IsFalse(panel.coasting);
                Assert.IsTrue(panel.panelPosition.x <= 50, "inside the soft limit: " + panel.panelPosition.x);
                Assert.IsTrue(log.Take().EndsWith("panel 3"), "the motion's end");
                Kit.DestroyOwn(panel);

                // snap points, finger path, frame moves → where it rests
                object[,] cases = {
                    { new float[] { 10, 20, 30, 40 }, 100f },
                    { new float[] { 10, 20, 30, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40 }, 0f },
                    { new float[0], 0f },
                };
                for (int c = 0; c < cases.GetLength(0); ++c)
                {
                    panel = Panel(root, new float[] { -100, 0, 100 });
                    panel.HandleInput(Kit.Record(0, QUIInput.Began, 0, 0));
                    foreach (float position in (float[])cases[c, 0])
                    {
                        panel.HandleInput(Kit.Record(0, QUIInput.Moved, position, 0));
                        Frame(panel, 0.1);
                    }
                    panel.HandleInput(Kit.Record(0, QUIInput.Ended, 0, 0));
                    for (int i = 0; i < 400 && panel.coasting; ++i)
                        Frame(panel, 1.0 / 30);
                    Assert.IsFalse(panel.coasting, "case " + c);
                    Assert.AreEqual((float)cases[c, 1], panel.panelPosition.x, "case " + c);
                    Kit.DestroyOwn(panel);
                }
                // A tap glides to the nearest snap position.
                panel = Panel(root, new float[] { -100, 0, 100 });
                panel.panelPosition = new Vector2(70, 0);
                Kit.Tap(panel, 0, 0);
                for (int i = 0; i < 400 && panel.coasting; ++i)
                    Frame(panel, 1.0 / 30);
                Assert.AreEqual(100f, panel.panelPosition.x);
                Assert.AreEqual(100f, panel.content.transform.localPosition.x);
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        [Test]
        public static void ZoomReportsTheChangeOfTheFingersDistance()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIZoom zoom = Kit.Control<QUIZoom>("zoom", root.transform, 0, 0, 0, 400, 400);
            try
            {
                zoom.HandleInput(Kit.Record(0, QUIInput.Began, -50, 0));
                Assert.AreEqual("", log.Take(), "one finger: nothing");
                zoom.HandleInput(Kit.Record(1, QUIInput.Began, 50, 0));
                zoom.HandleInput(Kit.Record(1, QUIInput.Moved, 60, 0));
                zoom.HandleInput(Kit.Record(1, QUIInput.Moved, 70, 0));
                Assert.AreEqual("zoom 1, zoom 2 10 0, zoom 2 10 0", log.Take());
                zoom.HandleInput(Kit.Record(1, QUIInput.Moved, 300, 0));
                Assert.AreEqual("", log.Take(), "a move outside does not count");
                // A third finger takes slot nextSlot (0): the old zoom ends, a new one begins.
                zoom.HandleInput(Kit.Record(2, QUIInput.Began, 70, 30));
                Assert.AreEqual("zoom 3, zoom 1", log.Take());
                Assert.AreEqual(30f, zoom.lastDistance);
                Assert.IsFalse(zoom.HandleInput(Kit.Record(0, QUIInput.Ended, 0, 0)), "a finger no slot holds");
                Assert.IsTrue(zoom.HandleInput(Kit.Record(2, QUIInput.Ended, 0, 0)));
                Assert.AreEqual("zoom 3", log.Take());
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        static Animation Animated(out PlayEnds ends)
        {
            GameObject host = new GameObject("animated");
            ends = host.AddComponent<PlayEnds>();
            Animation animation = host.AddComponent<Animation>();
            animation.AddClip(QUINative.MakeMoveClip("short", 1, 0, 10), "short");
            animation.AddClip(QUINative.MakeMoveClip("long", 3, 0, 30), "long");
            return animation;
        }

        [Test]
        public static void TheRealTimePlayerRunsAtATimeScaleOfZeroAndEndsOnce()
        {
            PlayEnds ends;
            Animation animation = Animated(out ends);
            QUINative.SetTimeScale(0);
            try
            {
                QUINative.AdvanceFrame(0.25);
                QUIAnimationPlayer player = QUIAnimationPlayer.Play(animation, "short", 1, 0, 0);
                player.finishedMessage = "OnPlayed";
                for (int frame = 0; frame < 3; ++frame)
                {
                    QUINative.AdvanceFrame(0.25);
                    Assert.AreEqual(0f, Time.deltaTime, "the game's time stands still");
                    player.Refresh();
                    Assert.IsTrue(player.enabled, "frame " + frame);
                }
                Assert.AreNear(0.75, animation["short"].time, 1e-5);
                Assert.AreNear(7.5, animation.transform.localPosition.x, 1e-4, "sampled");
                // Real time is read in float seconds since start-up: a little over the last quarter.
                QUINative.AdvanceFrame(0.2501);
                player.Refresh();
                Assert.AreEqual(1f, animation["short"].time, "clamped at the end");
                Assert.AreEqual(1, ends.count, "after one real second");
                Assert.IsFalse(player.enabled);
                Assert.AreEqual(0f, animation["long"].time, "the other clip does not run");
                player.Refresh();
                Assert.AreEqual(1, ends.count, "once");

                // Direction 0 after a forward play plays backward, from the clip's end.
                player.PlayClip("short", 0);
                Assert.AreEqual(-1, player.playDirection);
                Assert.IsTrue(animation["short"].speed < 0);
                QUINative.AdvanceFrame(0.5);
                player.Refresh();
                Assert.AreNear(0.5, animation["short"].time, 1e-5);

                // Disable condition 1: a forward play's end deactivates the object.
                QUIAnimationPlayer.Play(animation, "short", 1, 0, 1);
                QUINative.AdvanceFrame(2);
                player.Refresh();
                Assert.IsFalse(animation.gameObject.active);
                Assert.IsNull(QUIAnimationPlayer.Play(animation, "short", 1, 0, 0), "an inactive object is not played");
                Assert.IsNotNull(QUIAnimationPlayer.Play(animation, "short", 1, 1, 0));
                Assert.IsTrue(animation.gameObject.active);
            }
            finally
            {
                QUINative.SetTimeScale(1);
                Kit.Destroy(animation);
            }
        }

        [Test]
        public static void AClipPlayerAddsItsClipOnceAndReplaysItWhenLooping()
        {
            PlayEnds ends;
            Animation animation = Animated(out ends);
            try
            {
                QUIClipPlayer clips = animation.gameObject.AddComponent<QUIClipPlayer>();
                clips.clip = animation.GetClip("short");
                clips.Play();
                Assert.AreEqual(2, animation.GetStateCount(), "the clip already held is not added again");
                clips.clip = QUINative.MakeMoveClip("other", 1, 0, 5);
                clips.Play();
                Assert.AreEqual(3, animation.GetStateCount(), "a new clip is added under its name");
                QUIAnimationPlayer player = clips.player;
                player.finishedMessage = "OnClipEnded";
                QUINative.AdvanceFrame(1.5);
                player.Refresh();
                Assert.IsTrue(clips.clipEnded);
                Assert.IsFalse(player.enabled);
                clips.loop = true;
                clips.SendMessage("Update", 0);
                Assert.IsFalse(clips.clipEnded, "replayed");
                Assert.IsTrue(player.enabled);
                Assert.AreEqual(0f, animation["other"].time, "from the start");
            }
            finally
            {
                Kit.Destroy(animation);
            }
        }

        [Test]
        public static void GridsPlaceTheActiveChildrenInRowsAndTargetsClipTheirSprites()
        {
            GameObject grid = new GameObject("grid");
            QUIGridLayout layout = grid.AddComponent<QUIGridLayout>();
            layout.maxPerLine = 3;
            layout.cellWidth = 100;
            layout.cellHeight = 50;
            GameObject[] children = new GameObject[5];
            for (int i = 0; i < 5; ++i)
                children[i] = Kit.Object("cell " + i, grid.transform, 0, 0, 0);
            children[1].active = false;
            try
            {
                layout.Reposition();
                Assert.AreEqual(new Vector3(200, 0, 0), children[3].transform.localPosition, "the third active child");
                Assert.AreEqual(new Vector3(0, -50, 0), children[4].transform.localPosition, "the fourth");
                layout.hideInactive = false;
                layout.Reposition();
                Assert.AreEqual(new Vector3(100, 0, 0), children[1].transform.localPosition, "an inactive child takes a cell");

                QUITargetControl target = grid.AddComponent<QUITargetControl>();
                QUISprite hidden = children[1].AddComponent<QUISprite>();
                QUIQuad quad = Kit.Quad("clip", null, 0, 0, 10, 10);
                target.SetTarget(quad);
                Assert.IsTrue(hidden.alwaysRebuild);
                Assert.AreSame(quad.gameObject, hidden.clipObject);
                target.SetTarget(null);
                Assert.IsFalse(hidden.alwaysRebuild, "also on an inactive object");
                Assert.IsNull(hidden.clipObject);
                Kit.Destroy(quad);
            }
            finally
            {
                Kit.Destroy(layout);
            }
        }
    }
}
