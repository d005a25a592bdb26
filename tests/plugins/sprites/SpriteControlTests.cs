using System.Collections.Generic;
using ZentroEngine;
using H = ZentroTests.SpriteHost;

namespace ZentroTests
{
    public static class SpriteControlTests
    {
        sealed class Recorder : UIControlListener
        {
            public readonly List<string> events = new List<string>();

            public void OnControlEvent(UIControl control, int controlEvent, float a, float b)
            {
                events.Add(control.Id + ":" + controlEvent + ":" + Mathf.Round(a * 100) / 100 + ":" + Mathf.Round(b * 100) / 100);
            }

            public string Take()
            {
                string all = string.Join(" ", events.ToArray());
                events.Clear();
                return all;
            }
        }

        static UITouchInner T(int finger, float x, float y, int phase) { return new UITouchInner(finger, new Vector2(x, y), phase); }

        static UIControlManager Manager(Recorder recorder)
        {
            var manager = H.Track(new GameObject("controls")).AddComponent<UIControlManager>();
            manager.Init(9, 1, false);
            manager.Setup();
            manager.SetListener(recorder);
            return manager;
        }

        [Test]
        public static void TouchesGoToTheTopmostEnabledControlThatTakesThem()
        {
            var recorder = new Recorder();
            UIControlManager manager = Manager(recorder);
            float[] camera = H.CameraState(manager.SpriteCamera.Camera);
            Assert.AreEqual(512.0f, camera[0], "layer 9");
            Assert.AreEqual(4.0f, camera[1], "clear off: draws over the screen");
            Assert.AreEqual(1.0f, camera[5], "depth 1");

            var below = new UIPushButton { Id = 1, Rect = new Rect(0, 0, 50, 50) };
            var above = new UIPushButton { Id = 2, Rect = new Rect(0, 0, 50, 50) };
            manager.AddControl(below);
            manager.AddControl(above);
            Assert.AreSame(manager, above.Host);
            var edges = new[] {
                new { x = 0f, y = 0f, hit = true }, new { x = 50f, y = 10f, hit = false }, new { x = 10f, y = 50f, hit = false },
                new { x = 49.9f, y = 49.9f, hit = true },
            };
            foreach (var e in edges)
                Assert.AreEqual(e.hit, above.HitTest(e.x, e.y), "(" + e.x + ", " + e.y + ") of (0, 0, 50, 50)");
            above.SetClipRect(new Rect(0, 0, 20, 20));
            Assert.IsFalse(above.HitTest(30, 30), "the clip rectangle restricts hits");
            ((UIControl)above).ClearClipRect();
            Assert.IsFalse(above.Sprites[0].ClipEnabled, "cleared through a UIControl reference, the sprites too");

            Assert.IsTrue(manager.HandleInput(T(0, 10, 10, 0)));
            Assert.AreEqual(1, above.State, "the later control gets the touch");
            Assert.AreEqual(0, below.State, "and consumes it");
            manager.HandleInput(T(0, 10, 10, 3));
            Assert.AreEqual("2:0:0:0", recorder.Take());

            above.Enabled = false;
            above.Visible = false;
            manager.HandleInput(T(0, 10, 10, 0));
            manager.HandleInput(T(0, 10, 10, 3));
            Assert.AreEqual("1:0:0:0", recorder.Take(), "a disabled control gets no touches");
            below.Visible = false;
            manager.HandleInput(T(0, 10, 10, 0));
            manager.HandleInput(T(0, 10, 10, 3));
            Assert.AreEqual("1:0:0:0", recorder.Take(), "an invisible one still does");

            manager.SetListener(null);
            manager.HandleInput(T(0, 10, 10, 0));
            manager.HandleInput(T(0, 10, 10, 3));
            manager.SetListener(recorder);
            Assert.AreEqual("", recorder.Take(), "no listener: the event is dropped");
            H.Clear();
        }

