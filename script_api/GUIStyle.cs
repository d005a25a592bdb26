using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    }

    // The look of one interaction state: a background and a text colour.
    [Serializable]
    public class GUIStyleState
    {
        public Texture2D background;
        public Color textColor = new Color(0, 0, 0, 1);
        [NonSerialized]
        internal GUIStyle m_SourceStyle;
    }

    // How a control looks and how big its content is: backgrounds and text colours per state,
    // font, alignment, wrapping, image placement and four sets of edge widths. Text is measured and
    // drawn through the engine's cached text meshes; backgrounds as nine-sliced screen textures.
    [Serializable]
    public sealed class GUIStyle
    {
        public string m_Name = "";
        public GUIStyleState m_Normal = new GUIStyleState();
        public GUIStyleState m_Hover = new GUIStyleState();
        public GUIStyleState m_Active = new GUIStyleState();
        public GUIStyleState m_Focused = new GUIStyleState();
        public GUIStyleState m_OnNormal = new GUIStyleState();
        public GUIStyleState m_OnHover = new GUIStyleState();
        public GUIStyleState m_OnActive = new GUIStyleState();
        public GUIStyleState m_OnFocused = new GUIStyleState();
        public RectOffset m_Border = new RectOffset();
        public RectOffset m_Padding = new RectOffset();
        public RectOffset m_Margin = new RectOffset();
        public RectOffset m_Overflow = new RectOffset();
        public Font m_Font;
        public int m_ImagePosition;
        public int m_Alignment;
        public bool m_WordWrap;
        public int m_Clipping = 1;
        public Vector2 m_ContentOffset;
        public Vector2 m_ClipOffset;
        public float m_FixedWidth;
        public float m_FixedHeight;
        public int m_FontSize;
        public int m_FontStyle;
        public bool m_StretchWidth = true;
        public bool m_StretchHeight;

        private static GUIStyle s_None;
        internal static bool showKeyboardFocus = true;

        public GUIStyle() { LinkOwners(); }

        public GUIStyle(GUIStyle other)
        {
            m_Name = other.m_Name;
            m_Normal = CopyState(other.m_Normal);
            m_Hover = CopyState(other.m_Hover);
            m_Active = CopyState(other.m_Active);
            m_Focused = CopyState(other.m_Focused);
            m_OnNormal = CopyState(other.m_OnNormal);
            m_OnHover = CopyState(other.m_OnHover);
            m_OnActive = CopyState(other.m_OnActive);
            m_OnFocused = CopyState(other.m_OnFocused);
            m_Border = CopyOffset(other.m_Border);
            m_Padding = CopyOffset(other.m_Padding);
            m_Margin = CopyOffset(other.m_Margin);
            m_Overflow = CopyOffset(other.m_Overflow);
            m_Font = other.m_Font;
            m_ImagePosition = other.m_ImagePosition;
            m_Alignment = other.m_Alignment;
            m_WordWrap = other.m_WordWrap;
            m_Clipping = other.m_Clipping;
            m_ContentOffset = other.m_ContentOffset;
            m_ClipOffset = other.m_ClipOffset;
            m_FixedWidth = other.m_FixedWidth;
            m_FixedHeight = other.m_FixedHeight;
            m_FontSize = other.m_FontSize;
            m_FontStyle = other.m_FontStyle;
            m_StretchWidth = other.m_StretchWidth;
            m_StretchHeight = other.m_StretchHeight;
            LinkOwners();
        }

        private static GUIStyleState CopyState(GUIStyleState s)
        {
            GUIStyleState c = new GUIStyleState();
            if (s != null)
            {
                c.background = s.background;
                c.textColor = s.textColor;
            }
            return c;
        }

        private static RectOffset CopyOffset(RectOffset o)
        {
            return o == null ? new RectOffset() : new RectOffset(o.left, o.right, o.top, o.bottom);
        }

        // Fields a data file left out are filled in, and every part refers back to this style.
        internal void LinkOwners()
        {
            if (m_Name == null) m_Name = "";
            if (m_Normal == null) m_Normal = new GUIStyleState();
            if (m_Hover == null) m_Hover = new GUIStyleState();
            if (m_Active == null) m_Active = new GUIStyleState();
            if (m_Focused == null) m_Focused = new GUIStyleState();
            if (m_OnNormal == null) m_OnNormal = new GUIStyleState();
            if (m_OnHover == null) m_OnHover = new GUIStyleState();
            if (m_OnActive == null) m_OnActive = new GUIStyleState();
            if (m_OnFocused == null) m_OnFocused = new GUIStyleState();
            if (m_Border == null) m_Border = new RectOffset();
            if (m_Padding == null) m_Padding = new RectOffset();
            if (m_Margin == null) m_Margin = new RectOffset();
            if (m_Overflow == null) m_Overflow = new RectOffset();
            foreach (GUIStyleState s in new[] { m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused })
                s.m_SourceStyle = this;
            foreach (RectOffset o in new[] { m_Border, m_Padding, m_Margin, m_Overflow })
                o.m_SourceStyle = this;
        }

        // Called by the engine after it read the style's fields from a data file.
        internal void Apply()
        {
            LinkOwners();
        }

        public static GUIStyle none
        {
            get
            {
                if (s_None == null)
                    s_None = new GUIStyle();
                return s_None;
            }
        }

        public string name { get { return m_Name; } set { m_Name = value; } }
        public GUIStyleState normal { get { return m_Normal; } }
        public GUIStyleState hover { get { return m_Hover; } }
        public GUIStyleState active { get { return m_Active; } }
        public GUIStyleState focused { get { return m_Focused; } }
        public GUIStyleState onNormal { get { return m_OnNormal; } }
        public GUIStyleState onHover { get { return m_OnHover; } }
        public GUIStyleState onActive { get { return m_OnActive; } }
        public GUIStyleState onFocused { get { return m_OnFocused; } }
        public RectOffset border { get { return m_Border; } set { m_Border = value; } }
        public RectOffset padding { get { return m_Padding; } set { m_Padding = value; } }
        public RectOffset margin { get { return m_Margin; } set { m_Margin = value; } }
        public RectOffset overflow { get { return m_Overflow; } set { m_Overflow = value; } }
        public Font font { get { return m_Font; } set { m_Font = value; } }
        public ImagePosition imagePosition { get { return (ImagePosition)m_ImagePosition; } set { m_ImagePosition = (int)value; } }
        public TextAnchor alignment { get { return (TextAnchor)m_Alignment; } set { m_Alignment = (int)value; } }
        public bool wordWrap { get { return m_WordWrap; } set { m_WordWrap = value; } }
        public Vector2 contentOffset { get { return m_ContentOffset; } set { m_ContentOffset = value; } }
        public float fixedWidth { get { return m_FixedWidth; } set { m_FixedWidth = value; } }
        public float fixedHeight { get { return m_FixedHeight; } set { m_FixedHeight = value; } }
        public int fontSize { get { return m_FontSize; } set { m_FontSize = value; } }
        public bool stretchWidth { get { return m_StretchWidth; } set { m_StretchWidth = value; } }
        public bool stretchHeight { get { return m_StretchHeight; } set { m_StretchHeight = value; } }

        public float lineHeight { get { return Mathf.Round(Internal_GetLineHeight(m_Font, m_FontSize)); } }

        public bool isHeightDependantOnWidth
        {
            get { return m_FixedHeight == 0 && m_WordWrap && m_ImagePosition != (int)ImagePosition.ImageOnly; }
        }

        // --- Measuring ---

        private Vector2 TextSize(string text, float wrapWidth)
        {
            Vector2 size;
            INTERNAL_CALL_Internal_CalcTextSize(text, m_Font, m_FontSize, m_FontStyle, wrapWidth, out size);
            return size;
        }

        private static Vector2 ImageSize(Texture image)
        {
            return image == null ? Vector2.zero : new Vector2(image.width, image.height);
        }

        private static Vector2 Combine(int position, Vector2 image, Vector2 text)
        {
            switch (position)
            {
                case 0: return new Vector2(image.x + text.x, Mathf.Max(image.y, text.y));
                case 1: return new Vector2(Mathf.Max(image.x, text.x), image.y + text.y);
                case 2: return image;
                case 3: return text;
                default: return Vector2.zero;
            }
        }

        public Vector2 CalcSize(GUIContent content)
        {
            if (m_FixedWidth != 0 && m_FixedHeight != 0)
                return new Vector2(m_FixedWidth, m_FixedHeight);
            bool hasText = !string.IsNullOrEmpty(content.text) && m_ImagePosition != 2;
            Vector2 text = hasText ? TextSize(content.text, 0) : Vector2.zero;
            Vector2 image = m_ImagePosition != 3 ? ImageSize(content.image) : Vector2.zero;
            Vector2 combined = Combine(m_ImagePosition, image, text);
            if (content.image == null && !hasText && m_ImagePosition != 2)
                combined.y = Internal_GetLineHeight(m_Font, m_FontSize);
            float width = m_FixedWidth != 0 ? m_FixedWidth : combined.x + m_Padding.left + m_Padding.right;
            float height = m_FixedHeight != 0 ? m_FixedHeight : combined.y + m_Padding.top + m_Padding.bottom;
            return new Vector2(width, height);
        }

        public float CalcHeight(GUIContent content, float width)
        {
            if (m_FixedHeight != 0)
                return m_FixedHeight;
            bool hasText = !string.IsNullOrEmpty(content.text) && m_ImagePosition != 2;
            float wrap = m_WordWrap ? Mathf.Max(width - m_Padding.left - m_Padding.right, 0) : 0;
            float textHeight = hasText ? TextSize(content.text, wrap).y : 0;
            float imageHeight = content.image != null && m_ImagePosition != 3 ? content.image.height : 0;
            float h;
            switch (m_ImagePosition)
            {
                case 0: h = Mathf.Max(imageHeight, textHeight); break;
                case 1: h = imageHeight + textHeight; break;
                case 2: h = imageHeight; break;
                default: h = textHeight; break;
            }
            return h + m_Padding.top + m_Padding.bottom;
        }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            if (m_FixedWidth != 0)
            {
                minWidth = maxWidth = m_FixedWidth;
                return;
            }
            float text = !string.IsNullOrEmpty(content.text) && m_ImagePosition != 2 ? TextSize(content.text, 0).x : 0;
            maxWidth = text;
            minWidth = m_WordWrap ? Mathf.Min(text, 32) : text;
            if (content.image != null)
            {
                float iw = content.image.width;
                if (m_ImagePosition == 1) { minWidth = Mathf.Max(minWidth, iw); maxWidth = Mathf.Max(maxWidth, iw); }
                else if (m_ImagePosition == 2) { minWidth = maxWidth = iw; }
                else if (m_ImagePosition == 0) { minWidth += iw; maxWidth += iw; }
            }
            minWidth += m_Padding.left + m_Padding.right;
            maxWidth += m_Padding.left + m_Padding.right;
        }

        // --- Drawing ---

        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void Draw(Rect position, GUIContent content, int controlID)
        {
            Draw(position, content, controlID, false);
        }

        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            bool hover, active, focus;
            FlagsOf(position, controlID, out hover, out active, out focus);
            Draw(position, content, hover, active, on, focus);
        }

        // Hover, active and keyboard focus of the control in the rectangle.
        private static void FlagsOf(Rect position, int controlID, out bool hover, out bool active, out bool focus)
        {
            Event e = Event.current;
            bool inside = position.Contains(e.mousePosition) && Internal_AnyTouchesOnScreen();
            bool inClip = inside && GUIClip.enabled;
            hover = inClip && (GUIUtility.hotControl == controlID || GUIUtility.hotControl == 0);
            if (inClip)
                GUIUtility.mouseUsed = true;
            active = inside && GUIUtility.hotControl == controlID && GUI.enabled;
            focus = GUIUtility.keyboardControl == controlID && GUI.enabled && showKeyboardFocus;
        }

        private static bool Has(GUIStyleState s)
        {
            return s != null && s.background != null;
        }

        // The state whose background and text colour a draw uses.
        internal GUIStyleState ChooseState(bool hover, bool active, bool on, bool focus)
        {
            GUIStyleState s = null;
            if (!on)
            {
                if (hover && Has(m_Hover)) s = m_Hover;
                if (focus) s = Has(m_Focused) ? m_Focused : Has(m_Hover) ? m_Hover : s;
                if (active && hover && Has(m_Active)) s = m_Active;
                if (!GUI.enabled) s = m_Normal;
            }
            else
            {
                if (hover && Has(m_OnHover)) s = m_OnHover;
                if (focus) s = Has(m_OnFocused) ? m_OnFocused : Has(m_OnHover) ? m_OnHover : s;
                if (active && hover && Has(m_OnActive)) s = m_OnActive;
                if (!GUI.enabled || !Has(s)) s = m_OnNormal;
            }
            return Has(s) ? s : m_Normal;
        }

        private static Rect RoundEdges(Rect r)
        {
            float x0 = Mathf.Floor(r.x + 0.5f), y0 = Mathf.Floor(r.y + 0.5f);
            float x1 = Mathf.Floor(r.xMax + 0.5f), y1 = Mathf.Floor(r.yMax + 0.5f);
            return new Rect(x0, y0, x1 - x0, y1 - y0);
        }

        private static Color Disabled(Color c)
        {
            if (!GUI.enabled)
                c.a *= 0.5f;
            return c;
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (m_FixedWidth != 0) position.width = m_FixedWidth;
            if (m_FixedHeight != 0) position.height = m_FixedHeight;
            position = RoundEdges(position);
            GUIStyleState state = ChooseState(isHover, isActive, on, hasKeyboardFocus);
            DrawBackground(position, state);
            DrawContent(position, content, state);
        }

        private void DrawBackground(Rect position, GUIStyleState state)
        {
            if (state.background == null)
                return;
            Color bg = Disabled(GUI.color * GUI.backgroundColor);
            Rect r = new Rect(position.x - m_Overflow.left, position.y - m_Overflow.top,
                              position.width + m_Overflow.left + m_Overflow.right, position.height + m_Overflow.top + m_Overflow.bottom);
            GUI.DrawTextureRecord(r, state.background, new Rect(0, 0, 1, 1), m_Border.left, m_Border.right, m_Border.top, m_Border.bottom, bg);
        }

        // --- Text cursor and selection ---

        // The cursor's position before the character at the index, with the clip offset added.
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            ContentLayout l = LayOut(position, content);
            Rect t = new Rect(l.textAt.x, l.textAt.y, l.text.x, l.text.y);
            Vector2 at;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(ref t, content.text ?? "", m_Font, m_FontSize, m_FontStyle, l.wrap, cursorStringIndex, out at);
            return at + m_ClipOffset;
        }

        // The index of the character boundary nearest to the point (the clip offset taken off).
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            ContentLayout l = LayOut(position, content);
            Rect t = new Rect(l.textAt.x, l.textAt.y, l.text.x, l.text.y);
            Vector2 point = cursorPixelPosition - m_ClipOffset;
            return INTERNAL_CALL_Internal_GetCursorStringIndex(ref t, content.text ?? "", m_Font, m_FontSize, m_FontStyle, l.wrap, ref point);
        }

        // The settings' cursor colour, or transparent in the off half of each flash period.
        private static Color BlinkingCursorColor()
        {
            GUISettings settings = GUI.skin.settings;
            float period = settings.cursorFlashSpeed;
            float t = Time.realtimeSinceStartup - Internal_GetCursorFlashOffset();
            if (period == 0 || (t % period) / period < 0.5f)
                return settings.cursorColor;
            return new Color(0, 0, 0, 0);
        }

        private void FillRect(Rect r, Color color)
        {
            GUI.DrawTextureRecord(r, Internal_GetWhiteTexture(), new Rect(0, 0, 1, 1), 0, 0, 0, 0, color);
        }

        // Cuts the next draws to the content rectangle when the style clips; true when it did.
        private bool ClipToContent(Rect position)
        {
            if (m_Clipping == 0)
                return false;
            Rect c = m_Padding.Remove(position);
            GUIClip.SetClipRect(new Rect(c.x + m_ContentOffset.x + m_ClipOffset.x, c.y + m_ContentOffset.y + m_ClipOffset.y, c.width, c.height));
            return true;
        }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            if (Event.current.type != EventType.Repaint || !GUI.enabled)
                return;
            Vector2 at = GetCursorPixelPosition(position, content, character) - m_ClipOffset;
            FillRect(new Rect(at.x, at.y, 1, lineHeight), BlinkingCursorColor() * GUI.color);
        }

        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter)
        {
            DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
        }

        // The background, then (with keyboard focus) the selection between the two indices or the
        // cursor where they meet, then the content over them.
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int first, int last, bool asComposition)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (m_FixedWidth != 0) position.width = m_FixedWidth;
            if (m_FixedHeight != 0) position.height = m_FixedHeight;
            position = new Rect(Mathf.Floor(position.x + 0.5f), Mathf.Floor(position.y + 0.5f),
                                Mathf.Floor(position.width + 0.5f), Mathf.Floor(position.height + 0.5f));
            // A text field: hover needs no touch, and focus does not ask whether the GUI is enabled.
            bool hover = position.Contains(Event.current.mousePosition);
            bool active = GUIUtility.hotControl == controlID;
            bool focus = GUIUtility.keyboardControl == controlID && showKeyboardFocus;
            GUIStyleState state = ChooseState(hover, active, false, focus);
            DrawBackground(position, state);
            if (focus && GUI.enabled)
            {
                bool clipped = ClipToContent(position);
                if (asComposition)
                {
                    DrawCompositionUnderline(position, content, first, last, state);
                    first = last;
                }
                DrawSelection(position, content, first, last);
                if (clipped)
                    GUIClip.RestoreClipRect();
            }
            DrawContent(position, content, state);
        }

        private void DrawSelection(Rect position, GUIContent content, int first, int last)
        {
            float h = lineHeight;
            Rect c = m_Padding.Remove(position);
            if (first == last)
            {
                Vector2 at = GetCursorPixelPosition(position, content, first) - m_ClipOffset;
                string text = content.text ?? "";
                if (first == text.Length && at.x >= position.xMax)
                    at.x -= 1;
                FillRect(new Rect(at.x, at.y, 1, h), BlinkingCursorColor() * GUI.color);
                return;
            }
            Vector2 p = GetCursorPixelPosition(position, content, Mathf.Min(first, last)) - m_ClipOffset;
            Vector2 q = GetCursorPixelPosition(position, content, Mathf.Max(first, last)) - m_ClipOffset;
            Color color = GUI.skin.settings.selectionColor * GUI.color;
            if (Mathf.Abs(p.y - q.y) < 0.01f)
            {
                FillRect(new Rect(p.x, p.y, q.x - p.x, h), color);
                return;
            }
            FillRect(new Rect(p.x, p.y, c.xMax - p.x, h), color);
            if (q.y - p.y > h)
                FillRect(new Rect(c.x, p.y + h, c.width, q.y - p.y - h), color);
            if (q.x != c.x)
                FillRect(new Rect(c.x, q.y, q.x - c.x, h), color);
        }

        private void DrawCompositionUnderline(Rect position, GUIContent content, int first, int last, GUIStyleState state)
        {
            float h = lineHeight;
            Rect c = m_Padding.Remove(position);
            Vector2 p = GetCursorPixelPosition(position, content, Mathf.Min(first, last)) - m_ClipOffset;
            Vector2 q = GetCursorPixelPosition(position, content, Mathf.Max(first, last)) - m_ClipOffset;
            float thickness = Mathf.Max(1, 0.03f * h);
            float below = 0.95f * h - thickness;
            Color color = state.textColor * GUI.color * GUI.contentColor;
            float x = p.x, y = p.y;
            while (q.y - y > 0.01f)
            {
                FillRect(new Rect(x, y + below, c.xMax + 1 - x, thickness), color);
                x = c.x;
                y += Mathf.Ceil(h);
            }
            FillRect(new Rect(x, y + below, q.x + 1 - x, thickness), color);
        }

        // Where a draw puts the content: the content rectangle, the text block and the image.
        private struct ContentLayout
        {
            public Rect c;
            public Texture image;
            public bool hasText;
            public float wrap;
            public Vector2 text;
            public Vector2 total;
            public float iw, ih;
            public Vector2 imageAt, textAt;
        }

        private ContentLayout LayOut(Rect r, GUIContent content)
        {
            Rect c = m_Padding.Remove(r);
            Texture image = m_ImagePosition != 3 ? content.image : null;
            bool hasText = !string.IsNullOrEmpty(content.text) && m_ImagePosition != 2;
            float wrap = 0;
            if (m_WordWrap)
            {
                wrap = c.width;
                if (m_ImagePosition == 0 && image != null)
                {
                    float s0 = Mathf.Clamp(Mathf.Min(wrap / image.width, c.height / image.height), 0, 1);
                    wrap -= Mathf.Floor(image.width * s0 + 0.5f);
                }
                wrap = Mathf.Max(wrap, 0);
            }
            Vector2 text = hasText ? TextSize(content.text, wrap) : Vector2.zero;
            float iw = image != null ? image.width : 0, ih = image != null ? image.height : 0;
            Vector2 total;
            float s;
            switch (m_ImagePosition)
            {
                case 0:
                    if (iw > 0)
                    {
                        s = Mathf.Clamp(Mathf.Min((c.width - text.x) / iw, c.height / ih), 0, 1);
                        iw = Mathf.Floor(s * iw + 0.5f); ih = Mathf.Floor(s * ih + 0.5f);
                    }
                    total = new Vector2(iw + text.x, Mathf.Max(ih, text.y));
                    break;
                case 1:
                    if (iw > 0)
                    {
                        s = Mathf.Clamp(Mathf.Min(c.width / iw, (c.height - text.y) / ih), 0, 1);
                        iw = Mathf.Floor(s * iw + 0.5f); ih = Mathf.Floor(s * ih + 0.5f);
                    }
                    total = new Vector2(Mathf.Max(iw, text.x), ih + text.y);
                    break;
                case 2:
                    if (iw > 0)
                    {
                        s = Mathf.Min(Mathf.Min(c.width / iw, c.height / ih), 1);
                        iw = Mathf.Floor(s * iw + 0.5f); ih = Mathf.Floor(s * ih + 0.5f);
                    }
                    total = new Vector2(iw, ih);
                    break;
                case 3:
                    total = text;
                    break;
                default:
                    total = Vector2.zero;
                    break;
            }
            int a = m_Alignment >= 0 && m_Alignment <= 8 ? m_Alignment : 0;
            float fx = (a % 3) * 0.5f, fy = (a / 3) * 0.5f;
            float x = Mathf.Floor((c.width - total.x) * fx + c.x + m_ContentOffset.x + 0.5f);
            float y = Mathf.Floor((c.height - total.y) * fy + c.y + m_ContentOffset.y + 0.5f);
            Vector2 imageAt = Vector2.zero, textAt = Vector2.zero;
            switch (m_ImagePosition)
            {
                case 0:
                    imageAt = new Vector2(x, y + (total.y - ih) / 2);
                    textAt = new Vector2(iw > 0 ? x + iw + 1 : x, y + (total.y - text.y) / 2);
                    break;
                case 1:
                    imageAt = new Vector2(Mathf.Floor(x + (total.x - iw) / 2 + 0.5f), y);
                    textAt = new Vector2(Mathf.Floor(x + (total.x - text.x) / 2 + 0.5f), y + ih);
                    break;
                case 2:
                    imageAt = new Vector2(Mathf.Floor(x + (total.x - iw) / 2 + 0.5f), y);
                    break;
                default:
                    textAt = new Vector2(x, y);
                    break;
            }
            ContentLayout l;
            l.c = c; l.image = image; l.hasText = hasText; l.wrap = wrap; l.text = text; l.total = total;
            l.iw = iw; l.ih = ih; l.imageAt = imageAt; l.textAt = textAt;
            return l;
        }

        private void DrawContent(Rect r, GUIContent content, GUIStyleState state)
        {
            ContentLayout l = LayOut(r, content);
            Rect c = l.c;
            Texture image = l.image;
            bool hasText = l.hasText;
            float wrap = l.wrap, iw = l.iw, ih = l.ih;
            Vector2 text = l.text, total = l.total, imageAt = l.imageAt, textAt = l.textAt;
            Color textColor = Disabled(state.textColor * GUI.color * GUI.contentColor);
            Color imageColor = Disabled(GUI.color * GUI.contentColor);
            // Content that does not fit is cut at the content rectangle, for this draw only.
            bool clip = m_Clipping != 0 && (total.x > c.width || total.y > c.height);
            if (clip)
                ClipToContent(r);
            if (hasText && text.x != 0)
            {
                // The style placed the text's block; the generator aligns each line inside it by
                // the style's horizontal alignment (the block's own top row).
                Rect tr = new Rect(textAt.x, textAt.y, text.x, text.y);
                int column = m_Alignment >= 0 && m_Alignment <= 8 ? m_Alignment % 3 : 0;
                INTERNAL_CALL_Internal_DrawText(ref tr, content.text, m_Font, m_FontSize, m_FontStyle, column, wrap, ref textColor);
            }
            if (image != null && iw != 0)
                GUI.DrawTextureRecord(new Rect(imageAt.x, imageAt.y, iw, ih), image, new Rect(0, 0, 1, 1), 0, 0, 0, 0, imageColor);
            if (clip)
                GUIClip.RestoreClipRect();
        }

        public override string ToString()
        {
            return "GUIStyle '" + m_Name + "'";
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_CalcTextSize(string text, Font font, int fontSize, int fontStyle, float wrapWidth, out Vector2 size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float Internal_GetLineHeight(Font font, int fontSize);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_DrawText(ref Rect rect, string text, Font font, int fontSize, int fontStyle, int alignment, float wrapWidth, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(ref Rect textRect, string text, Font font, int fontSize, int fontStyle, float wrapWidth, int index, out Vector2 position);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(ref Rect textRect, string text, Font font, int fontSize, int fontStyle, float wrapWidth, ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Texture2D Internal_GetWhiteTexture();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDefaultFont(Font font);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_AnyTouchesOnScreen();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern float Internal_GetCursorFlashOffset();
    }
}
