using System;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class GUIEventTests
    {
        [Test]
        public static void KeyboardEventTexts()
        {
            // text, modifiers, key code, character
            object[,] cases = {
                { "&^a", EventModifiers.Alt | EventModifiers.Control, 97, '\0' },
                { "a", EventModifiers.None, 97, 'a' },
                { "A", EventModifiers.None, 97, 'a' },
                { "#tab", EventModifiers.Shift, 9, '\0' },
                { "return", EventModifiers.None, 13, '\n' },
                { "up", EventModifiers.FunctionKey, 273, '\0' },
                { "[5]", EventModifiers.None, 261, '5' },
                { "f3", EventModifiers.FunctionKey, 284, '\0' },
                { "$space", EventModifiers.None, 0, '\0' },
                { "LeftShift", EventModifiers.None, (int)KeyCode.LeftShift, '\0' },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                string text = (string)cases[i, 0];
                Event e = Event.KeyboardEvent(text);
                Assert.AreEqual(EventType.KeyDown, e.type, text);
                Assert.AreEqual(cases[i, 1], e.modifiers, text + " modifiers");
                Assert.AreEqual(cases[i, 2], (int)e.keyCode, text + " key code");
                Assert.AreEqual(cases[i, 3], e.character, text + " character");
            }
            GUINative.TakeLog();
            Event unknown = Event.KeyboardEvent("nosuchkey");
            Assert.AreEqual(0, (int)unknown.keyCode);
            Assert.AreEqual(EventType.KeyDown, unknown.type);
            Assert.IsTrue(GUINative.TakeLog().Contains("nosuchkey"), "an unknown name is logged");
        }

        [Test]
        public static void QueuedKeyEventsArriveWithEveryField()
        {
            var seen = new List<string>();
            GUIKit.Probe("keys", 1, p => {
                Event e = Event.current;
                if (e.type == EventType.KeyDown)
                    seen.Add(string.Format("{0} {1},{2} {3} {4} {5} {6} {7}", e.type, e.mousePosition.x, e.mousePosition.y,
                        e.button, (int)e.modifiers, (int)e.character, (int)e.keyCode, GUINative.CurrentCommand(e)));
            });
            GUINative.QueueEvent((int)EventType.KeyDown, 12, 34, 1, 3, 'x', 120, "Copy");
            Assert.AreEqual(1, GUINative.QueuedCount());
            GUINative.ProcessEvents();
            Assert.AreEqual(0, GUINative.QueuedCount());
            Assert.AreEqual("KeyDown 12,34 1 3 120 120 Copy", string.Join("|", seen.ToArray()));
            GUIKit.Clear();
        }

        [Test]
        public static void MouseMovesAreNeverQueued()
        {
            var repaints = new List<Vector2>();
            var moves = 0;
            GUIKit.Probe("mover", 1, p => {
                if (Event.current.type == EventType.MouseMove)
                    ++moves;
                if (Event.current.type == EventType.Repaint)
                    repaints.Add(Event.current.mousePosition);
            });
            GUINative.QueueEvent((int)EventType.MouseMove, 70, 80, 0, 0, '\0', 0, null);
            Assert.AreEqual(0, GUINative.QueuedCount(), "a move is not queued");
            GUINative.ProcessEvents();
            GUINative.Repaint();
            Assert.AreEqual(0, moves);
            Assert.AreEqual(1, repaints.Count);
            Assert.AreEqual(new Vector2(70, 80), repaints[0], "the repaint carries the move's position");
            GUIKit.Clear();
        }

        [Test]
        public static void DispatchOrderByDepth()
        {
            var order = new List<string>();
            Action<GUIProbe> log = p => {
                EventType t = Event.current.type;
                if (t == EventType.MouseDown || t == EventType.Repaint)
                    order.Add(t + ":" + p.name);
            };
            GUIKit.Probe("2", 2, log);
            GUIKit.Probe("0", 0, log);
            GUIKit.Probe("-1", -1, log);
            GUIKit.Probe("0b", 0, log);
            GUIKit.Send(EventType.MouseDown, 5, 5);
            GUINative.Repaint();
            Assert.AreEqual("MouseDown:-1 MouseDown:0 MouseDown:0b MouseDown:2 Repaint:2 Repaint:0b Repaint:0 Repaint:-1",
                string.Join(" ", order.ToArray()));
            GUIKit.Clear();
        }

        [Test]
        public static void NoGUIBehaviourRunsNoManagedCode()
        {
            GUIKit.Clear();
            GUINative.TakeLog();
            GUIKit.Send(EventType.MouseDown, 5, 5);
            GUINative.Repaint();
            Assert.IsFalse(GUINative.MouseUsed());
            Assert.IsNull(Event.current, "no GUI pass ran");
        }

        [Test]
        public static void TabMovesTheKeyboardControl()
        {
            foreach (int count in new[] { 3, 2 })
            {
                var ids = new List<int>();
                GUIKit.Probe("tab", 1, p => {
                    if (Event.current.type == EventType.Layout)
                        ids.Clear();
                    for (int i = 0; i < count; ++i)
                    {
                        int id = GUIUtility.GetControlID(100 + i, FocusType.Keyboard);
                        if (Event.current.type == EventType.Layout)
                            ids.Add(id);
                    }
                });
                GUIUtility.keyboardControl = 0;
                GUINative.QueueEvent((int)EventType.KeyDown, 0, 0, 0, 0, '\t', 9, null);
                GUINative.ProcessEvents();
                Assert.AreEqual(ids[0], GUIUtility.keyboardControl, "Tab with no keyboard control gives the first");
                GUINative.QueueEvent((int)EventType.KeyDown, 0, 0, 0, (int)EventModifiers.Shift, '\t', 9, null);
                GUINative.ProcessEvents();
                // Shift-Tab from the first takes the last control that the search saw past it, which
                // only a third control records.
                Assert.AreEqual(count == 3 ? ids[2] : 0, GUIUtility.keyboardControl, count + " controls, Shift-Tab from the first");
                GUIKit.Clear();
            }
        }
    }

    // The keyboard focus moves of a script's GUI, run inside its OnGUI in a key-down event, over the
    // three keyboard controls it made in that event.
    public static class GUIKeyboardFocusTests
    {
        static int KeyboardDirection() { return (int)GUIKit.Call("GUIUtility", "GetKeyboardDirection"); }

        // Dispatches one key-down through the GUI manager; the probe makes its controls, then runs the move.
        static List<int> KeyDown(int keyCode, int modifiers, Action<List<int>> move)
        {
            var ids = new List<int>();
            GUIKit.Probe("focus", 1, p => {
                ids.Clear();
                for (int i = 0; i < 3; ++i)
                    ids.Add(GUIUtility.GetControlID(200 + i, FocusType.Keyboard));
                GUIUtility.GetControlID(210, FocusType.Passive);
                if (Event.current.type == EventType.KeyDown)
                {
                    move(ids);
                    // A control that handles the key uses it: the manager's Tab search then stays out.
                    Event.current.Use();
                }
            });
            GUINative.QueueEvent((int)EventType.KeyDown, 0, 0, 0, modifiers, keyCode == 9 ? '\t' : 'a', keyCode, null);
            GUINative.ProcessEvents();
            GUIKit.Clear();
            return ids;
        }

        [Test]
        public static void MovingTheKeyboardFocusWrapsOrStaysAtTheEnds()
        {
            // (from: -1 none, 0-2 a control, 3 one not in the list; forward; stay) -> the control
            // focused after (-1 unchanged), and the direction left for the engine (0 none).
            int[][] cases = {
                new[] { -1, 1, 0, 0, 0 }, new[] { -1, 0, 0, 2, 0 }, new[] { 1, 1, 0, 2, 0 }, new[] { 1, 0, 0, 0, 0 },
                new[] { 2, 1, 0, 0, 0 }, new[] { 0, 0, 0, 2, 0 }, new[] { 2, 1, 1, -1, 1 }, new[] { 0, 0, 1, -1, -1 },
                new[] { 3, 1, 0, 0, 0 }, new[] { 3, 0, 0, 2, 0 }, new[] { -1, 0, 1, 2, 0 },
            };
            foreach (int[] c in cases)
            {
                string name = "from " + c[0] + (c[1] == 1 ? " forward" : " back") + (c[2] == 1 ? " staying" : "");
                int before = 0;
                GUIKit.Call("GUIUtility", "SetKeyboardDirection", 0);
                List<int> ids = KeyDown(97, 0, list => {
                    int from = c[0] == -1 ? -1 : c[0] == 3 ? 99999 : list[c[0]];
                    GUIUtility.keyboardControl = before = from;
                    GUIKit.Call("GUIUtility", "MoveKeyboardFocus", from, c[1] == 1, c[2] == 1);
                });
                Assert.AreEqual(c[3] == -1 ? before : ids[c[3]], GUIUtility.keyboardControl, name);
                Assert.AreEqual(c[4], KeyboardDirection(), name + ": the direction");
            }
            GUIUtility.keyboardControl = 0;
        }

        [Test]
        public static void TabMovesOnFromAControlOfTheScript()
        {
            // (from, Shift) -> focused after; from 3 is a control of no list, which Tab leaves alone.
            int[][] cases = { new[] { 1, 0, 2 }, new[] { 2, 0, 0 }, new[] { 1, 1, 0 }, new[] { 0, 1, 2 }, new[] { 3, 0, 3 } };
            foreach (int[] c in cases)
            {
                int other = 0;
                List<int> ids = KeyDown(9, c[1] == 1 ? (int)EventModifiers.Shift : 0, list => {
                    other = list[2] + 1000;
                    GUIUtility.keyboardControl = c[0] == 3 ? other : list[c[0]];
                    GUIKit.Call("GUIUtility", "HandleTab");
                });
                Assert.AreEqual(c[2] == 3 ? other : ids[c[2]], GUIUtility.keyboardControl, "Tab from " + c[0] + (c[1] == 1 ? " with Shift" : ""));
            }
            // Another key does not move it.
            List<int> same = KeyDown(97, 0, list => {
                GUIUtility.keyboardControl = list[0];
                GUIKit.Call("GUIUtility", "HandleTab");
            });
            Assert.AreEqual(same[0], GUIUtility.keyboardControl, "a key other than Tab");
            GUIUtility.keyboardControl = 0;
        }
    }

    // An open user-authorization request: its dialog takes every GUI event alone and its buttons
    // answer the request, which destroys it.
    public static class GUIAuthorizationDialogTests
    {
        static readonly Type DialogType = typeof(GUI).Assembly.GetType("ZentroEngine.UserAuthorizationDialog", true);

        static int RequestedMode() { return (int)GUIKit.Call("Application", "get_userAuthorizationRequestMode"); }

        [Test]
        public static void TheDialogTakesEveryEventAloneAndItsButtonsAnswer()
        {
            GUINative.MakeRuntimeScript(DialogType);
            // (button, x at its middle) -> granted; the dialog's buttons lie 40 points above its
            // bottom, in a 280 x 120 frame centred on the 320 x 480 screen.
            object[][] cases = { new object[] { "Allow", 225f, true }, new object[] { "Deny", 95f, false } };
            foreach (object[] c in cases)
            {
                string button = (string)c[0];
                var heard = new List<string>();
                GUIKit.Probe("behind", 1, p => heard.Add(Event.current.type.ToString()));
                GUINative.ResetAuthorization();
                GUINative.SetGrantedAuthorizationModes(0);
                Application.RequestUserAuthorization(2);
                Assert.AreEqual(2, RequestedMode(), button);
                GUINative.Repaint();
                Assert.AreEqual(1, Object.FindObjectsOfType(DialogType).Length, button + ": the dialog is made");
                Assert.AreEqual("", string.Join(",", heard.ToArray()), button + ": the script behind the dialog got an event");
                // Each mode names its devices; one of neither known device still names something.
                string[] named = { "your camera", "your microphone", "your camera and microphone", "a device", "your camera" };
                for (int mode = 1; mode <= named.Length; ++mode)
                    Assert.AreEqual("This content wants to use " + named[mode - 1] + ". Allow it?",
                                    (string)GUIKit.Call("UserAuthorizationDialog", "Question", mode), "mode " + mode);
                GUIKit.Send(EventType.MouseDown, (float)c[1], 275);
                GUIKit.Send(EventType.MouseUp, (float)c[1], 275);
                Assert.AreEqual(0, RequestedMode(), button + ": the request is answered");
                Assert.AreEqual((bool)c[2], Application.HasUserAuthorization(2), button);
                Assert.AreEqual(0, Object.FindObjectsOfType(DialogType).Length, button + ": the dialog is gone");
                Assert.AreEqual("", string.Join(",", heard.ToArray()), button + ": the script behind the dialog got the press");
                GUINative.Repaint();
                Assert.AreEqual("Layout,Repaint", string.Join(",", heard.ToArray()), button + ": the next event reaches the script");
                GUIKit.Clear();
            }
            GUINative.ResetAuthorization();
        }
    }

    public static class GUIControlIDTests
    {
        [Test]
        public static void IDsStayTheSameFromFrameToFrame()
        {
            var frames = new List<string>();
            bool skipB = false;
            GUIKit.Probe("ids", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                int a = GUIUtility.GetControlID(1, FocusType.Passive);
                int b = skipB ? 0 : GUIUtility.GetControlID(2, FocusType.Passive);
                int c = GUIUtility.GetControlID(3, FocusType.Passive);
                frames.Add(a + "," + b + "," + c);
            });
            GUINative.Repaint();
            GUINative.Repaint();
            skipB = true;
            GUINative.Repaint();
            skipB = false;
            GUINative.Repaint();
            string[] first = frames[0].Split(',');
            Assert.AreEqual(frames[0], frames[1], "the same three IDs in the next frame");
            Assert.AreEqual(first[0] + ",0," + first[2], frames[2], "a skipped control keeps its neighbours' IDs");
            Assert.AreEqual(frames[0], frames[3], "the three again once it is back");
            GUIKit.Clear();
        }
    }

    public static class GUIContentAndSkinTests
    {
        [Test]
        public static void ContentHashIsTheExplicitLoop()
        {
            Assert.AreEqual(96354 * 37, (int)GUIKit.Member(new GUIContent("abc"), "hash"));
            Assert.AreEqual(0, (int)GUIKit.Member(new GUIContent(""), "hash"));
        }

        [Test]
        public static void StyleLookupIgnoresCultureAndCase()
        {
            CultureInfo previous = Thread.CurrentThread.CurrentCulture;
            try
            {
                Thread.CurrentThread.CurrentCulture = new CultureInfo("tr-TR");
                GUINative.MakeRuntimeScript(typeof(GUISkin));
                GUISkin skin = new GUISkin();
                GUIStyle icon = new GUIStyle();
                icon.name = "Icon";
                skin.customStyles = new GUIStyle[] { icon };
                Assert.AreSame(icon, skin.FindStyle("icon"), "found under a Turkish culture");
                Assert.AreSame(icon, skin.FindStyle("ICON"));
                Assert.IsNotNull(skin.box, "an empty style field yields an empty style");
                Assert.IsNotNull(skin.GetStyle("nothing called this"), "a missing name gives the error style");
                Object.DestroyImmediate(skin);
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = previous;
            }
        }
    }

    public static class GUIControlTests
    {
        [Test]
        public static void ButtonClicksOnceAndUsesItsEvents()
        {
            var results = new List<string>();
            GUIKit.Probe("button", 1, p => {
                EventType before = Event.current.type;
                bool clicked = GUI.Button(new Rect(10, 10, 100, 40), "Press");
                if (before == EventType.MouseDown || before == EventType.MouseUp)
                    results.Add(before + ":" + clicked + ":" + (Event.current.type == EventType.Used));
            });
            GUIKit.Send(EventType.MouseDown, 50, 30);
            GUIKit.Send(EventType.MouseUp, 50, 30);
            Assert.AreEqual("MouseDown:False:True MouseUp:True:True", string.Join(" ", results.ToArray()), "inside");
            results.Clear();
            GUIKit.Send(EventType.MouseDown, 50, 30);
            GUIKit.Send(EventType.MouseUp, 200, 300);
            Assert.AreEqual("MouseDown:False:True MouseUp:False:True", string.Join(" ", results.ToArray()),
                "released outside: false, and still used");
            GUIKit.Clear();
        }

        [Test]
        public static void RepeatButtonIsTrueEveryRepaintWhileHeld()
        {
            int held = 0;
            GUIKit.Probe("repeat", 1, p => {
                bool down = GUI.RepeatButton(new Rect(10, 10, 100, 40), "Hold");
                if (Event.current.type == EventType.Repaint && down)
                    ++held;
            });
            GUIKit.Send(EventType.MouseDown, 50, 30);
            GUINative.Repaint();
            GUINative.Repaint();
            GUINative.Repaint();
            Assert.AreEqual(3, held);
            GUIKit.Send(EventType.MouseUp, 50, 30);
            GUINative.Repaint();
            Assert.AreEqual(3, held, "released");
            GUIKit.Clear();
        }

        [Test]
        public static void HoverNeedsThePointerInsideAndNoOtherHotControl()
        {
            Texture2D normal = new Texture2D(8, 8), hover = new Texture2D(8, 8);
            var drawn = new List<string>();
            int otherHot = 0;
            bool disabled = false;
            GUIKit.Probe("hover", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                GUIStyle style = new GUIStyle();
                style.normal.background = normal;
                style.hover.background = hover;
                GUIUtility.hotControl = otherHot;
                GUI.enabled = !disabled;
                style.Draw(new Rect(0, 0, 50, 50), GUIContent.none, 12345);
                object record = GUIKit.Static("GUI", "s_LastDrawTexture");
                Texture t = (Texture)GUIKit.Member(record, "texture");
                drawn.Add((t == hover ? "hover" : t == normal ? "normal" : "none") + ":" + ((Color32)GUIKit.Member(record, "color")).a);
                GUIUtility.hotControl = 0;
            });
            // The pointer inside with a touch down, nothing hot: hover.
            GUIKit.Send(EventType.MouseDown, 10, 10);
            GUINative.Repaint();
            // Another control hot: normal.
            otherHot = 999;
            GUINative.Repaint();
            otherHot = 0;
            // The touch lifted: no hover.
            GUIKit.Send(EventType.MouseUp, 10, 10);
            GUINative.Repaint();
            // The pointer outside with a touch down: no hover; a disabled GUI draws at half alpha.
            GUIKit.Send(EventType.MouseDown, 80, 80);
            disabled = true;
            GUINative.Repaint();
            GUIKit.Send(EventType.MouseUp, 80, 80);
            Assert.AreEqual("hover:255 normal:255 normal:255 normal:127", string.Join(" ", drawn.ToArray()));
            GUIKit.Clear();
        }

        [Test]
        public static void DrawTextureScaleModes()
        {
            Texture2D wide = new Texture2D(200, 100);
            // mode, expected screen rectangle, expected source rectangle (destination 100 x 100)
            object[,] cases = {
                { ScaleMode.StretchToFill, new Rect(0, 0, 100, 100), new Rect(0, 0, 1, 1) },
                { ScaleMode.ScaleAndCrop, new Rect(0, 0, 100, 100), new Rect(0.25f, 0, 0.5f, 1) },
                { ScaleMode.ScaleToFit, new Rect(0, 25, 100, 50), new Rect(0, 0, 1, 1) },
            };
            var records = new List<string>();
            ScaleMode mode = ScaleMode.StretchToFill;
            GUIKit.Probe("textures", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                GUI.DrawTexture(new Rect(0, 0, 100, 100), wide, mode);
                object record = GUIKit.Static("GUI", "s_LastDrawTexture");
                records.Add(GUIKit.Member(record, "screenRect") + " " + GUIKit.Member(record, "sourceRect"));
            });
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                mode = (ScaleMode)cases[i, 0];
                records.Clear();
                GUINative.Repaint();
                Assert.AreEqual(cases[i, 1] + " " + cases[i, 2], records[0], mode.ToString());
            }
            GUIKit.Clear();
        }
    }

    public static class GUIUtilityTests
    {
        [Test]
        public static void NamedControlsTakeFocusByName()
        {
            var ids = new Dictionary<string, int>();
            string focused = null;
            GUIKit.Probe("named", 1, p => {
                foreach (string name in new[] { "first", "second" })
                {
                    GUI.SetNextControlName(name);
                    ids[name] = GUIUtility.GetControlID(FocusType.Keyboard);
                }
                // A control with no name pending stays nameless.
                GUIUtility.GetControlID(FocusType.Keyboard);
                focused = GUI.GetNameOfFocusedControl();
            });
            GUIUtility.keyboardControl = 0;
            GUINative.Repaint();
            Assert.AreEqual("", focused, "no named control has focus");
            GUI.FocusControl("second");
            Assert.AreEqual(ids["second"], GUIUtility.keyboardControl);
            GUINative.Repaint();
            Assert.AreEqual("second", focused);
            GUI.FocusControl("nosuchname");
            Assert.AreEqual(ids["second"], GUIUtility.keyboardControl, "an unknown name changes nothing");
            GUIUtility.keyboardControl = -1;
            Assert.AreEqual("", GUI.GetNameOfFocusedControl(), "a negative keyboard control has no name");
            GUIUtility.keyboardControl = 0;
            GUIKit.Clear();
        }

        [Test]
        public static void CopyBufferKeepsTheLastText()
        {
            GUIUtility.systemCopyBuffer = "copied ✓ text";
            Assert.AreEqual("copied ✓ text", GUIUtility.systemCopyBuffer);
            GUIUtility.systemCopyBuffer = null;
            Assert.AreEqual("", GUIUtility.systemCopyBuffer);
        }

        [Test]
        public static void EveryRepaintClearsTheTextFieldInputFlag()
        {
            var flag = typeof(GUIUtility).GetProperty("textFieldInput", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic);
            bool seenInPass = true;
            GUIKit.Probe("text field input", 1, p => {
                if (Event.current.type == EventType.Repaint)
                    seenInPass = (bool)flag.GetValue(null, null);
            });
            flag.SetValue(null, true, null);
            Assert.AreEqual(true, flag.GetValue(null, null));
            GUINative.Repaint();
            Assert.IsFalse(seenInPass, "cleared before the scripts draw");
            Assert.AreEqual(false, flag.GetValue(null, null));
            GUIKit.Clear();
        }

        [Test]
        public static void RotateAndScaleAroundAPivot()
        {
            var mapped = new List<string>();
            GUIKit.Probe("pivot", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                GUIUtility.RotateAroundPivot(90, new Vector2(10, 10));
                // (20, 10) turns a quarter about (10, 10): y grows downward, so it lands on (10, 20).
                Vector3 turned = GUI.matrix.MultiplyPoint3x4(new Vector3(20, 10, 0));
                mapped.Add(Mathf.Round(turned.x) + "," + Mathf.Round(turned.y));
                Vector3 pivot = GUI.matrix.MultiplyPoint3x4(new Vector3(10, 10, 0));
                mapped.Add(Mathf.Round(pivot.x) + "," + Mathf.Round(pivot.y));
                GUI.matrix = Matrix4x4.identity;
                GUIUtility.ScaleAroundPivot(new Vector2(2, 3), new Vector2(10, 10));
                Vector3 scaled = GUI.matrix.MultiplyPoint3x4(new Vector3(12, 11, 0));
                mapped.Add(scaled.x + "," + scaled.y);
                // A second call composes with the matrix in place.
                GUIUtility.ScaleAroundPivot(new Vector2(2, 2), new Vector2(0, 0));
                Vector3 twice = GUI.matrix.MultiplyPoint3x4(new Vector3(12, 11, 0));
                mapped.Add(twice.x + "," + twice.y);
                GUI.matrix = Matrix4x4.identity;
            });
            GUINative.Repaint();
            // The turned point, the pivot staying put, the scaled point, and both scales.
            Assert.AreEqual("10,20 10,10 14,13 28,26", string.Join(" ", mapped.ToArray()));
            GUIKit.Clear();
        }

        [Test]
        public static void CursorAndSelectionDrawAtTheTextsCursorPositions()
        {
            var style = new GUIStyle();
            style.font = GUINative.TestFont();
            style.padding = new RectOffset(4, 4, 2, 2);
            var content = new GUIContent("abcdef");
            Rect r = new Rect(10, 20, 200, 30);
            var seen = new List<string>();
            GUIKit.Probe("cursor", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                int id = GUIUtility.GetControlID(FocusType.Keyboard);
                GUIUtility.keyboardControl = id;
                Vector2 start = style.GetCursorPixelPosition(r, content, 0);
                Vector2 at2 = style.GetCursorPixelPosition(r, content, 2);
                Vector2 at4 = style.GetCursorPixelPosition(r, content, 4);
                // The text starts inside the padding; later characters lie further right on one line.
                seen.Add(start.x + "," + start.y + " " + (at2.x > start.x && at4.x > at2.x && at4.y == start.y));
                seen.Add(style.GetCursorStringIndex(r, content, at4) + "");
                style.DrawCursor(r, content, id, 2);
                object record = GUIKit.Static("GUI", "s_LastDrawTexture");
                Rect cursor = (Rect)GUIKit.Member(record, "screenRect");
                seen.Add((cursor == new Rect(at2.x, at2.y, 1, style.lineHeight)) + "");
                // The selection from 4 back to 2: one rectangle between the two positions, line high.
                style.DrawWithTextSelection(r, content, id, 4, 2);
                Rect selection = (Rect)GUIKit.Member(GUIKit.Static("GUI", "s_LastDrawTexture"), "screenRect");
                seen.Add((selection == new Rect(at2.x, at2.y, at4.x - at2.x, style.lineHeight)) + "");
                Color32 tint = (Color32)GUIKit.Member(GUIKit.Static("GUI", "s_LastDrawTexture"), "color");
                seen.Add(tint.r + "," + tint.g + "," + tint.b);
                // A composition from 2 to 4: underlined, and the cursor drawn last, at its end.
                style.DrawWithTextSelection(r, content, id, 2, 4, true);
                Rect end = (Rect)GUIKit.Member(GUIKit.Static("GUI", "s_LastDrawTexture"), "screenRect");
                seen.Add((end == new Rect(at4.x, at4.y, 1, style.lineHeight)) + "");
                GUIUtility.keyboardControl = 0;
            });
            GUINative.Repaint();
            Assert.AreEqual("14,22 True|4|True|True|127,127,255|True", string.Join("|", seen.ToArray()));
            GUIKit.Clear();
        }

        [Test]
        public static void TheGUIMaterialsAreMadeOnceAndDrawTextures()
        {
            Material blend = (Material)GUIKit.Static("GUI", "blendMaterial"), blit = (Material)GUIKit.Static("GUI", "blitMaterial");
            Assert.IsNotNull(blend);
            Assert.IsNotNull(blit);
            Assert.AreNotEqual(blend, blit);
            Assert.AreEqual(blend, GUIKit.Static("GUI", "blendMaterial"), "made once");
            Texture2D image = new Texture2D(4, 4);
            var materials = new List<string>();
            GUIKit.Probe("materials", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                foreach (bool alphaBlend in new[] { true, false })
                {
                    GUI.DrawTexture(new Rect(0, 0, 10, 10), image, ScaleMode.StretchToFill, alphaBlend);
                    Material m = (Material)GUIKit.Member(GUIKit.Static("GUI", "s_LastDrawTexture"), "mat");
                    materials.Add(m == blend ? "blend" : m == blit ? "blit" : "other");
                }
                new GUIStyle().Draw(new Rect(0, 0, 10, 10), false, false, false, false);
            });
            GUINative.Repaint();
            Assert.AreEqual("blend blit", string.Join(" ", materials.ToArray()));
            GUIKit.Clear();
        }
    }

    public static class GUILayoutTests
    {
        [Test]
        public static void LayoutLabelRectangles()
        {
            var rects = new List<string>();
            Vector2 size = Vector2.zero;
            GUIKit.Probe("label", 1, p => {
                GUILayout.Label("Hello");
                EventType t = Event.current.type;
                if (t == EventType.Layout || t == EventType.Repaint)
                {
                    rects.Add(t + " " + GUILayoutUtility.GetLastRect());
                    size = GUI.skin.label.CalcSize(new GUIContent("Hello"));
                }
            });
            GUINative.Repaint();
            Assert.AreEqual(2, rects.Count, string.Join("|", rects.ToArray()));
            Assert.AreEqual("Layout " + new Rect(0, 0, 1, 1), rects[0]);
            Assert.AreEqual("Repaint " + new Rect(0, 0, size.x, Mathf.Round(size.y)), rects[1]);
            GUIKit.Clear();
        }

        // A column of labels of two styles, one word-wrapped, with size options: each label's
        // rectangle from its own size, the group's width and the larger of the two margins that
        // meet between neighbours (the first label's top margin is the group's, not a gap).
        [Test]
        public static void LayoutColumnRectangles()
        {
            GUIStyle plain = new GUIStyle();
            plain.padding = new RectOffset(1, 1, 1, 1);
            plain.margin = new RectOffset(2, 5, 3, 12);
            GUIStyle wrapped = new GUIStyle(plain);
            wrapped.wordWrap = true;
            wrapped.margin = new RectOffset(6, 1, 9, 2);
            var rects = new List<string>();
            GUIKit.Probe("column", 1, p => {
                GUILayout.Label("First", plain);
                Note(rects);
                GUILayout.Label("Second label", wrapped);
                Note(rects);
                GUILayout.Label("Fixed", plain, GUILayout.Width(50), GUILayout.Height(30));
                Note(rects);
                GUILayout.Label("x", wrapped, GUILayout.ExpandWidth(false));
                Note(rects);
            });
            GUINative.Repaint();
            // The host draws with no font, so a text measures nothing: a label is its padding
            // (2 x 2) unless an option sizes it. The column is as wide as the widest label with its
            // margins (50 + 7) less the smallest left and right margins (2, 1): every stretching
            // label fills it between its own margins, the one that does not keeps its width.
            string[] expected = {
                new Rect(0, 0, 50, 2).ToString(),
                new Rect(4, 2 + 12, 50, 2).ToString(),
                new Rect(0, 16 + 3, 50, 30).ToString(),
                new Rect(4, 49 + 12, 2, 2).ToString(),
            };
            Assert.AreEqual(string.Join("|", expected), string.Join("|", rects.ToArray()));
            GUIKit.Clear();
        }

        static void Note(List<string> rects)
        {
            if (Event.current.type == EventType.Repaint)
                rects.Add(GUILayoutUtility.GetLastRect().ToString());
        }

        [Test]
        public static void ScreenLogDrawsTheLastTwentyLines()
        {
            for (int i = 1; i <= 25; ++i)
                ScreenLogger.Print("line " + i);
            Assert.AreEqual(1, Object.FindObjectsOfType(typeof(ScreenLog)).Length, "one log object, reused");
            List<string> lines = (List<string>)GUIKit.Member(ScreenLog.Instance, "lines");
            Assert.AreEqual(20, lines.Count);
            Assert.AreEqual("line 6", lines[0], "oldest first");
            Assert.AreEqual("line 25", lines[19]);
            Object.DestroyImmediate(ScreenLog.Instance.gameObject);
        }

        [Test]
        public static void DestroyedBehavioursLeaveNoLayoutCache()
        {
            GUIKit.Clear();
            System.Collections.Hashtable stored = (System.Collections.Hashtable)GUIKit.Static("GUILayoutUtility", "storedLayouts");
            int before = stored.Count;
            for (int i = 0; i < 1000; ++i)
            {
                GUIProbe probe = GUIKit.Probe("growth", 1, p => GUILayout.Label("x"));
                GUINative.Repaint();
                Object.DestroyImmediate(probe.gameObject);
            }
            Assert.AreEqual(before, stored.Count);
        }
    }
}
