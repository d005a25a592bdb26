using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // A receiver that records the records it is offered and consumes them when told.
    public sealed class RecordingReceiver : QUIInputReceiver
    {
        public bool consume;
        public List<string> seen = new List<string>();

        public override bool HandleInput(QUIInput record)
        {
            seen.Add(name + ":" + record.phase);
            return consume;
        }
    }

    // A control that records the records it is offered and consumes them when told.
    public sealed class RecordingControl : QUIControl
    {
        public bool consume;
        public static List<string> seen = new List<string>();

        public override bool HandleInput(QUIInput input)
        {
            seen.Add(name);
            return consume;
        }
    }

    public static class QUIControlTests
    {
        [Test]
        public static void RectangleHitTestsAreExactInWorldSpace()
        {
            QUIRectControl plain = Kit.Control<QUIRectControl>("plain", null, 0, 0, 0, 100, 50);
            QUIRectControl empty = Kit.Control<QUIRectControl>("empty", null, 0, 0, 0, 0, 0);
            QUIRectControl turned = Kit.Control<QUIRectControl>("turned", null, 0, 0, 0, 100, 50);
            turned.transform.localEulerAngles = new Vector3(0, 0, 90);
            QUIRectControl diagonal = Kit.Control<QUIRectControl>("diagonal", null, 10, 10, 5, 100, 50);
            diagonal.transform.localEulerAngles = new Vector3(0, 0, 45);
            diagonal.transform.localScale = new Vector3(2, 1, 1);
            object[,] cases = {
                // control, x, y, inside
                { plain, -50f, -25f, true }, { plain, 0f, 0f, true }, { plain, 49.9f, 24.9f, true },
                { plain, 50f, 0f, false }, { plain, 0f, 25f, false }, { plain, -50.1f, 0f, false },
                { empty, 0f, 0f, false }, { empty, -0.001f, -0.001f, false },
                { turned, 0f, 45f, true }, { turned, 45f, 0f, false }, { turned, -20f, -45f, true },
                // 45 degrees, twice as long: the long axis runs along (1, 1).
                { diagonal, 10f + 60f, 10f + 60f, true }, { diagonal, 10f + 75f, 10f + 75f, false },
                { diagonal, 10f - 15f, 10f + 15f, true }, { diagonal, 10f - 20f, 10f + 20f, false },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                QUIRectControl control = (QUIRectControl)cases[i, 0];
                Vector2 point = new Vector2((float)cases[i, 1], (float)cases[i, 2]);
                Assert.AreEqual((bool)cases[i, 3], control.HitTest(point), control.name + " at " + point);
            }
            Kit.Destroy(plain, empty, turned, diagonal);
        }

        [Test]
        public static void ClipAndMaskQuadsCutTheTouchArea()
        {
            QUIRectControl control = Kit.Control<QUIRectControl>("clipped", null, 0, 0, 0, 100, 50);
            // Clip to the right half, then punch a hole into its middle.
            control.clipObject = Kit.Quad("right half", null, 25, 0, 50, 50).gameObject;
            Assert.IsFalse(control.HitTest(new Vector2(-10, 0)), "left of the clip");
            Assert.IsTrue(control.HitTest(new Vector2(10, 0)), "inside the clip");
            control.maskObject = Kit.Quad("hole", null, 25, 0, 10, 10).gameObject;
            Assert.IsFalse(control.HitTest(new Vector2(25, 0)), "in the hole");
            Assert.IsTrue(control.HitTest(new Vector2(40, 0)), "beside the hole");

            // A clip that does not overlap leaves nothing; a mask over everything neither.
            control.maskObject = null;
            control.clipObject.transform.localPosition = new Vector3(200, 0, 0);
            control.clipObject.GetComponent<QUIQuad>().UpdateRect();
            Assert.IsFalse(control.HitTest(new Vector2(0, 0)));
            Assert.IsFalse(control.HitTest(new Vector2(200, 0)));
            control.clipObject = null;
            control.maskObject = Kit.Quad("cover", null, 0, 0, 200, 200).gameObject;
            Assert.IsFalse(control.HitTest(new Vector2(0, 0)));
            Assert.IsFalse(control.HitTest(new Vector2(-49, -24)));
            // An object without a quad is no clip.
            control.maskObject = new GameObject("no quad");
            Assert.IsTrue(control.HitTest(new Vector2(0, 0)));
            Kit.Destroy(control, control.maskObject.transform);
            Object.DestroyImmediate(GameObject.Find("right half"));
            Object.DestroyImmediate(GameObject.Find("hole"));
            Object.DestroyImmediate(GameObject.Find("cover"));
        }

        [Test]
        public static void InputFansOutNearestFirstToLiveChildren()
        {
            QUIControl parent = Kit.Object("parent", null, 0, 0, 0).AddComponent<QUIControl>();
            Assert.IsFalse(parent.HandleInput(Kit.Record(0, 0, 0, 0)), "no children");
            Kit.Object("far", parent.transform, 0, 0, 5).AddComponent<RecordingControl>();
            RecordingControl near = Kit.Object("near", parent.transform, 0, 0, -5).AddComponent<RecordingControl>();
            RecordingControl hidden = Kit.Object("hidden", parent.transform, 0, 0, -9).AddComponent<RecordingControl>();
            RecordingControl off = Kit.Object("off", parent.transform, 0, 0, -8).AddComponent<RecordingControl>();
            Kit.Object("plain", parent.transform, 0, 0, -7);
            hidden.gameObject.active = false;
            off.enabled = false;

            RecordingControl.seen.Clear();
            Assert.IsFalse(parent.HandleInput(Kit.Record(0, 0, 0, 0)));
            Assert.AreEqual("near far", string.Join(" ", RecordingControl.seen.ToArray()));

            near.consume = true;
            RecordingControl.seen.Clear();
            Assert.IsTrue(parent.HandleInput(Kit.Record(0, 0, 0, 0)));
            Assert.AreEqual("near", string.Join(" ", RecordingControl.seen.ToArray()), "the nearer one consumed it");

            Assert.AreEqual(4, parent.GetChildControls(true).Count);
            Assert.AreEqual(2, parent.GetChildControls(false).Count);
            Kit.Destroy(parent);
        }

        [Test]
        public static void HandlesOfferRecordsByPriority()
        {
            // (first consumes, first passes through) → what the priority-1 receiver sees.
            object[,] cases = { { false, false, "low:0" }, { true, false, "" }, { true, true, "low:0" } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                GameObject holder = new GameObject("handler");
                QUIInputHandler handler = holder.AddComponent<QUIInputHandler>();
                RecordingReceiver high = Kit.Object("high", holder.transform, 0, 0, 0).AddComponent<RecordingReceiver>();
                RecordingReceiver low = Kit.Object("low", holder.transform, 0, 0, 0).AddComponent<RecordingReceiver>();
                RecordingReceiver gone = Kit.Object("gone", holder.transform, 0, 0, 0).AddComponent<RecordingReceiver>();
                high.consume = (bool)cases[i, 0];
                handler.handles = new QUIInputHandler.QUIInputHandle[] {
                    Handle(low, 1, false), Handle(high, 5, (bool)cases[i, 1]), Handle(gone, 9, false) };
                Object.DestroyImmediate(gone.gameObject);
                handler.Setup();
                Assert.AreEqual(2, handler.handleList.Count, "the destroyed receiver's handle left at set-up");
                Assert.AreSame(high, handler.handleList[0].receiver);

                QUINative.TouchEvent(0, 0, 100, 100);
                QUINative.NextFrame();
                handler.Refresh();
                Assert.AreEqual("high:0", string.Join(" ", high.seen.ToArray()), "case " + i);
                Assert.AreEqual((string)cases[i, 2], string.Join(" ", low.seen.ToArray()), "case " + i);
                QUINative.TouchEvent(0, 3, 100, 100);
                QUINative.NextFrame();
                Object.DestroyImmediate(holder);
            }
        }

        static QUIInputHandler.QUIInputHandle Handle(QUIInputReceiver receiver, int priority, bool passThrough)
        {
            QUIInputHandler.QUIInputHandle handle = new QUIInputHandler.QUIInputHandle();
            handle.receiver = receiver;
            handle.priority = priority;
            handle.passThrough = passThrough;
            return handle;
        }

        [Test]
        public static void EventsClimbToTheRootsListenerOnce()
        {
            QUIControlRoot root = Kit.Object("root", null, 0, 0, 0).AddComponent<QUIControlRoot>();
            QUIControl a = Kit.Object("a", root.transform, 0, 0, 0).AddComponent<QUIControl>();
            Transform gap = Kit.Object("gap", a.transform, 0, 0, 0).transform;
            QUIControl b = Kit.Object("b", gap, 0, 0, 0).AddComponent<QUIControl>();
            QUIControl c = Kit.Object("c", b.transform, 0, 0, 0).AddComponent<QUIControl>();
            EventLog log = new EventLog();
            root.SetListener(log);
            // Through a, whose parent is the root: the sender stays the same.
            QUIControl d = Kit.Object("d", a.transform, 0, 0, 0).AddComponent<QUIControl>();
            QUIControl e = Kit.Object("e", d.transform, 0, 0, 0).AddComponent<QUIControl>();
            e.PostEvent(e, 7, 1.5f, 0, null);
            Assert.AreEqual("e 7 1.5 0", log.Take());
            // b's parent holds no control: the event stops there.
            c.PostEvent(c, 1, 0, 0, null);
            Assert.AreEqual("", log.Take());

            root.gameObject.layer = 3;
            root.SetupRoot(8);
            Assert.AreEqual(3, root.gameObject.layer, "the root keeps its own layer");
            foreach (QUIControl control in new QUIControl[] { a, b, c, d, e })
                Assert.AreEqual(8, control.gameObject.layer, control.name);
            Assert.AreEqual(8, gap.gameObject.layer);
            Kit.Destroy(root);
        }

        [Test]
        public static void ButtonsReportTheirCodesByHowTheFingerLeaves()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIButton button = Kit.Control<QUIButton>("button", root.transform, 0, 0, 0, 100, 50);
            GameObject normal = Kit.Object("normal", button.transform, 0, 0, 0);
            GameObject down = Kit.Object("down", button.transform, 0, 0, 0);
            GameObject grey = Kit.Object("grey", button.transform, 0, 0, 0);
            button.normalVisual = normal;
            button.pressedVisual = down;
            button.disabledVisual = grey;
            // (records as finger:phase:x, phase 3 a cancelled end) → events
            string[,] cases = {
                { "0:0:0 0:2:0", "button 1, button 2, button 3" },
                { "0:0:0 0:3:0", "button 1, button 2" },
                { "0:0:0 0:1:200 0:1:0 0:3:0", "button 1, button 2, button 1, button 2" },
                { "0:0:0 0:1:200 0:2:200", "button 1, button 2, button 2" },
                { "0:0:0 0:1:200 0:1:0 0:2:0", "button 1, button 2, button 1, button 2, button 3" },
                { "0:0:200", "" },
                // A second finger takes the button over; the first one's records pass.
                { "0:0:0 1:0:10 0:2:0 1:2:10", "button 1, button 1, button 2, button 3" },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                foreach (string record in cases[i, 0].Split(' '))
                {
                    string[] parts = record.Split(':');
                    int phase = int.Parse(parts[1]);
                    QUIInput input = Kit.Record(int.Parse(parts[0]), phase == 3 ? QUIInput.Ended : phase, float.Parse(parts[2]), 0);
                    input.cancelled = phase == 3;
                    root.HandleInput(input);
                }
                Assert.AreEqual(cases[i, 1], log.Take(), "case " + i);
                Assert.IsFalse(button.pressed, "case " + i);
                Assert.IsTrue(normal.active && !down.active && !grey.active, "case " + i);
            }
            button.pressed = true;
            button.SetDisabled(true);
            Assert.IsFalse(root.HandleInput(Kit.Record(0, 0, 0, 0)), "a disabled button takes nothing");
            button.SetVisible(true);
            Assert.IsTrue(!normal.active && !down.active && grey.active, "disabled shows only its look");
            button.ResetState();
            Assert.IsFalse(button.disabled);
            Assert.IsTrue(normal.active && !down.active && !grey.active);
            Kit.Destroy(root);
        }

        [Test]
        public static void TogglesFlipAndRadioGroupsStayExclusive()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIToggleButton toggle = Kit.Control<QUIToggleButton>("toggle", root.transform, 0, 0, 0, 40, 40);
            root.HandleInput(Kit.Record(0, 0, 0, 0));
            root.HandleInput(Kit.Record(0, 2, 100, 0));
            Assert.AreEqual("", log.Take(), "lifted outside: no flip");
            QUIInput cancel = Kit.Record(0, 2, 0, 0);
            cancel.cancelled = true;
            root.HandleInput(Kit.Record(0, 0, 0, 0));
            Assert.IsTrue(root.HandleInput(cancel), "the toggle takes its finger's cancel");
            Assert.AreEqual("", log.Take(), "cancelled inside: no flip");
            Assert.AreEqual(-1, toggle.fingerId, "the cancel lets the finger go");
            root.HandleInput(Kit.Record(0, 0, 0, 0));
            Assert.IsTrue(root.HandleInput(Kit.Record(0, 1, 5, 0)), "the toggle consumes moves");
            root.HandleInput(Kit.Record(0, 2, 5, 0));
            Assert.AreEqual("toggle 1", log.Take());
            Assert.IsTrue(toggle.pressed);
            Kit.Tap(root, 0, 0);
            Assert.AreEqual("toggle 2", log.Take());
            Object.DestroyImmediate(toggle.gameObject);

            QUIRadioGroup group = Kit.Object("group", root.transform, 0, 0, 0).AddComponent<QUIRadioGroup>();
            QUIRadioButton[] items = new QUIRadioButton[3];
            for (int i = 0; i < 3; ++i)
                items[i] = Kit.Control<QUIRadioButton>("item" + i, group.transform, i * 50, 0, 0, 40, 40);
            items[0].SetOn(true);
            Kit.Tap(root, 50, 0);
            Assert.AreEqual("item1 1", log.Take());
            Assert.AreEqual("False True False", items[0].IsOn() + " " + items[1].IsOn() + " " + items[2].IsOn());
            Kit.Tap(root, 50, 0);
            Assert.AreEqual("", log.Take(), "an item that is on stays on, silently");
            root.HandleInput(Kit.Record(0, 0, 100, 0));
            cancel.position = new Vector2(100, 0);
            root.HandleInput(cancel);
            Assert.AreEqual("False True False", items[0].IsOn() + " " + items[1].IsOn() + " " + items[2].IsOn(),
                            "a cancelled touch turns no item on");
            items[0].SetOn(true);
            items[2].SetOn(true);
            Assert.AreEqual("True True True", items[0].IsOn() + " " + items[1].IsOn() + " " + items[2].IsOn());
            Kit.Destroy(root);
        }

        [Test]
        public static void AnalogControlsMeasureTheFinger()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);

            QUIJoystick stick = Kit.Control<QUIJoystick>("stick", root.transform, 100, 0, 0, 80, 80);
            stick.knob = Kit.Object("thumb", stick.transform, 0, 0, -1);
            root.HandleInput(Kit.Record(0, 0, 100, 0));
            Assert.AreEqual("stick 1", log.Take(), "equal radii give strength 0 at the centre");
            stick.innerRadius = 10;
            stick.outerRadius = 30;
            root.HandleInput(Kit.Record(0, 1, 100, 20));
            Assert.AreEqual("stick 2 0.5 1.571", log.Take());
            root.HandleInput(Kit.Record(0, 1, 100, -300));
            Assert.AreEqual("stick 2 1 4.712", log.Take());
            Assert.AreNear(-30, stick.knob.transform.localPosition.y, 1e-3);
            Assert.AreEqual(-1f, stick.knob.transform.localPosition.z);
            Assert.IsFalse(root.HandleInput(Kit.Record(0, 2, 100, -300)), "the release stays available");
            Assert.AreEqual("stick 3", log.Take());
            Assert.AreNear(0, stick.knob.transform.localPosition.x, 1e-6);
            Assert.AreNear(0, stick.knob.transform.localPosition.y, 1e-6);
            Object.DestroyImmediate(stick.gameObject);

            // A knob turned across negative x reports small steps, not ±2π.
            QUIKnob knob = Kit.Control<QUIKnob>("knob", root.transform, 0, 0, 0, 80, 80);
            root.HandleInput(Kit.Record(0, 0, -30, 1));
            root.HandleInput(Kit.Record(0, 1, -30, -1));
            Assert.AreEqual("knob 1, knob 2 0.067 0", log.Take());
            root.HandleInput(Kit.Record(0, 2, -30, -1));
            log.Take();
            Object.DestroyImmediate(knob.gameObject);

            QUIDragArea drag = Kit.Control<QUIDragArea>("drag", root.transform, 0, 0, 0, 200, 200);
            drag.thresholdX = 10;
            drag.thresholdY = 10;
            Assert.IsFalse(root.HandleInput(Kit.Record(0, 0, 0, 0)), "the touch-down stays available");
            root.HandleInput(Kit.Record(0, 1, 3, 0));
            root.HandleInput(Kit.Record(0, 1, 6, 0));
            root.HandleInput(Kit.Record(0, 1, 9, 0));
            Assert.AreEqual("", log.Take(), "moves of 3 report nothing");
            root.HandleInput(Kit.Record(0, 1, 12, 0));
            Assert.AreEqual("drag 1, drag 2 12 0", log.Take());
            root.HandleInput(Kit.Record(0, 1, 13, 2));
            Assert.AreEqual("drag 2 1 2", log.Take());
            Assert.IsTrue(root.HandleInput(Kit.Record(0, 2, 500, 500)), "lifted outside still ends the drag");
            Assert.AreEqual("drag 3", log.Take());
            Object.DestroyImmediate(drag.gameObject);

            QUIRotateArea rotate = Kit.Control<QUIRotateArea>("rotate", root.transform, 0, 0, 0, 200, 200);
            rotate.angleThreshold = 0.1f;
            float r = 50;
            root.HandleInput(Kit.Record(0, 0, r * Mathf.Cos(-10 * 0.0174533f), r * Mathf.Sin(-10 * 0.0174533f)));
            root.HandleInput(Kit.Record(0, 1, r * Mathf.Cos(10 * 0.0174533f), r * Mathf.Sin(10 * 0.0174533f)));
            Assert.AreEqual("rotate 1, rotate 2 0.349 0", log.Take(), "350° to 10° is +20°");
            root.HandleInput(Kit.Record(0, 2, 500, 500));
            Assert.AreEqual("", log.Take(), "lifted outside: still rotating");
            Assert.IsTrue(rotate.rotating);
            root.HandleInput(Kit.Record(1, 0, 20, 0));
            Assert.AreEqual("rotate 3", log.Take(), "the next touch-down ends it");
            Object.DestroyImmediate(rotate.gameObject);

            QUITouchBlocker blocker = Kit.Control<QUITouchBlocker>("blocker", root.transform, 0, 0, 0, 100, 100);
            Assert.IsTrue(root.HandleInput(Kit.Record(0, 0, 0, 0)));
            Assert.IsFalse(root.HandleInput(Kit.Record(0, 0, 80, 0)));
            blocker.blockTouches = false;
            Assert.IsFalse(root.HandleInput(Kit.Record(0, 0, 0, 0)));
            Kit.Destroy(root);
        }
    }
}
