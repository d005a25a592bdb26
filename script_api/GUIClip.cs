using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The native clip stack of the GUI pass: groups push their areas; the current event's pointer
    // is re-expressed in the innermost area's coordinates.
    internal sealed class GUIClip
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Begin(Event e, EventType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void End(EventType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void EndThroughException();

        // The GUI clip rectangle becomes its intersection with the local rectangle, for the draws
        // up to RestoreClipRect (a style cutting its content).
        internal static void SetClipRect(Rect local)
        {
            INTERNAL_CALL_SetClipRect(ref local);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetClipRect(ref Rect local);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void RestoreClipRect();

        internal static void Push(Rect screenRect)
        {
            Push(Event.current, Event.current.type, screenRect, Vector2.zero, Vector2.zero, false);
        }

        internal static void Push(Rect screenRect, Vector2 scrollOffset)
        {
            Push(Event.current, Event.current.type, screenRect, scrollOffset, Vector2.zero, false);
        }

        internal static void Push(Event e, EventType type, Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(e, type, ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Push(Event e, EventType type, ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);

        internal static void Pop()
        {
            Pop(Event.current, Event.current.type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Pop(Event e, EventType type);

        internal static void SetMatrix(Event e, EventType type, Matrix4x4 m)
        {
            INTERNAL_CALL_SetMatrix(e, type, ref m);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetMatrix(Event e, EventType type, ref Matrix4x4 m);

        internal static Matrix4x4 GetMatrix()
        {
            Matrix4x4 m;
            INTERNAL_CALL_GetMatrix(out m);
            return m;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 m);

        internal static Rect visibleRect
        {
            get { Rect r; INTERNAL_get_visibleRect(out r); return r; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_visibleRect(out Rect value);

        internal static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        internal static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 p;
            INTERNAL_GetAbsoluteMousePosition(out p);
            return p;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_GetAbsoluteMousePosition(out Vector2 value);

        internal static Vector2 Clip(Vector2 absolutePos)
        {
            Vector2 r;
            INTERNAL_CALL_Clip_Vector2_icall(ref absolutePos, out r);
            return r;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Clip_Vector2_icall(ref Vector2 absolutePos, out Vector2 value);

        internal static Vector2 Unclip(Vector2 pos)
        {
            Vector2 r;
            INTERNAL_CALL_Unclip_Vector2_icall(ref pos, out r);
            return r;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Unclip_Vector2_icall(ref Vector2 pos, out Vector2 value);

        internal static Rect Unclip(Rect rect)
        {
            Rect r;
            INTERNAL_CALL_Unclip_Rect_icall(ref rect, out r);
            return r;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Unclip_Rect_icall(ref Rect rect, out Rect value);
    }
}
