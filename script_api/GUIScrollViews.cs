using System.Collections.Generic;

namespace ZentroEngine
{
    // One scroll view's state between events: its rectangle, the visible part of its content, its
    // scroll position, and a wheel or scroll-to change waiting for the next begin.
    internal sealed class ScrollViewState
    {
        public Rect position;
        public Rect visibleRect;
        public Vector2 scrollPosition;
        public bool apply;
        public bool hasScrollTo;
        public Rect scrollTo;

        // Scrolls just far enough that the rectangle (in content coordinates) is visible; both
        // corrections of an axis compare with the position as it was on entry.
        public void ScrollTo(Rect position)
        {
            hasScrollTo = true;
            scrollTo = position;
            float left = visibleRect.x + scrollPosition.x, right = left + visibleRect.width;
            float top = visibleRect.y + scrollPosition.y, bottom = top + visibleRect.height;
            Vector2 p = scrollPosition;
            if (position.xMax > right)
                p.x += position.xMax - right;
            if (left > position.x)
                p.x -= left - position.x;
            if (position.yMax > bottom)
                p.y += position.yMax - bottom;
            if (top > position.y)
                p.y -= top - position.y;
            scrollPosition = p;
            apply = true;
            hasScrollTo = false;
        }
    }

    // Groups (a clip area with an optional background) and scroll views (a clip area scrolled over
    // larger content, with scrollbars where it does not fit and the scroll wheel).
    public partial class GUI
    {
        private static readonly int s_GroupHint = "BeginGroup".GetHashCode();
        private static readonly int s_ScrollViewHint = "scrollView".GetHashCode();
        internal static readonly Stack<ScrollViewState> s_ScrollViewStates = new Stack<ScrollViewState>();

        internal static int repeatButtonHint { get { return s_RepeatButtonHint; } }

        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIContent content) { BeginGroup(position, content, GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIContent.Temp(image), style); }

        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_GroupHint, FocusType.Passive);
            if (content != GUIContent.none || style != GUIStyle.none)
            {
                if (Event.current.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(Event.current.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position);
        }

        public static void EndGroup()
        {
            GUIClip.Pop();
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, s_Skin.horizontalScrollbar, s_Skin.verticalScrollbar, s_Skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, s_Skin.horizontalScrollbar,
                                   s_Skin.verticalScrollbar, s_Skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, s_Skin.scrollView);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, null);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_ScrollViewHint, FocusType.Passive);
            ScrollViewState state = (ScrollViewState)GUIUtility.GetStateObject(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            state.position = position;
            state.scrollPosition = scrollPosition;
            Rect visible = viewRect;
            visible.width = position.width - verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
            visible.height = position.height - horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
            state.visibleRect = visible;
            s_ScrollViewStates.Push(state);
            Rect clip = new Rect(position);
            Event e = Event.current;
            switch (e.type)
            {
                case EventType.Layout:
                    ReserveScrollbarIDs();
                    ReserveScrollbarIDs();
                    break;
                case EventType.Used:
                    break;
                default:
                    bool needH = alwaysShowHorizontal, needV = alwaysShowVertical;
                    if (needH || viewRect.width > clip.width)
                    {
                        clip.height -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                        needH = true;
                    }
                    if (needV || viewRect.height > clip.height)
                    {
                        clip.width -= verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                        needV = true;
                        if (!needH && viewRect.width > clip.width)
                        {
                            clip.height -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                            needH = true;
                        }
                    }
                    if (e.type == EventType.Repaint && background != null && background != GUIStyle.none)
                        background.Draw(position, position.Contains(e.mousePosition), false, needH && needV, false);
                    if (needH && horizontalScrollbar != GUIStyle.none)
                        scrollPosition.x = HorizontalScrollbar(new Rect(position.x, position.yMax - horizontalScrollbar.fixedHeight, clip.width,
                                                                        horizontalScrollbar.fixedHeight),
                                                               scrollPosition.x, clip.width, 0, viewRect.width, horizontalScrollbar);
                    else
                    {
                        ReserveScrollbarIDs();
                        scrollPosition.x = 0;
                    }
                    if (needV)
                        scrollPosition.y = VerticalScrollbar(new Rect(clip.x + clip.width + verticalScrollbar.margin.left, clip.y,
                                                                      verticalScrollbar.fixedWidth, clip.height),
                                                             scrollPosition.y, clip.height, 0, viewRect.height, verticalScrollbar);
                    else
                    {
                        ReserveScrollbarIDs();
                        scrollPosition.y = 0;
                    }
                    break;
            }
            GUIClip.Push(clip, new Vector2(Mathf.Round(-scrollPosition.x - viewRect.x), Mathf.Round(-scrollPosition.y - viewRect.y)));
            return scrollPosition;
        }

        // The three control IDs of a scrollbar (its slider and two arrow buttons), taken where the
        // bar is not shown so the content's IDs match between events.
        private static void ReserveScrollbarIDs()
        {
            GUIUtility.GetControlID(s_SliderHint, FocusType.Passive);
            GUIUtility.GetControlID(s_RepeatButtonHint, FocusType.Passive);
            GUIUtility.GetControlID(s_RepeatButtonHint, FocusType.Passive);
        }

        public static void EndScrollView() { EndScrollView(true); }

        public static void EndScrollView(bool handleScrollWheel)
        {
            ScrollViewState state = s_ScrollViewStates.Peek();
            GUIUtility.CheckOnGUI();
            GUIClip.Pop();
            s_ScrollViewStates.Pop();
            Event e = Event.current;
            if (handleScrollWheel && e.type == EventType.ScrollWheel && state.position.Contains(e.mousePosition))
            {
                state.scrollPosition += e.delta * 20;
                state.apply = true;
                e.Use();
            }
        }

        internal static ScrollViewState GetTopScrollView()
        {
            return s_ScrollViewStates.Count != 0 ? s_ScrollViewStates.Peek() : null;
        }

        public static void ScrollTo(Rect position)
        {
            GetTopScrollView().ScrollTo(GUIClip.Unclip(position));
        }
    }
}
