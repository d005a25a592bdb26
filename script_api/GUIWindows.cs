using System.Collections.Generic;

namespace ZentroEngine
{
    // The in-game windows: movable panels whose contents a window function draws. OnGUI declares
    // each window in every event; one record per window ID lives across events. The GUI manager
    // runs BeginWindows in its windows pass of every event (layout and input) and EndWindows at the
    // end of the pass of the script that carries the windows (layout and repaint).
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        // The windows of one list, by window ID.
        internal sealed class WindowList
        {
            internal static WindowList current = new WindowList();
            internal Dictionary<int, GUIWindow> windows = new Dictionary<int, GUIWindow>();

            internal GUIWindow Get(int id)
            {
                GUIWindow window;
                if (windows.TryGetValue(id, out window))
                    return window;
                Debug.LogError("There is no window with ID " + id);
                return null;
            }

            internal GUIWindow Find(int id)
            {
                GUIWindow window;
                return windows.TryGetValue(id, out window) ? window : null;
            }
        }

        internal sealed class GUIWindow
        {
            internal static GUIWindow current;

            internal GUIStyle style;
            internal GUIContent title = new GUIContent();
            internal WindowFunction func;
            internal GUISkin skin;
            internal Rect rect;
            internal int depth;
            internal int id;
            internal bool used;
            internal bool moved;
            internal bool forceRect;
            internal Color color, backgroundColor, contentColor;
            internal Matrix4x4 matrix;
            internal int hint;
            internal bool enabled;

            internal GUIWindow(int id)
            {
                this.id = id;
                hint = ("Window" + id).GetHashCode();
                depth = WindowList.current.windows.Count;
            }

            internal void RestoreGUIState()
            {
                GUI.color = color;
                GUI.backgroundColor = backgroundColor;
                GUI.contentColor = contentColor;
                GUI.matrix = matrix;
                GUI.skin = skin;
                GUI.enabled = enabled;
            }

            internal void RunFunction()
            {
                GUIUtility.GetControlID(hint, FocusType.Passive);
                current = this;
                GUIClip.Push(rect);
                try
                {
                    GUIStyle.showKeyboardFocus = focusedWindow == id;
                    func(id);
                }
                finally
                {
                    GUIStyle.showKeyboardFocus = true;
                    GUIClip.Pop();
                    current = null;
                }
            }
        }

        // Where a drag of a window began: the pointer's offset from the window's corner and the
        // window's rectangle.
        internal sealed class DragWindowState
        {
            public Vector2 dragStartPos;
            public Rect dragStartRect;
        }

