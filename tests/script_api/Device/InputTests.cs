using System;
using ZentroEngine;

namespace ZentroTests
{
    // Keys, mouse buttons, axes, the mouse position, touches and the composition text.
    public static class InputTests
    {
        [Test]
        public static void KeyCodesOutsideTheTableRaiseAndNoKeyReadsFalse()
        {
            Assert.IsFalse(Input.GetKey(KeyCode.None));
            Assert.IsFalse(Input.GetKeyDown(KeyCode.None));
            foreach (int code in new int[] { -1, 570, int.MinValue, int.MaxValue })
            {
                ZentroException held = Assert.Throws<ZentroException>(() => Input.GetKey((KeyCode)code), "GetKey " + code);
                Assert.AreEqual("Invalid KeyCode enum.", held.Message);
                ZentroException down = Assert.Throws<ZentroException>(() => Input.GetKeyDown((KeyCode)code), "GetKeyDown " + code);
                Assert.AreEqual("Invalid KeyCode enum.", down.Message);
            }
            Assert.IsFalse(Input.GetKey((KeyCode)569), "the last code is valid");
        }

        // The managed names number the keys as the engine's key table does.
        [Test]
        public static void KeyCodesAgreeWithTheEnginesKeyTable()
        {
            object[][] cases = new object[][]
            {
                new object[] { KeyCode.Backspace, "backspace" }, new object[] { KeyCode.Return, "return" },
                new object[] { KeyCode.Escape, "escape" }, new object[] { KeyCode.Space, "space" },
                new object[] { KeyCode.Alpha0, "0" }, new object[] { KeyCode.Alpha9, "9" },
                new object[] { KeyCode.Slash, "/" }, new object[] { KeyCode.BackQuote, "`" },
                new object[] { KeyCode.A, "a" }, new object[] { KeyCode.Z, "z" }, new object[] { KeyCode.Delete, "delete" },
                new object[] { KeyCode.Keypad0, "[0]" }, new object[] { KeyCode.KeypadPeriod, "[.]" },
                new object[] { KeyCode.KeypadEnter, "enter" }, new object[] { KeyCode.UpArrow, "up" },
                new object[] { KeyCode.LeftArrow, "left" }, new object[] { KeyCode.PageDown, "page down" },
                new object[] { KeyCode.F1, "f1" }, new object[] { KeyCode.F15, "f15" },
                new object[] { KeyCode.Numlock, "numlock" }, new object[] { KeyCode.LeftShift, "left shift" },
                new object[] { KeyCode.RightControl, "right ctrl" }, new object[] { KeyCode.LeftCommand, "left cmd" },
                new object[] { KeyCode.RightSuper, "right super" }, new object[] { KeyCode.Undo, "undo" },
                new object[] { KeyCode.Mouse0, "mouse 0" }, new object[] { KeyCode.Mouse6, "mouse 6" },
                new object[] { KeyCode.JoystickButton0, "joystick button 0" },
                new object[] { KeyCode.JoystickButton19, "joystick button 19" },
                new object[] { KeyCode.Joystick1Button0, "joystick 1 button 0" },
                new object[] { KeyCode.Joystick11Button19, "joystick 11 button 19" },
            };
            foreach (object[] c in cases)
                Assert.AreEqual((string)c[1], DeviceNative.KeyName((int)(KeyCode)c[0]), c[0].ToString());
        }

        [Test]
        public static void AKeyIsDownForItsFrameAndHeldUntilReleased()
        {
            DeviceNative.SetKey((int)KeyCode.A, true);
            Assert.IsTrue(Input.GetKey(KeyCode.A));
            Assert.IsTrue(Input.GetKeyDown(KeyCode.A));
            Assert.IsFalse(Input.GetKey(KeyCode.B));
            DeviceNative.EndInputFrame();
            Assert.IsTrue(Input.GetKey(KeyCode.A), "held the next frame");
            Assert.IsFalse(Input.GetKeyDown(KeyCode.A), "pressed only in its frame");
            DeviceNative.SetKey((int)KeyCode.A, false);
            DeviceNative.EndInputFrame();
            Assert.IsFalse(Input.GetKey(KeyCode.A));

            // Pressed and released within one frame: it reads as held that frame.
            DeviceNative.SetKey((int)KeyCode.Space, true);
            DeviceNative.SetKey((int)KeyCode.Space, false);
            Assert.IsTrue(Input.GetKey(KeyCode.Space));
            DeviceNative.EndInputFrame();
            Assert.IsFalse(Input.GetKey(KeyCode.Space));
        }

