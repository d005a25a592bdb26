using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        FunctionKey = 64,
    }

    // Thrown by GUIUtility.ExitGUI: ends the running OnGUI; its GUI pass is closed quietly.
    public sealed class ExitGUIException : Exception
    {
    }

    // One GUI event. The fields are the native event's, in its order and widths: the engine copies
    // the native record in and reads the type back.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        private int m_Type;
        private Vector2 m_MousePosition;
        private Vector2 m_Delta;
        private int m_Button;
        private int m_Modifiers;
        private float m_Pressure;
        private int m_ClickCount;
        private char m_Character;
        private ushort m_KeyCode;
        private IntPtr m_CommandName;

        private static Event s_Current;
        private static Dictionary<string, KeyRow> s_KeyTable;

        public static Event current { get { return s_Current; } set { s_Current = value; } }

        public EventType rawType { get { return (EventType)m_Type; } }

        public EventType type
        {
            get { return Filter((EventType)m_Type); }
            set { m_Type = (int)value; }
        }

        private EventType Filter(EventType stored)
        {
            if (this != s_Current)
                return stored;
            if (!GUI.enabled)
                return stored == EventType.Repaint || stored == EventType.Layout || stored == EventType.Used
                    ? stored : EventType.Ignore;
            if (GUIClip.enabled)
                return stored;
            switch (stored)
            {
                case EventType.MouseDown:
                case EventType.MouseUp:
                case EventType.DragUpdated:
                case EventType.DragPerform:
                    return EventType.Ignore;
                default:
                    return stored;
            }
        }

        public EventType GetTypeForControl(int controlID)
        {
            if (GUIUtility.hotControl == 0)
                return type;
            EventType stored = (EventType)m_Type;
            switch (stored)
            {
                case EventType.MouseDown:
                case EventType.MouseUp:
                case EventType.MouseMove:
                case EventType.MouseDrag:
                    if (!GUI.enabled)
                        return EventType.Ignore;
                    return GUIClip.enabled || GUIUtility.hotControl == controlID ? stored : EventType.Ignore;
                case EventType.KeyDown:
                case EventType.KeyUp:
                case EventType.ScrollWheel:
                    if (!GUI.enabled)
                        return EventType.Ignore;
                    return GUIClip.enabled || GUIUtility.hotControl == controlID || GUIUtility.keyboardControl == controlID
                        ? stored : EventType.Ignore;
                default:
                    return stored;
            }
        }

        public Vector2 mousePosition { get { return m_MousePosition; } set { m_MousePosition = value; } }
        public Vector2 delta { get { return m_Delta; } set { m_Delta = value; } }
        public int button { get { return m_Button; } set { m_Button = value; } }
        public EventModifiers modifiers { get { return (EventModifiers)m_Modifiers; } set { m_Modifiers = (int)value; } }
        public float pressure { get { return m_Pressure; } }
        public int clickCount { get { return m_ClickCount; } set { m_ClickCount = value; } }
        public char character { get { return m_Character; } set { m_Character = value; } }
        public KeyCode keyCode { get { return (KeyCode)m_KeyCode; } set { m_KeyCode = (ushort)value; } }
        public bool shift { get { return (m_Modifiers & (int)EventModifiers.Shift) != 0; } }
        public bool control { get { return (m_Modifiers & (int)EventModifiers.Control) != 0; } }
        public bool alt { get { return (m_Modifiers & (int)EventModifiers.Alt) != 0; } }
        public bool command { get { return (m_Modifiers & (int)EventModifiers.Command) != 0; } }

        public bool isKey
        {
            get { EventType t = type; return t == EventType.KeyDown || t == EventType.KeyUp; }
        }

        public bool isMouse
        {
            get { EventType t = type; return t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseMove || t == EventType.MouseDrag; }
        }

        public void Use()
        {
            m_Type = (int)EventType.Used;
        }

        private struct KeyRow
        {
            public int keyCode;
            public char character;
            public int addModifiers;
            public int removeModifiers;
            public KeyRow(int keyCode, char character, int add, int remove)
            {
                this.keyCode = keyCode;
                this.character = character;
                addModifiers = add;
                removeModifiers = remove;
            }
        }

        private static Dictionary<string, KeyRow> KeyTable()
        {
            if (s_KeyTable != null)
                return s_KeyTable;
            var table = new Dictionary<string, KeyRow>();
            const int fn = (int)EventModifiers.FunctionKey;
            for (int i = 0; i <= 9; ++i)
                table["[" + i + "]"] = new KeyRow(256 + i, (char)('0' + i), 0, 0);
            table["[.]"] = new KeyRow(266, '.', 0, 0);
            table["[/]"] = new KeyRow(267, '/', 0, 0);
            table["[-]"] = new KeyRow(269, '-', 0, 0);
            table["[+]"] = new KeyRow(270, '+', 0, 0);
            table["[=]"] = new KeyRow(272, '=', 0, 0);
            table["equals"] = new KeyRow(272, '=', 0, 0);
            table["enter"] = new KeyRow(271, '\n', 0, 0);
            table["up"] = new KeyRow(273, '\0', fn, 0);
            table["down"] = new KeyRow(274, '\0', fn, 0);
            table["left"] = new KeyRow(276, '\0', fn, 0);
            table["right"] = new KeyRow(275, '\0', fn, 0);
            table["insert"] = new KeyRow(277, '\0', fn, 0);
            table["home"] = new KeyRow(278, '\0', fn, 0);
            table["end"] = new KeyRow(279, '\0', fn, 0);
            table["pgup"] = new KeyRow(280, '\0', fn, 0);
            table["page up"] = new KeyRow(280, '\0', fn, 0);
            table["pgdown"] = new KeyRow(281, '\0', fn, 0);
            table["page down"] = new KeyRow(281, '\0', fn, 0);
            table["backspace"] = new KeyRow(8, '\0', fn, 0);
            table["delete"] = new KeyRow(127, '\0', fn, 0);
            table["tab"] = new KeyRow(9, '\0', 0, 0);
            for (int i = 1; i <= 15; ++i)
                table["f" + i] = new KeyRow(281 + i, '\0', fn, 0);
            table["escape"] = new KeyRow(27, '\0', 0, 0);
            table["return"] = new KeyRow(13, '\n', 0, fn);
            table["space"] = new KeyRow(32, ' ', 0, fn);
            s_KeyTable = table;
            return table;
        }

        // A key-down event from a text: modifier prefixes ("&" Alt, "^" Control, "%" Command,
        // "#" Shift), then a key name of the table, a single character or a KeyCode name.
        public static Event KeyboardEvent(string key)
        {
            Event e = new Event();
            e.m_Type = (int)EventType.KeyDown;
            if (string.IsNullOrEmpty(key))
                return e;
            int start = 0;
            bool prefix = true;
            while (prefix && start < key.Length)
            {
                switch (key[start])
                {
                    case '&': e.m_Modifiers |= (int)EventModifiers.Alt; ++start; break;
                    case '^': e.m_Modifiers |= (int)EventModifiers.Control; ++start; break;
                    case '%': e.m_Modifiers |= (int)EventModifiers.Command; ++start; break;
                    case '#': e.m_Modifiers |= (int)EventModifiers.Shift; ++start; break;
                    default: prefix = false; break;
                }
            }
            string name = key.Substring(start).ToLowerInvariant();
            KeyRow row;
            if (KeyTable().TryGetValue(name, out row))
            {
                e.m_Character = row.character;
                e.m_KeyCode = (ushort)row.keyCode;
                e.m_Modifiers = (e.m_Modifiers | row.addModifiers) & ~row.removeModifiers;
            }
            else if (name.Length == 1)
            {
                e.m_Character = char.ToLowerInvariant(name[0]);
                e.m_KeyCode = (ushort)e.m_Character;
                if (e.m_Modifiers != 0)
                    e.m_Character = '\0';
            }
            else
            {
                try
                {
                    e.m_KeyCode = (ushort)(int)Enum.Parse(typeof(KeyCode), name, true);
                }
                catch (ArgumentException)
                {
                    Debug.LogError("Unable to find key name that matches '" + name + "'");
                }
            }
            return e;
        }

        public override int GetHashCode()
        {
            int hash = 1;
            if (isKey)
                hash = m_KeyCode;
            if (isMouse)
                hash = m_MousePosition.GetHashCode();
            return hash * 37 | m_Modifiers;
        }

        public override bool Equals(object obj)
        {
            if (obj == null)
                return false;
            if (ReferenceEquals(this, obj))
                return true;
            Event other = obj as Event;
            if (other == null || type != other.type || m_Modifiers != other.m_Modifiers)
                return false;
            if (isKey)
                return m_KeyCode == other.m_KeyCode;
            if (isMouse)
                return m_MousePosition == other.m_MousePosition;
            return false;
        }

        public override string ToString()
        {
            if (isKey)
            {
                if (m_Character == '\0')
                    return string.Format("Event:{0}   Character:\\0   Modifiers:{1}   KeyCode:{2}", type, modifiers, keyCode);
                return "Event:" + type + "   Character:" + (int)m_Character + "   Modifiers:" + modifiers + "   KeyCode:" + keyCode;
            }
            if (isMouse)
                return string.Format("Event: {0}   Position: {1} Modifiers: {2}", type, m_MousePosition, modifiers);
            return "" + type;
        }
    }
}
