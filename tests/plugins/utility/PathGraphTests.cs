using System;
using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    public static class PathGraphTests
    {
        const int WallLayer = 8;

        // A graph object with one child node per position and their links, then the graph itself.
        static PathGraph MakeGraph(Vector3[] positions, int[][] links, out PathNode[] nodes)
        {
            var root = new GameObject("graph");
            nodes = new PathNode[positions.Length];
            for (int i = 0; i < positions.Length; ++i)
            {
                var child = new GameObject("node" + i);
                child.transform.parent = root.transform;
                child.transform.position = positions[i];
                nodes[i] = child.AddComponent<PathNode>();
            }
            for (int i = 0; i < links.Length; ++i)
            {
                var linked = new List<PathNode>();
                foreach (int other in links[i])
                    linked.Add(nodes[other]);
                nodes[i].links = linked.ToArray();
            }
            var graph = root.AddComponent<PathGraph>();
            graph.layerMask = 1 << WallLayer;
            // The graph builds and installs itself at its start, in the next frame.
            PluginHost.RunFrames(1, 0.02);
            return graph;
        }

        static GameObject Wall(Vector3 centre, Vector3 size, int layer)
        {
            var wall = new GameObject("wall");
            wall.transform.position = centre;
            wall.transform.localScale = size;
            wall.layer = layer;
            wall.AddComponent("BoxCollider");
            return wall;
        }

        static void Dispose(PathGraph graph, params GameObject[] others)
        {
            ZentroEngine.Object.DestroyImmediate(graph.gameObject);
            foreach (GameObject other in others)
                ZentroEngine.Object.DestroyImmediate(other);
        }

        [Test]
        public static void RoutesAndUnreachablePairsMatchNetworkx()
        {
            foreach (PathGraphOracle.Case c in PathGraphOracle.Cases)
            {
                int n = c.x.Length;
                var positions = new Vector3[n];
                var links = new List<int>[n];
                for (int i = 0; i < n; ++i)
                {
                    positions[i] = new Vector3(c.x[i], 0.0f, c.z[i]);
                    links[i] = new List<int>();
                }
                for (int i = 0; i < c.linkFrom.Length; ++i)
                    links[c.linkFrom[i]].Add(c.linkTo[i]);
                PathNode[] nodes;
                PathGraph graph = MakeGraph(positions, Array.ConvertAll(links, l => l.ToArray()), out nodes);
                Assert.AreEqual(n, graph.nodeCount);
                for (int s = 0; s < n; ++s)
                    for (int t = 0; t < n; ++t)
                    {
                        double expected = c.length[s * n + t];
                        int start = nodes[s].nodeIndex, goal = nodes[t].nodeIndex;
                        string pair = "graph of " + n + ", " + s + " to " + t;
                        List<Vector4> route = graph.BuildRoute(goal, start);
                        if (expected < 0)
                        {
                            Assert.IsNull(route, pair + " is unreachable");
                            Assert.AreEqual(-1, graph.predecessor[goal * n + start], pair);
                            continue;
                        }
                        Assert.IsNotNull(route, pair + " has a route");
                        double length = 0;
                        int previous = s;
                        for (int i = 1; i < route.Count; ++i)
                        {
                            int at = Array.FindIndex(positions, p => p.x == route[i].x && p.z == route[i].z);
                            Assert.IsTrue(links[previous].Contains(at) || links[at].Contains(previous), pair + ": a step along a link");
                            length += (positions[at] - positions[previous]).magnitude;
                            previous = at;
                        }
                        Assert.AreEqual(t, previous, pair + " ends at the goal");
                        Assert.AreNear(expected, length, 1e-3, pair + " is a shortest route");
                    }
                Dispose(graph);
            }
        }

        [Test]
        public static void QueriesGoStraightWhereTheRaysAllowAndAroundWallsOtherwise()
        {
            // A and B on the far side of a wall between the two query points, C out of sight behind
            // another wall, D and E on one spot, equally near.
            var positions = new[] { new Vector3(-5, 0, 5), new Vector3(5, 0, 5), new Vector3(0, 0, -30),
                                    new Vector3(-20, 0, 0), new Vector3(-20, 0, 0) };
            var links = new[] { new[] { 1 }, new int[0], new int[0], new int[0], new int[0] };
            PathNode[] nodes;
            PathGraph graph = MakeGraph(positions, links, out nodes);
            GameObject wall = Wall(new Vector3(0, 0, 0), new Vector3(4, 4, 2), WallLayer);
            GameObject hidden = Wall(new Vector3(0, 0, -25), new Vector3(60, 4, 2), WallLayer);
            GameObject ignored = Wall(new Vector3(0, 0, 20), new Vector3(60, 4, 2), 0);
            Assert.AreSame(graph, PathQueryRegistry.Instance.provider, "the graph is the provider");

            Vector3 from = new Vector3(-3, 0, 0), to = new Vector3(3, 0, 0);
            Vector4[] path = PathQueryRegistry.Instance.FindPath(from, to);
            Assert.AreEqual(3, path.Length, "A, B and the goal");
            Assert.AreEqual(new Vector4(-5, 0, 5, 0.5f), path[0]);
            Assert.AreEqual(new Vector4(5, 0, 5, 0.5f), path[1]);
            Assert.AreEqual(new Vector4(3, 0, 0, 0.5f), path[2]);
            Assert.AreSame(path, graph.lastPath);

            path = graph.FindPath(new Vector3(-3, 0, 10), new Vector3(3, 0, 30));
            Assert.AreEqual(1, path.Length, "a free line, through a wall off the mask");
            Assert.AreEqual(new Vector4(3, 0, 30, 0.5f), path[0]);

            // Both ends nearest A, the wall between them.
            path = graph.FindPath(new Vector3(-3, 0, 0), new Vector3(-1, 0, 0));
            Assert.AreEqual(2, path.Length, "one node and the goal");
            Assert.AreEqual(new Vector4(-5, 0, 5, 0.5f), path[0]);

            // The start nearest D (or E), the goal nearest B: they see each other, but no link joins them.
            Assert.IsNull(graph.FindPath(new Vector3(-16, 0, 0), new Vector3(2.5f, 0, 0)), "unlinked nodes in sight");

            Assert.IsNull(graph.FindPath(new Vector3(0, 0, -35), new Vector3(-3, 0, 0)), "no node in sight of the start");

            // Equal distances: the lower-indexed visible node is the start.
            PathNode[] pair;
            PathGraph twin = MakeGraph(new[] { new Vector3(-5, 0, 5), new Vector3(-5, 0, -5), new Vector3(5, 0, 5) },
                                       new[] { new[] { 2 }, new[] { 2 }, new int[0] }, out pair);
            Assert.AreSame(twin, PathQueryRegistry.Instance.provider, "the last graph enabled");
            path = twin.FindPath(new Vector3(-3, 0, 0), new Vector3(3, 0, 0));
            int first = Math.Min(pair[0].nodeIndex, pair[1].nodeIndex);
            Assert.AreEqual(twin.nodes[first], path[0], "the lower index of two equally near nodes");

            // Disabling the first graph leaves the second installed.
            graph.enabled = false;
            Assert.AreSame(twin, PathQueryRegistry.Instance.provider);
            twin.enabled = false;
            Assert.IsNull(PathQueryRegistry.Instance.provider);
            Dispose(graph, wall, hidden, ignored);
            Dispose(twin);
        }
    }
}
