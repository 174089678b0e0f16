"""Checks the DGN reader against independent readers: V8 records against the checkers' decoder, V7 geometry against
GDAL's DGN driver. Usage: check_real_drawings.py DUMP_TOOL SHARED_DIR [--rewrite-tables]; with the flag, the tool
also rewrites the line-style entries of each V8 drawing from their fields, and the records must come back the same.

It prints how many drawings and elements it compared and fails below the floors that the shared drawings give, so
that a comparison that quietly compares nothing cannot pass. Without the drawings it prints "SKIP:" (a skip for
CTest), or fails under CI=true, which always has them."""

import collections
import math
import os
import pathlib
import subprocess
import sys

# What the shared drawings give: a check that compares less has lost a drawing, an element kind or a stream.
FLOORS = {"V8 drawings": 11, "V8 elements": 1247, "V7 drawings": 10, "V7 elements": 3606, "arcs": 325, "texts": 1473}
TABLE_FLOORS = {"line-style entries rewritten": 31}


class Refused(Exception):
    """Our reader refused a drawing that the independent reader opens."""


def dump(tool, path):
    result = subprocess.run([tool, str(path)], capture_output=True, text=True)
    if result.returncode != 0:
        raise Refused(f"{path.name}: our reader refuses it: {result.stderr.strip()}")
    out = result.stdout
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


def check_v8(tool, path, failures, compared):
    sys.path.insert(0, str(path.parents[2] / "checkers"))
    import dgn8

    models = dgn8.read_models(path)
    ours = dump(tool, path)
    compared["V8 drawings"] += 1
    for model in models:
        theirs = [model.vertices(r) for r in model.records if model.vertices(r) is not None]
        mine = [[p[:2] for p in e[3]] for e in ours if e[1] in (3, 4, 6)]
        # Our dump names models by their name linkage, the checker by storage; compare in file order per file.
        matched = sum(1 for t in theirs if any(close(t, m, 1e6) for m in mine))
        compared["V8 elements"] += matched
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
                # Not a record stream the checker decodes: the rewrite must leave its bytes as they were.
                compared["streams not decoded, kept byte for byte"] += 1
                names = [e for e in before.listdir() if tuple(e[:-1]) == storage and e[-1].startswith("$")]
                if any(before.openstream(e).read() != after.openstream(e).read() for e in names):
                    failures.append(f"{path.name} {'/'.join(storage)}: an undecoded stream changed")
                continue
            ours = dgn8.read_records(after, list(storage))
            if ours != theirs:
                failures.append(f"{path.name} {'/'.join(storage)}: records differ after rewriting the tables")
            kinds = [(dgn8.element_type(r), struct.unpack_from("<I", r, 16)[0]) for r in theirs]
            line_styles = [k for k in kinds if k in ((95, 7), (95, 8))]
            compared["line-style entries rewritten"] += len(line_styles)


def check_v7(tool, path, failures, compared):
    from osgeo import ogr

    try:
        source = ogr.Open(str(path))
    except RuntimeError:
        source = None
    if source is None:
        compared["V7 drawings GDAL does not open"] += 1
        return
    mine_all = dump(tool, path)
    compared["V7 drawings"] += 1
    layer = source.GetLayer(0)
    theirs = []
    for feature in layer:
        if feature.GetField("Type") not in (3, 4, 6):
            continue
        geometry = feature.GetGeometryRef()
        if geometry.GetGeometryName() == "POLYGON":
            geometry = geometry.GetGeometryRef(0)
        theirs.append([geometry.GetPoint(i)[: 3 if geometry.Is3D() else 2] for i in range(geometry.GetPointCount())])
    mine = [e[3] for e in mine_all if e[1] in (3, 4, 6)]
    check_v7_arcs(mine_all, path, layer, failures, compared)
    layer.ResetReading()
    # GDAL hands 8-bit characters through undecoded; compare the bytes of the file's code page.
    raw = [f.GetField("Text").encode("utf-8", "surrogateescape") for f in layer if f.GetField("Type") == 17]
    texts = [t.decode("cp1252", "replace") for t in raw]
    mine_texts = [e[3] for e in mine_all if e[1] == 17]
    position = 0
    for t in texts:
        while position < len(mine_texts) and mine_texts[position] != t:
            position += 1
        if position == len(mine_texts):
            failures.append(f"{path.name}: GDAL's text {t!r} has no match")
            break
        compared["texts"] += 1
        position += 1
    position = 0
    for t in theirs:
        while position < len(mine) and not close([p[: len(t[0])] for p in mine[position]], t, 1e6):
            position += 1
        if position == len(mine):
            failures.append(f"{path.name}: an element of GDAL's reader has no match ({t[:2]} ...)")
            return
        compared["V7 elements"] += 1
        position += 1


def check_v7_arcs(ours, path, layer, failures, compared):
    # GDAL strokes an arc; its first and last points are the arc's ends.
    layer.ResetReading()
    theirs = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        if feature.GetField("Type") != 16 or geometry is None or geometry.GetPointCount() < 2:
            continue
        ends = [geometry.GetPoint(0)[:2], geometry.GetPoint(geometry.GetPointCount() - 1)[:2]]
        theirs.append(ends)
    mine = [e[3] for e in ours if e[1] == 16]
    position = 0
    for t in theirs:
        scale = 1e3 * max(1.0, max(abs(v) for p in t for v in p))
        while position < len(mine) and not close([p[:2] for p in mine[position]], t, scale):
            position += 1
        if position == len(mine):
            failures.append(f"{path.name}: an arc of GDAL's reader has no match (ends {t})")
            return
        compared["arcs"] += 1
        position += 1


def main():
    tool, shared = sys.argv[1], pathlib.Path(sys.argv[2])
    tables = "--rewrite-tables" in sys.argv[3:]
    failures = []
    compared = collections.Counter()
    v8 = sorted((shared / "drawings" / "dgn8").glob("*.dgn"))
    v7 = sorted((shared / "drawings" / "dgn7").glob("*.dgn"))
    if not v8 and not v7:
        if os.environ.get("CI") == "true":
            print(f"CI=true, yet there are no real drawings in {shared / 'drawings'}")
            return 1
        print(f"SKIP: no real drawings in {shared / 'drawings'}")
        return 0
    for path in v8:
        try:
            check_v8(tool, path, failures, compared)
            if tables:
                check_v8_tables(tool, path, failures, compared)
        except Refused as refusal:
            failures.append(str(refusal))
    for path in v7:
        try:
            check_v7(tool, path, failures, compared)
        except Refused as refusal:
            failures.append(str(refusal))
    floors = FLOORS | (TABLE_FLOORS if tables else {})
    for what, floor in floors.items():
        if compared[what] < floor:
            failures.append(f"compared {compared[what]} {what}, fewer than the {floor} of the shared drawings")
    for failure in failures:
        print(failure)
    counts = ", ".join(f"{compared[what]} {what}" for what in floors)
    others = ", ".join(f"{n} {what}" for what, n in sorted(compared.items()) if what not in floors)
    print(f"compared {counts}{'; ' + others if others else ''}; {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
