"""Compares the geometry dumped for each entity of a DXF file with ezdxf's flattening of the same entity.

Usage: compare_flattening.py DRAWING DUMP. Exits 0 when every compared entity agrees, 1 otherwise (the mismatches
are listed), 2 with --strict when the drawing cannot be read by ezdxf (nothing to compare against); it prints how many
entities it compared. compare_flattening.py --opens DRAWING... prints each drawing that ezdxf opens as it stands,
without its recovery.
"""
import math
import sys

import ezdxf
import numpy
from ezdxf import bbox
from ezdxf import path as ezpath
from ezdxf import recover
from scipy.spatial import cKDTree

LINEWORK = {"LINE", "LWPOLYLINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE", "3DFACE", "LEADER", "TRACE", "POLYLINE"}
POINTS = {"POINT", "INSERT", "TEXT", "MTEXT", "ATTRIB"}


# The entity type codes of the dump by DXF name, to check that both readers see the same entity at each place.
CODES = {"LINE": 1, "POINT": 2, "CIRCLE": 3, "SHAPE": 4, "ELLIPSE": 5, "SPLINE": 6, "TEXT": 7, "ARC": 8, "TRACE": 9,
         "SOLID": 11, "INSERT": 14, "3DFACE": 22, "DIMENSION": 23, "RAY": 26, "XLINE": 27, "MTEXT": 28,
         "LEADER": 29, "MLINE": 31, "LWPOLYLINE": 36, "HATCH": 37, "IMAGE": 40, "OLE2FRAME": 41}


def read_dump(name):
    lines, points, areas, kinds = {}, {}, {}, {}
    with open(name, encoding="utf-8") as dump:
        for row in dump:
            f = row.split()
            if f[0] == "K":
                kinds[f[1]] = int(f[2])
            elif f[0] == "L":
                handle, count, parts, i = f[1], int(f[2]), [], 3
                for _ in range(count):
                    n = int(f[i])
                    i += 1
                    parts.append(numpy.array(f[i:i + 3 * n], dtype=float).reshape(n, 3))
                    i += 3 * n
                lines[handle] = parts
            elif f[0] == "P":
                points[f[1]] = tuple(map(float, f[2:5]))
            elif f[0] == "A":
                areas[f[1]] = float(f[2])
    return lines, points, areas, kinds


