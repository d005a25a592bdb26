using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // A state object that hears when its control gains or loses the keyboard.
    internal interface IKeyboardControl
    {
        void OnFocus();
        void OnLostFocus();
    }

    // Control IDs, the hot and keyboard controls, Tab navigation and the begin and end of every
    // GUI pass (called by the engine by name).
    public class GUIUtility
    {
        internal static readonly Rect s_NoRect = new Rect(0, 0, 1, 1);
        internal static Dictionary<int, Rect> s_ControlRects = new Dictionary<int, Rect>();
        // The scroll view the keyboard control sat in, seen in the last key-down event.
        internal static ScrollViewState s_KeyboardScrollView;
        internal static int s_TabState;
        internal static int s_TabFirst, s_TabPrevious, s_TabNext, s_TabLast;
        internal static IDList s_CurrentIDList;
        private static int s_HotControl;
        private static int s_KeyboardControl;
        internal static int s_SkinMode;
        internal static int s_InstanceID;
        internal static IDList s_BeginIDList;
        internal static bool s_UseLayout;
        internal static bool s_InsideGUI;
        internal static Vector2 s_ScreenOffset = Vector2.zero;

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus, s_NoRect); }
        public static int GetControlID(int hint, FocusType focus) { return GetControlID(hint, focus, s_NoRect); }
        public static int GetControlID(GUIContent contents, FocusType focus) { return GetControlID(contents.hash, focus, s_NoRect); }
        public static int GetControlID(FocusType focus, Rect position) { return GetControlID(0, focus, position); }
        public static int GetControlID(GUIContent contents, FocusType focus, Rect position) { return GetControlID(contents.hash, focus, position); }

        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            if (s_CurrentIDList == null)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
            return s_CurrentIDList.GetNext(hint, focus, position);
        }

        internal static void UseIDList(IDList list, int id, bool isWindow, bool isLayout, bool restart)
        {
            s_CurrentIDList = list;
            GUILayoutUtility.SelectIDList(id, isWindow);
            if (restart && s_CurrentIDList != null)
                s_CurrentIDList.Reset(isLayout);
        }

        public static int hotControl
        {
            get { return s_HotControl; }
            set { s_HotControl = value; }
        }

        public static int keyboardControl
        {
            get { return s_KeyboardControl; }
            set
            {
                IKeyboardControl lost = QueryStateObject(typeof(IKeyboardControl), s_KeyboardControl) as IKeyboardControl;
                if (lost != null)
                    lost.OnLostFocus();
                s_KeyboardControl = value;
                SetKeyboardScriptInstanceID(s_InstanceID);
                IKeyboardControl gained = QueryStateObject(typeof(IKeyboardControl), value) as IKeyboardControl;
                if (gained != null)
                    gained.OnFocus();
            }
        }

        internal static bool hasHotControl { get { return s_HotControl != 0; } }

        internal static int Internal_GetKeyboardControl() { return s_KeyboardControl; }
        internal static void Internal_SetKeyboardControl(int value) { s_KeyboardControl = value; }

        public static object GetStateObject(Type t, int controlID)
        {
            object o;
            if (!IDList.s_StateObjects.TryGetValue(controlID, out o) || o == null || o.GetType() != t)
            {
                o = Activator.CreateInstance(t);
                IDList.s_StateObjects[controlID] = o;
            }
            return o;
        }

        public static object QueryStateObject(Type t, int controlID)
        {
            object o;
            if (IDList.s_StateObjects.TryGetValue(controlID, out o) && t.IsInstanceOfType(o))
                return o;
            return null;
        }

        // --- Tab navigation ---

        internal static void BeginTabControlSearch()
        {
            s_TabState = 1;
            s_TabFirst = s_TabPrevious = s_TabNext = s_TabLast = 0;
        }

        internal static void TabSearchStep(int id)
        {
            switch (s_TabState)
            {
                case 1:
                    if (s_TabFirst == 0)
                        s_TabFirst = id;
                    if (id == s_KeyboardControl)
                        s_TabState = 2;
                    else
                        s_TabPrevious = id;
                    break;
                case 2:
                    s_TabNext = id;
                    s_TabState = 3;
                    break;
                case 3:
                    s_TabLast = id;
                    break;
            }
        }

        // Shift-Tab takes "last", which only the state past the keyboard control records: with no
        // keyboard control, or with two controls, it gives 0 (kept as the engine has always done).
        internal static void EndTabControlSearch(int direction)
        {
            if (s_TabState == 0)
            {
                Debug.Log("Tab search ended with direction " + direction + " but none had begun");
                return;
            }
            if (direction == 1)
            {
                if (s_TabState == 1 || s_TabState == 2)
                    keyboardControl = s_TabFirst;
                else if (s_TabState == 3)
                    keyboardControl = s_TabNext;
                else
                    Debug.Log("Tab search in unknown state " + s_TabState);
            }
            else if (direction == -1)
            {
                if (s_TabState == 1)
                    keyboardControl = s_TabLast;
                else if (s_TabState == 2 || s_TabState == 3)
                    keyboardControl = s_TabPrevious != 0 ? s_TabPrevious : s_TabLast;
                else
                    Debug.Log("Tab search in unknown state " + s_TabState);
            }
        }

        internal static void SkipToControlID(int id)
        {
            if (s_CurrentIDList != null)
                s_CurrentIDList.SkipToControlID(id);
        }

        // --- Keyboard focus moves, over the controls of the current ID list that took part in
        // keyboard focus in the last key-down event ---

        // Moves the keyboard control from the control to the next (or previous) one. Past the ends
        // it wraps round, or with stay it stays and leaves the direction for the engine.
        internal static void MoveKeyboardFocus(int current, bool forward, bool stay)
        {
            List<int> focusable = s_CurrentIDList != null ? s_CurrentIDList.m_FocusableControls : null;
            if (focusable == null)
                return;
            int count = focusable.Count;
            int i = current == -1 ? -1 : focusable.IndexOf(current);
            if (current != -1 && i < 0)
                i = count;
            if (i == -1 && !forward)
                i = count;
            i += forward ? 1 : -1;
            if (i >= 0 && i < count)
                keyboardControl = focusable[i];
            else if (stay)
                SetKeyboardDirection(i < 0 ? -1 : 1);
            else if (count > 0)
                keyboardControl = focusable[i < 0 ? count - 1 : 0];
        }

        // Moves the keyboard control as above, staying at the ends, and scrolls the scroll view it
        // sat in so that the newly focused control shows.
        internal static void MoveNextAndScroll(bool forward)
        {
            int before = s_KeyboardControl;
            MoveKeyboardFocus(before, forward, true);
            Rect rect;
            if (s_KeyboardControl != before && s_KeyboardScrollView != null && s_ControlRects.TryGetValue(s_KeyboardControl, out rect))
                s_KeyboardScrollView.ScrollTo(rect);
        }

        internal static void ClearControlRects()
        {
            s_ControlRects.Clear();
            s_KeyboardScrollView = null;
        }

        // A Tab key-down moves the keyboard control on from a control of this script's list (back
        // with Shift), wrapping round at the ends.
        internal static void HandleTab()
        {
            Event e = Event.current;
            if (e == null || e.type != EventType.KeyDown || e.keyCode != KeyCode.Tab || s_CurrentIDList == null ||
                !s_CurrentIDList.m_FocusableControls.Contains(s_KeyboardControl))
                return;
            MoveKeyboardFocus(s_KeyboardControl, !e.shift, false);
        }

        // --- Begin and end of a GUI pass ---

        internal static void SetBeginGUIArguments(Event e, int skinMode, int instanceID, bool useLayout, IDList idList)
        {
            Event.current = e;
            s_SkinMode = skinMode;
            s_InstanceID = instanceID;
            s_UseLayout = useLayout;
            s_BeginIDList = idList;
        }

        internal static void BeginGUI()
        {
            s_InsideGUI = true;
            GUI.skin = null;
            GUI.s_LastHoverTooltip = "";
            GUI.ResetPassState();
            // A scroll view a script began and never ended is not open in the next pass.
            GUI.s_ScrollViewStates.Clear();
            GUIClip.Begin(Event.current, Event.current.type);
            UseIDList(s_BeginIDList, s_InstanceID, false, Event.current.type == EventType.Layout, true);
            if (s_UseLayout)
                GUILayoutUtility.Begin(s_InstanceID);
            GUI.changed = false;
        }

        internal static void EndGUI(bool endLayout, bool windows, IDList idList)
        {
            try
            {
                s_CurrentIDList = idList;
                if (endLayout && Event.current.type == EventType.Layout)
                    GUILayoutUtility.Layout();
                if (windows)
                    GUI.EndWindows(null);
                UseIDList(idList, s_InstanceID, false, false, true);
                GUIClip.End(Event.current.type);
            }
            finally
            {
                Event.current = null;
                s_InsideGUI = false;
                s_CurrentIDList = null;
            }
        }

        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (!(exception is ExitGUIException) && !(exception.InnerException is ExitGUIException))
                return false;
            GUIClip.EndThroughException();
            s_InsideGUI = false;
            s_CurrentIDList = null;
            return true;
        }

        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }

        internal static void CheckOnGUI()
        {
            if (!s_InsideGUI)
                throw new ArgumentException("You can only call GUI functions from inside OnGUI.");
        }

        public static bool mouseUsed
        {
            get { return GetMouseUsed(); }
            set { SetMouseUsed(value); }
        }

        public static Vector2 GUIToScreenPoint(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint) + s_ScreenOffset; }
        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint) { return GUIClip.Clip(screenPoint) - s_ScreenOffset; }

        // The GUI matrix turned by the angle in degrees (or scaled) about the pivot, a point of the
        // current area: K x M, with K the turn about the pivot's absolute position.
        public static void RotateAroundPivot(float angle, Vector2 pivotPoint)
        {
            AroundPivot(Matrix4x4.TRS(Vector3.zero, Quaternion.Euler(0, 0, angle), Vector3.one), pivotPoint);
        }

        public static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
        {
            AroundPivot(Matrix4x4.TRS(Vector3.zero, Quaternion.identity, new Vector3(scale.x, scale.y, 1)), pivotPoint);
        }

        private static void AroundPivot(Matrix4x4 transformation, Vector2 pivotPoint)
        {
            Matrix4x4 previous = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 pivot = GUIClip.Unclip(pivotPoint);
            Matrix4x4 k = Matrix4x4.TRS(pivot, Quaternion.identity, Vector3.one) * transformation *
                          Matrix4x4.TRS(-pivot, Quaternion.identity, Vector3.one);
            GUI.matrix = k * previous;
        }

        // Named controls: the next control ID handed out takes the pending name.
        internal static void SetNextControlName(string name) { IDList.s_NextControlName = name; }

        internal static void FocusNamedControl(string name)
        {
            NamedControl control;
            if (name == null || !IDList.s_NamedControls.TryGetValue(name, out control))
                return;
            if (control.controlID == keyboardControl)
                return;
            keyboardControl = control.controlID;
            if (control.windowID != -1)
                GUI.focusedWindow = control.windowID;
            SetKeyboardScriptInstanceID(control.scriptInstanceID);
        }

        internal static string GetNameOfFocusedControl()
        {
            if (s_KeyboardControl < 0)
                return "";
            foreach (KeyValuePair<string, NamedControl> pair in IDList.s_NamedControls)
                if (pair.Value.controlID == s_KeyboardControl)
                    return pair.Key;
            return "";
        }

        // Whether a text field takes typed text this frame: cleared by every repaint, set again by
        // the text fields that draw.
        internal static extern bool textFieldInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The engine's copy-buffer text, private to the process.
        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        internal static GUISkin GetDefaultSkin() { return GetBuiltinSkin(s_SkinMode); }

        private static GUISkin s_BuiltinSkin;
        private static bool s_BuiltinSkinHasObject;

        // The built-in skin resource; when the resources lack it, a skin of default styles made once
        // (again only when its engine object was destroyed). Without the skin class's script, as in
        // resources that lack the skin, the made skin has no engine object: the engine's null test
        // would take it for a destroyed one, and it would be made (and reported) on every pass.
        internal static GUISkin GetBuiltinSkin(int skin)
        {
            GUISkin loaded = Internal_LoadSkin(skin, typeof(GUISkin)) as GUISkin;
            if (loaded != null)
                return loaded;
            if ((object)s_BuiltinSkin == null || (s_BuiltinSkinHasObject && s_BuiltinSkin == null))
            {
                s_BuiltinSkin = GUISkin.MakeDefault();
                s_BuiltinSkinHasObject = s_BuiltinSkin != null;
            }
            return s_BuiltinSkin;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object Internal_LoadSkin(int skinNo, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetMouseUsed();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetMouseUsed(bool used);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetKeyboardScriptInstanceID(int id);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool CurrentScriptHasKeyboardFocus();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetKeyboardDirection();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetKeyboardDirection(int direction);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetHasKeyboardControl(bool value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDidGUIWindowsEatLastEvent(bool value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ExitGUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void UpdateUndoName();
    }
}
