namespace ZentroEngine
{
    // The toolbar (one row of buttons with their own first, middle and last looks) and the
    // selection grid (rows of xCount buttons): one control ID for the grid, the pointer claimed on
    // a press, the button nearest the release chosen.
    public partial class GUI
    {
        private static readonly int s_ButtonGridHint = "ButtonGrid".GetHashCode();

        // The style-name suffixes of a toolbar's first, middle and last buttons in a skin.
        internal const string kFirstSuffix = "left";
        internal const string kMiddleSuffix = "mid";
        internal const string kLastSuffix = "right";

        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, GUIContent.Temp(texts), s_Skin.button); }
        public static int Toolbar(Rect position, int selected, Texture[] images) { return Toolbar(position, selected, GUIContent.Temp(images), s_Skin.button); }
        public static int Toolbar(Rect position, int selected, GUIContent[] content) { return Toolbar(position, selected, content, s_Skin.button); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(texts), style); }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(images), style); }

        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            GUIStyle first, middle, last;
            FindStyles(ref style, out first, out middle, out last, kFirstSuffix, kMiddleSuffix, kLastSuffix);
            return DoButtonGrid(position, selected, contents, contents.Length, style, first, middle, last);
        }

        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, null); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, null); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] content, int xCount) { return SelectionGrid(position, selected, content, xCount, null); }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, style); }

        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            if (style == null)
                style = s_Skin.button;
            return DoButtonGrid(position, selected, contents, xCount, style, style, style, style);
        }

        internal static void FindStyles(ref GUIStyle style, out GUIStyle firstStyle, out GUIStyle midStyle, out GUIStyle lastStyle,
                                        string first, string mid, string last)
        {
            if (style == null)
                style = s_Skin.button;
            string name = style.name;
            midStyle = s_Skin.FindStyle(name + mid) ?? style;
            firstStyle = s_Skin.FindStyle(name + first) ?? midStyle;
            lastStyle = s_Skin.FindStyle(name + last) ?? midStyle;
        }

        internal static int CalcTotalHorizSpacing(int xCount, GUIStyle firstStyle, GUIStyle midStyle, GUIStyle lastStyle)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return Mathf.Max(firstStyle.margin.right, lastStyle.margin.left);
            int inner = Mathf.Max(midStyle.margin.left, midStyle.margin.right);
            return Mathf.Max(firstStyle.margin.right, midStyle.margin.left) + Mathf.Max(midStyle.margin.right, lastStyle.margin.left) +
                   inner * (xCount - 3);
        }

        private static int DoButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style,
                                        GUIStyle firstStyle, GUIStyle midStyle, GUIStyle lastStyle)
        {
            GUIUtility.CheckOnGUI();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.GetControlID(s_ButtonGridHint, FocusType.Native, position);
            if (xCount <= 0)
            {
                // Without a positive number of buttons per row there are no cells: nothing to draw
                // or press.
                if (Event.current.type == EventType.Repaint)
                    Debug.LogError("A button grid needs xCount of at least 1, not " + xCount + "; nothing is drawn");
                return selected;
            }
            int rows = count / xCount;
            if (count % xCount != 0)
                ++rows;
            float horiz = CalcTotalHorizSpacing(xCount, firstStyle, midStyle, lastStyle);
            float vert = Mathf.Max(style.margin.top, style.margin.bottom) * (rows - 1);
            float width = (position.width - horiz) / xCount;
            float height = (position.height - vert) / rows;
            if (style.fixedWidth != 0)
                width = style.fixedWidth;
            if (style.fixedHeight != 0)
                height = style.fixedHeight;
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        Rect[] cells = CalcMouseRects(position, count, xCount, width, height, style, firstStyle, midStyle, lastStyle);
                        if (GetButtonGridMouseSelection(cells, e.mousePosition, true) != -1)
                        {
                            GUIUtility.hotControl = id;
                            e.Use();
                        }
                    }
                    return selected;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                        e.Use();
                    return selected;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl != id)
                        return selected;
                    GUIUtility.hotControl = 0;
                    e.Use();
                    Rect[] released = CalcMouseRects(position, count, xCount, width, height, style, firstStyle, midStyle, lastStyle);
                    int chosen = GetButtonGridMouseSelection(released, e.mousePosition, true);
                    changed = true;
                    return chosen;
                case EventType.Repaint:
                    DrawButtonGrid(position, selected, contents, count, xCount, width, height, id, style, firstStyle, midStyle, lastStyle);
                    return selected;
                default:
                    return selected;
            }
        }

        private static void DrawButtonGrid(Rect position, int selected, GUIContent[] contents, int count, int xCount, float width,
                                           float height, int id, GUIStyle style, GUIStyle firstStyle, GUIStyle midStyle, GUIStyle lastStyle)
        {
            GUIClip.Push(position);
            try
            {
                Rect local = new Rect(0, 0, position.width, position.height);
                Vector2 mouse = Event.current.mousePosition;
                Rect[] cells = CalcMouseRects(local, count, xCount, width, height, style, firstStyle, midStyle, lastStyle);
                int over = GetButtonGridMouseSelection(cells, mouse, GUIUtility.hotControl == id);
                if (local.Contains(mouse))
                    GUIUtility.mouseUsed = true;
                bool hot = GUIUtility.hotControl == id;
                GUIStyle selectedStyle = null;
                for (int i = 0; i < count; ++i)
                {
                    GUIStyle s = i == 0 ? firstStyle : midStyle;
                    if (i == count - 1)
                        s = lastStyle;
                    if (count == 1)
                        s = style;
                    if (i == selected)
                    {
                        selectedStyle = s;
                        continue;
                    }
                    s.Draw(cells[i], contents[i], IsHover(i, over, id), hot && enabled, false, false);
                }
                if (selected >= 0 && selected < count)
                    selectedStyle.Draw(cells[selected], contents[selected], IsHover(selected, over, id),
                                       hot || (selected == over && GUIUtility.hotControl == 0), true, false);
            }
            finally
            {
                GUIClip.Pop();
            }
        }

        private static bool IsHover(int i, int over, int id)
        {
            int hot = GUIUtility.hotControl;
            return i == over && (GUIClip.enabled || hot == id) && (hot == id || hot == 0);
        }

        // The cells of the grid in order, whole-pixel left edges and widths (halves to even), their
        // tops and heights as computed.
        internal static Rect[] CalcMouseRects(Rect position, int count, int xCount, float elemWidth, float elemHeight, GUIStyle style,
                                              GUIStyle firstStyle, GUIStyle midStyle, GUIStyle lastStyle)
        {
            Rect[] cells = new Rect[count];
            float x = position.x, y = position.y;
            int column = 0;
            GUIStyle advancing = count > 1 ? firstStyle : style;
            for (int i = 0; i < count; ++i)
            {
                float left = Mathf.Round(x);
                cells[i] = new Rect(left, y, Mathf.Round(x + elemWidth) - left, elemHeight);
                GUIStyle next = i == count - 2 ? lastStyle : midStyle;
                x += elemWidth + Mathf.Max(advancing.margin.right, next.margin.left);
                if (++column >= xCount)
                {
                    column = 0;
                    y += elemHeight + Mathf.Max(style.margin.top, style.margin.bottom);
                    x = position.x;
                }
            }
            return cells;
        }

        // The cell that holds the point; else, when nearest, the nearest cell (earliest of equals,
        // none farther than the square root of 10000000); else -1.
        internal static int GetButtonGridMouseSelection(Rect[] cells, Vector2 point, bool findNearest)
        {
            for (int i = 0; i < cells.Length; ++i)
                if (cells[i].Contains(point))
                    return i;
            if (!findNearest)
                return -1;
            float best = 10000000;
            int nearest = -1;
            for (int i = 0; i < cells.Length; ++i)
            {
                Rect r = cells[i];
                Vector2 clamped = new Vector2(Mathf.Clamp(point.x, r.xMin, r.xMax), Mathf.Clamp(point.y, r.yMin, r.yMax));
                float d = (point - clamped).squaredMagnitude;
                if (d < best)
                {
                    nearest = i;
                    best = d;
                }
            }
            return nearest;
        }
    }
}
