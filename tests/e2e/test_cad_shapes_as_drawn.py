"""Shapes as they are drawn, on the paths between formats: splines and spline-edged hatches on import, rotated texts,
varying heights, DGN ellipses and texts on export, and every entity that gives no shape said by kind."""

import math

import pytest
from conftest import run_mondrabex as run
from osgeo import gdal, ogr

ezdxf = pytest.importorskip("ezdxf")

gdal.UseExceptions()
ogr.UseExceptions()


@pytest.fixture(autouse=True)
def cad_built(tools):
    if "import-cad" not in tools or "export-cad" not in tools:
        pytest.skip("import-cad and export-cad are not in this build")


def stage(tmp_path, doc, *extra, name="drawing.dxf"):
    """`doc` saved and imported into a new GeoPackage; (staging, the run's words on stderr)."""
    drawing = tmp_path / name
    doc.saveas(drawing)
    staging = tmp_path / "staging.gpkg"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging, *extra)
    assert result.returncode == 0, result.stdout + result.stderr
    return staging, result.stderr


def shapes(staging, table):
    """{EntID: OGR geometry} of a staging class."""
    dataset = ogr.Open(str(staging))
    found = {f["EntID"]: f.GetGeometryRef().Clone() for f in dataset.GetLayerByName(table)}
    dataset = None
    return found


def entity_rows(staging):
    dataset = ogr.Open(str(staging))
    found = {f["EntID"]: f.items() for f in dataset.GetLayerByName("Entity")}
    dataset = None
    return found


def sample_parameters(bspline):
    """Where the import samples a spline: ten parameters per span by their index, and the end knot."""
    knots, degree = bspline.knots(), bspline.degree
    parameters, end = [], None
    for i in range(degree, bspline.count):
        t0, t1 = knots[i], knots[i + 1]
        if t0 < t1:
            parameters += [t0 + j * (t1 - t0) / 10 for j in range(10)]
            end = t1
    return parameters + [end]


