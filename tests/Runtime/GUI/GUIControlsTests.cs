using System;
using System.Collections;
using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class TextEditorTests
    {
        static TextEditor Editor(string text, int pos)
        {
            TextEditor editor = new TextEditor();
            editor.content.text = text;
            editor.pos = editor.selectPos = pos;
            return editor;
        }

        [Test]
        public static void WordBoundaries()
        {
            // text, operation, index, expected
            object[,] cases = {
                { "can't stop", "FindStartOfNextWord", 0, 6 },
                { "a\tb", "FindStartOfNextWord", 1, 2 },
                { "a\rb", "FindStartOfNextWord", 1, 1 },
                { "a\nb", "FindStartOfNextWord", 1, 2 },
                { "ab", "FindStartOfNextWord", 2, 2 },
                { "foo  bar", "FindEndOfPreviousWord", 8, 5 },
                { "foo  bar", "FindEndOfPreviousWord", 5, 0 },
                { "foo  bar", "FindEndOfPreviousWord", 0, 0 },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                TextEditor editor = Editor((string)cases[i, 0], 0);
                int at = (int)cases[i, 2];
                int got = (string)cases[i, 1] == "FindStartOfNextWord" ? editor.FindStartOfNextWord(at) : editor.FindEndOfPreviousWord(at);
                Assert.AreEqual(cases[i, 3], got, cases[i, 1] + "(" + at + ") of \"" + cases[i, 0] + "\"");
            }
        }

        [Test]
        public static void MovingAndEditing()
        {
            TextEditor editor = Editor("one two", 7);
            GUIKit.SetMember(editor, "m_AltCursorPos", 2);
            editor.MoveWordLeft();
            Assert.AreEqual(4, editor.pos);
            Assert.AreEqual(2, GUIKit.Member(editor, "altCursorPos"), "moving a word left keeps the alternative cursor");
            editor.MoveWordRight();
            Assert.AreEqual(7, editor.pos);
            Assert.AreEqual(-1, GUIKit.Member(editor, "altCursorPos"), "moving a word right clears it");

            TextEditor start = Editor("abc", 0);
            Assert.IsFalse(start.Backspace(), "backspace at 0");
            TextEditor end = Editor("abc", 3);
            Assert.IsFalse(end.Delete(), "delete at the end");
            Assert.AreEqual("abc", start.content.text + "", "unchanged");
            Assert.AreEqual("abc", end.content.text);
            Assert.IsTrue(end.Backspace());
            Assert.AreEqual("ab", end.content.text);
            Assert.AreEqual(2, end.pos);

            TextEditor words = Editor("foo  bar", 8);
            Assert.IsTrue(words.DeleteWordBack());
            Assert.AreEqual("foo  ", words.content.text);
        }

        [Test]
        public static void CopyAndPasteGoThroughTheCopyBuffer()
        {
            GUIUtility.systemCopyBuffer = "";
            TextEditor editor = Editor("hello world", 0);
            Assert.IsFalse(editor.Paste(), "an empty copy buffer pastes nothing");
            editor.selectPos = 5;
            editor.Copy();
            Assert.AreEqual("hello", GUIUtility.systemCopyBuffer);
            editor.MoveTextEnd();
            Assert.IsTrue(editor.Paste());
            Assert.AreEqual("hello worldhello", editor.content.text);

            TextEditor secret = Editor("secret", 0);
            secret.isPasswordField = true;
            secret.SelectAll();
            secret.Copy();
            Assert.IsFalse(secret.Cut(), "a password field refuses to cut");
            Assert.AreEqual("hello", GUIUtility.systemCopyBuffer, "nor does it copy");
            Assert.AreEqual("secret", secret.content.text);
        }

        [Test]
        public static void KeyEventsIgnoreTheCapsLockBit()
        {
            TextEditor editor = Editor("abc", 3);
            Event key = Event.KeyboardEvent("backspace");
            key.modifiers |= (EventModifiers)32;
            EventModifiers before = key.modifiers;
            Assert.IsTrue(editor.HandleKeyEvent(key));
            Assert.AreEqual("ab", editor.content.text);
            Assert.AreEqual(before, key.modifiers, "the modifiers read as before");
        }
    }

    public static class GUITextFieldTests
    {
        static TextEditor EditorOf(int id) { return GUIUtility.QueryStateObject(typeof(TextEditor), id) as TextEditor; }

        [Test]
        public static void PressesOpenTheFieldsKeyboards()
        {
            string first = "abcdef", second = "two";
            var used = new List<string>();
            int firstID = 0, secondID = 0;
            GUIKit.Probe("fields", 1, p => {
                EventType t = Event.current.type;
                first = GUI.TextField(new Rect(0, 0, 100, 20), first, 3);
                if (t == EventType.MouseDown && Event.current.type == EventType.Used && firstID == 0)
                    firstID = GUIUtility.keyboardControl;
                second = GUI.TextArea(new Rect(0, 30, 100, 40), second);
                if (t == EventType.MouseDown || t == EventType.MouseUp)
                    used.Add(t + ":" + (Event.current.type == EventType.Used));
            });
            GUINative.Repaint();
            Assert.AreEqual("abc", first, "six characters in a field of three keep the first three");
            GUIKit.Send(EventType.MouseDown, 50, 10);
            TextEditor one = EditorOf(firstID);
            Assert.IsNotNull(one.keyboardOnScreen, "the press opens a keyboard");
            Assert.AreEqual("abc", one.keyboardOnScreen.text, "with the field's three characters");
            Assert.AreEqual(firstID, GUIUtility.hotControl);
            GUIKit.Send(EventType.MouseUp, 50, 10);
            Assert.AreEqual(0, GUIUtility.hotControl, "the release gives the pointer back");
            one.keyboardOnScreen.text = "uvwxyz";
            GUINative.Repaint();
            Assert.AreEqual("uvw", first, "the keyboard's text, cut to three, while it is open");

            GUIKit.Send(EventType.MouseDown, 50, 50);
            secondID = GUIUtility.keyboardControl;
            Assert.AreNotEqual(firstID, secondID);
            Assert.IsNull(one.keyboardOnScreen, "the first field stops following its keyboard");
            Assert.IsNotNull(EditorOf(secondID).keyboardOnScreen);
            GUIKit.Send(EventType.MouseUp, 50, 50);

            GUIKit.Send(EventType.MouseDown, 150, 150);
            GUIKit.Send(EventType.MouseUp, 150, 150);
            Assert.AreEqual("MouseDown:True MouseUp:True MouseDown:True MouseUp:True MouseDown:False MouseUp:False",
                string.Join(" ", used.ToArray()), "a press outside the fields is not used");
            GUIKit.Clear();
        }
    }

    public static class GUIGroupTests
    {
        [Test]
        public static void ControlsInAGroupAreRelativeToIt()
        {
            int clicks = 0;
            GUIKit.Probe("group", 1, p => {
                GUI.BeginGroup(new Rect(100, 100, 50, 50));
                if (GUI.Button(new Rect(10, 10, 30, 30), "In"))
                    ++clicks;
                GUI.EndGroup();
            });
            GUIKit.Send(EventType.MouseDown, 115, 115);
            GUIKit.Send(EventType.MouseUp, 115, 115);
            Assert.AreEqual(1, clicks, "a press at the button's place in the group");
            GUIKit.Send(EventType.MouseDown, 15, 15);
            GUIKit.Send(EventType.MouseUp, 15, 15);
            Assert.AreEqual(1, clicks, "not at its place on the screen");
            GUIKit.Clear();
        }
    }

    public static class GUISliderTests
    {
        static DateTime s_Now = new DateTime(2026, 1, 1, 12, 0, 0);

        static void UseTestClock()
        {
            s_Now = new DateTime(2026, 1, 1, 12, 0, 0);
            GUIKit.SetStatic("GUI", "s_Clock", (Func<DateTime>)(() => s_Now));
        }

        static void Advance(int milliseconds) { s_Now = s_Now.AddMilliseconds(milliseconds); }

        static void RestoreClock() { GUIKit.SetStatic("GUI", "s_Clock", (Func<DateTime>)(() => DateTime.Now)); }

        static GUIStyle Thumb(float width)
        {
            GUIStyle thumb = new GUIStyle();
            thumb.fixedWidth = width;
            return thumb;
        }

        [Test]
        public static void SliderJumpsDragsAndReleases()
        {
            float value = 0;
            bool changedOnPress = false;
            GUIStyle thumbStyle = Thumb(10);
            float left = 0, right = 100;
            GUIKit.Probe("slider", 1, p => {
                EventType t = Event.current.type;
                value = GUI.HorizontalSlider(new Rect(0, 0, 110, 20), value, left, right, new GUIStyle(), thumbStyle);
                if (t == EventType.MouseDown)
                    changedOnPress = GUI.changed;
            });
            GUIKit.Send(EventType.MouseDown, 55, 10);
            Assert.AreEqual(50f, value, "one value per pixel: the press jumps to 50");
            Assert.IsTrue(changedOnPress);
            GUIKit.Send(EventType.MouseDrag, 65, 10);
            Assert.AreEqual(60f, value, "and drags on");
            GUIKit.Send(EventType.MouseUp, 65, 10);
            Assert.AreEqual(0, GUIUtility.hotControl, "the release gives back the pointer");

            // A thin thumb is pressed within 12 pixels around it: a drag starts, the value stays.
            thumbStyle.fixedWidth = 2;
            value = 50;
            GUIKit.Send(EventType.MouseDown, 55, 10);
            Assert.AreEqual(50f, value);
            Assert.IsFalse(changedOnPress, "no change on the thumb");
            Assert.AreNotEqual(0, GUIUtility.hotControl, "the drag holds the pointer");
            GUIKit.Send(EventType.MouseUp, 55, 10);

            // Reversed ends: the left end is 100.
            thumbStyle.fixedWidth = 10;
            left = 100;
            right = 0;
            GUIKit.Send(EventType.MouseDown, 25, 10);
            Assert.AreEqual(80f, value, "a press left of the middle moves towards the left end's 100");
            GUIKit.Send(EventType.MouseUp, 25, 10);
            GUIKit.Clear();
        }

        [Test]
        public static void EmptySliderIgnoresPressesAndDrawsItsThumbAtTheStart()
        {
            float value = 5;
            GUIStyle thumbStyle = Thumb(10);
            thumbStyle.normal.background = new Texture2D(4, 4);
            Rect drawn = new Rect();
            GUIKit.Probe("empty", 1, p => {
                value = GUI.HorizontalSlider(new Rect(20, 0, 110, 20), value, 5, 5, new GUIStyle(), thumbStyle);
                if (Event.current.type == EventType.Repaint)
                    drawn = (Rect)GUIKit.Member(GUIKit.Static("GUI", "s_LastDrawTexture"), "screenRect");
            });
            GUIKit.Send(EventType.MouseDown, 80, 10);
            Assert.AreEqual(0, GUIUtility.hotControl, "the press is ignored");
            Assert.AreEqual(5f, value);
            GUINative.Repaint();
            Assert.AreEqual(new Rect(20, 0, 10, 20), drawn, "the thumb at the start");
            Assert.AreEqual(5f, value);
            GUIKit.Send(EventType.MouseUp, 80, 10);
            GUIKit.Clear();
        }

        [Test]
        public static void ScrollbarTroughPagesOnTheRepeatClock()
        {
            UseTestClock();
            try
            {
                float value = 0;
                GUIKit.Probe("scrollbar", 1, p => {
                    value = GUI.HorizontalScrollbar(new Rect(0, 0, 110, 20), value, 20, 0, 100);
                });
                // A trough press behind the thumb (0 to 22 pixels) adds 18 at once.
                GUIKit.Send(EventType.MouseDown, 109, 10);
                Assert.AreEqual(18f, value);
                GUINative.Repaint();
                Assert.AreEqual(18f, value, "no repeat before 250 ms");
                Advance(250);
                GUINative.Repaint();
                Assert.AreEqual(36f, value, "the first repeat at 250 ms");
                Advance(20);
                GUINative.Repaint();
                Assert.AreEqual(36f, value, "then no sooner than 30 ms");
                Advance(10);
                GUINative.Repaint();
                Assert.AreEqual(54f, value);
                for (int i = 0; i < 10; ++i)
                {
                    Advance(30);
                    GUINative.Repaint();
                }
                Assert.AreEqual(80f, value, "never past 100 - 20");
                GUIKit.Send(EventType.MouseUp, 109, 10);
                GUIKit.Clear();
            }
            finally
            {
                RestoreClock();
            }
        }

        [Test]
        public static void ArrowButtonsStepThenRepeat()
        {
            UseTestClock();
            GUISkin skin = null;
            try
            {
                float value = 50;
                float first = 0, second = 100;
                GUIKit.Probe("arrows", 1, p => {
                    skin = GUI.skin;
                    skin.horizontalScrollbarLeftButton.fixedWidth = 15;
                    skin.horizontalScrollbarRightButton.fixedWidth = 15;
                    value = GUI.HorizontalScrollbar(new Rect(0, 0, 130, 20), value, 10, first, second);
                });
                GUIKit.Send(EventType.MouseDown, 5, 10);
                Assert.AreEqual(50f, value, "the press itself does not step");
                GUINative.Repaint();
                Assert.AreEqual(40f, value, "one step of 10 in the first repaint");
                Advance(249);
                GUINative.Repaint();
                Assert.AreEqual(40f, value, "then a wait of 250 ms");
                Advance(1);
                GUINative.Repaint();
                Assert.AreEqual(30f, value);
                Advance(29);
                GUINative.Repaint();
                Assert.AreEqual(30f, value, "at most one step per 30 ms");
                Advance(1);
                GUINative.Repaint();
                Assert.AreEqual(20f, value);
                GUIKit.Send(EventType.MouseUp, 5, 10);
                GUIKit.Send(EventType.MouseDown, 5, 10);
                GUINative.Repaint();
                Assert.AreEqual(10f, value, "after a release the next press steps at once");
                GUIKit.Send(EventType.MouseUp, 5, 10);

                // From 100 down to 0 the left arrow increases the value.
                first = 100;
                second = 0;
                GUIKit.Send(EventType.MouseDown, 5, 10);
                GUINative.Repaint();
                Assert.AreEqual(20f, value);
                GUIKit.Send(EventType.MouseUp, 5, 10);
                GUIKit.Clear();
            }
            finally
            {
                RestoreClock();
                if (skin != null)
                {
                    skin.horizontalScrollbarLeftButton.fixedWidth = 0;
                    skin.horizontalScrollbarRightButton.fixedWidth = 0;
                }
            }
        }
    }

    public static class GUIScrollViewTests
    {
        static GUIStyle Bar(float fixedWidth, float fixedHeight, Texture2D background)
        {
            // Named as the skin's bars, so the skin's thumb and button styles go with them.
            GUIStyle bar = new GUIStyle();
            bar.name = fixedWidth != 0 ? "verticalscrollbar" : "horizontalscrollbar";
            bar.fixedWidth = fixedWidth;
            bar.fixedHeight = fixedHeight;
            bar.normal.background = background;
            return bar;
        }

        static Rect LastDrawn(out Texture texture)
        {
            object record = GUIKit.Static("GUI", "s_LastDrawTexture");
            texture = (Texture)GUIKit.Member(record, "texture");
            return (Rect)GUIKit.Member(record, "screenRect");
        }

        [Test]
        public static void BarsAppearWhereTheContentDoesNotFit()
        {
            Texture2D h = new Texture2D(2, 2), v = new Texture2D(2, 2), plain = new Texture2D(2, 2), on = new Texture2D(2, 2);
            // content size, textured bar, expected last draw, expected texture, expected clip
            object[,] cases = {
                { new Vector2(80, 300), "v", new Rect(85, 0, 15, 100), v, new Rect(0, 0, 85, 100) },
                { new Vector2(80, 300), "h", new Rect(0, 0, 100, 100), plain, new Rect(0, 0, 85, 100) },
                { new Vector2(90, 300), "v", new Rect(85, 0, 15, 85), v, new Rect(0, 0, 85, 85) },
                { new Vector2(90, 300), "h", new Rect(0, 85, 85, 15), h, new Rect(0, 0, 85, 85) },
                { new Vector2(90, 300), "", new Rect(0, 0, 100, 100), on, new Rect(0, 0, 85, 85) },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Vector2 size = (Vector2)cases[i, 0];
                string textured = (string)cases[i, 1];
                Rect drawn = new Rect();
                Texture texture = null;
                Rect clip = new Rect();
                Vector2 returned = Vector2.zero;
                GUIKit.Probe("view", 1, p => {
                    GUIStyle background = new GUIStyle();
                    background.normal.background = plain;
                    background.onNormal.background = on;
                    GUIStyle hBar = Bar(0, 15, textured == "h" ? h : null), vBar = Bar(15, 0, textured == "v" ? v : null);
                    Vector2 scroll = GUI.BeginScrollView(new Rect(0, 0, 100, 100), new Vector2(30, 0), new Rect(0, 0, size.x, size.y),
                                                         false, false, hBar, vBar, background);
                    if (Event.current.type == EventType.Repaint)
                    {
                        drawn = LastDrawn(out texture);
                        clip = (Rect)GUIKit.Static("GUIClip", "visibleRect");
                        returned = scroll;
                    }
                    GUI.EndScrollView();
                });
                GUINative.Repaint();
                string label = "content " + size + " with the " + (textured == "" ? "background" : textured + " bar") + " textured";
                Assert.AreEqual(cases[i, 2], drawn, label + ": last draw");
                Assert.AreSame(cases[i, 3], texture, label + ": texture");
                Assert.AreEqual(cases[i, 4], new Rect(clip.x - returned.x, clip.y - returned.y, clip.width, clip.height), label + ": clip");
                if (size.x == 80)
                    Assert.AreEqual(0f, returned.x, "without a horizontal bar the horizontal position is 0");
                GUIKit.Clear();
            }
        }

        [Test]
        public static void WheelScrollsTheViewUnderThePointer()
        {
            // start, wheel point, expected next begin's position, expected used
            object[,] cases = {
                { 0f, new Vector2(50, 50), 60f, true },
                { 180f, new Vector2(50, 50), 200f, true },
                { 0f, new Vector2(150, 50), 0f, false },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Vector2 scroll = new Vector2(0, (float)cases[i, 0]);
                bool used = false;
                GUIKit.Probe("wheel", 1, p => {
                    scroll = GUI.BeginScrollView(new Rect(0, 0, 100, 100), scroll, new Rect(0, 0, 80, 300), false, false,
                                                 Bar(0, 15, null), Bar(15, 0, null));
                    GUI.EndScrollView();
                    if (Event.current.rawType == EventType.ScrollWheel || Event.current.type == EventType.Used)
                        used = Event.current.type == EventType.Used;
                });
                Vector2 point = (Vector2)cases[i, 1];
                GUINative.QueueWheel(point.x, point.y, 0, 3);
                GUINative.ProcessEvents();
                GUINative.Repaint();
                Assert.AreEqual(cases[i, 3], used, "case " + i + ": used");
                Assert.AreEqual(cases[i, 2], scroll.y, "case " + i + ": position after the wheel");
                GUIKit.Clear();
            }
        }

        [Test]
        public static void UnendedScrollViewsDoNotPileUp()
        {
            var open = new List<int>();
            GUIKit.Probe("unended", 1, p => {
                open.Add(((ICollection)GUIKit.Static("GUI", "s_ScrollViewStates")).Count);
                GUI.BeginScrollView(new Rect(0, 0, 100, 100), Vector2.zero, new Rect(0, 0, 80, 300));
            });
            GUINative.Repaint();
            GUINative.Repaint();
            Assert.AreEqual("0 0 0 0", string.Join(" ", open.ConvertAll(n => n.ToString()).ToArray()), "open at each pass's start");
            GUIKit.Clear();
        }

        [Test]
        public static void ScrollToScrollsJustFarEnough()
        {
            Vector2 scroll = Vector2.zero;
            bool ask = true;
            GUIKit.Probe("scrollto", 1, p => {
                scroll = GUI.BeginScrollView(new Rect(0, 0, 100, 100), scroll, new Rect(0, 0, 80, 300), false, false,
                                             Bar(0, 15, null), Bar(15, 0, null));
                if (ask && Event.current.type == EventType.Repaint)
                {
                    GUI.ScrollTo(new Rect(0, 150, 10, 20));
                    ask = false;
                }
                GUI.EndScrollView();
            });
            GUINative.Repaint();
            Assert.AreEqual(0f, scroll.y, "the change shows in the next event");
            GUINative.Repaint();
            // The visible area leaves room for the horizontal bar: 100 - 15 high.
            Assert.AreEqual(85f, scroll.y, "the target's bottom edge at the bottom of the visible area");
            GUIKit.Clear();
        }

        // Moving the keyboard focus with the keys scrolls the scroll view of the control that had it
        // so that the newly focused control shows; with the control rectangles cleared it only moves.
        [Test]
        public static void MovingTheFocusScrollsTheNewControlIntoView()
        {
            foreach (bool cleared in new[] { false, true })
            {
                Vector2 scroll = Vector2.zero;
                var ids = new List<int>();
                bool move = false;
                GUIKit.Probe("keys", 1, p => {
                    scroll = GUI.BeginScrollView(new Rect(0, 0, 100, 100), scroll, new Rect(0, 0, 80, 300), false, false,
                                                 Bar(0, 15, null), Bar(15, 0, null));
                    ids.Clear();
                    for (int i = 0; i < 3; ++i)
                        ids.Add(GUIUtility.GetControlID(300 + i, FocusType.Keyboard, new Rect(0, i * 130, 80, 20)));
                    GUI.EndScrollView();
                    if (move && Event.current.type == EventType.KeyDown)
                    {
                        if (cleared)
                            GUIKit.Call("GUIUtility", "ClearControlRects");
                        GUIKit.Call("GUIUtility", "MoveNextAndScroll", true);
                        Event.current.Use();
                    }
                });
                GUINative.Repaint();
                GUIUtility.keyboardControl = ids[0];
                move = true;
                GUINative.QueueEvent((int)EventType.KeyDown, 0, 0, 0, 0, 'a', 274, null);
                GUINative.ProcessEvents();
                move = false;
                GUINative.Repaint();
                Assert.AreEqual(ids[1], GUIUtility.keyboardControl, "the focus moves on");
                // The second control ends at 150; the visible area is 85 high above the horizontal bar.
                Assert.AreEqual(cleared ? 0f : 65f, scroll.y, cleared ? "no scroll without the rectangles" : "scrolled to the control");
                GUIKit.Clear();
            }
            GUIUtility.keyboardControl = 0;
        }
    }

    public static class GUIWindowTests
    {
        static IDictionary Windows()
        {
            object list = GUIKit.Static("GUI", "gameWindows");
            return (IDictionary)GUIKit.Member(list, "windows");
        }

        // Each test starts with no windows and none focused.
        static void FreshWindows()
        {
            GUIKit.SetStatic("GUI", "gameWindows", null);
            GUIKit.SetStatic("GUI", "focusedWindow", -1);
        }

        static int Depth(int id) { return (int)GUIKit.Member(Windows()[id], "depth"); }

        [Test]
        public static void PressFocusesTheFrontWindowAndKeysGoToIt()
        {
            FreshWindows();
            var ran = new List<string>();
            GUIKit.Probe("windows", 1, p => {
                GUI.WindowFunction note = id => {
                    if (Event.current.type != EventType.Layout)
                        ran.Add(id + ":" + Event.current.type);
                };
                GUI.Window(1, new Rect(10, 10, 100, 100), note, "One");
                GUI.Window(2, new Rect(50, 50, 100, 100), note, "Two");
            });
            GUINative.Repaint();
            ran.Clear();
            GUIKit.Send(EventType.MouseDown, 70, 70);
            Assert.AreEqual("1:MouseDown", string.Join(" ", ran.ToArray()), "only the front window runs for the press");
            Assert.AreEqual(1, GUIKit.Static("GUI", "focusedWindow"));
            Assert.AreEqual(0, Depth(1));
            GUIKit.Send(EventType.MouseUp, 70, 70);
            ran.Clear();
            GUINative.Repaint();
            Assert.AreEqual("2:Repaint 1:Repaint", string.Join(" ", ran.ToArray()), "drawn back to front");
            ran.Clear();
            GUIKit.Send(EventType.KeyDown, 0, 0);
            Assert.AreEqual("1:KeyDown", string.Join(" ", ran.ToArray()), "the focused window gets the keys");
            GUIKit.Send(EventType.MouseDown, 300, 300);
            GUIKit.Send(EventType.MouseUp, 300, 300);
            Assert.AreEqual(-1, GUIKit.Static("GUI", "focusedWindow"), "a press outside all clears the focus");
            ran.Clear();
            GUIKit.Send(EventType.KeyDown, 0, 0);
            Assert.AreEqual("", string.Join(" ", ran.ToArray()), "and keys reach no window");
            GUIKit.Clear();
        }

        [Test]
        public static void FocusingANamedControlFocusesItsWindow()
        {
            FreshWindows();
            bool focus = false;
            GUIKit.Probe("named", 1, p => {
                GUI.Window(51, new Rect(0, 0, 50, 50), id => {
                    GUI.SetNextControlName("inside");
                    GUIUtility.GetControlID(FocusType.Keyboard);
                }, "Named");
                if (focus && Event.current.type == EventType.Repaint)
                    GUI.FocusControl("inside");
            });
            GUINative.Repaint();
            focus = true;
            GUINative.Repaint();
            Assert.AreEqual(51, GUIKit.Static("GUI", "focusedWindow"));
            GUIKit.Clear();
        }

        [Test]
        public static void LayoutInsideAWindowHasTheWindowsSize()
        {
            FreshWindows();
            Rect laidOut = new Rect();
            GUIKit.Probe("layout", 1, p => {
                GUI.Window(61, new Rect(30, 40, 120, 90), id => {
                    GUIStyle stretching = new GUIStyle();
                    stretching.stretchWidth = true;
                    Rect r = GUILayoutUtility.GetRect(new GUIContent("x"), stretching);
                    if (Event.current.type == EventType.Repaint)
                        laidOut = r;
                }, "Laid out", new GUIStyle());
            });
            GUINative.Repaint();
            Assert.AreEqual(new Rect(0, 0, 120, laidOut.height), laidOut, "the window's own width, in its own coordinates");
            Assert.IsTrue(((IDictionary)GUIKit.Static("GUILayoutUtility", "storedWindows")).Contains(61), "kept by window ID");
            GUIKit.Clear();
        }

        [Test]
        public static void WindowsKeepTheScriptsTooltip()
        {
            FreshWindows();
            string inWindow = null;
            GUIKit.Probe("tips", 1, p => {
                GUI.Label(new Rect(0, 0, 50, 20), new GUIContent("tip", "the label's"));
                GUI.Window(71, new Rect(200, 200, 50, 50), id => {
                    if (Event.current.type == EventType.Repaint)
                        inWindow = GUI.tooltip;
                }, "Tips");
            });
            GUIKit.Send(EventType.MouseDown, 10, 10);
            GUINative.Repaint();
            Assert.AreEqual("the label's", inWindow, "the windows drawn after the script still read its tooltip");
            GUIKit.Send(EventType.MouseUp, 10, 10);
            GUIKit.Clear();
        }

        [Test]
        public static void UndeclaredWindowsDisappearAndComeBackBehind()
        {
            FreshWindows();
            bool declareThird = true;
            GUIKit.Probe("comings", 1, p => {
                GUI.Window(11, new Rect(0, 0, 50, 50), id => { }, "A");
                GUI.Window(12, new Rect(0, 0, 50, 50), id => { }, "B");
                if (declareThird)
                    GUI.Window(13, new Rect(0, 0, 50, 50), id => { }, "C");
            });
            GUINative.Repaint();
            Assert.AreEqual(3, Windows().Count);
            declareThird = false;
            GUINative.Repaint();
            Assert.IsFalse(Windows().Contains(13), "gone after a layout without it");
            declareThird = true;
            GUINative.Repaint();
            Assert.AreEqual(2, Depth(13), "back behind the other two");
            GUIKit.Clear();
        }

        [Test]
        public static void BringWindowToBackGoesBeyondTheLargestDepth()
        {
            FreshWindows();
            bool sendBack = false;
            GUIKit.Probe("back", 1, p => {
                for (int id = 21; id <= 23; ++id)
                    GUI.Window(id, new Rect(0, 0, 50, 50), w => { }, "W");
                if (sendBack && Event.current.type == EventType.Repaint)
                {
                    GUI.BringWindowToBack(21);
                    sendBack = false;
                }
            });
            GUINative.Repaint();
            Assert.AreEqual("0 1 2", Depth(21) + " " + Depth(22) + " " + Depth(23));
            sendBack = true;
            GUINative.Repaint();
            Assert.AreEqual(3, Depth(21));
            GUIKit.Clear();
        }

        [Test]
        public static void DragMovesTheWindowUnlessThePointerIsTaken()
        {
            FreshWindows();
            var returned = new List<Rect>();
            Rect windowRect = new Rect(10, 10, 100, 80);
            GUIKit.Probe("drag", 1, p => {
                // The script passes the rectangle it was given back.
                windowRect = GUI.Window(31, windowRect, id => GUI.DragWindow(), "Drag me");
                if (Event.current.type == EventType.Repaint)
                    returned.Add(windowRect);
            });
            GUINative.Repaint();
            GUIKit.Send(EventType.MouseDown, 20, 30);
            GUIKit.Send(EventType.MouseDrag, 60, 50);
            GUINative.Repaint();
            Assert.AreEqual(new Rect(50, 30, 100, 80), returned[returned.Count - 1], "the grabbed point stays under the pointer");
            GUIKit.Send(EventType.MouseUp, 60, 50);
            Assert.AreEqual(0, GUIUtility.hotControl);

            // Another control holds the pointer: the handle does not drag.
            windowRect = new Rect(10, 10, 100, 80);
            GUIUtility.hotControl = 9999;
            GUIKit.Send(EventType.MouseDown, 20, 30);
            GUIKit.Send(EventType.MouseDrag, 90, 90);
            GUINative.Repaint();
            Assert.AreEqual(new Rect(10, 10, 100, 80), returned[returned.Count - 1], "not dragged");
            GUIUtility.hotControl = 0;
            GUIKit.Clear();
        }

        [Test]
        public static void WindowsTakeTheirPlaceInTheDispatch()
        {
            var order = new List<string>();
            Action<GUIProbe> log = p => {
                EventType t = Event.current.type;
                if (t == EventType.MouseDown || t == EventType.Repaint)
                    order.Add(p.name);
            };
            GUI.WindowFunction window = id => {
                EventType t = Event.current.type;
                if (t == EventType.MouseDown || t == EventType.Repaint)
                    order.Add("W");
            };
            // depths of the scripts, expected input order, expected repaint order
            object[,] cases = {
                { new[] { 2, 0, -1 }, "-1 0 W 2", "2 W 0 -1" },
                { new[] { 0, -1 }, "-1 W 0", "0 W -1" },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                FreshWindows();
                foreach (int depth in (int[])cases[i, 0])
                {
                    int d = depth;
                    GUIKit.Probe(d.ToString(), d, p => {
                        if (p.depthValue == 0)
                            GUI.Window(41, new Rect(200, 200, 50, 50), window, "W");
                        log(p);
                    });
                }
                GUINative.Repaint();
                order.Clear();
                GUIKit.Send(EventType.MouseDown, 210, 210);
                Assert.AreEqual(cases[i, 1], string.Join(" ", order.ToArray()), "input order");
                GUIKit.Send(EventType.MouseUp, 210, 210);
                order.Clear();
                GUINative.Repaint();
                Assert.AreEqual(cases[i, 2], string.Join(" ", order.ToArray()), "repaint order");
                GUIKit.Clear();
            }
        }
    }

    public static class GUIGridTests
    {
        static GUIStyle Cell(Texture2D normal, Texture2D on)
        {
            GUIStyle style = new GUIStyle();
            style.name = "testcell";
            style.margin = new RectOffset(4, 4, 4, 4);
            style.normal.background = normal;
            style.onNormal.background = on;
            return style;
        }

        [Test]
        public static void ToolbarCellsRoundHalvesToEven()
        {
            GUIStyle style = Cell(null, null);
            Rect[] cells = (Rect[])GUIKit.Call("GUI", "CalcMouseRects", new Rect(0, 0, 300, 30), 3, 3, (300f - 8f) / 3f, 30f,
                                                style, style, style, style);
            var got = new List<string>();
            foreach (Rect r in cells)
                got.Add(r.x + "+" + r.width);
            Assert.AreEqual("0+97 101+98 203+97", string.Join(" ", got.ToArray()));
        }

        [Test]
        public static void ToolbarPicksTheCellNearestTheRelease()
        {
            int selected = 0;
            GUIStyle style = Cell(null, null);
            GUIKit.Probe("toolbar", 1, p => {
                selected = GUI.Toolbar(new Rect(0, 0, 300, 30), selected, new[] { "A", "B", "C" }, style);
            });
            // x, release x, expected
            object[,] cases = { { 150f, 201f, 1 }, { 250f, 250f, 2 }, { 10f, 199f, 1 }, { 10f, 900f, 2 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                GUIKit.Send(EventType.MouseDown, (float)cases[i, 0], 15);
                GUIKit.Send(EventType.MouseUp, (float)cases[i, 1], 15);
                Assert.AreEqual(cases[i, 2], selected, "press at " + cases[i, 0] + ", release at " + cases[i, 1]);
            }
            GUIKit.Clear();
        }

        [Test]
        public static void EmptyContentTakesNoControlID()
        {
            int hint = (int)GUIKit.Static("GUI", "s_ButtonGridHint");
            var ids = new List<int>();
            bool withToolbar = true;
            int kept = 0;
            GUIKit.Probe("empty", 1, p => {
                if (Event.current.type == EventType.Layout)
                    return;
                if (withToolbar)
                    kept = GUI.Toolbar(new Rect(0, 0, 100, 20), 4, new string[0]);
                ids.Add(GUIUtility.GetControlID(hint, FocusType.Native, new Rect(0, 0, 1, 2)));
            });
            GUINative.Repaint();
            withToolbar = false;
            GUINative.Repaint();
            Assert.AreEqual(4, kept, "the selection stays");
            Assert.AreEqual(ids[0], ids[1], "the grid took no control ID");
            GUIKit.Clear();
        }

        [Test]
        public static void SelectedCellDrawsOnAndBadColumnCountsDrawNothing()
        {
            Texture2D normal = new Texture2D(2, 2), on = new Texture2D(2, 2);
            GUIStyle style = Cell(normal, on);
            int selected = -1, xCount = 3;
            Texture last = null;
            GUIKit.Probe("grid", 1, p => {
                if (Event.current.type != EventType.Repaint)
                    return;
                GUIKit.SetStatic("GUI", "s_LastDrawTexture", Activator.CreateInstance(GUIKit.Static("GUI", "s_LastDrawTexture").GetType()));
                GUI.SelectionGrid(new Rect(0, 0, 300, 60), selected, new[] { "A", "B", "C", "D" }, xCount, style);
                last = (Texture)GUIKit.Member(GUIKit.Static("GUI", "s_LastDrawTexture"), "texture");
            });
            // selected, xCount, expected last texture, expected errors
            object[,] cases = { { -1, 3, normal, 0 }, { 9, 3, normal, 0 }, { 1, 3, on, 0 }, { 1, 0, null, 1 }, { 1, -1, null, 1 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                selected = (int)cases[i, 0];
                xCount = (int)cases[i, 1];
                GUINative.TakeLog();
                GUINative.Repaint();
                string log = GUINative.TakeLog();
                Assert.AreSame(cases[i, 2], last, "selected " + selected + ", xCount " + xCount);
                int errors = log.Split(new[] { "xCount" }, StringSplitOptions.None).Length - 1;
                Assert.AreEqual(cases[i, 3], errors, "errors for xCount " + xCount + ": " + log);
            }
            GUIKit.Clear();
        }
    }
}
