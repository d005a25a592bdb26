#!/usr/bin/python3
"""Independent checks of the navigation library's geometry and paths.

Reads a JSON file the C++ tests wrote and checks it with shapely (geometry) and networkx (the
link graph). Prints every disagreement and exits 1 when there is one.
"""
import json
import math
import sys

import networkx as nx
from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union

TOL = 1e-3
failures = []


def fail(msg):
    failures.append(msg)


def poly_of(pts):
    return Polygon([(p[0], p[1]) for p in pts])


def check_geometry(data):
    for i, c in enumerate(data["cases"]):
        poly = poly_of(c["poly"])
        pt = Point(c["point"])
        d_boundary = poly.exterior.distance(pt)
        if d_boundary > TOL:
            inside = poly.contains(pt)
            if c["inside"] != inside:
                fail(f"case {i}: point-in-polygon {c['inside']} but shapely says {inside} for {c['point']}")
            if c["evenOdd"] != inside:
                fail(f"case {i}: even-odd test {c['evenOdd']} but shapely says {inside}")
        if abs(math.sqrt(c["edgeDistSqr"]) - d_boundary) > TOL:
            fail(f"case {i}: nearest edge distance {math.sqrt(c['edgeDistSqr'])} vs shapely {d_boundary}")
        cp = Point(c["closest"])
        if poly.distance(cp) > TOL:
            fail(f"case {i}: closest point {c['closest']} is off the polygon")
        if abs(cp.distance(pt) - poly.distance(pt)) > TOL:
            fail(f"case {i}: closest point at {cp.distance(pt)} but the polygon is {poly.distance(pt)} away")
        seg = LineString([c["segA"], c["segB"]])
        inter = seg.intersection(poly)
        hits = not inter.is_empty and inter.length > TOL
        if hits != c["segHit"] and not inter.is_empty and inter.length > 10 * TOL:
            fail(f"case {i}: segment hit {c['segHit']} but shapely overlap length {inter.length}")
        if c["segHit"] and hits:
            a, b = c["segA"], c["segB"]
            length = seg.length
            ts = sorted(seg.project(Point(q)) / length for q in inter.coords) if inter.geom_type == "LineString" else None
            if ts and (abs(ts[0] - c["tmin"]) > 1e-2 or abs(ts[-1] - c["tmax"]) > 1e-2):
                fail(f"case {i}: segment entry/exit {c['tmin']},{c['tmax']} vs shapely {ts[0]},{ts[-1]}")
        other = poly_of(c["other"])
        gap = poly.distance(other)
        area = poly.intersection(other).area
        if gap > 1e-2 and c["overlap"]:
            fail(f"case {i}: polygons {gap} apart reported overlapping")
        if area > 1e-2 and not c["overlap"]:
            fail(f"case {i}: polygons sharing area {area} reported apart")


def path_weight(g, path):
    return sum(g[u][v]["weight"] for u, v in zip(path, path[1:]))


def check_paths(data):
    polys = {p["ref"]: p for p in data["polys"]}
    g = nx.Graph()
    for p in data["polys"]:
        if p["passable"]:
            g.add_node(p["ref"])
    centroid = {r: poly_of(p["points"]).centroid for r, p in polys.items()}
    for a, b in data["links"]:
        if a in g and b in g:
            w = centroid[a].distance(centroid[b]) * (polys[a]["cost"] + polys[b]["cost"]) / 2
            g.add_edge(a, b, weight=w)
    for i, q in enumerate(data["queries"]):
        path = q["path"]
        start, end = q["startRef"], q["endRef"]
        if not path or path[0] != start:
            fail(f"query {i}: path {path} does not begin at the start polygon {start}")
            continue
        for u, v in zip(path, path[1:]):
            if not g.has_edge(u, v):
                fail(f"query {i}: polygons {u} and {v} of the path are not linked")
        reachable = nx.has_path(g, start, end)
        if reachable:
            if q["partial"] or path[-1] != end:
                fail(f"query {i}: reachable end {end} but the path ends at {path[-1]} (partial {q['partial']})")
            best = nx.shortest_path(g, start, end, weight="weight")
            wb = path_weight(g, best)
            wp = path_weight(g, path)
            if q.get("clearMargin"):
                if path != best:
                    fail(f"query {i}: path {path} (weight {wp:.3f}) but networkx takes {best} ({wb:.3f})")
            elif wp > wb * 1.3 + 1e-6:
                fail(f"query {i}: path weight {wp:.3f} far above networkx's {wb:.3f}")
        else:
            if not q["partial"]:
                fail(f"query {i}: unreachable end without the partial bit")
            comp = nx.node_connected_component(g, start)
            endp = Point(q["endPos"][0], q["endPos"][2])
            dists = {r: poly_of(polys[r]["points"]).distance(endp) for r in comp}
            nearest = min(dists.values())
            if dists.get(path[-1], 1e9) > nearest + TOL:
                fail(f"query {i}: partial path ends {dists.get(path[-1])} from the end, nearest reachable is {nearest}")
        # Straight path: corners are portal ends of the chain; legs stay on the chain's polygons.
        pts = q["straight"]
        if pts:
            union = unary_union([poly_of(polys[r]["points"]) for r in path]).buffer(1e-3)
            portal_ends = [tuple(e) for e in q["portalEnds"]]
            for k, s in enumerate(pts[1:-1], start=1):
                if not any(math.dist((s[0], s[2]), e) < TOL for e in portal_ends):
                    fail(f"query {i}: straight-path corner {s} is no portal end of the chain")
            for s0, s1 in zip(pts, pts[1:]):
                leg = LineString([(s0[0], s0[2]), (s1[0], s1[2])])
                if not union.contains(leg):
                    fail(f"query {i}: straight-path leg {s0} -> {s1} leaves the chain's polygons")


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        data = json.load(f)
    {"geometry": check_geometry, "paths": check_paths}[mode](data)
    for m in failures[:40]:
        print(m)
    if failures:
        print(f"{len(failures)} disagreement(s)")
        return 1
    print("oracle agrees")
    return 0


if __name__ == "__main__":
    sys.exit(main())