def test_spline_samples_lie_on_the_curve_in_order_and_hatch_areas_are_valid(tmp_path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    splines = [msp.add_open_spline([(0, 0, 1), (2, 3, 1), (5, -1, 2), (7, 2, 2), (9, 0, 3)], degree=3,
                                   knots=[0, 0, 0, 0, 0.3, 1, 1, 1, 1]),
               msp.add_open_spline([(0, 10), (1, 11), (2, 10)], degree=2),
               msp.add_rational_spline([(20, 0), (22, 4), (26, 4), (28, 0)], [1, 3, 0.5, 1], degree=3)]
    hatch = msp.add_hatch()
    edges = hatch.paths.add_edge_path()
    edges.add_line((0, 20), (10, 20))
    edges.add_spline(control_points=[(10, 20), (12, 25), (5, 28), (0, 30)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                     degree=3)
    edges.add_line((0, 30), (0, 20))
    staging, _ = stage(tmp_path, doc)
    lines = shapes(staging, "Line")
    assert len(lines) == 3
    for spline, (_, line) in zip(splines, sorted(lines.items())):
        curve = spline.construction_tool()
        points = line.GetGeometryRef(0).GetPoints()
        expected = [curve.point(t) for t in sample_parameters(curve)]
        assert len(points) == len(expected)
        for got, want in zip(points, expected):
            assert math.dist(got, tuple(want)) < 1e-9, (got, want)
        assert points[-1] == pytest.approx(tuple(spline.control_points[-1]), abs=1e-12)
    (area,) = shapes(staging, "Area").values()
    assert area.IsValid()
    # The spline edge of the ring is sampled like a spline: its end meets the line back, with no step behind it.
    ring = area.GetGeometryRef(0).GetGeometryRef(0).GetPoints()
    assert len(ring) == len(set(ring)) + 1


def test_a_real_drawings_spline_lines_never_reverse(tmp_path, drawings):
    drawing = drawings / "dwg" / "tika_testDWGmech2004.dwg"
    if not drawing.exists():
        pytest.skip(f"absent: {drawing}")
    staging = tmp_path / "staging.gpkg"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stderr
    splines = {i for i, r in entity_rows(staging).items() if r["CadType"] == "Spline"}
    checked = reversals = 0
    for entity, line in shapes(staging, "Line").items():
        if entity not in splines:
            continue
        checked += 1
        points = line.GetGeometryRef(0).GetPoints()
        for a, b, c in zip(points, points[1:], points[2:]):
            if sum((q - p) * (r - q) for p, q, r in zip(a, b, c)) < 0:
                reversals += 1
    assert checked > 200
    assert reversals == 0


def text_rows(staging):
    dataset = ogr.Open(str(staging))
    found = {f["EntID"]: f.items() for f in dataset.GetLayerByName("TxtProp")}
    dataset = None
    return found


def test_an_mtext_turned_by_angle_keeps_its_rotation(tmp_path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_mtext("by angle", dxfattribs={"insert": (1, 2), "char_height": 2, "rotation": 30})
    turned = msp.add_mtext("by direction", dxfattribs={"insert": (5, 2), "char_height": 2})
    turned.dxf.text_direction = (0, 1, 0)
    msp.add_mtext("plain", dxfattribs={"insert": (9, 2), "char_height": 2})
    staging, _ = stage(tmp_path, doc)
    entities, texts = entity_rows(staging), text_rows(staging)
    angles = {texts[i]["TxtValue"]: (entities[i]["CadAngle"], texts[i]["TxtRotate"]) for i in texts}
    assert angles["by angle"] == (pytest.approx(30), pytest.approx(30))
    assert angles["by direction"] == (pytest.approx(90), pytest.approx(90))
    assert angles["plain"] == (pytest.approx(0), pytest.approx(0))
    # GDAL, a reader we did not write, sees the same angle.
    dataset = gdal.OpenEx(str(tmp_path / "drawing.dxf"))
    styles = [f.GetStyleString() for f in dataset.GetLayer(0)]
    assert any("a:30" in s for s in styles), styles


def features(tmp_path, kind, rows, name="rows", fields=()):
    """A GeoPackage class of `kind` with `rows` of (WKT, {field: value}); returns "store/class"."""
    store = tmp_path / f"{name}.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    layer = dataset.CreateLayer(name, None, kind)
    for field, field_type in fields:
        layer.CreateField(ogr.FieldDefn(field, field_type))
    for wkt, values in rows:
        feature = ogr.Feature(layer.GetLayerDefn())
        for field, value in values.items():
            feature[field] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    dataset = None
    return f"{store}/{name}"


def export(inputs, output, output_type, *extra):
    result = run("export-cad", "--in-features", *inputs, "--output-type", output_type, "--output-file", output, *extra)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stderr


def acad_ts(path):
    """The model-space entities of a DWG as acad-ts reads them (after every reader read it without error)."""
    from drawing_checks import census

    return census(path)["acad-ts"]["entities"]


VARYING = "LINESTRING Z (0 0 1,5 0 3,10 0 5)"
RING = "POLYGON Z ((0 10 0,10 10 1,10 20 2,0 20 3,0 10 0))"
LEVEL = "LINESTRING Z (0 5 2,5 5 2,10 5 2)"


def test_varying_heights_make_a_3d_polyline_and_equal_ones_a_lightweight_one(tmp_path):
    lines = features(tmp_path, ogr.wkbLineString25D, [(VARYING, {}), (LEVEL, {})], "lines")
    areas = features(tmp_path, ogr.wkbPolygon25D, [(RING, {})], "areas")
    dxf = tmp_path / "z.dxf"
    said = export([lines, areas], dxf, "DXF_R2000")
    # Each input is told on its own: one line of lines, one ring of areas.
    assert said.count("1 LW Pline (the heights of its vertices differ, so it is written as a 3D polyline)") == 2
    by_kind = {}
    for e in ezdxf.readfile(str(dxf)).modelspace():
        if e.dxftype() == "POLYLINE":
            assert e.is_3d_polyline
            by_kind.setdefault("3d", []).append(([tuple(v.dxf.location) for v in e.vertices], e.is_closed))
        else:
            by_kind.setdefault(e.dxftype(), []).append((e.dxf.elevation, [tuple(p) for p in e.get_points("xy")]))
    assert sorted(by_kind["3d"]) == sorted([([(0, 0, 1), (5, 0, 3), (10, 0, 5)], False),
                                            ([(0, 10, 0), (0, 20, 3), (10, 20, 2), (10, 10, 1)], True)])
    assert by_kind["LWPOLYLINE"] == [(2, [(0, 5), (5, 5), (10, 5)])]
    dwg = tmp_path / "z.dwg"
    export([lines, areas], dwg, "DWG_R2000")
    read = acad_ts(dwg)
    assert sorted((e["points"], e["closed"]) for e in read if e["type"] == "POLYLINE") == sorted(
        [([[0, 0, 1], [5, 0, 3], [10, 0, 5]], False), ([[0, 10, 0], [0, 20, 3], [10, 20, 2], [10, 10, 1]], True)])
    assert [(e["elevation"], e["vertices"]) for e in read if e["type"] == "LWPOLYLINE"] == [
        (2, [{"x": x, "y": 5, "bulge": 0} for x in (0, 5, 10)])]


def test_a_2d_dgn_seed_says_that_it_drops_heights_and_names_the_3d_seed(tmp_path):
    lines = features(tmp_path, ogr.wkbLineString25D, [(VARYING, {}), ("LINESTRING Z (0 0 0,1 1 0)", {})], "lines")
    said = export([lines], tmp_path / "flat.dgn", "DGN_V8")
    assert ("1 Complex String (the drawing is 2D, as its seed is, so the heights of its shape are dropped; a 3D seed "
            "(template3d.dgn) keeps them)") in said, said
    from conftest import BUILD_DIR

    said = export([lines], tmp_path / "high.dgn", "DGN_V8", "--seed-file", BUILD_DIR / "templates" / "template3d.dgn")
    assert "dropped" not in said


def dgn_models(path):
    from conftest import CHECKERS, need_shared

    need_shared(CHECKERS / "dgn8.py")
    import sys

    sys.path.insert(0, str(CHECKERS))
    import dgn8

    return dgn8, dgn8.read_models(path)


def dgn_conics_2d(path):
    """The ellipses (15) and arcs (16) of a 2D DGN V8 drawing as (type, centre, primary, secondary, rotation, start,
    sweep), in master units and radians, decoded from the records: an arc holds start, sweep, the axes, rotation and
    centre as doubles from byte 108, an ellipse the same without the angles."""
    import struct

    dgn8, models = dgn_models(path)
    found = []
    for model in models:
        for record in model.records:
            kind = dgn8.element_type(record)
            if kind == 16:
                start, sweep, a, b, rotation, x, y = struct.unpack_from("<7d", record, 108)
            elif kind == 15:
                (a, b, rotation, x, y), start, sweep = struct.unpack_from("<5d", record, 108), 0.0, 2 * math.pi
            else:
                continue
            unit, origin = model.units_per_master, model.origin
            found.append((kind, ((x - origin[0]) / unit, (y - origin[1]) / unit), a / unit, b / unit, rotation, start,
                          sweep))
    return found


def ellipse_points(t0, t1, n=500, a=2.0, b=1.0, rotation=0.3, centre=(10, 20)):
    def at(t):
        x, y = a * math.cos(t), b * math.sin(t)
        return (centre[0] + x * math.cos(rotation) - y * math.sin(rotation),
                centre[1] + x * math.sin(rotation) + y * math.cos(rotation))
    return "LINESTRING(" + ",".join("%r %r" % at(t0 + (t1 - t0) * i / n) for i in range(n + 1)) + ")"


def test_a_part_of_an_ellipse_is_an_elliptical_arc_in_dgn(tmp_path):
    rows = [(ellipse_points(0.5, 4.0), {"CadType": "Ellipse"}), (ellipse_points(0, 2 * math.pi), {"CadType": "Ellipse"}),
            (ellipse_points(4.0, 0.5), {"CadType": "Ellipse"})]
    ellipses = features(tmp_path, ogr.wkbLineString, rows, "ellipses", [("CadType", ogr.OFTString)])
    output = tmp_path / "e.dgn"
    export([ellipses], output, "DGN_V8")
    conics = dgn_conics_2d(output)
    assert [c[0] for c in conics] == [16, 15, 16]
    for (kind, centre, a, b, rotation, start, sweep), expected in zip(conics, [(0.5, 3.5), (None, None),
                                                                                (4.0, -3.5)]):
        assert centre == pytest.approx((10, 20), abs=1e-6)
        assert (a, b) == pytest.approx((2, 1), abs=1e-6)
        assert math.remainder(rotation - 0.3, math.pi) == pytest.approx(0, abs=1e-6)
        if kind == 16:
            assert (start, sweep) == pytest.approx(expected, abs=1e-6)
    # Read back, each is as long as it was drawn.
    staging = tmp_path / "back.gpkg"
    assert run("import-cad", "--input-files", output, "--out-personal-gdb", staging).returncode == 0
    drawn = sorted(ogr.CreateGeometryFromWkt(wkt).Length() for wkt, _ in rows)
    assert sorted(g.Length() for g in shapes(staging, "Line").values()) == pytest.approx(drawn, rel=1e-4)


def dgn_texts(path):
    """The characters of every text record (type 17), in the drawing's code page."""
    import struct

    dgn8, models = dgn_models(path)
    found = []
    for record in (r for m in models for r in m.records if dgn8.element_type(r) == 17):
        threed = struct.unpack_from("<H", record, 44)[0] & 0x0800
        count = struct.unpack_from("<H", record, 114)[0]
        start = 206 if threed else 174
        found.append(record[start:start + count].decode("cp1252"))
    return found


def test_a_staged_mtexts_codes_are_read_into_dgn_texts(tmp_path):
    notes = features(tmp_path, ogr.wkbPoint, [("POINT(1 2)", {"CadType": "MText", "TxtMemo": r"one\Ptwo {\fArial|b1;bold}\~\\x"}),
                                             ("POINT(5 2)", {"CadType": "Text Node", "TxtMemo": r"C:\Plans"})],
                     "notes", [("CadType", ogr.OFTString), ("TxtMemo", ogr.OFTString)])
    output = tmp_path / "t.dgn"
    export([notes], output, "DGN_V8")
    # A DGN text node of its own holds a back-slash as it stands.
    assert sorted(dgn_texts(output)) == sorted(["one", "two bold \\x", "C:\\Plans"])


JUSTIFICATIONS = [(h, v) for h in ("Left", "Center", "Right") for v in ("Baseline", "Bottom", "Middle", "Top")]


@pytest.mark.parametrize("seed", ["template2d.dgn", "template3d.dgn"])
def test_a_text_comes_back_from_dgn_where_it_was_at_every_justification(tmp_path, seed):
    from conftest import BUILD_DIR

    rows = []
    for i, (h, v) in enumerate(JUSTIFICATIONS):
        for kind in ("Text", "Text Node"):
            rows.append((f"POINT({10 + 50 * (kind == 'Text')} {20 + 10 * i})",
                         {"CadType": kind, "TxtValue": f"{kind} {h} {v}", "TxtHt": 1.5, "TxtJust": h, "VertAlign": v}))
    texts = features(tmp_path, ogr.wkbPoint, rows, "texts", [("CadType", ogr.OFTString), ("TxtValue", ogr.OFTString),
                                                             ("TxtHt", ogr.OFTReal), ("TxtJust", ogr.OFTString),
                                                             ("VertAlign", ogr.OFTString)])
    output = tmp_path / "t.dgn"
    export([texts], output, "DGN_V8", "--seed-file", BUILD_DIR / "templates" / seed)
    staging = tmp_path / "back.gpkg"
    assert run("import-cad", "--input-files", output, "--out-personal-gdb", staging).returncode == 0
    points = shapes(staging, "Point")
    back = {t["TxtValue"]: (points[i].GetX(), points[i].GetY(), t["TxtJust"], t["VertAlign"])
            for i, t in text_rows(staging).items()}
    for wkt, values in rows:
        x, y = ogr.CreateGeometryFromWkt(wkt).GetPoint_2D()
        # A plain text is placed from its left, as the export always writes it; a text node keeps its justification.
        h = "Left" if values["CadType"] == "Text" else values["TxtJust"]
        assert back[values["TxtValue"]] == (pytest.approx(x, abs=1e-9), pytest.approx(y, abs=1e-9), h,
                                            values["VertAlign"]), values


def ole_frame_drawing(path):
    """A DXF of an OLE frame (upper left (1, 5), lower right (4, 2)), a zero-length line, circles of radius 0 and -1 and
    a line of length 1."""
    from ezdxf.lldxf.tags import Tags
    from ezdxf.lldxf.types import DXFBinaryTag, DXFVertex, dxftag

    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    frame = msp.new_entity("OLE2FRAME", {})
    frame.acdb_ole2frame = Tags([dxftag(100, "AcDbOle2Frame"), dxftag(70, 2), dxftag(3, "Paintbrush Picture"),
                                 DXFVertex(10, (1, 5, 0)), DXFVertex(11, (4, 2, 0)), dxftag(71, 2), dxftag(72, 0),
                                 dxftag(90, 4), DXFBinaryTag(310, b"\x00\x01\x02\x03"), dxftag(1, "OLE")])
    msp.add_line((7, 7), (7, 7))
    msp.add_circle((3, 3), 0)
    msp.add_circle((6, 6), -1)
    msp.add_line((0, 0), (1, 0))
    doc.saveas(path)
    return doc


def test_every_entity_without_a_shape_is_counted_by_kind(tmp_path):
    dxf = tmp_path / "ole.dxf"
    doc = ole_frame_drawing(dxf)
    # The frame in a DWG: the DWG form holds no corners, so it has no shape there.
    empty = features(tmp_path, ogr.wkbPoint, [], "empty")
    dwg = tmp_path / "ole.dwg"
    export([empty], dwg, "DWG_R2000", "--seed-file", dxf)
    staging = tmp_path / "staging.gpkg"
    result = run("import-cad", "--input-files", dxf, dwg, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stderr
    assert f"......3 entity geometries failed to load from {dxf}: 2 Circle, 1 Line" in result.stderr
    assert f"......4 entity geometries failed to load from {dwg}: 2 Circle, 1 Line, 1 Ole Frame" in result.stderr
    # Every Entity row has a shape or is counted: 5 rows in each drawing, 2 with a shape in the DXF, 1 in the DWG.
    entities = entity_rows(staging)
    shaped = set().union(*(shapes(staging, t) for t in ("Point", "Line", "Area")))
    assert len(entities) == 10 and len(shaped) == 3
    # The DXF frame is its corners, as ezdxf gives its box.
    frame = next(i for i, e in entities.items() if e["CadType"] == "Ole Frame" and e["DocID"] == 1)
    box = doc.modelspace()[0].bbox()
    assert shapes(staging, "Area")[frame].GetEnvelope() == (box.extmin.x, box.extmax.x, box.extmin.y, box.extmax.y)


def test_what_the_export_makes_up_or_reads_otherwise_is_said(tmp_path):
    rows = [(f"POINT({i} 0)", {"CadType": "Insert", "RefName": name}) for i, name in enumerate(["Baum", "Baum", "Mast"])]
    rows.append(("POINT(0 5)", {"CadType": "Text", "TxtValue": "steep", "TxtOblique": 30.0}))
    rows.append(("POINT(0 9)", {"CadType": "Text", "TxtValue": "slanted", "TxtOblique": 0.5}))
    marks = features(tmp_path, ogr.wkbPoint, rows, "marks", [("CadType", ogr.OFTString), ("RefName", ogr.OFTString),
                                                             ("TxtValue", ogr.OFTString), ("TxtOblique", ogr.OFTReal)])
    output = tmp_path / "m.dxf"
    said = export([marks], output, "DXF_R2000")
    # The made-up block is kept, as a drawing shows a missing one, and said once per name.
    assert said.count("the drawing has no block Baum, so one of a circle of radius 10 is made for it") == 1
    assert "1 Insert (the drawing has no block Mast, so one of a circle of radius 10 is made for it)" in said
    doc = ezdxf.readfile(str(output))
    for name in ("Baum", "Mast"):
        assert [(e.dxftype(), e.dxf.radius) for e in doc.blocks[name]] == [("CIRCLE", 10)]
    assert ("1 Text (its TxtOblique of 30 is read in radians (1718.9°), past the 85° (1.4835) that a text slants at "
            "most, and written as it stands)") in said
    assert "TxtOblique of 0.5" not in said
    slants = {e.dxf.text: e.dxf.oblique for e in doc.modelspace().query("TEXT")}
    assert slants == {"steep": pytest.approx(math.degrees(30)), "slanted": pytest.approx(math.degrees(0.5))}


def test_create_cad_xdata_names_a_field_that_the_traditional_style_cannot_hold(tmp_path):
    table = features(tmp_path, ogr.wkbPoint, [("POINT(0 0)", {"OWNER": "town", "COUNT": 2**40})], "parcels",
                     [("OWNER", ogr.OFTString), ("COUNT", ogr.OFTInteger64)])
    result = run("create-cad-xdata", "--in-table", table, "--fields", "OWNER", "COUNT", "--regapp", "P",
                 "--output-type", "Traditional")
    assert result.returncode == 0, result.stderr
    assert ("Left out of the XDList documents: COUNT is a big integer field, which no group code of the traditional "
            "style holds") in result.stderr


def test_a_drawing_under_another_extension_is_told_that_it_is_read_as_a_dgn(tmp_path):
    backup = tmp_path / "plan.bak"
    ezdxf.new("R2000").saveas(backup)
    result = run("import-cad", "--input-files", backup, "--out-personal-gdb", tmp_path / "staging.gpkg")
    assert (f"Unable to open {backup}: a .bak file is read as a DGN drawing, and this one begins as a DXF or DWG "
            "drawing, which is read under the extension .dxf or .dwg") in result.stderr, result.stderr


def test_a_full_store_names_the_cause_as_every_store_does(tmp_path):
    """Files may not grow past 512 KiB: the File Geodatabase says why its write failed as the GeoPackage does."""
    import resource
    import subprocess

    from conftest import COMMAND

    doc = ezdxf.new("R2000")
    for i in range(20_000):
        x, y = (i % 200) * 10.0, (i // 200) * 10.0
        doc.modelspace().add_lwpolyline([(x, y), (x + 7, y + 3), (x + 9, y + 8)], close=True)
    drawing = tmp_path / "many.dxf"
    doc.saveas(drawing)
    for store in ("staging.gdb", "staging.gpkg"):
        done = subprocess.run([str(COMMAND), "import-cad", "--input-files", str(drawing), "--out-personal-gdb",
                               str(tmp_path / store), "--quiet"], capture_output=True, text=True, timeout=600,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (512 * 1024,) * 2))
        assert done.returncode == 1, done.stderr
        error = next(line for line in done.stderr.splitlines() if line.startswith("error: "))
        assert error.endswith("(the file is too large for this system's limit)"), (store, done.stderr)
        assert " at line " not in done.stderr, (store, done.stderr)


def test_an_mtext_turned_by_angle_keeps_its_rotation_in_a_dwg_made_from_its_dxf(tmp_path):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_mtext("by angle", dxfattribs={"insert": (1, 2), "char_height": 2, "rotation": 30})
    seed = tmp_path / "seed.dxf"
    doc.saveas(seed)
    empty = features(tmp_path, ogr.wkbPoint, [], "empty")
    dwg = tmp_path / "turned.dwg"
    export([empty], dwg, "DWG_R2000", "--seed-file", seed)
    from drawing_checks import census

    (mtext,) = [e for e in census(dwg)["acad-ts"]["entities"] if e["type"] == "MTEXT"]
    staged, _ = stage(tmp_path, ezdxf.readfile(str(seed)))  # the DXF itself, for comparison
    dwg_staging = tmp_path / "dwg.gpkg"
    assert run("import-cad", "--input-files", dwg, "--out-personal-gdb", dwg_staging).returncode == 0
    for store in (staged, dwg_staging):
        (text,) = text_rows(store).values()
        assert text["TxtRotate"] == pytest.approx(30), store
    assert (mtext["at"], mtext["rotation"], mtext["text"]) == ([1, 2, 0], pytest.approx(math.radians(30)), "by angle")
