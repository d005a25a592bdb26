#!/usr/bin/env python3
"""Writes PathGraphOracle.cs: random graphs (node positions on the ground, links given on one side
only) with networkx's shortest-path lengths over the same links and Euclidean costs between every
ordered pair of nodes (-1 where no route exists)."""
import math
import random
import sys

import networkx

rng = random.Random(20261218)
graphs = []
for case in range(6):
    count = rng.randint(2, 14)
    positions = [(round(rng.uniform(-20, 20), 3), round(rng.uniform(-20, 20), 3)) for _ in range(count)]
    density = rng.choice([0.12, 0.25, 0.5])
    links = [(a, b) for a in range(count) for b in range(a + 1, count) if rng.random() < density]
    # Given on one side only: half from the lower node, half from the higher.
    links = [(a, b) if rng.random() < 0.5 else (b, a) for a, b in links]
    graph = networkx.Graph()
    graph.add_nodes_from(range(count))
    for a, b in links:
        graph.add_edge(a, b, weight=math.dist(positions[a], positions[b]))
    lengths = dict(networkx.all_pairs_dijkstra_path_length(graph))
    table = [[lengths[s].get(t, -1.0) for t in range(count)] for s in range(count)]
    graphs.append((positions, links, table))


def floats(values):
    return ", ".join(f"{v!r}f" for v in values)


with open(sys.argv[1], "w") as out:
    out.write("// Written by tests/plugins/utility/path_graph_oracle.py from networkx's shortest paths.\n")
    out.write("namespace ZentroTests\n{\n    public static class PathGraphOracle\n    {\n")
    out.write("        public sealed class Case\n        {\n")
    out.write("            public float[] x, z;\n            public int[] linkFrom, linkTo;\n")
    out.write("            // [s * count + t]: the shortest route's length, -1 without a route.\n")
    out.write("            public double[] length;\n        }\n\n")
    out.write("        public static readonly Case[] Cases = {\n")
    for positions, links, table in graphs:
        out.write("            new Case {\n")
        out.write(f"                x = new float[] {{ {floats(p[0] for p in positions)} }},\n")
        out.write(f"                z = new float[] {{ {floats(p[1] for p in positions)} }},\n")
        out.write(f"                linkFrom = new int[] {{ {', '.join(str(a) for a, _ in links)} }},\n")
        out.write(f"                linkTo = new int[] {{ {', '.join(str(b) for _, b in links)} }},\n")
        flat = ", ".join(repr(float(v)) for row in table for v in row)
        out.write(f"                length = new double[] {{ {flat} }},\n")
        out.write("            },\n")
    out.write("        };\n    }\n}\n")