        internal static int focusedWindow = -1;
        internal static bool windowOrderChanged;
        internal static WindowList gameWindows;
        // The drag handles' states by control ID, apart from the controls' own state objects.
        private static readonly Dictionary<int, DragWindowState> s_DragStates = new Dictionary<int, DragWindowState>();
        private static IDList s_WindowsIDList;

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text) { return DoWindow(id, clientRect, func, GUIContent.Temp(text), s_Skin.window, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image) { return DoWindow(id, clientRect, func, GUIContent.Temp(image), s_Skin.window, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content) { return DoWindow(id, clientRect, func, content, s_Skin.window, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style) { return DoWindow(id, clientRect, func, GUIContent.Temp(text), style, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image, GUIStyle style) { return DoWindow(id, clientRect, func, GUIContent.Temp(image), style, true); }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style) { return DoWindow(id, clientRect, func, title, style, true); }

        internal static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, bool forceRectOnLayout)
        {
            GUIUtility.CheckOnGUI();
            WindowList list = WindowList.current;
            GUIWindow window = list.Find(id);
            if (window == null)
            {
                window = new GUIWindow(id);
                list.windows[id] = window;
                windowOrderChanged = true;
            }
            if (!window.moved)
                window.rect = clientRect;
            window.moved = false;
            window.style = style;
            window.title.text = title.text;
            window.title.image = title.image;
            window.title.tooltip = title.tooltip;
            window.func = func;
            window.used = true;
            window.enabled = enabled;
            window.color = color;
            window.backgroundColor = backgroundColor;
            window.matrix = matrix;
            window.skin = skin;
            window.contentColor = contentColor;
            window.forceRect = forceRectOnLayout;
            return window.rect;
        }

        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        public static void DragWindow(Rect position)
        {
            GUIUtility.CheckOnGUI();
            GUIWindow window = GUIWindow.current;
            if (window == null)
            {
                Debug.LogError("Dragging can only be done inside a window function");
                return;
            }
            int id = GUIUtility.GetControlID(FocusType.Passive);
            DragWindowState state;
            if (!s_DragStates.TryGetValue(id, out state))
                s_DragStates[id] = state = new DragWindowState();
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition) && GUIUtility.hotControl == 0)
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                        Vector3 corner = window.matrix.MultiplyPoint(new Vector3(window.rect.x, window.rect.y, 0));
                        state.dragStartPos = GUIClip.GetAbsoluteMousePosition() - new Vector2(corner.x, corner.y);
                        state.dragStartRect = window.rect;
                    }
                    break;
                case EventType.MouseUp:
                    Release(position, id, e);
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                    {
                        Vector2 moved = GUIClip.GetAbsoluteMousePosition() - state.dragStartPos;
                        Vector3 p = window.matrix.inverse.MultiplyPoint(new Vector3(moved.x, moved.y, 0));
                        window.rect = new Rect(p.x, p.y, state.dragStartRect.width, state.dragStartRect.height);
                        window.moved = true;
                        e.Use();
                    }
                    break;
            }
        }

        public static void BringWindowToFront(int windowID) { MoveWindowBeyond(windowID, true); }
        public static void BringWindowToBack(int windowID) { MoveWindowBeyond(windowID, false); }

        // The window's depth one past the frontmost (smallest, at most 0) or the backmost (largest,
        // at least 0) of the current list; the depths are renumbered at the next press.
        private static void MoveWindowBeyond(int windowID, bool front)
        {
            GUIUtility.CheckOnGUI();
            GUIWindow window = WindowList.current.Get(windowID);
            if (window == null)
                return;
            int extreme = 0;
            foreach (GUIWindow w in WindowList.current.windows.Values)
                extreme = front ? Mathf.Min(extreme, w.depth) : Mathf.Max(extreme, w.depth);
            window.depth = front ? extreme - 1 : extreme + 1;
            windowOrderChanged = true;
        }

        public static void FocusWindow(int windowID)
        {
            GUIUtility.CheckOnGUI();
            focusedWindow = windowID;
        }

        public static void UnfocusWindow()
        {
            GUIUtility.CheckOnGUI();
            focusedWindow = -1;
        }

        // The current list's windows, front first.
        internal static List<GUIWindow> SortedWindows()
        {
            List<GUIWindow> sorted = new List<GUIWindow>(WindowList.current.windows.Values);
            sorted.Sort((a, b) => a.depth.CompareTo(b.depth));
            return sorted;
        }

        internal static GUIWindow FindWindowUnderMouse()
        {
            foreach (GUIWindow window in SortedWindows())
            {
                matrix = window.matrix;
                if (window.rect.Contains(Event.current.mousePosition))
                    return window;
            }
            return null;
        }

        // The windows' part of an event: a press focuses and raises the window under the pointer,
        // the pointer's other events go to the window under it (or the one that holds the pointer),
        // and the rest to the focused window, whose function then runs.
        internal static void BeginWindows(int skinMode, IDList idList, int instanceID)
        {
            GUILayoutUtility.LayoutCache layout = GUILayoutUtility.current;
            GUILayoutGroup topLevel = layout.topLevel, windows = layout.windows;
            Stack<GUILayoutGroup> groups = layout.layoutGroups;
            s_WindowsIDList = idList;
            if (gameWindows == null)
                gameWindows = new WindowList();
            WindowList.current = gameWindows;
            Matrix4x4 remembered = matrix;
            GUIWindow target = null;
            Event e = Event.current;
            switch (e.type)
            {
                case EventType.Repaint:
                    return;
                case EventType.Layout:
                    foreach (GUIWindow w in WindowList.current.windows.Values)
                        w.used = false;
                    break;
                case EventType.MouseDown:
                    focusedWindow = -1;
                    bool hit = false;
                    foreach (GUIWindow w in SortedWindows())
                    {
                        matrix = w.matrix;
                        if (w.rect.Contains(e.mousePosition))
                        {
                            focusedWindow = w.id;
                            target = w;
                            w.depth = -1;
                            hit = true;
                            break;
                        }
                    }
                    if (hit || windowOrderChanged)
                    {
                        int depth = 0;
                        foreach (GUIWindow w in SortedWindows())
                            w.depth = depth++;
                        windowOrderChanged = false;
                    }
                    break;
                case EventType.MouseUp:
                case EventType.MouseDrag:
                    target = GUIUtility.hotControl == 0 ? FindWindowUnderMouse() : WindowList.current.Find(focusedWindow);
                    break;
                case EventType.DragUpdated:
                case EventType.DragPerform:
                case (EventType)15:
                    target = FindWindowUnderMouse();
                    break;
                default:
                    target = WindowList.current.Find(focusedWindow);
                    break;
            }
            if (target != null)
            {
                bool isLayout = e.type == EventType.Layout;
                target.RestoreGUIState();
                IDList outer = GUIUtility.s_CurrentIDList;
                GUIUtility.UseIDList(idList, target.id, true, isLayout, true);
                target.RunFunction();
                GUIUtility.UseIDList(outer, 0, false, isLayout, false);
                GUIUtility.SetDidGUIWindowsEatLastEvent(true);
            }
            matrix = remembered;
            layout.topLevel = topLevel;
            layout.windows = windows;
            layout.layoutGroups = groups;
        }

        // The windows' layout (each window's function laid out in its own group of the window's
        // size) and their repaint (frames and contents back to front), at the end of a script's pass.
        internal static void EndWindows(IDList idList)
        {
            GUILayoutUtility.LayoutCache layout = GUILayoutUtility.current;
            GUILayoutGroup topLevel = layout.topLevel, windows = layout.windows;
            Stack<GUILayoutGroup> groups = layout.layoutGroups;
            ResetPassState();
            if (idList == null)
                idList = s_WindowsIDList;
            Event e = Event.current;
            IDList outer = GUIUtility.s_CurrentIDList;
            switch (e.type)
            {
                case EventType.Repaint:
                {
                    List<GUIWindow> sorted = SortedWindows();
                    for (int i = sorted.Count - 1; i >= 0; --i)
                    {
                        GUIWindow w = sorted[i];
                        w.RestoreGUIState();
                        bool over = w.rect.Contains(e.mousePosition);
                        if (w.style != GUIStyle.none)
                            w.style.Draw(w.rect, w.title, over, false, focusedWindow == w.id, false);
                        if (over)
                            GUIUtility.mouseUsed = true;
                        GUIUtility.UseIDList(idList, w.id, true, false, true);
                        w.RunFunction();
                    }
                    GUIUtility.UseIDList(outer, 0, false, false, false);
                    break;
                }
                case EventType.Layout:
                {
                    Dictionary<int, GUIWindow> kept = new Dictionary<int, GUIWindow>();
                    foreach (GUIWindow w in WindowList.current.windows.Values)
                    {
                        if (!w.used)
                            continue;
                        GUILayoutOption[] options = w.forceRect
                            ? new GUILayoutOption[] { GUILayout.Width(w.rect.width), GUILayout.Height(w.rect.height) }
                            : null;
                        GUILayoutUtility.BeginWindow(w.id, w.style, options);
                        w.RestoreGUIState();
                        GUIUtility.UseIDList(idList, w.id, true, true, true);
                        w.RunFunction();
                        GUILayoutUtility.Layout();
                        kept[w.id] = w;
                    }
                    GUIUtility.UseIDList(outer, 0, false, true, false);
                    WindowList.current.windows = kept;
                    break;
                }
            }
            layout.topLevel = topLevel;
            layout.windows = windows;
            layout.layoutGroups = groups;
        }
    }
}
