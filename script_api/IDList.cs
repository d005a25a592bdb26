using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    internal sealed class NamedControl
    {
        public int windowID;
        public int controlID;
        public int scriptInstanceID;

        public NamedControl(int windowID, int controlID, int scriptInstanceID)
        {
            this.windowID = windowID;
            this.controlID = controlID;
            this.scriptInstanceID = scriptInstanceID;
        }
    }

    // The control IDs of one script's GUI over the native list the engine made (its address is the
    // first field), with the controls that took part in keyboard focus in the last key-down event.
    [StructLayout(LayoutKind.Sequential)]
    internal sealed class IDList
    {
        private IntPtr m_Ptr;
        internal List<int> m_FocusableControls = new List<int>();

        internal static Dictionary<int, object> s_StateObjects = new Dictionary<int, object>();
        internal static Dictionary<string, NamedControl> s_NamedControls = new Dictionary<string, NamedControl>();
        internal static string s_NextControlName;

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ResetIdx(IntPtr list);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int CalculateNextFromHintList(IntPtr list, int hint);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SkipToControlID(IntPtr list, int id);

        internal static bool TakesKeyboardFocus(FocusType focus)
        {
            return focus == FocusType.Keyboard || (int)focus >= 3;
        }

        internal int GetNext(int hint, FocusType focus, Rect rect)
        {
            Event current = Event.current;
            if (current != null && current.type == EventType.Used)
                return -1;
            int id = CalculateNextFromHintList(m_Ptr, hint);
            if (s_NextControlName != null)
            {
                GUI.GUIWindow window = GUI.GUIWindow.current;
                s_NamedControls[s_NextControlName] = new NamedControl(window != null ? window.id : -1, id, GUIUtility.s_InstanceID);
                s_NextControlName = null;
            }
            if (current != null && current.rawType == EventType.KeyDown && GUI.enabled)
            {
                if (TakesKeyboardFocus(focus))
                {
                    m_FocusableControls.Add(id);
                    GUIUtility.TabSearchStep(id);
                }
                if (rect != GUIUtility.s_NoRect)
                {
                    if (id == GUIUtility.keyboardControl)
                        GUIUtility.s_KeyboardScrollView = GUI.GetTopScrollView();
                    GUIUtility.s_ControlRects[id] = rect;
                }
            }
            return id;
        }

        internal void Reset(bool clearFocusable)
        {
            ResetIdx(m_Ptr);
            if (clearFocusable)
                m_FocusableControls.Clear();
        }

        internal void SkipToControlID(int id)
        {
            Internal_SkipToControlID(m_Ptr, id);
        }
    }
}
