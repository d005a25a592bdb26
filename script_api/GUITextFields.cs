namespace ZentroEngine
{
    // The text controls: a press on a field opens the on-screen keyboard with the field's text;
    // while the keyboard is open every repaint copies its text into the field, and the repaint that
    // sees it done reports the change. Each field keeps a TextEditor state object by control ID.
    public partial class GUI
    {
        // The control ID of the field that opened the keyboard last, -1 for none.
        internal static int hotTextField = -1;

        public static string TextField(Rect position, string text) { return DoTextFieldText(position, text, -1, false, s_Skin.textField); }
        public static string TextField(Rect position, string text, int maxLength) { return DoTextFieldText(position, text, maxLength, false, s_Skin.textField); }
        public static string TextField(Rect position, string text, GUIStyle style) { return DoTextFieldText(position, text, -1, false, style); }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style) { return DoTextFieldText(position, text, maxLength, false, style); }

        public static string TextField(Rect position, GUIContent content, int maxLength, GUIStyle style)
        {
            GUIContent shown = GUIContent.Temp(content.text, content.image);
            DoTextField(position, GUIUtility.GetControlID(FocusType.Keyboard, position), shown, false, maxLength, style, null);
            return shown.text;
        }

        public static string TextArea(Rect position, string text) { return DoTextFieldText(position, text, -1, true, s_Skin.textArea); }
        public static string TextArea(Rect position, string text, int maxLength) { return DoTextFieldText(position, text, maxLength, true, s_Skin.textArea); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return DoTextFieldText(position, text, -1, true, style); }
        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style) { return DoTextFieldText(position, text, maxLength, true, style); }

        private static string DoTextFieldText(Rect position, string text, int maxLength, bool multiline, GUIStyle style)
        {
            GUIContent content = GUIContent.Temp(text);
            DoTextField(position, GUIUtility.GetControlID(FocusType.Keyboard, position), content, multiline, maxLength, style, null);
            return content.text;
        }

        public static string PasswordField(Rect position, string password, char maskChar) { return PasswordField(position, password, maskChar, -1, s_Skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength) { return PasswordField(position, password, maskChar, maxLength, s_Skin.textField); }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style) { return PasswordField(position, password, maskChar, -1, style); }

        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            GUIContent content = GUIContent.Temp(MaskedPasswordText(password, maskChar));
            bool wasChanged = changed;
            changed = false;
            DoTextField(position, GUIUtility.GetControlID(FocusType.Keyboard), content, false, maxLength, style, password, maskChar);
            if (changed)
                password = content.text;
            changed = changed || wasChanged;
            return password;
        }

        // What a password field shows: one mask character per character where the field is drawn or
        // pressed, the password itself in every other event.
        internal static string MaskedPasswordText(string password, char maskChar)
        {
            EventType t = Event.current.type;
            if (t == EventType.Repaint || t == EventType.MouseDown)
                return "".PadRight(password.Length, maskChar);
            return password;
        }

        internal static void DoTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength, GUIStyle style, string secureText)
        {
            DoTextField(position, id, content, multiline, maxLength, style, secureText, '\0');
        }

        private static void DoTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength, GUIStyle style,
                                        string secureText, char maskChar)
        {
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
            GUIUtility.CheckOnGUI();
            TextEditor editor = (TextEditor)GUIUtility.GetStateObject(typeof(TextEditor), id);
            editor.content.text = content.text;
            editor.SaveBackup();
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.controlID = id;
            editor.isPasswordField = secureText != null;
            editor.ClampPos();
            Event e = Event.current;
            switch (e.type)
            {
                case EventType.MouseDown:
                    if (!position.Contains(e.mousePosition))
                        return;
                    GUIUtility.hotControl = id;
                    if (hotTextField != -1 && hotTextField != id)
                    {
                        TextEditor previous = GUIUtility.QueryStateObject(typeof(TextEditor), hotTextField) as TextEditor;
                        if (previous != null)
                            previous.keyboardOnScreen = null;
                    }
                    hotTextField = id;
                    if (GUIUtility.keyboardControl != id)
                        GUIUtility.keyboardControl = id;
                    editor.keyboardOnScreen = TouchScreenKeyboard.Open(secureText ?? content.text, TouchScreenKeyboardType.Default,
                                                                       true, multiline, secureText != null);
                    e.Use();
                    break;
                case EventType.MouseUp:
                    // The press took the pointer: its release gives it back, so hover and window
                    // drags work elsewhere again.
                    Release(position, id, e);
                    break;
                case EventType.Repaint:
                    if (editor.keyboardOnScreen != null)
                    {
                        content.text = editor.keyboardOnScreen.text;
                        if (maxLength >= 0 && content.text.Length > maxLength)
                            content.text = content.text.Substring(0, maxLength);
                        if (editor.keyboardOnScreen.done)
                        {
                            editor.keyboardOnScreen = null;
                            changed = true;
                        }
                    }
                    string drawn = content.text;
                    if (secureText != null)
                        content.text = "".PadRight(drawn.Length, maskChar);
                    style.Draw(position, content, id, false);
                    content.text = drawn;
                    break;
            }
        }
    }
}
