using System;
using System.Collections;
using System.Collections.Generic;

namespace ZentroEngine
{
    // One sizing request of a layout control call.
    public sealed class GUILayoutOption
    {
        internal enum Type
        {
            fixedWidth = 0,
            fixedHeight = 1,
            minWidth = 2,
            maxWidth = 3,
            minHeight = 4,
            maxHeight = 5,
            stretchWidth = 6,
            stretchHeight = 7,
            alignStart = 8,
            alignMiddle = 9,
            alignEnd = 10,
            alignJustify = 11,
            equalSize = 12,
            spacing = 13,
        }

        internal Type type;
        internal object value;

        internal GUILayoutOption(Type type, object value)
        {
            this.type = type;
            this.value = value;
        }
    }

    // One laid-out element: its size limits and stretch weights, and the rectangle layout gave it.
    // Every layout event makes its entries anew, one per control, and the passes over them run per
    // entry: this code reads the styles' fields rather than their properties, which stay calls
    // wherever the JIT does not inline them.
    internal class GUILayoutEntry
    {
        public float minWidth, maxWidth, minHeight, maxHeight;
        // Zero until the layout places the entry.
        public Rect rect = default(Rect);
        public int stretchWidth, stretchHeight;
        // Set by every constructor through the style property; read directly by the groups.
        internal GUIStyle m_Style;

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            if (style == null)
                style = GUIStyle.none;
            this.style = style;
        }

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, GUILayoutOption[] options)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style;
            ApplyOptions(options);
        }

        public GUIStyle style
        {
            get { return m_Style; }
            set { m_Style = value; ApplyStyleSettings(value); }
        }

        public virtual RectOffset margin { get { return m_Style.m_Margin; } }

        public virtual void CalcWidth() { }
        public virtual void CalcHeight() { }

        public virtual void SetHorizontal(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        public virtual void SetVertical(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        protected virtual void ApplyStyleSettings(GUIStyle style)
        {
            stretchWidth = style.m_FixedWidth == 0 && style.m_StretchWidth ? 1 : 0;
            stretchHeight = style.m_FixedHeight == 0 && style.m_StretchHeight ? 1 : 0;
            m_Style = style;
        }

        public virtual void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth: minWidth = maxWidth = (float)option.value; stretchWidth = 0; break;
                    case GUILayoutOption.Type.fixedHeight: minHeight = maxHeight = (float)option.value; stretchHeight = 0; break;
                    case GUILayoutOption.Type.minWidth: minWidth = (float)option.value; if (maxWidth < minWidth) maxWidth = minWidth; break;
                    case GUILayoutOption.Type.maxWidth: maxWidth = (float)option.value; if (minWidth > maxWidth) minWidth = maxWidth; stretchWidth = 0; break;
                    case GUILayoutOption.Type.minHeight: minHeight = (float)option.value; if (maxHeight < minHeight) maxHeight = minHeight; break;
                    case GUILayoutOption.Type.maxHeight: maxHeight = (float)option.value; if (minHeight > maxHeight) minHeight = maxHeight; stretchHeight = 0; break;
                    case GUILayoutOption.Type.stretchWidth: stretchWidth = (int)option.value; break;
                    case GUILayoutOption.Type.stretchHeight: stretchHeight = (int)option.value; break;
                }
            }
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        public override string ToString()
        {
            return string.Format("{0} {1} ({2},{3}-{4},{5}) ({6}-{7}) ({8}-{9})", style != null ? style.name : "NULL",
                GetType().Name, rect.x, rect.y, rect.xMax, rect.yMax, minWidth, maxWidth, minHeight, maxHeight);
        }
    }

    // An entry whose height follows the width it is given (word-wrapped text).
    internal sealed class GUIWordWrapSizer : GUILayoutEntry
    {
        private readonly GUIContent m_Content;
        private readonly float m_ForcedMinHeight, m_ForcedMaxHeight;

        public GUIWordWrapSizer(GUIStyle style, GUIContent content, GUILayoutOption[] options)
            : base(0, 0, 0, 0, style)
        {
            m_Content = new GUIContent(content);
            ApplyOptions(options);
            m_ForcedMinHeight = minHeight;
            m_ForcedMaxHeight = maxHeight;
        }

        public override void CalcWidth()
        {
            if (minWidth != 0 && maxWidth != 0)
                return;
            float min, max;
            m_Style.CalcMinMaxWidth(m_Content, out min, out max);
            if (minWidth == 0) minWidth = min;
            if (maxWidth == 0) maxWidth = max;
        }

        public override void CalcHeight()
        {
            if (m_ForcedMinHeight != 0 && m_ForcedMaxHeight != 0)
                return;
            float h = m_Style.CalcHeight(m_Content, rect.width);
            minHeight = m_ForcedMinHeight != 0 ? m_ForcedMinHeight : h;
            maxHeight = m_ForcedMaxHeight != 0 ? m_ForcedMaxHeight : h;
        }
    }

    // A vertical or horizontal run of entries.
    internal class GUILayoutGroup : GUILayoutEntry
    {
        public List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public bool isVertical = true;
        public float spacing;
        public int windowID = -1;
        public int cursor;
        public int stretchableCountX = 100, stretchableCountY = 100;
        public bool userSpecifiedWidth, userSpecifiedHeight;
        public float childMinWidth = 100, childMaxWidth = 100, childMinHeight = 100, childMaxHeight = 100;
        private readonly RectOffset m_Margin = new RectOffset();

        public GUILayoutGroup() : base(0, 0, 0, 0, GUIStyle.none) { }

        public override RectOffset margin { get { return m_Margin; } }

        protected override void ApplyStyleSettings(GUIStyle style)
        {
            base.ApplyStyleSettings(style);
            RectOffset m = style.margin;
            m_Margin.left = m.left;
            m_Margin.right = m.right;
            m_Margin.top = m.top;
            m_Margin.bottom = m.bottom;
        }

        public override void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            base.ApplyOptions(options);
            foreach (GUILayoutOption option in options)
            {
                switch (option.type)
                {
                    case GUILayoutOption.Type.fixedWidth:
                    case GUILayoutOption.Type.minWidth:
                    case GUILayoutOption.Type.maxWidth:
                        userSpecifiedWidth = true;
                        break;
                    case GUILayoutOption.Type.fixedHeight:
                    case GUILayoutOption.Type.minHeight:
                    case GUILayoutOption.Type.maxHeight:
                        userSpecifiedHeight = true;
                        break;
                    case GUILayoutOption.Type.spacing:
                        spacing = (int)option.value;
                        break;
                }
            }
        }

        public void Add(GUILayoutEntry e) { entries.Add(e); }
        public void ResetCursor() { cursor = 0; }

        public GUILayoutEntry GetNext()
        {
            if (cursor < entries.Count)
                return entries[cursor++];
            throw new ArgumentException("Getting control " + cursor + "'s position in a group with only " + entries.Count +
                " controls when doing " + Event.current.rawType + "\nAborting");
        }

        // Measuring along one axis; horizontal is the width pass.
        private void Measure(bool widthPass, out float childMin, out float childMax, out int stretchable, out int nearMargin, out int farMargin)
        {
            childMin = childMax = 0;
            stretchable = 0;
            nearMargin = farMargin = 0;
            bool alongRun = widthPass != isVertical;
            bool first = true;
            int lastMargin = 0;
            GUIStyle space = GUILayoutUtility.spaceStyle;
            int count = entries.Count;
            for (int i = 0; i < count; ++i)
            {
                GUILayoutEntry e = entries[i];
                if (widthPass) e.CalcWidth(); else e.CalcHeight();
                bool isSpace = e.m_Style == space;
                RectOffset m = e.margin;
                int near = widthPass ? m.left : m.top, far = widthPass ? m.right : m.bottom;
                float eMin = widthPass ? e.minWidth : e.minHeight, eMax = widthPass ? e.maxWidth : e.maxHeight;
                if (alongRun)
                {
                    if (!isSpace)
                    {
                        int gap = first ? 0 : Mathf.Max(lastMargin, near);
                        if (first)
                            nearMargin = near;
                        childMin += eMin + spacing + gap;
                        childMax += eMax + spacing + gap;
                        lastMargin = far;
                        first = false;
                    }
                    else
                    {
                        childMin += eMin;
                        childMax += eMax;
                    }
                }
                else if (!isSpace)
                {
                    if (first)
                    {
                        nearMargin = near;
                        farMargin = far;
                        first = false;
                    }
                    else
                    {
                        nearMargin = Mathf.Min(nearMargin, near);
                        farMargin = Mathf.Min(farMargin, far);
                    }
                    if (widthPass)
                    {
                        childMin = Mathf.Max(childMin, eMin + near + far);
                        childMax = Mathf.Max(childMax, eMax + near + far);
                    }
                    else
                    {
                        childMin = Mathf.Max(childMin, eMin);
                        childMax = Mathf.Max(childMax, eMax);
                    }
                }
                stretchable += widthPass ? e.stretchWidth : e.stretchHeight;
            }
            if (alongRun)
            {
                childMin -= spacing;
                childMax -= spacing;
                farMargin = lastMargin;
            }
            else if (widthPass)
            {
                childMin -= nearMargin + farMargin;
                childMax -= nearMargin + farMargin;
            }
        }

        // Measuring one axis (widths or heights) from the children's limits and margins.
        private void CalcAxis(bool widthPass, ref float min, ref float max, ref int stretch, ref float childMin,
                              ref float childMax, ref int stretchable)
        {
            int padNear = widthPass ? style.padding.left : style.padding.top;
            int padFar = widthPass ? style.padding.right : style.padding.bottom;
            if (entries.Count == 0)
            {
                max = min = padNear + padFar;
                return;
            }
            int nearMargin, farMargin;
            Measure(widthPass, out childMin, out childMax, out stretchable, out nearMargin, out farMargin);
            float nearPad = 0, farPad = 0;
            // The widths look at the height options and the heights at the width options.
            if (style != GUIStyle.none || (widthPass ? userSpecifiedHeight : userSpecifiedWidth))
            {
                nearPad = Mathf.Max(padNear, nearMargin);
                farPad = Mathf.Max(padFar, farMargin);
            }
            else if (widthPass)
            {
                m_Margin.left = nearMargin;
                m_Margin.right = farMargin;
            }
            else
            {
                m_Margin.top = nearMargin;
                m_Margin.bottom = farMargin;
            }
            min = Mathf.Max(min, childMin + nearPad + farPad);
            if (max == 0)
            {
                stretch += stretchable + ((widthPass ? style.stretchWidth : style.stretchHeight) ? 1 : 0);
                max = childMax + nearPad + farPad;
            }
            else
                stretch = 0;
            max = Mathf.Max(max, min);
            float fixedSize = widthPass ? style.fixedWidth : style.fixedHeight;
            if (fixedSize != 0)
            {
                max = min = fixedSize;
                stretch = 0;
            }
        }

        public override void CalcWidth()
        {
            CalcAxis(true, ref minWidth, ref maxWidth, ref stretchWidth, ref childMinWidth, ref childMaxWidth, ref stretchableCountX);
        }

        public override void CalcHeight()
        {
            CalcAxis(false, ref minHeight, ref maxHeight, ref stretchHeight, ref childMinHeight, ref childMaxHeight, ref stretchableCountY);
        }

        // t is already in [0, 1]: the caller clamps it.
        private static float Lerp(float a, float b, float t) { return a + (b - a) * t; }

        // Placing along one axis: position and size of the group, children across or along the run.
        private void Place(bool widthPass, float pos, float size)
        {
            bool alongRun = widthPass != isVertical;
            int padNear = widthPass ? style.padding.left : style.padding.top;
            int padFar = widthPass ? style.padding.right : style.padding.bottom;
            if (!alongRun)
            {
                bool none = style == GUIStyle.none;
                float basePos = pos - (widthPass ? m_Margin.left : m_Margin.top);
                float baseSize = size + (widthPass ? m_Margin.horizontal : m_Margin.vertical);
                int count = entries.Count;
                for (int i = 0; i < count; ++i)
                {
                    GUILayoutEntry e = entries[i];
                    RectOffset m = e.margin;
                    int near = widthPass ? m.left : m.top, far = widthPass ? m.right : m.bottom;
                    float thisPos, thisSize;
                    if (!none)
                    {
                        float nearMar = Mathf.Max(near, padNear);
                        thisPos = pos + nearMar;
                        thisSize = size - Mathf.Max(far, padFar) - nearMar;
                    }
                    else
                    {
                        thisPos = basePos + near;
                        thisSize = baseSize - near - far;
                    }
                    int stretch = widthPass ? e.stretchWidth : e.stretchHeight;
                    float min = widthPass ? e.minWidth : e.minHeight, max = widthPass ? e.maxWidth : e.maxHeight;
                    if (stretch == 0)
                        thisSize = Mathf.Clamp(thisSize, min, max);
                    if (widthPass) e.SetHorizontal(thisPos, thisSize); else e.SetVertical(thisPos, thisSize);
                }
                return;
            }
            if (style != GUIStyle.none && entries.Count > 0)
            {
                RectOffset firstMargin = entries[0].margin, lastMarginOffset = entries[entries.Count - 1].margin;
                float nearMar = Mathf.Max(padNear, widthPass ? firstMargin.left : firstMargin.top);
                float farMar = Mathf.Max(padFar, widthPass ? lastMarginOffset.right : lastMarginOffset.bottom);
                pos += nearMar;
                size -= nearMar + farMar;
            }
            float childMin = widthPass ? childMinWidth : childMinHeight, childMax = widthPass ? childMaxWidth : childMaxHeight;
            int stretchable = widthPass ? stretchableCountX : stretchableCountY;
            float available = size - spacing * (entries.Count - 1);
            float t = childMin != childMax ? Mathf.Clamp((available - childMin) / (childMax - childMin), 0, 1) : 0;
            float extra = available > childMax && stretchable > 0 ? (available - childMax) / stretchable : 0;
            int lastMargin = 0;
            bool first = true;
            GUIStyle space = GUILayoutUtility.spaceStyle;
            int entryCount = entries.Count;
            for (int i = 0; i < entryCount; ++i)
            {
                GUILayoutEntry e = entries[i];
                float thisSize = Lerp(widthPass ? e.minWidth : e.minHeight, widthPass ? e.maxWidth : e.maxHeight, t) +
                                 extra * (widthPass ? e.stretchWidth : e.stretchHeight);
                if (e.m_Style != space)
                {
                    RectOffset m = e.margin;
                    int near = first ? 0 : (widthPass ? m.left : m.top);
                    pos += Mathf.Max(lastMargin, near);
                    lastMargin = widthPass ? m.right : m.bottom;
                    first = false;
                }
                if (widthPass)
                    e.SetHorizontal(Mathf.Round(pos), Mathf.Round(thisSize));
                else
                    e.SetVertical(Mathf.Round(pos), Mathf.Round(thisSize));
                pos += thisSize + spacing;
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            Place(true, x, width);
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            if (entries.Count == 0)
                return;
            Place(false, y, height);
        }
    }

    // Automatic layout: controls ask for a rectangle big enough for their content; the layout
    // event collects the requests of one OnGUI call, the next event hands out the results.
    public class GUILayoutUtility
    {
        internal sealed class LayoutCache
        {
            internal GUILayoutGroup topLevel = new GUILayoutGroup();
            internal Stack<GUILayoutGroup> layoutGroups = new Stack<GUILayoutGroup>();
            internal GUILayoutGroup windows = new GUILayoutGroup();

            internal LayoutCache()
            {
                layoutGroups.Push(topLevel);
            }
        }

        internal static readonly Hashtable storedLayouts = new Hashtable();
        internal static readonly Hashtable storedWindows = new Hashtable();
        internal static readonly LayoutCache current = new LayoutCache();
        internal static readonly Rect kDummyRect = new Rect(0, 0, 1, 1);
        private static GUIStyle s_SpaceStyle;
        private static Rect s_LastRect = new Rect(0, 0, 1, 1);

        internal static GUIStyle spaceStyle
        {
            get
            {
                if (s_SpaceStyle == null)
                {
                    s_SpaceStyle = new GUIStyle();
                    s_SpaceStyle.stretchWidth = false;
                }
                return s_SpaceStyle;
            }
        }

        internal static LayoutCache SelectIDList(int instanceID, bool isWindow)
        {
            Hashtable store = isWindow ? storedWindows : storedLayouts;
            LayoutCache cache = store[instanceID] as LayoutCache;
            if (cache == null)
            {
                cache = new LayoutCache();
                store[instanceID] = cache;
            }
            current.topLevel = cache.topLevel;
            current.layoutGroups = cache.layoutGroups;
            current.windows = cache.windows;
            return cache;
        }

        // A destroyed behaviour's cache goes with it, so a long run keeps only the live ones.
        internal static void Internal_RemoveLayoutCache(int instanceID)
        {
            storedLayouts.Remove(instanceID);
        }

        internal static void ClearCachedLayouts()
        {
            storedLayouts.Clear();
            storedWindows.Clear();
        }

        internal static void Begin(int instanceID)
        {
            BeginCache(SelectIDList(instanceID, false), null, -1, null);
        }

        // Layout of one window's function in the window's own cache; in the layout event its new
        // top-level group takes the window's style, ID and size options.
        internal static void BeginWindow(int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            BeginCache(SelectIDList(windowID, true), style, windowID, options);
        }

        // The cache becomes current: in the layout event with a new top level (for a window with
        // its style, ID and options) and a new windows group, in any other event as the layout
        // event left it.
        private static void BeginCache(LayoutCache cache, GUIStyle style, int windowID, GUILayoutOption[] options)
        {
            if (Event.current.type == EventType.Layout)
            {
                // Room for as many controls as the last layout had: an OnGUI mostly draws the same
                // controls again, and the list need not grow step by step every frame.
                int lastCount = cache.topLevel.entries.Count;
                current.topLevel = cache.topLevel = new GUILayoutGroup();
                if (lastCount > 0)
                    current.topLevel.entries.Capacity = lastCount;
                if (windowID != -1)
                {
                    if (style != null)
                        current.topLevel.style = style;
                    current.topLevel.windowID = windowID;
                    if (options != null)
                        current.topLevel.ApplyOptions(options);
                }
                current.layoutGroups.Clear();
                current.layoutGroups.Push(current.topLevel);
                current.windows = cache.windows = new GUILayoutGroup();
            }
            else
            {
                current.topLevel = cache.topLevel;
                current.layoutGroups = cache.layoutGroups;
                current.windows = cache.windows;
            }
        }

        internal static void EndGUILayout()
        {
            if (Event.current.type == EventType.Layout)
                Layout();
        }

        internal static void Layout()
        {
            GUILayoutGroup top = current.topLevel;
            if (top.windowID == -1)
            {
                top.CalcWidth();
                top.SetHorizontal(0, Mathf.Min(Screen.width, top.maxWidth));
                top.CalcHeight();
                top.SetVertical(0, Mathf.Min(Screen.height, top.maxHeight));
            }
            else
                LayoutSingleGroup(top);
            LayoutFreeGroup(current.windows);
        }

        internal static void LayoutFreeGroup(GUILayoutGroup toplevel)
        {
            foreach (GUILayoutEntry e in toplevel.entries)
                LayoutSingleGroup((GUILayoutGroup)e);
            toplevel.ResetCursor();
        }

        internal static void LayoutSingleGroup(GUILayoutGroup g)
        {
            float min = g.minWidth, max = g.maxWidth;
            g.CalcWidth();
            g.SetHorizontal(g.rect.x, Mathf.Clamp(g.maxWidth, min, max));
            min = g.minHeight;
            max = g.maxHeight;
            g.CalcHeight();
            g.SetVertical(g.rect.y, Mathf.Clamp(g.maxHeight, min, max));
        }

        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoGetRect(content, style, options);
        }

        // The layout controls call this directly, one call fewer per control and event.
        internal static Rect DoGetRect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUIUtility.CheckOnGUI();
            // The stored type: the filtered one differs from it only where a mouse event becomes
            // Ignore, and both of those take the default branch alike; the filter would cost two
            // native queries for every control in every event.
            switch (Event.current.rawType)
            {
                case EventType.Layout:
                    if (style.isHeightDependantOnWidth)
                        current.topLevel.Add(new GUIWordWrapSizer(style, content, options));
                    else
                    {
                        Vector2 size = style.CalcSize(content);
                        current.topLevel.Add(new GUILayoutEntry(size.x, size.x, size.y, size.y, style, options));
                    }
                    s_LastRect = kDummyRect;
                    return kDummyRect;
                case EventType.Used:
                    return kDummyRect;
                default:
                    s_LastRect = current.topLevel.GetNext().rect;
                    return s_LastRect;
            }
        }

        // The rectangle of the last layout control: the dummy rectangle in the layout event.
        public static Rect GetLastRect()
        {
            return s_LastRect;
        }
    }
}
