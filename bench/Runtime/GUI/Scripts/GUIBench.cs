using ZentroEngine;

// The managed side of the immediate-mode GUI benchmark: one behaviour whose OnGUI draws 100
// labels, made once and then driven by the GUI manager's repaints: layout labels, or the same
// texts as GUI.Label at fixed rectangles (the baseline).
namespace GUIBench
{
    public class LabelWall : MonoBehaviour
    {
        internal static string[] s_Texts;
        internal static bool s_Fixed;
        internal static Font s_Font;
        internal static bool s_Measure;
        internal static float s_LastLabelHeight;

        void OnGUI()
        {
            // The benchmark has no built-in resources, so the built-in skin has no font of its own
            // and its texts would measure and draw nothing: it takes the benchmark's font once.
            if (s_Font != null)
            {
                GUI.skin.font = s_Font;
                s_Font = null;
            }
            if (s_Fixed)
            {
                for (int i = 0; i < s_Texts.Length; ++i)
                    GUI.Label(new Rect(7, 7 + 22 * i, 300, 20), s_Texts[i]);
                return;
            }
            foreach (string text in s_Texts)
                GUILayout.Label(text);
            if (s_Measure && Event.current.type == EventType.Repaint)
                s_LastLabelHeight = GUILayoutUtility.GetLastRect().height;
        }
    }

    public static class Workloads
    {
        // The behaviour over count label texts, drawn in the given font; returns count.
        public static int MakeLabels(int count, Font font)
        {
            LabelWall.s_Texts = new string[count];
            for (int i = 0; i < count; ++i)
                LabelWall.s_Texts[i] = "Label number " + i;
            LabelWall.s_Font = font;
            new GameObject("Labels").AddComponent<LabelWall>();
            return count;
        }

        // 1: the labels at fixed rectangles from now on, 0: layout labels; returns the mode.
        public static int SetFixed(int mode)
        {
            LabelWall.s_Fixed = mode != 0;
            return mode;
        }

        // 1: the next layout repaints note their last label's height, 0: they do not; returns the
        // height noted so far (0 before any).
        public static float MeasureLabels(int mode)
        {
            LabelWall.s_Measure = mode != 0;
            return LabelWall.s_LastLabelHeight;
        }
    }
}
