using System.Globalization;
using ZentroEngine;

// Counts the fixed steps; after `steps` of them it logs where each box of the stack is and quits,
// so that runs of the player that differ only in their project settings compare step for step.
public class StackProbe : MonoBehaviour
{
    public int boxes = 8;
    public int steps = 150;

    private int m_Steps;

    void FixedUpdate()
    {
        if (++m_Steps != steps)
            return;
        for (int i = 0; i < boxes; ++i)
        {
            GameObject box = GameObject.Find("Box " + i);
            if (box == null)
                Debug.Log("Stack probe: no Box " + i);
            else
                Debug.Log("Stack probe: Box " + i + " after " + m_Steps + " steps at " + Format(box.transform.position));
        }
        Application.Quit();
    }

    static string Format(Vector3 v)
    {
        return "(" + v.x.ToString("F4", CultureInfo.InvariantCulture) + ", " +
               v.y.ToString("F4", CultureInfo.InvariantCulture) + ", " +
               v.z.ToString("F4", CultureInfo.InvariantCulture) + ")";
    }
}