        [Test]
        public static void MouseButtonsAreTheKeysFrom323()
        {
            for (int button = 0; button < 3; button++)
            {
                KeyCode key = (KeyCode)(323 + button);
                Assert.AreEqual(Input.GetKey(key), Input.GetMouseButton(button), "up, button " + button);
                DeviceNative.SetKey(323 + button, true);
                Assert.IsTrue(Input.GetMouseButton(button), "pressed, button " + button);
                Assert.AreEqual(Input.GetKey(key), Input.GetMouseButton(button), "pressed, button " + button);
                Assert.IsFalse(Input.GetMouseButtonUp(button));
                DeviceNative.EndInputFrame();
                DeviceNative.SetKey(323 + button, false);
                Assert.IsTrue(Input.GetMouseButtonUp(button), "released, button " + button);
                Assert.IsFalse(Input.GetMouseButton(button));
                DeviceNative.EndInputFrame();
                Assert.IsFalse(Input.GetMouseButtonUp(button), "released only in its frame");
            }
            // Buttons whose key code falls outside the table read false.
            foreach (int button in new int[] { -324, 247, int.MaxValue, int.MinValue })
            {
                Assert.IsFalse(Input.GetMouseButton(button), "button " + button);
                Assert.IsFalse(Input.GetMouseButtonUp(button), "button " + button);
            }
        }

        [Test]
        public static void AxesOfOneNameGiveTheValueOfLargestMagnitude()
        {
            DeviceNative.ClearAxes();
            DeviceNative.AddAxis("Horizontal", 0.25f);
            DeviceNative.AddAxis("Horizontal", -0.75f);
            DeviceNative.AddAxis("Vertical", 0.5f);
            DeviceNative.AddAxis("Vertical", -0.5f);
            Assert.AreEqual(-0.75f, Input.GetAxis("Horizontal"));
            Assert.AreEqual(0.5f, Input.GetAxis("Vertical"), "on a tie the earlier axis wins");
            Assert.AreEqual(0f, Input.GetAxis("Jump"), "no axis of that name");
            Assert.AreEqual(0f, Input.GetAxis(null), "null is the empty name");
            DeviceNative.ClearAxes();
        }

        [Test]
        public static void TheMousePositionHasZeroDepth()
        {
            DeviceNative.SetMousePosition(12.5f, -3f);
            Assert.AreEqual(new Vector3(12.5f, -3f, 0f), Input.mousePosition);
        }

        [Test]
        public static void WithoutTouchesTheArrayIsEmptyAndAnyIndexRaises()
        {
            DeviceNative.ResetTouches();
            Assert.AreEqual(0, Input.touchCount);
            Touch[] touches = Input.touches;
            Assert.IsNotNull(touches);
            Assert.AreEqual(0, touches.Length);
            ZentroException raised = Assert.Throws<ZentroException>(() => Input.GetTouch(0));
            Assert.AreEqual("Index out of bounds.", raised.Message);
        }

        [Test]
        public static void TouchesAreCopiedWholeFromTheInputLayer()
        {
            DeviceNative.SetScreenSize(320, 480);
            DeviceNative.ResetTouches();
            DeviceNative.TouchEvent(0, 0, 10f, 20f);
            DeviceNative.TouchEvent(1, 0, 100f, 200f);
            DeviceNative.CloseInputFrame();

            Assert.AreEqual(2, Input.touchCount);
            Touch first = Input.GetTouch(0);
            Assert.AreEqual(0, first.fingerId);
            Assert.AreEqual(TouchPhase.Began, first.phase);
            Assert.AreEqual(new Vector2(10f, 460f), first.position, "screen pixels, origin bottom-left");
            Assert.AreEqual(1, first.tapCount);
            Touch second = Input.GetTouch(1);
            Assert.AreEqual(1, second.fingerId);
            Assert.AreEqual(new Vector2(100f, 280f), second.position);
            foreach (int index in new int[] { -1, 2 })
            {
                ZentroException raised = Assert.Throws<ZentroException>(() => Input.GetTouch(index), "index " + index);
                Assert.AreEqual("Index out of bounds.", raised.Message);
            }

            Touch[] touches = Input.touches;
            Assert.AreEqual(2, touches.Length);
            Assert.AreEqual(first, touches[0]);
            Assert.AreEqual(second, touches[1]);

            DeviceNative.TouchEvent(0, 1, 15f, 20f);
            DeviceNative.CloseInputFrame();
            Touch moved = Input.GetTouch(0);
            Assert.AreEqual(TouchPhase.Moved, moved.phase);
            Assert.AreEqual(new Vector2(15f, 460f), moved.position);
            Assert.AreEqual(new Vector2(5f, 0f), moved.deltaPosition);
            Assert.AreEqual(TouchPhase.Stationary, Input.GetTouch(1).phase);
            DeviceNative.ResetTouches();
        }

        [Test]
        public static void TheCompositionTextAndCursorCrossAsTheyAre()
        {
            DeviceNative.SetCompositionString("かな");
            Assert.AreEqual("かな", Input.compositionString);
            DeviceNative.SetCompositionString("");
            Assert.AreEqual("", Input.compositionString);
            Input.compositionCursorPos = new Vector2(3.5f, -7f);
            Assert.AreEqual(3.5f, DeviceNative.CompositionCursorX());
            Assert.AreEqual(-7f, DeviceNative.CompositionCursorY());
        }
    }
}
