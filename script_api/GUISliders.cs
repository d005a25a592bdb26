using System;

namespace ZentroEngine
{
    // Where a drag of a slider's thumb began, kept per control ID between events.
    internal sealed class SliderDragState
    {
        public float dragStartOffset;
        public float dragStartValue;
        public bool dragging;
    }

    // The logic of one slider or scrollbar call: pressing the thumb drags it, pressing the trough
    // of a slider with a thumb size pages towards the pointer (repeating while held), pressing the
    // trough of a plain slider jumps there and drags.
    internal struct SliderHandler
    {
        private readonly Rect position;
        private readonly float currentValue;
        private readonly float size;
        private readonly float start;
        private readonly float end;
        private readonly GUIStyle slider;
        private readonly GUIStyle thumb;
        private readonly bool horizontal;
        private readonly int id;
        private Rect? m_ThumbRect;

        public SliderHandler(Rect position, float currentValue, float size, float start, float end, GUIStyle slider,
                             GUIStyle thumb, bool horizontal, int id)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horizontal = horizontal;
            this.id = id;
            m_ThumbRect = null;
        }

        public float Handle()
        {
            if (slider == null || thumb == null)
                return currentValue;
            switch (CurrentEvent().GetTypeForControl(id))
            {
                case EventType.MouseDown: return OnMouseDown();
                case EventType.MouseDrag: return OnMouseDrag();
                case EventType.MouseUp: return OnMouseUp();
                case EventType.Repaint: return OnRepaint();
                default: return currentValue;
            }
        }

        private float OnMouseDown()
        {
            if (!position.Contains(CurrentEvent().mousePosition) || IsEmptySlider())
                return currentValue;
            GUI.scrollStepSide = 0;
            GUIUtility.hotControl = id;
            CurrentEvent().Use();
            if (ThumbSelectionRect().Contains(CurrentEvent().mousePosition))
            {
                StartDraggingWithValue(ClampedCurrentValue());
                return currentValue;
            }
            GUI.changed = true;
            if (SupportsPageMovements())
            {
                SliderState().dragging = false;
                GUI.nextScrollStepTime = GUI.Now().AddMilliseconds(250);
                GUI.scrollStepSide = CurrentScrollTroughSide();
                return PageMovementValue();
            }
            float v = ValueForCurrentMousePosition();
            StartDraggingWithValue(v);
            return Clamp(v);
        }

        private float OnMouseDrag()
        {
            if (GUIUtility.hotControl != id)
                return currentValue;
            SliderDragState state = SliderState();
            if (!state.dragging)
                return currentValue;
            GUI.changed = true;
            CurrentEvent().Use();
            return Clamp(state.dragStartValue + (MousePosition() - state.dragStartOffset) / ValuesPerPixel());
        }

        private float OnMouseUp()
        {
            if (GUIUtility.hotControl == id)
            {
                CurrentEvent().Use();
                GUIUtility.hotControl = 0;
            }
            return currentValue;
        }

        private float OnRepaint()
        {
            slider.Draw(position, GUIContent.none, id);
            // An empty slider has no value range: its thumb sits at the start.
            thumb.Draw(ThumbRect(), GUIContent.none, id);
            if (GUIUtility.hotControl != id || !position.Contains(CurrentEvent().mousePosition) || IsEmptySlider())
                return currentValue;
            if (ThumbRect().Contains(CurrentEvent().mousePosition))
            {
                if (GUI.scrollStepSide != 0)
                    GUIUtility.hotControl = 0;
                return currentValue;
            }
            GUI.InternalRepaintEditorWindow();
            DateTime now = GUI.Now();
            if (now < GUI.nextScrollStepTime)
                return currentValue;
            if (CurrentScrollTroughSide() != GUI.scrollStepSide)
                return currentValue;
            GUI.nextScrollStepTime = now.AddMilliseconds(30);
            if (SupportsPageMovements())
            {
                SliderState().dragging = false;
                GUI.changed = true;
                return PageMovementValue();
            }
            return ClampedCurrentValue();
        }

        private static Event CurrentEvent() { return Event.current; }

        private float ValueForCurrentMousePosition()
        {
            float along = horizontal ? ThumbRect().width : ThumbRect().height;
            return (MousePosition() - along * 0.5f) / ValuesPerPixel() + start - size * 0.5f;
        }

        private float Clamp(float value)
        {
            float lower = MinValue(), upper = MaxValue();
            if (value < lower)
                return lower;
            return value > upper ? upper : value;
        }

        private Rect ThumbSelectionRect()
        {
            Rect r = ThumbRect();
            if (r.width < 12)
            {
                r.x -= (12 - r.width) / 2;
                r.width = 12;
            }
            if (r.height < 12)
            {
                r.y -= (12 - r.height) / 2;
                r.height = 12;
            }
            return r;
        }

