using ZentroEngine;

// The managed side of the immediate-mode GUI benchmark: one behaviour whose OnGUI draws 100
// layout labels, made once and then driven by the GUI manager's repaints.
namespace GUIBench
{
    public class LabelWall : MonoBehaviour
    {
        internal static string[] s_Texts;

        void OnGUI()
        {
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
    }
}
