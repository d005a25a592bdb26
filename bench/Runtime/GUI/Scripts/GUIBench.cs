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

        void OnGUI()
        {
            if (s_Fixed)
            {
                for (int i = 0; i < s_Texts.Length; ++i)
                    GUI.Label(new Rect(7, 7 + 22 * i, 300, 20), s_Texts[i]);
                return;
            }
            foreach (string text in s_Texts)
                GUILayout.Label(text);
        }
    }

    public static class Workloads
    {
        // The behaviour over count label texts; returns count.
        public static int MakeLabels(int count)
        {
            LabelWall.s_Texts = new string[count];
            for (int i = 0; i < count; ++i)
                LabelWall.s_Texts[i] = "Label number " + i;
            new GameObject("Labels").AddComponent<LabelWall>();
            return count;
        }

        // 1: the labels at fixed rectangles from now on, 0: layout labels; returns the mode.
        public static int SetFixed(int mode)
        {
            LabelWall.s_Fixed = mode != 0;
            return mode;
        }
    }
}
