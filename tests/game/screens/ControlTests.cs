using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // A parent control that records the events its children report.
    public class EventRecorder : QUIControl
    {
        public List<string> events = new List<string>();

        public override void OnChildEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
        {
            events.Add(eventCode + ":" + value1);
        }
    }

    public static class ControlTests
    {
        [Test]
        public static void TheFillSwitchStoresClampedValuesAndReportsChanges()
        {
            var parent = new GameObject("Parent").AddComponent<EventRecorder>();
            var fill = new GameObject("Switch");
            fill.transform.parent = parent.transform;
            var control = fill.AddComponent<FillSwitch>();
            control.size = new Vector2(100, 40);
            var knob = new GameObject("Knob");
            knob.transform.parent = fill.transform;
            control.knob = knob.transform;
            fill.SendMessage("Start");

            control.SetValue(1.5f);
            Assert.AreEqual(1f, control.GetValue());
            control.SetValue(1f);
            Assert.AreEqual("1:1", string.Join(",", parent.events.ToArray()), "the same value again reports nothing");
            Assert.AreEqual(50f, knob.transform.localPosition.x, "the knob at the fill's end");

            // Horizontal: every began and moved touch of the finger toggles.
            Assert.IsFalse(control.HandleInput(new QUIInput(3, QUIInput.Began, new Vector2(10, 0))));
            Assert.AreEqual(0f, control.GetValue());
            Assert.AreEqual(-50f, knob.transform.localPosition.x);
            Assert.IsTrue(control.HandleInput(new QUIInput(3, QUIInput.Moved, new Vector2(20, 0))));
            Assert.AreEqual(1f, control.GetValue());
            Assert.IsFalse(control.HandleInput(new QUIInput(4, QUIInput.Moved, new Vector2(20, 0))), "another finger");
            Assert.IsFalse(control.HandleInput(new QUIInput(3, QUIInput.Ended, new Vector2(20, 0))));
            Assert.IsFalse(control.HandleInput(new QUIInput(3, QUIInput.Moved, new Vector2(20, 0))), "released");
            Assert.AreEqual(1f, control.GetValue());

            // Vertical: the finger's side of the middle.
            control.orientation = 1;
            control.HandleInput(new QUIInput(1, QUIInput.Began, new Vector2(0, -10)));
            Assert.AreEqual(0f, control.GetValue());
            control.HandleInput(new QUIInput(1, QUIInput.Moved, new Vector2(0, 15)));
            Assert.AreEqual(1f, control.GetValue());
            Object.DestroyImmediate(parent.gameObject);
        }

        [Test]
        public static void TheRadioGroupsResetKeepsTheFirstPressedButton()
        {
            var group = new GameObject("Group").AddComponent<RadioGroup>();
            var buttons = new QUIToggleButton[3];
            for (int i = 0; i < buttons.Length; ++i)
            {
                var child = new GameObject("Button" + i);
                child.transform.parent = group.transform;
                buttons[i] = child.AddComponent<QUIToggleButton>();
            }
            var cases = new[] { new { pressed = "000", after = "000" }, new { pressed = "011", after = "010" }, new { pressed = "100", after = "100" } };
            foreach (var c in cases)
            {
                for (int i = 0; i < buttons.Length; ++i)
                    buttons[i].pressed = c.pressed[i] == '1';
                group.ResetState();
                string after = "";
                foreach (QUIToggleButton b in buttons)
                    after += b.pressed ? "1" : "0";
                Assert.AreEqual(c.after, after, c.pressed);
            }
            Object.DestroyImmediate(group.gameObject);
        }
    
        [Test]
        public static void ALoadoutSlotWithoutAnItemShowsItsEmptyMarks()
        {
            var view = new GameObject("Slots").AddComponent<LoadoutSlotView>();
            var slot = new GameObject("Slot").AddComponent<LoadoutSlot>();
            slot.emptyText = new GameObject("Empty").AddComponent<QUIBitmapText>();
            slot.titleText = new GameObject("Title").AddComponent<QUIBitmapText>();
            slot.button = slot.gameObject.AddComponent<QUIButton>();
            view.slots = new[] { slot };
            view.gameObject.SendMessage("Start");
            view.BindSlots(view.gameObject, "LoadoutSlotView", "OnSlot");
            Assert.AreEqual(0, (int)ScreenHelper.GetBoundArgument(slot.button));
            view.SetSlot(0, "icon", "Rifle", "", "detail", "icon2", "gun.rifle");
            Assert.AreEqual("Rifle", slot.titleText.Text);
            Assert.IsFalse(slot.emptyText.gameObject.active);
            view.SetSlotIcon(0, "icon", "");
            Assert.IsTrue(slot.emptyText.gameObject.active);
            Assert.AreEqual("", view.ids[0]);
            view.SetSlot(5, "icon", "Beyond", "", "", "", "x");
            Assert.AreEqual("Rifle", slot.titleText.Text, "an index beyond the slots changes nothing");
            foreach (Object o in new Object[] { view.gameObject, slot.gameObject, slot.emptyText.gameObject, slot.titleText.gameObject })
                Object.DestroyImmediate(o);
        }
    }
}
