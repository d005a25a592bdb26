using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // A gesture whose progress and state the test sets.
    public class SetGesture : QUIGesture
    {
        public override bool HandleInput(QUIInput input)
        {
            return false;
        }
    }

    // Counts the page changes it observes.
    public class CountingObserver : QUIPageFrameObserver
    {
        public int calls;

        public override void OnPagesChanged(QUIPageFrame frame)
        {
            ++calls;
        }
    }

    // Page frames turning pages by their clips.
    public static class QUIPageTests
    {
        static readonly string[] Roles = { "in forward", "out forward", "in backward", "out backward" };

        static QUIPage Page(string name, Transform parent)
        {
            QUIPage page = Kit.Control<QUIPage>(name, parent, 0, 0, 0, 100, 100);
            Animation animation = page.gameObject.AddComponent<Animation>();
            // Clips of 2 s moving the page from 0 to 100 (in) or 100 to 0 (out).
            for (int i = 0; i < Roles.Length; ++i)
            {
                bool comingIn = i % 2 == 0;
                animation.AddClip(QUINative.MakeMoveClip(name + " " + Roles[i], 2, comingIn ? 100 : 0, comingIn ? 0 : 100),
                                  name + " " + Roles[i]);
            }
            page.SetupAnimationEvents();
            return page;
        }

        static QUIPageFrame Frame(out SetGesture next, out SetGesture previous)
        {
            QUIPageFrame frame = Kit.Control<QUIPageFrame>("frame", null, 0, 0, 0, 300, 300);
            next = frame.gameObject.AddComponent<SetGesture>();
            previous = frame.gameObject.AddComponent<SetGesture>();
            frame.nextGesture = next;
            frame.previousGesture = previous;
            for (int i = 0; i < 3; ++i)
                frame.AddPage(Page("page " + i, frame.transform));
            frame.CurrentIndex = 0;
            return frame;
        }

        static void Swipe(QUIPageFrame frame, SetGesture gesture, float progress, bool finished)
        {
            gesture.progress = progress;
            gesture.isFinished = finished;
            frame.HandleInput(Kit.Record(0, finished ? QUIInput.Ended : QUIInput.Moved, 0, 0));
            gesture.progress = 0;
            gesture.isFinished = true;
        }

        static float StateTime(QUIPageFrame frame, int page, QUIPage.AnimationFlag flag)
        {
            return frame.pages[page].GetState(flag).time;
        }

        [Test]
        public static void FinishedSwipesTurnAtTheThresholdAndSnapBackBelowIt()
        {
            SetGesture next, previous;
            QUIPageFrame frame = Frame(out next, out previous);
            CountingObserver observer = Kit.Object("observer", null, 0, 0, 0).AddComponent<CountingObserver>();
            observer.SetPageFrame(frame);
            observer.Rebind();
            observer.Rebind();
            try
            {
                Assert.AreEqual("page 0 out forward", frame.pages[0].GetClipName(QUIPage.AnimationFlag.OutForward));
                // current index, gesture, progress → index after, counters (forward, backward)
                object[,] cases = {
                    { 0, "next", 0.5f, 1, 2, 0 },
                    { 0, "next", 0.49f, 0, 0, 2 },
                    { 2, "next", 0.9f, 2, 0, 1 },
                    { 0, "previous", 0.9f, 0, 0, 1 },
                    { 2, "previous", 0.5f, 1, 2, 0 },
                };
                for (int i = 0; i < cases.GetLength(0); ++i)
                {
                    frame.CurrentIndex = (int)cases[i, 0];
                    observer.calls = 0;
                    Swipe(frame, (string)cases[i, 1] == "next" ? next : previous, (float)cases[i, 2], true);
                    Assert.AreEqual((int)cases[i, 3], frame.CurrentIndex, "case " + i);
                    Assert.AreEqual((int)cases[i, 4] + " " + (int)cases[i, 5], frame.forwardCount + " " + frame.backwardCount, "case " + i);
                    Assert.AreEqual((int)cases[i, 0] != (int)cases[i, 3] ? 1 : 0, observer.calls, "case " + i + ": one change per turn");
                    // While the clips play the frame takes no input.
                    Assert.IsTrue(frame.IsAnimating);
                    Swipe(frame, next, 0.9f, true);
                    Assert.AreEqual((int)cases[i, 3], frame.CurrentIndex, "case " + i + ": ignored while animating");
                    frame.ClearAnimationCounters();
                }
                // The clips' ends and starts bring the counters down.
                frame.forwardCount = 1;
                frame.backwardCount = 1;
                frame.pages[1].OnAnimationEnded();
                frame.pages[1].OnAnimationStarted();
                Assert.IsFalse(frame.IsAnimating);
            }
            finally
            {
                Kit.Destroy(frame, observer);
            }
        }

        [Test]
        public static void DragsSampleBothClipsAndImmediateTurnsJumpToTheirEnds()
        {
            SetGesture next, previous;
            QUIPageFrame frame = Frame(out next, out previous);
            try
            {
                Swipe(frame, next, 0.3f, false);
                Assert.AreNear(0.6, StateTime(frame, 0, QUIPage.AnimationFlag.OutForward), 1e-5, "30 % of the leaving clip");
                Assert.AreNear(0.6, StateTime(frame, 1, QUIPage.AnimationFlag.InForward), 1e-5, "30 % of the coming clip");
                Assert.AreNear(30, frame.pages[0].transform.localPosition.x, 1e-3, "the leaving page sampled");
                Assert.AreNear(70, frame.pages[1].transform.localPosition.x, 1e-3, "the coming page sampled");
                Assert.AreEqual(0, frame.CurrentIndex);
                Assert.IsFalse(frame.IsAnimating);

                frame.NextPage(true);
                Assert.AreEqual(1, frame.CurrentIndex);
                Assert.AreNear(2, StateTime(frame, 0, QUIPage.AnimationFlag.OutForward), 1e-5);
                Assert.AreNear(2, StateTime(frame, 1, QUIPage.AnimationFlag.InForward), 1e-5);
                Assert.AreNear(0, frame.pages[1].transform.localPosition.x, 1e-3, "the new page in place");
                Assert.IsFalse(frame.IsAnimating, "no counters for an immediate turn");
                frame.PreviousPage(true);
                Assert.AreEqual(0, frame.CurrentIndex);
            }
            finally
            {
                Kit.Destroy(frame);
            }
        }

        [Test]
        public static void ClipsAreMarkedOncePerClipEvenWhenLoadedAgainUnderTheirId()
        {
            QUIPage first = Kit.Control<QUIPage>("first", null, 0, 0, 0, 100, 100);
            QUIPage second = Kit.Control<QUIPage>("second", null, 0, 0, 0, 100, 100);
            QUIPage later = Kit.Control<QUIPage>("later", null, 0, 0, 0, 100, 100);
            AnimationClip shared = QUINative.MakeMoveClip("shared", 1, 0, 10);
            AnimationClip again = null;
            try
            {
                foreach (QUIPage page in new QUIPage[] { first, second })
                {
                    page.gameObject.AddComponent<Animation>().AddClip(shared, "shared");
                    page.SetupAnimationEvents();
                }
                Assert.AreEqual(2, QUINative.ClipEventCount(shared), "one start and one end for the clip two pages share");
                // The level that held the clip is gone; a later one loads it again from its file.
                int id = shared.GetInstanceID();
                Kit.Destroy(first, second);
                first = second = null;
                Object.DestroyImmediate(shared);
                again = QUINative.MakeMoveClipWithID("shared", 1, 0, 10, id);
                Assert.AreEqual(id, again.GetInstanceID());
                Assert.AreEqual(0, QUINative.ClipEventCount(again));
                later.gameObject.AddComponent<Animation>().AddClip(again, "shared");
                later.SetupAnimationEvents();
                Assert.AreEqual(2, QUINative.ClipEventCount(again), "the clip loaded again is marked again");
            }
            finally
            {
                Kit.Destroy(first, second, later);
                if (again != null)
                    Object.DestroyImmediate(again);
            }
        }

        [Test]
        public static void PagesWithoutTheirFourStatesAreRefusedByName()
        {
            SetGesture next, previous;
            QUIPageFrame frame = Frame(out next, out previous);
            try
            {
                QUIPage bare = Kit.Control<QUIPage>("bare page", frame.transform, 0, 0, 0, 100, 100);
                QUIPage twoStates = Kit.Control<QUIPage>("two-state page", frame.transform, 0, 0, 0, 100, 100);
                Animation animation = twoStates.gameObject.AddComponent<Animation>();
                animation.AddClip(QUINative.MakeMoveClip("two in", 1, 100, 0), "two in");
                animation.AddClip(QUINative.MakeMoveClip("two out", 1, 0, 100), "two out");
                // page, how it is reached → what the log names
                object[,] cases = {
                    { bare, "next", "The page bare page has no Animation" },
                    { twoStates, "previous", "The page two-state page has 2 of the four animation states" },
                };
                for (int i = 0; i < cases.GetLength(0); ++i)
                {
                    QUIPage page = (QUIPage)cases[i, 0];
                    QUINative.TakeLog();
                    page.SetupAnimationEvents();
                    frame.InsertPage(1, page);
                    frame.CurrentIndex = (string)cases[i, 1] == "next" ? 0 : 2;
                    Swipe(frame, (string)cases[i, 1] == "next" ? next : previous, 0.3f, false);
                    Swipe(frame, (string)cases[i, 1] == "next" ? next : previous, 0.9f, true);
                    string log = QUINative.TakeLog();
                    Assert.IsTrue(log.Contains((string)cases[i, 2]), "case " + i + ": " + log);
                    Assert.AreEqual(1, frame.CurrentIndex, "case " + i + ": the turn reaches the page");
                    Assert.AreEqual(1, frame.forwardCount, "case " + i + ": only the complete page's clip plays");
                    frame.ClearAnimationCounters();
                    // Dragged and snapped back again: no second report, and nothing thrown.
                    Swipe(frame, next, 0.2f, false);
                    Swipe(frame, next, 0.2f, true);
                    Assert.AreEqual("", QUINative.TakeLog(), "case " + i + ": said once");
                    frame.ClearAnimationCounters();
                    frame.RemovePage(page, false);
                }
            }
            finally
            {
                Kit.Destroy(frame);
            }
        }

        [Test]
        public static void RemovingAPageKeepsTheCurrentPageCurrent()
        {
            SetGesture next, previous;
            QUIPageFrame frame = Frame(out next, out previous);
            int changes = 0;
            frame.AddPagesChangedListener(delegate(QUIPageFrame f) { ++changes; });
            try
            {
                QUIPage third = frame.pages[2];
                frame.CurrentIndex = 2;
                frame.RemovePageAt(0, false);
                Assert.AreEqual(1, frame.CurrentIndex);
                Assert.AreSame(third, frame.pages[frame.CurrentIndex], "the same page stays current");
                Assert.AreEqual(1, changes);
                frame.RemovePageAt(5, false);
                frame.RemovePage(null, false);
                Assert.AreEqual(1, changes, "nothing removed, nothing raised");
                frame.RemovePage(third, true);
                Assert.AreEqual(0, frame.CurrentIndex, "the current last page gone: the one before");
                Assert.AreEqual(1, frame.PageCount);
                // A page no longer in the frame no longer counts its clips.
                frame.forwardCount = 1;
                third.OnAnimationEnded();
                Assert.AreEqual(1, frame.forwardCount);
            }
            finally
            {
                Kit.Destroy(frame);
            }
        }
    }
}
