using System;

namespace ZentroEngine
{
    // What a control shows: a text, an image, or both, and a tooltip.
    [Serializable]
    public class GUIContent
    {
        private string m_Text = "";
        private Texture m_Image;
        private string m_Tooltip = "";

        internal static readonly GUIContent s_Text = new GUIContent();
        internal static readonly GUIContent s_Image = new GUIContent();
        internal static readonly GUIContent s_TextImage = new GUIContent();
        public static readonly GUIContent none = new GUIContent("");

        public GUIContent() { }
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(Texture image) { m_Image = image; }
        public GUIContent(string text, Texture image) { m_Text = text; m_Image = image; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }
        public GUIContent(Texture image, string tooltip) { m_Image = image; m_Tooltip = tooltip; }
        public GUIContent(string text, Texture image, string tooltip) { m_Text = text; m_Image = image; m_Tooltip = tooltip; }
        public GUIContent(GUIContent src) { m_Text = src.m_Text; m_Image = src.m_Image; m_Tooltip = src.m_Tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // The text's hash by h * 31 + c over its characters, then times 37 (0 for no text): the same
        // in every runtime, unlike the string's own hash.
        internal int hash
        {
            get
            {
                int h = 0;
                if (!string.IsNullOrEmpty(m_Text))
                {
                    for (int i = 0; i < m_Text.Length; ++i)
                        h = unchecked(h * 31 + m_Text[i]);
                    h = unchecked(h * 37);
                }
                return h;
            }
        }

        internal static GUIContent Temp(string t)
        {
            s_Text.m_Text = t;
            return s_Text;
        }

        internal static GUIContent Temp(Texture i)
        {
            s_Image.m_Image = i;
            return s_Image;
        }

        // Each text or image in a new content of its own.
        internal static GUIContent[] Temp(string[] texts)
        {
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }

        internal static GUIContent[] Temp(Texture[] images)
        {
            GUIContent[] contents = new GUIContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                contents[i] = new GUIContent(images[i]);
            return contents;
        }

        internal static GUIContent Temp(string t, Texture i)
        {
            s_TextImage.m_Text = t;
            s_TextImage.m_Image = i;
            return s_TextImage;
        }
    }

    // Four edge widths: left, right, top and bottom.
    [Serializable]
    public class RectOffset
    {
        public int left;
        public int right;
        public int top;
        public int bottom;
        [NonSerialized]
        internal GUIStyle m_SourceStyle;

        public RectOffset() { }
        public RectOffset(int left, int right, int top, int bottom)
        {
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        public int horizontal { get { return left + right; } }
        public int vertical { get { return top + bottom; } }

        public Rect Add(Rect rect)
        {
            return new Rect(rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom);
        }

        public Rect Remove(Rect rect)
        {
            return new Rect(rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom);
        }

        public override string ToString()
        {
            return string.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom);
        }
    }
}
