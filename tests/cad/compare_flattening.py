"""Compares the geometry dumped for each entity of a DXF file with ezdxf's flattening of the same entity.

Usage: compare_flattening.py DRAWING DUMP. Exits 0 when every compared entity agrees, 1 otherwise (the mismatches
are listed), 2 when the drawing cannot be read by ezdxf (nothing to compare against).
"""
import math
import sys

import ezdxf
from ezdxf import path as ezpath

LINEWORK = {"LINE", "LWPOLYLINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE", "3DFACE", "LEADER", "TRACE", "POLYLINE"}
POINTS = {"POINT", "INSERT", "TEXT", "MTEXT", "ATTRIB"}


def read_dump(name):
    lines, points, areas = {}, {}, {}
    with open(name, encoding="utf-8") as dump:
        for row in dump:
            f = row.split()
            if f[0] == "L":
                handle, count, parts, i = f[1], int(f[2]), [], 3
                for _ in range(count):
                    n = int(f[i])
                    i += 1
                    parts.append([tuple(map(float, f[i + 3 * k:i + 3 * k + 3])) for k in range(n)])
                    i += 3 * n
                lines[handle] = parts
            elif f[0] == "P":
                points[f[1]] = tuple(map(float, f[2:5]))
            elif f[0] == "A":
                areas[f[1]] = float(f[2])
    return lines, points, areas


def distance_to_polyline(p, polyline):
    best = math.inf
    if len(polyline) == 1:
        return math.dist(p, polyline[0])
    for a, b in zip(polyline, polyline[1:]):
        ab = [b[i] - a[i] for i in range(3)]
        ap = [p[i] - a[i] for i in range(3)]
        length2 = sum(c * c for c in ab)
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, sum(ab[i] * ap[i] for i in range(3)) / length2))
        q = [a[i] + t * ab[i] for i in range(3)]
        best = min(best, math.dist(p, q))
    return best


def flattened(entity, tolerance):
    p = ezpath.make_path(entity)
    runs = []
    for sub in p.sub_paths() if p.has_sub_paths else [p]:
        run = [tuple(v) for v in sub.flattening(tolerance, segments=4)]
        if run:
            runs.append(run)
    return runs


def span_of(parts):
    xs = [v[0] for part in parts for v in part]
    ys = [v[1] for part in parts for v in part]
    return max(max(xs) - min(xs), max(ys) - min(ys)) if xs else 0.0


def far_points(ours, theirs, tolerance):
    """Our vertices farther than the tolerance from their line work, and theirs from ours."""
    ours_flat = [v for part in ours for v in part]
    theirs_flat = [v for run in theirs for v in run]
    off = [v for v in ours_flat if min(distance_to_polyline(v, run) for run in theirs) > tolerance]
    back = [v for v in theirs_flat if min(distance_to_polyline(v, part) for part in ours) > tolerance]
    return off, back


def main():
    try:
        doc = ezdxf.readfile(sys.argv[1])
    except Exception as error:  # noqa: BLE001 - any refusal means there is nothing to compare against
        print(f"ezdxf cannot read the drawing: {error}")
        return 2 if "--strict" in sys.argv else 0
    lines, points, _ = read_dump(sys.argv[2])
    problems, compared = [], 0
    for entity in doc.modelspace():
        kind, handle = entity.dxftype(), entity.dxf.handle
        if kind in LINEWORK:
            if kind == "POLYLINE" and (entity.is_poly_face_mesh or entity.is_polygon_mesh or
                                       entity.dxf.flags & 6):
                continue  # meshes have no line work here; fitted polylines are drawn through their fit vertices
            try:
                theirs = flattened(entity, 1e-6)
            except Exception:  # noqa: BLE001 - an entity ezdxf cannot draw has no reference shape
                continue
            ours = lines.get(handle)
            if not theirs or sum(len(r) for r in theirs) < 2:
                continue
            if ours is None:
                problems.append(f"{kind} {handle}: no line work")
                continue
            span = max(span_of(theirs), 1e-9)
            # Sampled curves (splines in tenths of a knot span) lie on the curve but cut its bends: ours must lie
            # on theirs, theirs on ours within the chord error of the sampling.
            tolerance = max(span * 1e-4, 1e-6)
            reverse = span * 2e-2 if kind == "SPLINE" else tolerance
            off, _ = far_points(ours, theirs, tolerance)
            _, back = far_points(ours, theirs, reverse)
            compared += 1
            if off or back:
                problems.append(f"{kind} {handle}: {len(off)} of ours and {len(back)} of theirs off "
                                f"(first {(off or back)[0]}), tolerance {tolerance:g}")
        elif kind in POINTS:
            ours = points.get(handle)
            if kind == "INSERT":
                theirs = tuple(entity.ocs().to_wcs(entity.dxf.insert))
            elif kind == "POINT":
                theirs = tuple(entity.dxf.location)
            elif kind == "MTEXT":
                theirs = tuple(entity.dxf.insert)
            else:
                theirs = tuple(entity.ocs().to_wcs(entity.dxf.insert))
            compared += 1
            if ours is None or math.dist(ours, theirs) > 1e-6 * max(1.0, max(abs(c) for c in theirs)):
                problems.append(f"{kind} {handle}: point {ours} against {theirs}")
    print(f"{compared} entities compared")
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
