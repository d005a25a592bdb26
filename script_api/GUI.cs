using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    public enum ScaleMode
    {
        StretchToFill = 0,
        ScaleAndCrop = 1,
        ScaleToFit = 2,
    }

    // The immediate-mode controls and the state of the running GUI pass: skin, colours, enabled,
    // depth and matrix. Every control is called once per GUI event from OnGUI.
    public partial class GUI
    {
        private static GUISkin s_Skin;
        private static Color s_Color = Color.white;
        private static Color s_BackgroundColor = Color.white;
        private static Color s_ContentColor = Color.white;
        private static bool s_Enabled = true;
        private static bool s_Changed;
        // The tooltip under the pointer since the last reset, one a script set since then, and the
        // one under the pointer earlier in the behaviour's pass (kept through the windows' reset).
        internal static string s_HoverTooltip = "";
        internal static string s_ScriptTooltip = "";
        internal static string s_LastHoverTooltip = "";
        internal static Rect s_TooltipRect;
        // The record of the last texture or background drawn, kept for inspection.
        internal static DrawTextureArgs s_LastDrawTexture;

        private static readonly int s_BoxHint = "Box".GetHashCode();
        private static readonly int s_ButtonHint = "Button".GetHashCode();
        private static readonly int s_RepeatButtonHint = "repeatButton".GetHashCode();
        private static readonly int s_ToggleHint = "Toggle".GetHashCode();

        // --- State ---

        public static GUISkin skin
        {
            get
            {
                GUIUtility.CheckOnGUI();
                return s_Skin;
            }
            set
            {
                GUIUtility.CheckOnGUI();
                if (value == null)
                    value = GUIUtility.GetDefaultSkin();
                s_Skin = value;
                value.MakeCurrent();
            }
        }

        public static Color color { get { return s_Color; } set { s_Color = value; UpdateColors(); } }
        public static Color backgroundColor { get { return s_BackgroundColor; } set { s_BackgroundColor = value; UpdateColors(); } }
        public static Color contentColor { get { return s_ContentColor; } set { s_ContentColor = value; UpdateColors(); } }

        public static bool enabled
        {
            get { return s_Enabled; }
            set { s_Enabled = value; Internal_SetEnabled(value); }
        }

        public static bool changed { get { return s_Changed; } set { s_Changed = value; } }

        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(Event.current, Event.current.type, value); }
        }

        public static string tooltip
        {
            get
            {
                if (!string.IsNullOrEmpty(s_HoverTooltip))
                    return s_HoverTooltip;
                if (!string.IsNullOrEmpty(s_ScriptTooltip))
                    return s_ScriptTooltip;
                return s_LastHoverTooltip ?? "";
            }
            set { s_HoverTooltip = s_ScriptTooltip = s_LastHoverTooltip = value; }
        }

        internal static Rect tooltipRect { get { return s_TooltipRect; } }

        // The start of every pass and of the windows' drawing: colours and enabled back to their
        // defaults, no tooltip under the pointer or set by a script yet.
        internal static void ResetPassState()
        {
            s_Color = s_BackgroundColor = s_ContentColor = Color.white;
            enabled = true;
            s_ScriptTooltip = s_HoverTooltip = "";
            UpdateColors();
        }

        private static void UpdateColors()
        {
            INTERNAL_CALL_Internal_UpdateColors(ref s_Color, ref s_BackgroundColor, ref s_ContentColor);
        }

        // --- Label and box ---

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), s_Skin.label); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), s_Skin.label); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, s_Skin.label); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Temp(image), style); }

        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            Event e = Event.current;
            if (e.type != EventType.Repaint)
                return;
            style.Draw(position, content, false, false, false, false);
            if (!string.IsNullOrEmpty(content.tooltip) && position.Contains(e.mousePosition) && GUIClip.visibleRect.Contains(e.mousePosition))
            {
                s_HoverTooltip = s_LastHoverTooltip = content.tooltip;
                Vector2 corner = GUIUtility.GUIToScreenPoint(new Vector2(position.x, position.y));
                s_TooltipRect = new Rect(corner.x, corner.y, position.width, position.height);
            }
        }

        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), s_Skin.box); }
        public static void Box(Rect position, Texture image) { Box(position, GUIContent.Temp(image), s_Skin.box); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, s_Skin.box); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIContent.Temp(image), style); }

        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_BoxHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        // --- Buttons and toggles ---

        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), s_Skin.button); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Temp(image), s_Skin.button); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, s_Skin.button); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIContent.Temp(image), style); }

        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_ButtonHint, FocusType.Native, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    Press(position, id, e);
                    return false;
                case EventType.MouseUp:
                    return Release(position, id, e);
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                        e.Use();
                    return false;
                case EventType.Repaint:
                    style.Draw(position, content, id);
                    return false;
                default:
                    return false;
            }
        }

        // A press inside makes the control hot and uses the event.
        private static void Press(Rect position, int id, Event e)
        {
            if (!position.Contains(e.mousePosition))
                return;
            GUIUtility.hotControl = id;
            e.Use();
        }

        // The release of the hot control frees and uses it; true when it was released inside.
        private static bool Release(Rect position, int id, Event e)
        {
            if (GUIUtility.hotControl != id)
                return false;
            GUIUtility.hotControl = 0;
            e.Use();
            return position.Contains(e.mousePosition);
        }

        public static bool RepeatButton(Rect position, string text) { return DoRepeatButton(position, GUIContent.Temp(text), s_Skin.button, FocusType.Native); }
        public static bool RepeatButton(Rect position, Texture image) { return DoRepeatButton(position, GUIContent.Temp(image), s_Skin.button, FocusType.Native); }
        public static bool RepeatButton(Rect position, GUIContent content) { return DoRepeatButton(position, content, s_Skin.button, FocusType.Native); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return DoRepeatButton(position, GUIContent.Temp(text), style, FocusType.Native); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return DoRepeatButton(position, GUIContent.Temp(image), style, FocusType.Native); }
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style) { return DoRepeatButton(position, content, style, FocusType.Native); }

        internal static bool DoRepeatButton(Rect position, GUIContent content, GUIStyle style, FocusType focusType)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_RepeatButtonHint, focusType, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    Press(position, id, e);
                    return false;
                case EventType.MouseUp:
                    return Release(position, id, e);
                case EventType.Repaint:
                    style.Draw(position, content, id);
                    return id == GUIUtility.hotControl && position.Contains(e.mousePosition);
                default:
                    return false;
            }
        }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), s_Skin.toggle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIContent.Temp(image), s_Skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, s_Skin.toggle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(image), style); }

        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            return DoToggle(position, GUIUtility.GetControlID(s_ToggleHint, FocusType.Native, position), value, content, style);
        }

        internal static bool DoToggle(Rect position, int id, bool value, GUIContent content, GUIStyle style)
        {
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    Press(position, id, e);
                    return value;
                case EventType.MouseUp:
                    if (!Release(position, id, e))
                        return value;
                    changed = true;
                    return !value;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                        e.Use();
                    return value;
                case EventType.Repaint:
                    style.Draw(position, content, id, value);
                    return value;
                default:
                    return value;
            }
        }

        // --- Textures ---

        public static void DrawTexture(Rect position, Texture image) { DrawTexture(position, image, ScaleMode.StretchToFill, true, 0); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode) { DrawTexture(position, image, scaleMode, true, 0); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0); }

        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            if (imageAspect == 0)
                imageAspect = (float)image.width / (float)image.height;
            float destAspect = position.width / position.height;
            DrawTextureArgs args = new DrawTextureArgs();
            args.texture = image;
            args.color = s_Color;
            args.mat = alphaBlend ? blendMaterial : blitMaterial;
            switch (scaleMode)
            {
                case ScaleMode.StretchToFill:
                    args.screenRect = position;
                    args.sourceRect = new Rect(0, 0, 1, 1);
                    break;
                case ScaleMode.ScaleAndCrop:
                    args.screenRect = position;
                    if (imageAspect < destAspect)
                    {
                        float s = imageAspect / destAspect;
                        args.sourceRect = new Rect(0, (1 - s) * 0.5f, 1, s);
                    }
                    else
                    {
                        float s = destAspect / imageAspect;
                        args.sourceRect = new Rect(0.5f - s * 0.5f, 0, s, 1);
                    }
                    break;
                case ScaleMode.ScaleToFit:
                    args.sourceRect = new Rect(0, 0, 1, 1);
                    if (imageAspect < destAspect)
                    {
                        float s = imageAspect / destAspect;
                        args.screenRect = new Rect(position.x + position.width * (1 - s) * 0.5f, position.y, s * position.width, position.height);
                    }
                    else
                    {
                        float s = destAspect / imageAspect;
                        args.screenRect = new Rect(position.x, position.y + position.height * (1 - s) * 0.5f, position.width, s * position.height);
                    }
                    break;
                default:
                    return;
            }
            s_LastDrawTexture = args;
            Graphics.DrawTexture(ref args);
        }

        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords) { DrawTextureWithTexCoords(position, image, texCoords, true); }

        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords, bool alphaBlend)
        {
            if (Event.current.type != EventType.Repaint)
                return;
            DrawTextureArgs args = new DrawTextureArgs();
            args.screenRect = position;
            args.texture = image;
            args.sourceRect = texCoords;
            args.color = s_Color;
            args.mat = alphaBlend ? blendMaterial : blitMaterial;
            s_LastDrawTexture = args;
            Graphics.DrawTexture(ref args);
        }

        // A style's background or image: a screen texture with borders in the given colour.
        internal static void DrawTextureRecord(Rect position, Texture image, Rect source, int left, int right, int top, int bottom, Color color)
        {
            DrawTextureArgs args = new DrawTextureArgs();
            args.screenRect = position;
            args.texture = image;
            args.sourceRect = source;
            args.leftBorder = left;
            args.rightBorder = right;
            args.topBorder = top;
            args.bottomBorder = bottom;
            args.color = color;
            args.mat = blendMaterial;
            s_LastDrawTexture = args;
            Graphics.DrawTexture(ref args);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_UpdateColors(ref Color color, ref Color backgroundColor, ref Color contentColor);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetEnabled(bool enabled);

        internal static extern bool usePageScrollbars
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalRepaintEditorWindow();

        // Names the next control: GUI.FocusControl gives it keyboard focus by that name.
        public static void SetNextControlName(string name) { GUIUtility.SetNextControlName(name); }
        public static string GetNameOfFocusedControl() { return GUIUtility.GetNameOfFocusedControl(); }
        public static void FocusControl(string name) { GUIUtility.FocusNamedControl(name); }

        // The two materials GUI.DrawTexture draws with: blended, or written as they are; both cut
        // to the GUI clip area.
        internal static extern Material blitMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal static extern Material blendMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Gives the material the GUI's clip texture, so that it is cut to the GUI clip area too.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InitializeGUIClipTexture(Material material);
    }
}