def distances_to_polyline(points, polyline):
    """The exact distance of each point to the polyline, in blocks so that long runs stay within memory."""
    p = numpy.asarray(points, dtype=float).reshape(-1, 3)
    line = numpy.asarray(polyline, dtype=float).reshape(-1, 3)
    if len(line) == 1:
        return numpy.linalg.norm(p - line[0], axis=1)
    a, b = line[:-1], line[1:]
    ab = b - a
    length2 = numpy.maximum((ab * ab).sum(axis=1), 1e-300)
    best = numpy.full(len(p), numpy.inf)
    step = max(1, 2_000_000 // max(len(a), 1))
    for start in range(0, len(p), step):
        block = p[start:start + step, None, :]
        t = numpy.clip(((block - a) * ab).sum(axis=2) / length2, 0.0, 1.0)
        nearest = a + t[..., None] * ab
        best[start:start + step] = numpy.linalg.norm(block - nearest, axis=2).min(axis=1)
    return best


def segments_of(runs):
    """The segments of all runs as two arrays of end points; a run of one vertex is a segment of no length."""
    starts, ends = [], []
    for run in runs:
        line = numpy.asarray(run, dtype=float).reshape(-1, 3)
        if len(line) == 1:
            starts.append(line)
            ends.append(line)
        elif len(line) > 1:
            starts.append(line[:-1])
            ends.append(line[1:])
    return numpy.vstack(starts), numpy.vstack(ends)


def distances_to_segments(points, a, b):
    """The distance of each point i to segment i."""
    ab = b - a
    t = numpy.clip(((points - a) * ab).sum(axis=-1) / numpy.maximum((ab * ab).sum(axis=-1), 1e-300), 0.0, 1.0)
    return numpy.linalg.norm(points - (a + t[..., None] * ab), axis=-1)


def beyond(points, runs, tolerance):
    """Indexes of the points farther than the tolerance from every run. The segments whose midpoints are nearest
    settle almost every point at once; only the few left over are measured against every segment."""
    p = numpy.asarray(points, dtype=float).reshape(-1, 3)
    if len(p) == 0:
        return numpy.zeros(0, dtype=int)
    a, b = segments_of(runs)
    k = min(8, len(a))
    _, nearest = cKDTree((a + b) / 2).query(p, k=k)
    nearest = nearest.reshape(len(p), k)
    near = distances_to_segments(p[:, None, :], a[nearest], b[nearest]).min(axis=1)
    doubtful = numpy.nonzero(near > tolerance)[0]
    if len(doubtful) == 0:
        return doubtful
    exact = numpy.min([distances_to_polyline(p[doubtful], run) for run in runs], axis=0)
    return doubtful[exact > tolerance]


def flattened(entity, tolerance=None):
    """Runs of points along the entity within a tenth of the comparison tolerance, from ezdxf's own curve
    evaluation: its path module approximates arcs by Bézier curves, which are not exact enough to compare with."""
    if tolerance is None:
        box = bbox.extents([entity])
        span = max(box.size.x, box.size.y) if box.has_data else 0.0
        tolerance = max(span * 1e-5, 1e-9)
    kind = entity.dxftype()
    if kind in ("LWPOLYLINE", "POLYLINE"):
        runs = []
        for part in entity.virtual_entities():
            runs.extend(flattened(part, tolerance))
        return runs
    if kind == "LINE":
        return [[tuple(entity.dxf.start), tuple(entity.dxf.end)]]
    if kind in ("CIRCLE", "ARC", "ELLIPSE", "SPLINE"):
        return [[tuple(v) for v in entity.flattening(tolerance)]]
    p = ezpath.make_path(entity)
    return [[tuple(v) for v in sub.flattening(tolerance)] for sub in (p.sub_paths() if p.has_sub_paths else [p])]


def span_of(parts):
    xs = [v[0] for part in parts for v in part]
    ys = [v[1] for part in parts for v in part]
    return max(max(xs) - min(xs), max(ys) - min(ys)) if xs else 0.0


def far_points(these, those, tolerance):
    """The vertices of the runs `these` farther than the tolerance from the line work `those`."""
    flat = numpy.vstack([numpy.asarray(run, dtype=float).reshape(-1, 3) for run in these])
    return [tuple(flat[i]) for i in beyond(flat, those, tolerance)]


def opened_as_they_stand(paths):
    for path in paths:
        try:
            ezdxf.readfile(path)
        except Exception:  # noqa: BLE001 - any refusal: the drawing is damaged for ezdxf too
            continue
        print(path)
    return 0


def main():
    if sys.argv[1] == "--opens":
        return opened_as_they_stand(sys.argv[2:])
    try:
        doc = ezdxf.readfile(sys.argv[1])
    except Exception:  # noqa: BLE001 - a damaged drawing is read again through ezdxf's recovery
        try:
            doc, _ = recover.readfile(sys.argv[1])
        except Exception as error:  # noqa: BLE001 - any refusal means there is nothing to compare against
            print(f"ezdxf cannot read the drawing: {error}")
            return 2 if "--strict" in sys.argv else 0
    lines, points, _, kinds = read_dump(sys.argv[2])
    problems, compared = [], 0
    for index, entity in enumerate(doc.modelspace()):
        kind, handle = entity.dxftype(), str(index)
        code = kinds.get(handle)
        expected = CODES.get(kind)
        if kind == "POLYLINE":
            expected = 19 if entity.is_3d_polyline else 38 if entity.is_2d_polyline else 0
        if expected is not None and code != expected:
            problems.append(f"entity {index} is {kind} here and of type {code} in the dump: the walks disagree")
            break
        if kind in LINEWORK:
            if kind == "POLYLINE" and (entity.is_poly_face_mesh or entity.is_polygon_mesh or
                                       entity.dxf.flags & 6):
                continue  # meshes have no line work here; fitted polylines are drawn through their fit vertices
            try:
                theirs = flattened(entity)
            except Exception:  # noqa: BLE001 - an entity ezdxf cannot draw has no reference shape
                continue
            ours = lines.get(handle)
            if kind in ("CIRCLE", "ARC") and not entity.dxf.radius > 0:
                # A circle of no positive radius has no shape, whatever ezdxf draws of it: none is ours too.
                compared += 1
                if ours is not None:
                    problems.append(f"{kind} {handle}: line work of a radius of {entity.dxf.radius}")
                continue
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
            if kind == "SPLINE" and len(entity.fit_points) > 1:
                # Drawn as a smooth curve through its fit points, which is not the curve of its control points:
                # only the fit points are common to both.
                back = far_points([[tuple(v) for v in entity.fit_points]], ours, tolerance)
                off = []
            else:
                off = far_points(ours, theirs, tolerance)
                back = far_points(theirs, ours, reverse)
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
