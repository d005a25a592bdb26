using System;
using System.Collections;
using System.Globalization;

namespace ZentroEngine
{
    // The text-editing settings of a skin.
    [Serializable]
    public sealed class GUISettings
    {
        public bool m_DoubleClickSelectsWord = true;
        public bool m_TripleClickSelectsLine = true;
        public Color m_CursorColor = Color.white;
        public float m_CursorFlashSpeed = -1;
        public Color m_SelectionColor = new Color(0.5f, 0.5f, 1, 1);

        public bool doubleClickSelectsWord { get { return m_DoubleClickSelectsWord; } set { m_DoubleClickSelectsWord = value; } }
        public bool tripleClickSelectsLine { get { return m_TripleClickSelectsLine; } set { m_TripleClickSelectsLine = value; } }
        public Color cursorColor { get { return m_CursorColor; } set { m_CursorColor = value; } }
        public Color selectionColor { get { return m_SelectionColor; } set { m_SelectionColor = value; } }

        public float cursorFlashSpeed
        {
            get { return m_CursorFlashSpeed >= 0 ? m_CursorFlashSpeed : Internal_GetCursorFlashSpeed(); }
            set { m_CursorFlashSpeed = value; }
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        private static extern float Internal_GetCursorFlashSpeed();
    }

    // The styles the controls draw with when the caller names none, extra styles found by name,
    // a font and the text-editing settings.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        public Font m_Font;
        public GUIStyle m_box;
        public GUIStyle m_button;
        public GUIStyle m_toggle;
        public GUIStyle m_label;
        public GUIStyle m_textField;
        public GUIStyle m_textArea;
        public GUIStyle m_window;
        public GUIStyle m_horizontalSlider;
        public GUIStyle m_horizontalSliderThumb;
        public GUIStyle m_verticalSlider;
        public GUIStyle m_verticalSliderThumb;
        public GUIStyle m_horizontalScrollbar;
        public GUIStyle m_horizontalScrollbarThumb;
        public GUIStyle m_horizontalScrollbarLeftButton;
        public GUIStyle m_horizontalScrollbarRightButton;
        public GUIStyle m_verticalScrollbar;
        public GUIStyle m_verticalScrollbarThumb;
        public GUIStyle m_verticalScrollbarUpButton;
        public GUIStyle m_verticalScrollbarDownButton;
        public GUIStyle m_ScrollView;
        public GUIStyle[] m_CustomStyles = new GUIStyle[1];
        public GUISettings m_Settings = new GUISettings();

        [NonSerialized]
        private Hashtable m_Styles;
        private static GUIStyle s_Error;
        internal static GUISkin current;