        private void StartDraggingWithValue(float dragStartValue)
        {
            SliderDragState state = SliderState();
            state.dragStartOffset = MousePosition();
            state.dragStartValue = dragStartValue;
            state.dragging = true;
        }

        private SliderDragState SliderState()
        {
            return (SliderDragState)GUIUtility.GetStateObject(typeof(SliderDragState), id);
        }

        // The thumb's rectangle, computed once per call; an empty slider's thumb is at the start.
        private Rect ThumbRect()
        {
            if (!m_ThumbRect.HasValue)
                m_ThumbRect = horizontal ? HorizontalThumbRect() : VerticalThumbRect();
            return m_ThumbRect.Value;
        }

        private Rect VerticalThumbRect()
        {
            float perPixel = ValuesPerPixel();
            if (start < end)
                return new Rect(position.x + slider.padding.left, (ClampedCurrentValue() - start) * perPixel + position.y + slider.padding.top,
                                position.width - slider.padding.horizontal, size * perPixel + ThumbSize());
            return new Rect(position.x + slider.padding.left, (ClampedCurrentValue() + size - start) * perPixel + position.y + slider.padding.top,
                            position.width - slider.padding.horizontal, size * -perPixel + ThumbSize());
        }

        private Rect HorizontalThumbRect()
        {
            float perPixel = ValuesPerPixel();
            if (start < end)
                return new Rect((ClampedCurrentValue() - start) * perPixel + position.x + slider.padding.left, position.y + slider.padding.top,
                                size * perPixel + ThumbSize(), position.height - slider.padding.vertical);
            return new Rect((ClampedCurrentValue() + size - start) * perPixel + position.x + slider.padding.left, position.y,
                            size * -perPixel + ThumbSize(), position.height);
        }

        private float ClampedCurrentValue() { return Clamp(currentValue); }

        private float MousePosition()
        {
            return horizontal ? CurrentEvent().mousePosition.x - position.x : CurrentEvent().mousePosition.y - position.y;
        }

        // Values per pixel along the trough; 0 for an empty slider, whose value range is nothing.
        private float ValuesPerPixel()
        {
            if (IsEmptySlider())
                return 0;
            if (horizontal)
                return (position.width - slider.padding.horizontal - ThumbSize()) / (end - start);
            return (position.height - slider.padding.vertical - ThumbSize()) / (end - start);
        }

        private float ThumbSize()
        {
            if (horizontal)
                return thumb.fixedWidth != 0 ? thumb.fixedWidth : thumb.padding.horizontal;
            return thumb.fixedHeight != 0 ? thumb.fixedHeight : thumb.padding.vertical;
        }

        private float MaxValue() { return Mathf.Max(start, end) - size; }
        private float MinValue() { return Mathf.Min(start, end); }
        private bool IsEmptySlider() { return start == end; }
        private bool SupportsPageMovements() { return size != 0 && GUI.usePageScrollbars; }

        private float PageMovementValue()
        {
            float v = currentValue;
            int sign = start > end ? -1 : 1;
            if (MousePosition() > PageUpMovementBound())
                v += size * sign * 0.9f;
            else
                v -= size * sign * 0.9f;
            return Clamp(v);
        }

        private float PageUpMovementBound()
        {
            return horizontal ? ThumbRect().xMax - position.x : ThumbRect().yMax - position.y;
        }