        [Test]
        public static void CancelledFingersLetGoAndGesturesEndWhereverTheyLift()
        {
            var recorder = new Recorder();
            UIControlManager manager = Manager(recorder);
            var toggle = new UIToggleButton { Id = 1, Rect = new Rect(0, 0, 50, 50) };
            var knob = new UIKnob { Id = 2, Rect = new Rect(100, 0, 50, 50) };
            var drag = new UIDragArea { Id = 3, Rect = new Rect(0, 100, 100, 100), ThresholdX = 10, ThresholdY = 10 };
            var rotate = new UIRotateArea { Id = 4, Rect = new Rect(200, 100, 100, 100) };
            var zoom = new UIZoom { Id = 5, Rect = new Rect(0, 300, 300, 100) };
            foreach (UIControl c in new UIControl[] { toggle, knob, drag, rotate, zoom })
                manager.AddControl(c);

            // A cancelled tap switches nothing and frees the finger: the next tap switches.
            manager.HandleInput(T(0, 10, 10, 0));
            manager.HandleInput(T(0, 10, 10, 4));
            manager.HandleInput(T(1, 10, 10, 0));
            manager.HandleInput(T(1, 10, 10, 3));
            Assert.AreEqual("1:0:0:0", recorder.Take());
            // A knob whose finger is cancelled is released.
            manager.HandleInput(T(0, 135, 25, 0));
            manager.HandleInput(T(0, 125, 0, 1));
            manager.HandleInput(T(0, 125, 0, 4));
            Assert.AreEqual("2:0:0:0 2:1:4.71:0 2:2:0:0", recorder.Take(), "below the centre: 3 pi / 2");
            Assert.AreEqual(0, knob.State);

            // 4 then 7 to the right start the drag; it ends on a cancel outside its area.
            manager.HandleInput(T(0, 10, 110, 0));
            manager.HandleInput(T(0, 14, 110, 1));
            Assert.AreEqual("", recorder.Take(), "below the threshold");
            manager.HandleInput(T(0, 21, 110, 1));
            manager.HandleInput(T(0, 150, 110, 1));
            manager.HandleInput(T(0, 150, 110, 4));
            Assert.AreEqual("3:0:0:0 3:1:11:0 3:2:0:0", recorder.Take());

            // The rotate area's change wraps: from angle 6.2 to 0.1 is about +0.18.
            float cx = 250, cy = 150;
            manager.HandleInput(T(0, cx + 40 * Mathf.Cos(6.2f), cy + 40 * Mathf.Sin(6.2f), 0));
            manager.HandleInput(T(0, cx + 40 * Mathf.Cos(0.1f), cy + 40 * Mathf.Sin(0.1f), 1));
            manager.HandleInput(T(0, 500, 500, 3));
            Assert.AreEqual("4:0:0:0 4:1:0.18:0 4:2:0:0", recorder.Take(), "and ends outside its area");

            // Zoom: a move outside is ignored, the next one inside reports the whole change; a
            // cancelled finger frees its slot and ends the pinch.
            manager.HandleInput(T(1, 100, 350, 0));
            manager.HandleInput(T(2, 200, 350, 0));
            manager.HandleInput(T(2, 400, 350, 1));
            manager.HandleInput(T(2, 250, 350, 1));
            manager.HandleInput(T(2, 250, 350, 4));
            Assert.IsFalse(manager.HandleInput(T(1, 100, 350, 3)), "the second lift reports nothing");
            Assert.AreEqual("5:0:0:0 5:1:50:0 5:2:0:0", recorder.Take());
            Assert.IsFalse(zoom.Zooming);
            H.Clear();
        }

        // Removes every control of the manager when a pinch starts.
        sealed class Clearer : UIControlListener
        {
            public UIControlManager manager;
            public int pinches;

            public void OnControlEvent(UIControl control, int controlEvent, float a, float b)
            {
                if (controlEvent != 0)
                    return;
                ++pinches;
                manager.RemoveAllControls();
            }
        }

        [Test]
        public static void AListenerThatRemovesControlsOnAPinchStartEndsTheWalk()
        {
            var clearer = new Clearer();
            UIControlManager manager = Manager(null);
            clearer.manager = manager;
            manager.SetListener(clearer);
            var below = new UIPushButton { Id = 1, Rect = new Rect(0, 0, 300, 400) };
            manager.AddControl(below);
            manager.AddControl(new UIPushButton { Id = 2, Rect = new Rect(400, 0, 50, 50) });
            manager.AddControl(new UIZoom { Id = 3, Rect = new Rect(0, 300, 300, 100) });
            Assert.IsTrue(manager.HandleInput(T(1, 100, 350, 0)), "one finger: the zoom lets the touch through");
            Assert.AreEqual(1, below.State, "to the button below");
            Assert.IsFalse(manager.HandleInput(T(2, 200, 350, 0)), "the pinch starts and its listener removes everything");
            Assert.AreEqual(1, clearer.pinches);
            Assert.IsFalse(manager.HandleInput(T(3, 10, 10, 0)), "no control is left to take a touch");
            H.Clear();
        }

        [Test]
        public static void TheManagerDrawsVisibleControlsInOrderThroughItsBatch()
        {
            var recorder = new Recorder();
            UIControlManager manager = Manager(recorder);
            Material a = H.Atlas(64, 64), b = H.Atlas(64, 64);
            var push = new UIPushButton { Rect = new Rect(0, 0, 32, 32) };
            for (int i = 0; i < 3; ++i)
                push.SetStateSprite(i, a, new Rect(i * 16, 0, 16, 16));
            push.SetIcon(b, new Rect(0, 16, 8, 8), new Vector2(2, 3));
            var image = new UIImage { Rect = new Rect(100, 100, 20, 20) };
            image.SetSprite(b, new Rect(0, 0, 20, 20));
            manager.AddControl(push);
            manager.AddControl(image);
            Assert.Throws<System.ArgumentOutOfRangeException>(() => push.SetStateSprite(3, a, new Rect(0, 0, 1, 1)));

            PluginHost.RunFrames(1, 1.0 / 60);
            Assert.AreEqual(2, manager.Batch.Count, "state sprite 0 and the picture");
            Assert.AreEqual(new Vector2(16, 16), push.Sprites[0].Position, "state sprites at the centre");
            Assert.AreEqual(new Vector2(110, 110), image.Sprites[0].Position);
            manager.HandleInput(T(0, 5, 5, 0));
            PluginHost.RunFrames(1, 1.0 / 60);
            Assert.AreEqual(2, manager.Batch.Filter.mesh.subMeshCount, "the pressed state's sprite and its icon, then the picture");
            Assert.AreEqual(3, manager.Batch.Count);
            Assert.AreEqual(new Vector2(18, 19), push.Icon.Position, "the icon at the centre and its offset");
            push.Enabled = false;
            PluginHost.RunFrames(1, 1.0 / 60);
            Assert.AreEqual(2, manager.Batch.Count, "a disabled button shows its third sprite");
            image.Visible = false;
            PluginHost.RunFrames(1, 1.0 / 60);
            Assert.AreEqual(1, manager.Batch.Count);
            H.Clear();
        }
    }
}
