"""Checks the DGN reader against independent readers: V8 records against the checkers' decoder, V7 geometry against
GDAL's DGN driver. Usage: check_real_drawings.py DUMP_TOOL SHARED_DIR [--rewrite-tables]; with the flag, the tool
also rewrites the line-style entries of each V8 drawing from their fields, and the records must come back the same."""

import math
import pathlib
import subprocess
import sys


def dump(tool, path):
    out = subprocess.run([tool, str(path)], check=True, capture_output=True, text=True).stdout
    elements = []
    for line in out.splitlines():
        if line.startswith("T "):
            elements.append((None, 17, False, line[2:]))
            continue
        model, kind, component, *points = line.split(" ")
        elements.append((model, int(kind), component == "1", [tuple(map(float, p.split(","))) for p in points]))
    return elements


def close(a, b, scale=1.0):
    return len(a) == len(b) and all(
        all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-9 * scale) for x, y in zip(p, q)) for p, q in zip(a, b)
    )


def check_v8(tool, path, failures):
    sys.path.insert(0, str(path.parents[2] / "checkers"))
    import dgn8

    ours = dump(tool, path)
    for model in dgn8.read_models(path):
        theirs = [model.vertices(r) for r in model.records if model.vertices(r) is not None]
        mine = [[p[:2] for p in e[3]] for e in ours if e[1] in (3, 4, 6)]
        # Our dump names models by their name linkage, the checker by storage; compare in file order per file.
        if len(model.records) and not theirs:
            continue
        matched = sum(1 for t in theirs if any(close(t, m, 1e6) for m in mine))
        if matched != len(theirs):
            failures.append(f"{path.name} {model.name}: {len(theirs) - matched} of {len(theirs)} elements differ")


def check_v8_tables(tool, path, failures, compared):
    """Line-style entries written anew from their fields must give the records the file holds, byte for byte."""
    import struct
    import tempfile

    import dgn8
    import olefile

    with tempfile.TemporaryDirectory() as scratch:
        out = pathlib.Path(scratch) / path.name
        result = subprocess.run([tool, "--rewrite-tables", str(path), str(out)], capture_output=True, text=True)
        if result.returncode != 0:
            failures.append(f"{path.name}: rewriting its tables failed: {result.stderr.strip()}")
            return
        before, after = olefile.OleFileIO(str(path)), olefile.OleFileIO(str(out))
        storages = sorted({tuple(e[:-1]) for e in before.listdir() if e[-1].startswith("$") and e[0] != ".Logfile"})
        for storage in storages:
            try:
                theirs = dgn8.read_records(before, list(storage))
            except (AssertionError, struct.error, ValueError):
                continue  # not a record stream the checker decodes
            ours = dgn8.read_records(after, list(storage))
            if ours != theirs:
                failures.append(f"{path.name} {'/'.join(storage)}: records differ after rewriting the tables")
            kinds = [(dgn8.element_type(r), struct.unpack_from("<I", r, 16)[0]) for r in theirs]
            line_styles = [k for k in kinds if k in ((95, 7), (95, 8))]
            compared[3] += len(line_styles)


def check_v7(tool, path, failures, compared):
    from osgeo import ogr

    source = ogr.Open(str(path))
    if source is None:
        return
    layer = source.GetLayer(0)
    theirs = []
    for feature in layer:
        if feature.GetField("Type") not in (3, 4, 6):
            continue
        geometry = feature.GetGeometryRef()
        if geometry.GetGeometryName() == "POLYGON":
            geometry = geometry.GetGeometryRef(0)
        theirs.append([geometry.GetPoint(i)[: 3 if geometry.Is3D() else 2] for i in range(geometry.GetPointCount())])
    mine = [e[3] for e in dump(tool, path) if e[1] in (3, 4, 6)]
    compared[0] += len(theirs)
    check_v7_arcs(tool, path, layer, failures, compared)
    layer.ResetReading()
    # GDAL hands 8-bit characters through undecoded; compare the bytes of the file's code page.
    raw = [f.GetField("Text").encode("utf-8", "surrogateescape") for f in layer if f.GetField("Type") == 17]
    texts = [t.decode("cp1252", "replace") for t in raw]
    mine_texts = [e[3] for e in dump(tool, path) if e[1] == 17]
    position = 0
    for t in texts:
        while position < len(mine_texts) and mine_texts[position] != t:
            position += 1
        if position == len(mine_texts):
            failures.append(f"{path.name}: GDAL's text {t!r} has no match")
            break
        compared[2] += 1
        position += 1
    position = 0
    for t in theirs:
        while position < len(mine) and not close([p[: len(t[0])] for p in mine[position]], t, 1e6):
            position += 1
        if position == len(mine):
            failures.append(f"{path.name}: an element of GDAL's reader has no match ({t[:2]} ...)")
            return
        position += 1


def check_v7_arcs(tool, path, layer, failures, compared):
    # GDAL strokes an arc; its first and last points are the arc's ends.
    layer.ResetReading()
    theirs = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        if feature.GetField("Type") != 16 or geometry is None or geometry.GetPointCount() < 2:
            continue
        ends = [geometry.GetPoint(0)[:2], geometry.GetPoint(geometry.GetPointCount() - 1)[:2]]
        theirs.append(ends)
    mine = [e[3] for e in dump(tool, path) if e[1] == 16]
    position = 0
    for t in theirs:
        scale = 1e3 * max(1.0, max(abs(v) for p in t for v in p))
        while position < len(mine) and not close([p[:2] for p in mine[position]], t, scale):
            position += 1
        if position == len(mine):
            failures.append(f"{path.name}: an arc of GDAL's reader has no match (ends {t})")
            return
        compared[1] += 1
        position += 1


def main():
    tool, shared = sys.argv[1], pathlib.Path(sys.argv[2])
    tables = "--rewrite-tables" in sys.argv[3:]
    failures = []
    compared = [0, 0, 0, 0]
    v8 = sorted((shared / "drawings" / "dgn8").glob("*.dgn"))
    v7 = sorted((shared / "drawings" / "dgn7").glob("*.dgn"))
    if not v8 and not v7:
        print("SKIP: no real drawings")
        return 0
    for path in v8:
        check_v8(tool, path, failures)
        if tables:
            check_v8_tables(tool, path, failures, compared)
    for path in v7:
        check_v7(tool, path, failures, compared)
    for failure in failures:
        print(failure)
    counts = f"{compared[0]} V7 elements, {compared[1]} arcs, {compared[2]} texts"
    counts += f", {compared[3]} line-style entries rewritten"
    print(f"checked {len(v8)} V8 and {len(v7)} V7 drawings ({counts}), {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