        public Font font { get { return m_Font; } set { m_Font = value; if (current == this) GUIStyle.SetDefaultFont(value); } }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle textArea { get { return m_textArea; } set { m_textArea = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
        public GUIStyle horizontalSlider { get { return m_horizontalSlider; } }
        public GUIStyle horizontalSliderThumb { get { return m_horizontalSliderThumb; } }
        public GUIStyle verticalSlider { get { return m_verticalSlider; } }
        public GUIStyle verticalSliderThumb { get { return m_verticalSliderThumb; } }
        public GUIStyle horizontalScrollbar { get { return m_horizontalScrollbar; } }
        public GUIStyle horizontalScrollbarThumb { get { return m_horizontalScrollbarThumb; } }
        public GUIStyle horizontalScrollbarLeftButton { get { return m_horizontalScrollbarLeftButton; } }
        public GUIStyle horizontalScrollbarRightButton { get { return m_horizontalScrollbarRightButton; } }
        public GUIStyle verticalScrollbar { get { return m_verticalScrollbar; } }
        public GUIStyle verticalScrollbarThumb { get { return m_verticalScrollbarThumb; } }
        public GUIStyle verticalScrollbarUpButton { get { return m_verticalScrollbarUpButton; } }
        public GUIStyle verticalScrollbarDownButton { get { return m_verticalScrollbarDownButton; } }
        public GUIStyle scrollView { get { return m_ScrollView; } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; m_Styles = null; } }
        public GUISettings settings { get { return m_Settings; } }

        internal static GUIStyle error
        {
            get
            {
                if (s_Error == null)
                    s_Error = new GUIStyle();
                return s_Error;
            }
        }

        private static GUIStyle Filled(GUIStyle style)
        {
            if (style == null)
                return new GUIStyle();
            style.LinkOwners();
            return style;
        }

        // Style names are compared in lower case of the invariant culture, so a name is found
        // whatever culture the player runs under.
        private static string Key(string name)
        {
            return (name ?? "").ToLower(CultureInfo.InvariantCulture);
        }

        private void Register(string key, GUIStyle style)
        {
            style.name = key;
            m_Styles[key] = style;
        }

        private void BuildStyleCache()
        {
            m_box = Filled(m_box);
            m_button = Filled(m_button);
            m_toggle = Filled(m_toggle);
            m_label = Filled(m_label);
            m_textField = Filled(m_textField);
            m_textArea = Filled(m_textArea);
            m_window = Filled(m_window);
            m_horizontalSlider = Filled(m_horizontalSlider);
            m_horizontalSliderThumb = Filled(m_horizontalSliderThumb);
            m_verticalSlider = Filled(m_verticalSlider);
            m_verticalSliderThumb = Filled(m_verticalSliderThumb);
            m_horizontalScrollbar = Filled(m_horizontalScrollbar);
            m_horizontalScrollbarThumb = Filled(m_horizontalScrollbarThumb);
            m_horizontalScrollbarLeftButton = Filled(m_horizontalScrollbarLeftButton);
            m_horizontalScrollbarRightButton = Filled(m_horizontalScrollbarRightButton);
            m_verticalScrollbar = Filled(m_verticalScrollbar);
            m_verticalScrollbarThumb = Filled(m_verticalScrollbarThumb);
            m_verticalScrollbarUpButton = Filled(m_verticalScrollbarUpButton);
            m_verticalScrollbarDownButton = Filled(m_verticalScrollbarDownButton);
            m_ScrollView = Filled(m_ScrollView);
            if (m_Settings == null)
                m_Settings = new GUISettings();
            m_Styles = new Hashtable();
            Register("box", m_box);
            Register("button", m_button);
            Register("toggle", m_toggle);
            Register("label", m_label);
            Register("window", m_window);
            Register("textfield", m_textField);
            Register("textarea", m_textArea);
            Register("horizontalslider", m_horizontalSlider);
            Register("horizontalsliderthumb", m_horizontalSliderThumb);
            Register("verticalslider", m_verticalSlider);
            Register("verticalsliderthumb", m_verticalSliderThumb);
            Register("horizontalscrollbar", m_horizontalScrollbar);
            Register("horizontalscrollbarthumb", m_horizontalScrollbarThumb);
            Register("horizontalscrollbarleftbutton", m_horizontalScrollbarLeftButton);
            Register("horizontalscrollbarrightbutton", m_horizontalScrollbarRightButton);
            Register("verticalscrollbar", m_verticalScrollbar);
            Register("verticalscrollbarthumb", m_verticalScrollbarThumb);
            Register("verticalscrollbarupbutton", m_verticalScrollbarUpButton);
            Register("verticalscrollbardownbutton", m_verticalScrollbarDownButton);
            Register("scrollview", m_ScrollView);
            if (m_CustomStyles != null)
                foreach (GUIStyle style in m_CustomStyles)
                    if (style != null)
                    {
                        style.LinkOwners();
                        m_Styles[Key(style.name)] = style;
                    }
            error.stretchHeight = true;
            error.normal.textColor = new Color(1, 0, 0, 1);
        }

        public GUIStyle FindStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("GUISkin is NULL");
                return null;
            }
            if (m_Styles == null)
                BuildStyleCache();
            return m_Styles[Key(styleName)] as GUIStyle;
        }

        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " +
                             (Event.current != null ? Event.current.type.ToString() : "<called outside OnGUI>"));
            return error;
        }

        internal void MakeCurrent()
        {
            current = this;
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle.SetDefaultFont(m_Font);
        }

        // The skin when the resources have none: the label with a few pixels of padding and margin
        // and no background, the others plain with dark text.
        internal static GUISkin MakeDefault()
        {
            GUISkin skin = CreateInstance();
            GUIStyle label = new GUIStyle();
            label.padding = new RectOffset(3, 3, 3, 3);
            label.margin = new RectOffset(4, 4, 4, 4);
            label.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1);
            label.wordWrap = true;
            skin.m_label = label;
            GUIStyle button = new GUIStyle();
            button.padding = new RectOffset(6, 6, 3, 3);
            button.margin = new RectOffset(4, 4, 4, 4);
            button.alignment = TextAnchor.MiddleCenter;
            button.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1);
            skin.m_button = button;
            GUIStyle box = new GUIStyle();
            box.padding = new RectOffset(4, 4, 4, 4);
            box.margin = new RectOffset(4, 4, 4, 4);
            box.alignment = TextAnchor.UpperCenter;
            box.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1);
            skin.m_box = box;
            GUIStyle toggle = new GUIStyle();
            toggle.padding = new RectOffset(15, 0, 3, 0);
            toggle.margin = new RectOffset(4, 4, 4, 4);
            toggle.normal.textColor = new Color(0.9f, 0.9f, 0.9f, 1);
            skin.m_toggle = toggle;
            skin.BuildStyleCache();
            return skin;
        }

        private static GUISkin CreateInstance()
        {
            return new GUISkin();
        }
    }
}
