using ZentroEngine;

// The path-graph level's probe: at its first update (the graph was built at its wake) it logs every
// node with its index and the route between every ordered pair of nodes, then a few queries through
// the path-query registry, and loads the character level. One line each, "[paths] ...".
public class PathProbe : MonoBehaviour
{
    static string Point(Vector4 p)
    {
        return "(" + p.x + " " + p.z + " r" + p.w + ")";
    }

    static string Points(Vector4[] path)
    {
        if (path == null)
            return "none";
        string text = "";
        foreach (Vector4 p in path)
            text += (text.Length > 0 ? " " : "") + Point(p);
        return text;
    }

    void Query(float fromX, float fromZ, float toX, float toZ)
    {
        Vector4[] path = PathQueryRegistry.Instance.FindPath(new Vector3(fromX, 0, fromZ), new Vector3(toX, 0, toZ));
        Debug.Log("[paths] query " + fromX + " " + fromZ + " to " + toX + " " + toZ + ": " + Points(path));
    }

    bool m_Done;

    void Update()
    {
        if (m_Done)
            return;
        m_Done = true;
        var graph = FindObjectOfType(typeof(PathGraph)) as PathGraph;
        for (int i = 0; i < graph.nodeCount; ++i)
            Debug.Log("[paths] node " + i + " " + Point(graph.nodes[i]));
        for (int s = 0; s < graph.nodeCount; ++s)
            for (int t = 0; t < graph.nodeCount; ++t)
            {
                var route = graph.BuildRoute(t, s);
                Debug.Log("[paths] route " + s + " " + t + ": " + (route == null ? "none" : Points(route.ToArray())));
            }
        Query(-3, -2, 3, -2);
        Query(-3, -7, -3, 7);
        Query(-11, 1, 3, 2);
        Query(-11, 1, 10, 1);
        Application.LoadLevel(1);
    }
}