        private int CurrentScrollTroughSide()
        {
            float mouse = horizontal ? CurrentEvent().mousePosition.x : CurrentEvent().mousePosition.y;
            float thumbStart = horizontal ? ThumbRect().x : ThumbRect().y;
            return mouse > thumbStart ? 1 : -1;
        }
    }

    public partial class GUI
    {
        private static readonly int s_SliderHint = "Slider".GetHashCode();

        // The amount one arrow-button step changes a scrollbar's value.
        public static float scrollStepSize = 10;
        internal static int scrollControlID;
        internal static int scrollStepSide;
        internal static DateTime nextScrollStepTime = DateTime.Now;

        // The clock of the repeating scrollbar buttons and troughs: the local clock unless a test
        // puts its own in.
        internal static Func<DateTime> s_Clock = () => DateTime.Now;

        internal static DateTime Now() { return s_Clock(); }

        internal static int sliderHint { get { return s_SliderHint; } }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return DoSlider(position, value, leftValue, rightValue, s_Skin.horizontalSlider, s_Skin.horizontalSliderThumb, true);
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return DoSlider(position, value, leftValue, rightValue, slider, thumb, true);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return DoSlider(position, value, topValue, bottomValue, s_Skin.verticalSlider, s_Skin.verticalSliderThumb, false);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return DoSlider(position, value, topValue, bottomValue, slider, thumb, false);
        }

        private static float DoSlider(Rect position, float value, float first, float second, GUIStyle slider, GUIStyle thumb, bool horizontal)
        {
            int id = GUIUtility.GetControlID(s_SliderHint, FocusType.Native, position);
            return Slider(position, value, 0, first, second, slider, thumb, horizontal, id);
        }

        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb,
                                   bool horizontal, int id)
        {
            GUIUtility.CheckOnGUI();
            return new SliderHandler(position, value, size, start, end, slider, thumb, horizontal, id).Handle();
        }

        // The style-name suffixes of a scrollbar's thumb and arrow buttons in a skin.
        internal const string kThumbSuffix = "thumb";
        internal const string kLeftButtonSuffix = "leftbutton";
        internal const string kRightButtonSuffix = "rightbutton";
        internal const string kUpButtonSuffix = "upbutton";
        internal const string kDownButtonSuffix = "downbutton";

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return Scroller(position, value, size, leftValue, rightValue, s_Skin.horizontalScrollbar, s_Skin.horizontalScrollbarThumb,
                            s_Skin.horizontalScrollbarLeftButton, s_Skin.horizontalScrollbarRightButton, true);
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            return ScrollerOfStyle(position, value, size, leftValue, rightValue, style, kLeftButtonSuffix, kRightButtonSuffix, true);
        }

        // A scrollbar whose thumb and arrow buttons are the skin's styles named after its own.
        private static float ScrollerOfStyle(Rect position, float value, float size, float first, float second, GUIStyle style,
                                             string lessSuffix, string moreSuffix, bool horiz)
        {
            return Scroller(position, value, size, first, second, style, s_Skin.GetStyle(style.name + kThumbSuffix),
                            s_Skin.GetStyle(style.name + lessSuffix), s_Skin.GetStyle(style.name + moreSuffix), horiz);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return Scroller(position, value, size, topValue, bottomValue, s_Skin.verticalScrollbar, s_Skin.verticalScrollbarThumb,
                            s_Skin.verticalScrollbarUpButton, s_Skin.verticalScrollbarDownButton, false);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            return ScrollerOfStyle(position, value, size, topValue, bottomValue, style, kUpButtonSuffix, kDownButtonSuffix, false);
        }

        internal static float Scroller(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle slider,
                                       GUIStyle thumb, GUIStyle leftButton, GUIStyle rightButton, bool horiz)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(s_SliderHint, FocusType.Passive, position);
            Rect trough, less, more;
            if (horiz)
            {
                trough = new Rect(position.x + leftButton.fixedWidth, position.y,
                                  position.width - leftButton.fixedWidth - rightButton.fixedWidth, position.height);
                less = new Rect(position.x, position.y, leftButton.fixedWidth, position.height);
                more = new Rect(position.xMax - rightButton.fixedWidth, position.y, rightButton.fixedWidth, position.height);
            }
            else
            {
                trough = new Rect(position.x, position.y + leftButton.fixedHeight, position.width,
                                  position.height - leftButton.fixedHeight - rightButton.fixedHeight);
                less = new Rect(position.x, position.y, position.width, leftButton.fixedHeight);
                more = new Rect(position.x, position.yMax - rightButton.fixedHeight, position.width, rightButton.fixedHeight);
            }
            value = Slider(trough, value, size, leftValue, rightValue, slider, thumb, horiz, id);
            bool release = Event.current.type == EventType.MouseUp;
            float d = leftValue < rightValue ? 1 : -1;
            if (ScrollerArrowButton(id, less, leftButton))
                value -= scrollStepSize * d;
            if (ScrollerArrowButton(id, more, rightButton))
                value += scrollStepSize * d;
            if (release && Event.current.type == EventType.Used)
                scrollControlID = 0;
            if (leftValue < rightValue)
                value = Mathf.Clamp(value, leftValue, rightValue - size);
            else
                value = Mathf.Clamp(value, rightValue, leftValue - size);
            return value;
        }

        internal static bool ScrollerArrowButton(int scrollerID, Rect rect, GUIStyle style)
        {
            bool stepped = false;
            if (DoRepeatButton(rect, GUIContent.none, style, FocusType.Passive))
            {
                bool first = scrollControlID != scrollerID;
                scrollControlID = scrollerID;
                DateTime now = Now();
                if (first)
                {
                    stepped = true;
                    changed = true;
                    nextScrollStepTime = now.AddMilliseconds(250);
                }
                else if (now >= nextScrollStepTime)
                {
                    stepped = true;
                    changed = true;
                    nextScrollStepTime = now.AddMilliseconds(30);
                }
                if (Event.current.type == EventType.Repaint)
                    InternalRepaintEditorWindow();
            }
            return stepped;
        }
    }
}
