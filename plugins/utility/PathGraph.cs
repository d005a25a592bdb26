using System.Collections.Generic;
using ZentroEngine;

// A waypoint path finder over the PathNode children of its object: all-pairs shortest routes over
// the links (Floyd-Warshall) built once, straight lines wherever a ray cast on the layer mask
// finds nothing in the way. It is the path-query registry's provider while it is enabled.
public class PathGraph : MonoBehaviour, IPathProvider
{
    const string NodeNamePrefix = "PathNode";
    const float GoalRadius = 0.5f;
    const float FarAway = 1e8f;

    public float rayHeight = 0.5f;
    public int layerMask;

    public Vector4[] nodes;
    // (s * nodeCount + t): the node before t on a shortest route from s; -1 when t is unreachable.
    public int[] predecessor;
    public Vector4[] lastPath;
    public int nodeCount;

    // Built at the start, when every node of the level has woken; from then on the graph is the
    // registry's provider while it is enabled.
    void Start()
    {
        Build();
        Register();
    }

    void OnEnable()
    {
        if (predecessor != null)
            Register();
    }

    void OnDisable()
    {
        Unregister();
    }

    public void Build()
    {
        PathNode[] found = GetComponentsInChildren<PathNode>();
        int n = found.Length;
        nodeCount = n;
        nodes = new Vector4[n];
        for (int i = 0; i < n; ++i)
        {
            found[i].nodeIndex = i;
            found[i].gameObject.name = NodeNamePrefix + i;
            Vector3 p = found[i].transform.position;
            nodes[i] = new Vector4(p.x, p.y, p.z, found[i].radius);
        }
        var distance = new float[n * n];
        for (int i = 0; i < distance.Length; ++i)
            distance[i] = -1.0f;
        for (int i = 0; i < n; ++i)
            distance[i * n + i] = 0.0f;
        foreach (PathNode node in found)
        {
            if (node.links == null)
                continue;
            foreach (PathNode link in node.links)
            {
                // A link to a node outside this graph has no index here.
                if (link == null || System.Array.IndexOf(found, link) < 0)
                    continue;
                float d = (node.transform.position - link.transform.position).magnitude;
                distance[node.nodeIndex * n + link.nodeIndex] = d;
                distance[link.nodeIndex * n + node.nodeIndex] = d;
            }
        }
        predecessor = new int[n * n];
        for (int s = 0; s < n; ++s)
            for (int t = 0; t < n; ++t)
                predecessor[s * n + t] = s;
        for (int k = 0; k < n; ++k)
            for (int s = 0; s < n; ++s)
            {
                float sk = distance[s * n + k];
                if (sk < 0.0f)
                    continue;
                for (int t = 0; t < n; ++t)
                {
                    float kt = distance[k * n + t];
                    if (kt < 0.0f)
                        continue;
                    float c = sk + kt;
                    float st = distance[s * n + t];
                    if (st < 0.0f || c < st)
                    {
                        predecessor[s * n + t] = predecessor[k * n + t];
                        distance[s * n + t] = c;
                    }
                }
            }
        for (int i = 0; i < distance.Length; ++i)
            if (distance[i] < 0.0f)
                predecessor[i] = -1;
    }

    // Nothing on the layer mask between a (raised by rayHeight) and b's direction, within |b - a|.
    public bool HasClearLine(Vector3 a, Vector3 b)
    {
        Vector3 along = b - a;
        RaycastHit hit;
        return !Physics.Raycast(new Ray(a + new Vector3(0.0f, rayHeight, 0.0f), along), out hit, along.magnitude, layerMask);
    }

    static Vector3 PositionOf(Vector4 waypoint)
    {
        return new Vector3(waypoint.x, waypoint.y, waypoint.z);
    }

    public Vector4[] FindPath(Vector3 from, Vector3 to)
    {
        if (HasClearLine(from, to))
        {
            lastPath = new[] { new Vector4(to.x, to.y, to.z, GoalRadius) };
            return lastPath;
        }
        float bestStart = FarAway, bestGoal = FarAway;
        int start = -1, goal = -1;
        for (int i = 0; i < nodeCount; ++i)
        {
            Vector3 p = PositionOf(nodes[i]);
            float toStart = Vector3.SquaredMagnitude(from - p);
            if (toStart < bestStart && HasClearLine(from, p))
            {
                start = i;
                bestStart = toStart;
            }
            float toGoal = Vector3.SquaredMagnitude(to - p);
            if (toGoal < bestGoal && HasClearLine(to, p))
            {
                goal = i;
                bestGoal = toGoal;
            }
        }
        if (start < 0 || goal < 0)
            return null;
        List<Vector4> route = BuildRoute(goal, start);
        if (route == null)
            return null;
        if (route.Count >= 2 && HasClearLine(from, PositionOf(route[1])))
            route.RemoveAt(0);
        if (route.Count >= 2 && HasClearLine(to, PositionOf(route[route.Count - 2])))
            route.RemoveAt(route.Count - 1);
        route.Add(new Vector4(to.x, to.y, to.z, GoalRadius));
        lastPath = route.ToArray();
        return lastPath;
    }

    // The node waypoints from the start node to the goal node; null when the goal cannot be reached.
    public List<Vector4> BuildRoute(int goal, int start)
    {
        if (predecessor[goal * nodeCount + start] < 0)
            return null;
        var route = new List<Vector4>();
        for (int i = start; i != goal; i = predecessor[goal * nodeCount + i])
            route.Add(nodes[i]);
        route.Add(nodes[goal]);
        return route;
    }

    public void Register()
    {
        PathQueryRegistry.Instance.provider = this;
    }

    // Only when this graph is the one installed: another graph's registration stays.
    public void Unregister()
    {
        PathQueryRegistry registry = PathQueryRegistry.Instance;
        if (ReferenceEquals(registry.provider, this))
            registry.provider = null;
    }

    void OnDrawGizmos()
    {
        DrawPathGizmos();
    }

    public void DrawPathGizmos()
    {
        if (lastPath == null)
            return;
        for (int i = 0; i < lastPath.Length; ++i)
        {
            Vector3 p = PositionOf(lastPath[i]);
            if (i == 0)
            {
                Gizmos.color = Color.green;
                Gizmos.DrawSphere(p, lastPath[i].w);
            }
            else if (i == lastPath.Length - 1)
            {
                Gizmos.color = Color.yellow;
                Gizmos.DrawSphere(p, lastPath[i].w);
            }
            if (i < lastPath.Length - 1)
            {
                Gizmos.color = Color.red;
                Gizmos.DrawLine(p, PositionOf(lastPath[i + 1]));
            }
        }
    }
}
