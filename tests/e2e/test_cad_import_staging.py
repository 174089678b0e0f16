"""import-cad into staging geodatabases, from real drawings and from drawings export-cad wrote, read back with GDAL."""

import collections
import re
import signal
import subprocess
import time
import warnings

import pytest
from conftest import COMMAND, need_shared, small_disk_at
from conftest import run_mondrabex as run
from osgeo import gdal, ogr

ezdxf = pytest.importorskip("ezdxf")

gdal.UseExceptions()
ogr.UseExceptions()


@pytest.fixture(autouse=True)
def import_built(tools):
    if "import-cad" not in tools:
        pytest.skip("import-cad is not in this build")


def undamaged_dxf(drawings):
    """The real DXF drawings that an independent reader loads without complaint."""
    folder = need_shared(drawings / "dxf")
    good = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for path in sorted(folder.iterdir()):
            try:
                ezdxf.readfile(str(path))
            except Exception:
                continue
            good.append(path)
    return good


def rows(staging, name):
    """The rows of a staging class as dictionaries, with the shape as ISO WKT under "_shape" and the object id under
    "_fid"."""
    dataset = ogr.Open(str(staging))
    result = []
    for feature in dataset.GetLayerByName(name):
        row = feature.items()
        geometry = feature.GetGeometryRef()
        row["_shape"] = geometry.ExportToIsoWkt() if geometry is not None else None
        row["_fid"] = feature.GetFID()
        result.append(row)
    dataset = None
    return result


def count(staging, name):
    dataset = ogr.Open(str(staging))
    number = dataset.GetLayerByName(name).GetFeatureCount()
    dataset = None
    return number


@pytest.mark.parametrize("explode", ["false", "true"])
def test_every_undamaged_real_drawing_imports(tmp_path, drawings, explode):
    files = undamaged_dxf(drawings)
    staging = tmp_path / "staging.gdb"
    result = run("import-cad", "--input-files", *files, "--out-personal-gdb", staging, "--explode-complex", explode)
    assert result.returncode == 0, result.stdout[-2000:] + result.stderr[-2000:]
    assert "Unable to open" not in result.stdout + result.stderr
    documents = rows(staging, "CadDoc")
    assert sorted(d["DocPath"] for d in documents) == sorted(str(f) for f in files)
    assert {d["DocType"] for d in documents} <= {"DXF", "DXB"}  # text and binary DXF
    assert count(staging, "Entity") > len(files)
    assert count(staging, "CadLayer") >= len(files)
    # Every extended-data document becomes one row of the consolidated table.
    assert count(staging, "XData") > 0
    assert count(staging, "XtrProp") == count(staging, "XData")
    if explode == "false":
        # Every model-space entity has its row, kind by kind as ezdxf names them.
        path_of = {d["_fid"]: d["DocPath"] for d in documents}
        ours = {str(f): collections.Counter() for f in files}
        for entity in rows(staging, "Entity"):
            if entity["OwnerID"] == -1:
                ours[path_of[entity["DocID"]]][dxf_kind(entity)] += 1
        differing = {}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for path in files:
                theirs = collections.Counter(
                    "TEXT" if e.dxftype() == "ATTDEF" else e.dxftype() for e in ezdxf.readfile(str(path)).modelspace())
                if ours[str(path)] != theirs:
                    differing[path.name] = (ours[str(path)] - theirs, theirs - ours[str(path)])
        assert not differing, differing


# The staging type names as ezdxf names the kinds; an entity of a kind without an adapter names it in Class, as does
# one read as the kind it derives from (an arc dimension as a dimension), and an attribute definition outside a block
# is a text.
DXF_KINDS = {"Line": "LINE", "Point": "POINT", "Circle": "CIRCLE", "Arc": "ARC", "Ellipse": "ELLIPSE",
             "Spline": "SPLINE", "Text": "TEXT", "MText": "MTEXT", "Insert": "INSERT", "LW Pline": "LWPOLYLINE",
             "2d Polyline": "POLYLINE", "3d Polyline": "POLYLINE", "Hatch": "HATCH", "Dimension": "DIMENSION",
             "Face 3D": "3DFACE", "Solid": "SOLID", "Trace": "TRACE", "Leader": "LEADER", "Ray": "RAY",
             "Xline": "XLINE", "Shape": "SHAPE", "Raster Image": "IMAGE", "Ole Frame": "OLE2FRAME", "MLine": "MLINE",
             "Proxy": "ACAD_PROXY_ENTITY"}


def dxf_kind(entity):
    if entity["Class"]:  # a kind without an adapter of its own, or read as the one it derives from
        return entity["Class"]
    return DXF_KINDS.get(entity["CadType"], entity["CadType"])


def test_a_garbage_file_among_good_ones_is_a_warning(tmp_path, drawings):
    good = undamaged_dxf(drawings)[:2]
    garbage = tmp_path / "garbage.dxf"
    garbage.write_bytes(b"\x00\x01 this is no drawing \xff" * 50)
    staging = tmp_path / "staging.gdb"
    result = run("import-cad", "--input-files", good[0], garbage, good[1], "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stdout + result.stderr
    assert f"Unable to open {garbage}" in result.stdout + result.stderr
    assert sorted(d["DocPath"] for d in rows(staging, "CadDoc")) == sorted(str(f) for f in good)


# A drawing that cannot be read fails the run (1); files that are not there or are no drawings by name are refused
# values (2). Either way nothing is staged and the old output stays.
@pytest.mark.parametrize("name,status", [("garbage.dxf", 1), ("roads.geojson", 2)])
def test_no_drawing_opened_keeps_the_old_output(tmp_path, name, status):
    staging = tmp_path / "staging.gpkg"
    drawing = lines_drawing(tmp_path / "a.dxf", ((0, 0), (1, 1)))
    assert run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging).returncode == 0
    before = staging.read_bytes()
    garbage = tmp_path / name
    garbage.write_bytes(b"nothing")
    result = run("import-cad", "--input-files", garbage, tmp_path / "missing.dwg", "--out-personal-gdb", staging,
                 "--overwrite")
    assert result.returncode == status, result.stdout + result.stderr
    assert result.stderr.count("Unable to open") == 2
    assert "error: Not one of the input drawings could be opened" in result.stderr
    assert staging.read_bytes() == before


def test_an_unwritable_store_is_refused_before_the_old_output_is_removed(tmp_path):
    old = tmp_path / "staging.mdb"
    old.write_bytes(b"old")
    result = run("import-cad", "--input-files", tmp_path / "a.dxf", "--out-personal-gdb", old, "--overwrite")
    assert result.returncode == 2  # a refused value, found before the run changes anything
    assert f"Unable to create {old}" in result.stdout + result.stderr
    assert old.read_bytes() == b"old"


def make_blocks_drawing(path):
    doc = ezdxf.new("R2000")
    block = doc.blocks.new("TREE")
    block.add_circle((0, 0), 1)
    block.add_line((-1, 0), (1, 0))
    block.add_attdef("SPECIES", (0, -1.5), dxfattribs={"height": 0.5})
    msp = doc.modelspace()
    msp.add_blockref("TREE", (10, 20)).add_auto_attribs({"SPECIES": "Eiche"})
    msp.add_line((0, 0), (5, 0), dxfattribs={"layer": "Wege", "color": 2})
    msp.add_lwpolyline([(0, 0), (4, 0), (4, 4), (0, 4)], close=True, dxfattribs={"layer": "Flächen"})
    msp.add_line((7, 7), (7, 7), dxfattribs={"layer": "Nichts"})
    doc.saveas(path)


@pytest.mark.parametrize("explode,entities", [("false", 5), ("true", 7)])
def test_entities_owners_and_shapes(tmp_path, explode, entities):
    drawing = tmp_path / "blocks.dxf"
    make_blocks_drawing(drawing)
    staging = tmp_path / "staging.gpkg"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging, "--explode-complex", explode)
    assert result.returncode == 0, result.stdout + result.stderr
    entity_rows = sorted(rows(staging, "Entity"), key=lambda r: r["EntID"])
    assert [r["EntID"] for r in entity_rows] == list(range(1, entities + 1))
    insert = next(r for r in entity_rows if r["CadType"] == "Insert")
    # The attribute, and with explode the block's own entities, belong to the insert.
    owned = [r for r in entity_rows if r["OwnerID"] == insert["EntID"]]
    assert len(owned) == (1 if explode == "false" else 3)
    attrib = rows(staging, "Attrib")
    assert [(a["AttrTag"], a["AttrStr"], a["OwnerID"]) for a in attrib] == [("SPECIES", "Eiche", insert["EntID"])]
    by_layer = {r["Layer"]: r for r in entity_rows}
    assert by_layer["Wege"]["Color"] == 2
    lines = {r["EntID"]: r["_shape"] for r in rows(staging, "Line")}
    areas = {r["EntID"]: r["_shape"] for r in rows(staging, "Area")}
    assert by_layer["Flächen"]["EntID"] in areas  # a closed polyline is also an area
    # A zero-length line has no shape: its row stays, and the warning counts it by kind.
    assert by_layer["Nichts"]["EntID"] not in lines
    assert f"......1 entity geometries failed to load from {drawing}: 1 Line" in result.stderr


def test_a_drawing_export_wrote_imports_back(tmp_path, tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")
    store = tmp_path / "town.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    layer = dataset.CreateLayer("roads", None, ogr.wkbCompoundCurve)
    layer.CreateField(ogr.FieldDefn("Layer", ogr.OFTString))
    for wkt, name in [("COMPOUNDCURVE((0 0,10 0),CIRCULARSTRING(10 0,15 5,20 0))", "Straßen"),
                      ("COMPOUNDCURVE((0 10,20 10))", "Дороги")]:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["Layer"] = name
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    dataset = None
    drawing = tmp_path / "town.dxf"
    result = run("export-cad", "--in-features", f"{store}/roads", "--output-type", "DXF_R2004", "--output-file",
                 drawing)
    assert result.returncode == 0, result.stdout + result.stderr
    staging = tmp_path / "staging.gdb"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stdout + result.stderr
    assert sorted(r["Layer"] for r in rows(staging, "Entity")) == ["Straßen", "Дороги"]
    (document,) = rows(staging, "CadDoc")
    assert (document["DocName"], document["DocType"], document["DocVer"]) == ("town.dxf", "DXF", "AC1018")
    arc = ogr.CreateGeometryFromWkt([r["_shape"] for r in rows(staging, "Line")][0])
    assert arc.Length() == pytest.approx(10 + 3.141592653589793 * 5, rel=1e-3)


def test_a_dwg_that_export_wrote_imports_back(tmp_path, tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")
    store = tmp_path / "plots.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    layer = dataset.CreateLayer("plots", None, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("Color", ogr.OFTInteger))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature["Color"] = 6
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((0 0,8 0,8 8,0 8,0 0),(2 2,4 2,4 4,2 4,2 2))"))
    layer.CreateFeature(feature)
    dataset = None
    drawing = tmp_path / "plots.dwg"
    result = run("export-cad", "--in-features", f"{store}/plots", "--output-type", "DWG_R2004", "--output-file",
                 drawing)
    assert result.returncode == 0, result.stdout + result.stderr
    staging = tmp_path / "staging.gdb"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stdout + result.stderr
    (document,) = rows(staging, "CadDoc")
    assert (document["DocType"], document["DocVer"]) == ("DWG", "AC1018")
    entity_rows = rows(staging, "Entity")
    assert [(r["Layer"], r["Color"]) for r in entity_rows] == [("plots", 6), ("plots", 6)]  # outer ring and hole
    assert count(staging, "Area") == 2


@pytest.mark.parametrize("store", ["staging.gdb", "staging.gpkg"])
def test_ellipses_are_densified_and_arcs_kept_far_from_the_origin(tmp_path, store):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    centre = (512345.678901, 5712345.678901)
    msp.add_ellipse(centre, major_axis=(40, 0), ratio=0.5, start_param=0, end_param=3.0)
    msp.add_arc(centre, radius=25, start_angle=10, end_angle=100)
    msp.add_lwpolyline([(centre[0] + 0.123456789, centre[1]), (centre[0] + 1, centre[1] + 2)])
    drawing = tmp_path / "far.dxf"
    doc.saveas(drawing)
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", tmp_path / store)
    assert result.returncode == 0, result.stdout + result.stderr
    staging = ogr.Open(str(tmp_path / store))
    shapes = [row.GetGeometryRef().ExportToIsoWkt() for row in staging.GetLayerByName("Line")]
    assert len(shapes) == 3
    ellipse, arc, line = shapes
    assert "CIRCULARSTRING" in arc and "CURVE" not in ellipse.replace("MULTICURVE", "")
    ellipse_shape = ogr.CreateGeometryFromWkt(ellipse)
    points = ellipse_shape.GetGeometryRef(0).GetPoints()
    assert len(points) > 16
    for x, y, *_ in points:  # every vertex on the ellipse
        u, v = (x - centre[0]) / 40, (y - centre[1]) / 20
        assert abs(u * u + v * v - 1) < 1e-6
    # The grid fitted to the drawing keeps a vertex far from the origin to the micrometre.
    line_shape = ogr.CreateGeometryFromWkt(line)
    first = line_shape.GetGeometryRef(0).GetPoint(0)
    assert first[0] == pytest.approx(centre[0] + 0.123456789, abs=1e-6)
    assert first[2] == pytest.approx(0.0, abs=1e-12)  # every class's grid is fitted, so a flat z stays 0


@pytest.fixture(scope="module")
def many_polylines(tmp_path_factory):
    """A drawing of 80,000 closed polylines: an import of it stores rows for half a second after it says "Importing
    entities", so that a cancel always finds it at work. Each gives three rows (Line, Area, Entity), a number that
    does not divide a batch of rows."""
    path = tmp_path_factory.mktemp("many") / "many.dxf"
    document = ezdxf.new("R2000")
    space = document.modelspace()
    for i in range(80_000):
        x, y = (i % 200) * 10.0, (i // 200) * 10.0
        space.add_lwpolyline([(x, y), (x + 7, y + 3), (x + 9, y + 8)], close=True, dxfattribs={"layer": f"L{i % 7}"})
    document.saveas(path)
    return path


def test_a_store_that_fills_up_fails_the_import(tmp_path, many_polylines):
    """Rows are stored on one thread while the drawing is read on another: a failed write ends both, and the run."""
    with small_disk_at(tmp_path / "small", "1m") as disk:
        result = run("import-cad", "--input-files", many_polylines, "--out-personal-gdb", disk / "staging.gdb",
                     timeout=300)
    assert result.returncode == 1, result.stderr
    assert "error" in result.stderr


def test_ctrl_c_stops_an_import_midway(tmp_path, many_polylines):
    process = subprocess.Popen([str(COMMAND), "import-cad", "--input-files", str(many_polylines),
                                "--out-personal-gdb", str(tmp_path / "staging.gdb")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for line in process.stdout:
            if "Importing entities" in line:
                break
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
    # An import that ended first tested nothing: the drawing would need to be larger.
    assert process.returncode != 0, "the import ended before the cancel reached it"
    assert process.returncode == 130, stderr
    assert "cancelled" in stderr


@pytest.mark.parametrize("store", ["staging.gdb", "staging.gpkg"])
def test_a_cancel_keeps_what_was_staged(tmp_path, many_polylines, store):
    """Ctrl-C while the second of three drawings is read: the first stays whole with its CadDoc row, the second
    keeps the entities stored whole before the cancel (each with its shape), the third was never begun."""
    small = []
    for name in ("first.dxf", "third.dxf"):
        small.append(lines_drawing(tmp_path / name, *(((i, 0), (i, 5)) for i in range(10))))
    staging = tmp_path / store
    process = subprocess.Popen([str(COMMAND), "import-cad", "--input-files", str(small[0]), str(many_polylines),
                                str(small[1]), "--out-personal-gdb", str(staging)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for line in process.stdout:
            if f"Importing entities from {many_polylines}" in line:
                break
        time.sleep(0.3)  # rows of the second drawing are being stored
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
    assert process.returncode == 130, stderr
    documents = {d["DocPath"]: d["_fid"] for d in rows(staging, "CadDoc")}
    assert sorted(documents) == sorted([str(small[0]), str(many_polylines)])
    entities = rows(staging, "Entity")
    first = [e for e in entities if e["DocID"] == documents[str(small[0])]]
    assert sorted(e["EntID"] for e in first) == list(range(1, 11))
    second = {e["EntID"] for e in entities if e["DocID"] == documents[str(many_polylines)]}
    assert len(second) < 80_000, "the import ended before the cancel reached it"
    # The half-read drawing keeps the entities stored before the cancel, and the warning counts them.
    assert second, "the entities of the drawing being read were dropped"
    assert re.search(rf"of {re.escape(str(many_polylines))}, its CadDoc row, its CadLayer rows and {len(second)} "
                     r"entities;", stderr), stderr
    assert {layer["DocID"] for layer in rows(staging, "CadLayer")} == set(documents.values())
    lines = collections.Counter(line["EntID"] for line in rows(staging, "Line"))
    assert all(lines[e["EntID"]] == 1 for e in first)
    # No shape without its Entity row, no Entity row without its shapes.
    assert {i for i in lines if i > 10} == second
    assert {area["EntID"] for area in rows(staging, "Area")} == second
    assert f"keeps what was staged before the cancel: {small[0]} whole; of {many_polylines}" in stderr, stderr


def stage_one(tmp_path, doc, store="staging.gpkg", *extra):
    drawing = tmp_path / "drawing.dxf"
    doc.saveas(drawing)
    staging = tmp_path / store
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging, *extra)
    assert result.returncode == 0, result.stdout + result.stderr
    return staging, result


def test_names_are_trimmed_and_cut_as_the_layer_rows_are_and_the_path_is_whole(tmp_path):
    """An entity's layer joins its CadLayer row: both trimmed, both cut to 254 characters; so is a block's name. The
    document's path is the drawing's whole path, not the path as the run was given it."""
    long_layer, long_block = "A" * 300, "B" * 300
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for layer in ("  L1 ", long_layer):
        doc.layers.add(layer)
        msp.add_line((0, 0), (1, 1), dxfattribs={"layer": layer})
    doc.blocks.new(long_block).add_point((0, 0))
    msp.add_blockref(long_block, (5, 5))
    doc.saveas(tmp_path / "t2.dxf")
    # An entity of a kind no reader knows, whose name has 300 characters: its Class.
    text = (tmp_path / "t2.dxf").read_text()
    end = text.index("  0\nENDSEC", text.index("ENTITIES"))
    (tmp_path / "t2.dxf").write_text(text[:end] + "  0\n" + "C" * 300 + "\n  8\n0\n" + text[end:])
    result = run("import-cad", "--input-files", "./t2.dxf", "--out-personal-gdb", "staging.gpkg", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    staging = tmp_path / "staging.gpkg"
    entities = rows(staging, "Entity")
    layers = {row["LyrName"] for row in rows(staging, "CadLayer")}
    assert {"L1", "A" * 254} <= layers
    assert sorted(row["Layer"] for row in entities if row["CadType"] == "Line") == ["A" * 254, "L1"]
    assert {row["Layer"] for row in entities} <= layers
    assert [row["RefName"] for row in entities if row["CadType"] == "Insert"] == ["B" * 254]
    assert [row["Class"] for row in entities if row["Class"]] == ["C" * 254]
    assert [(d["DocPath"], d["DocName"]) for d in rows(staging, "CadDoc")] == [(str(tmp_path / "t2.dxf"), "t2.dxf")]


def test_lines_straight_up_keep_their_shape(tmp_path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((1, 1, 0), (1, 1, 10), dxfattribs={"layer": "pile"})
    msp.add_polyline3d([(2, 2, 0), (2, 2, 5), (2, 2, 12)], dxfattribs={"layer": "axis"})
    msp.add_line((3, 3, 4), (3, 3, 4), dxfattribs={"layer": "none"})  # no length in space either
    staging, result = stage_one(tmp_path, doc)
    layer_of = {r["EntID"]: r["Layer"] for r in rows(staging, "Entity")}
    lines = {layer_of[r["EntID"]]: ogr.CreateGeometryFromWkt(r["_shape"]) for r in rows(staging, "Line")}
    assert sorted(lines) == ["axis", "pile"]
    assert [p[2] for p in lines["pile"].GetGeometryRef(0).GetPoints()] == [0, 10]  # the dict keeps each shape alive
    assert [p[2] for p in lines["axis"].GetGeometryRef(0).GetPoints()] == [0, 5, 12]
    assert "could not be converted" not in result.stderr


def test_a_hatch_is_an_area_and_no_line(tmp_path):
    doc = ezdxf.new("R2000")
    hatch = doc.modelspace().add_hatch(color=3)
    hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
    staging, _ = stage_one(tmp_path, doc)
    assert [r["CadType"] for r in rows(staging, "Entity")] == ["Hatch"]
    assert count(staging, "Area") == 1 and count(staging, "Line") == 0


def test_a_solid_has_the_outline_and_area_of_a_trace(tmp_path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    corners = [(0, 0, 2), (10, 0, 2), (0, 1, 2), (10, 1, 2)]  # stored as a zigzag
    msp.add_solid(corners, dxfattribs={"layer": "solid"})
    msp.add_trace([(x + 20, y, z) for x, y, z in corners], dxfattribs={"layer": "trace"})
    msp.add_solid([(0, 5), (4, 5), (2, 8), (2, 8)], dxfattribs={"layer": "triangle"})
    staging, result = stage_one(tmp_path, doc)
    layer_of = {r["EntID"]: r["Layer"] for r in rows(staging, "Entity")}
    shapes = {name: {layer_of[r["EntID"]]: r["_shape"] for r in rows(staging, name)} for name in ("Line", "Area")}
    assert shapes["Line"] == {
        "solid": "MULTILINESTRING Z ((0 0 2,10 0 2,10 1 2,0 1 2,0 0 2))",
        "trace": "MULTILINESTRING Z ((20 0 2,30 0 2,30 1 2,20 1 2,20 0 2))",
        "triangle": "MULTILINESTRING Z ((0 5 0,4 5 0,2 8 0,2 8 0,0 5 0))"}
    assert sorted(shapes["Area"]) == ["solid", "trace", "triangle"]
    area = ogr.CreateGeometryFromWkt(shapes["Area"]["solid"])
    assert area.GetArea() == pytest.approx(10)
    assert "failed to load" not in result.stderr


def test_an_entity_in_its_own_plane_has_one_height_in_the_world(tmp_path):
    """Each entity drawn in its own plane lies where ezdxf carries it into the world, and its Elevation is the height
    of that shape (the first vertex's, on a tilted plane): about the reversed normal an elevation of 7 lies at -7."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    down = {"extrusion": (0, 0, -1)}
    msp.add_lwpolyline([(1, 1), (4, 1), (4, 3)], dxfattribs={**down, "elevation": 7, "layer": "lwpolyline"})
    msp.add_polyline2d([(1, 1), (4, 1), (4, 3)], dxfattribs={**down, "elevation": (0, 0, 7), "layer": "polyline"})
    msp.add_lwpolyline([(1, 1), (4, 1), (4, 3)], dxfattribs={"extrusion": (0, 1, 1), "elevation": 2, "layer": "tilted"})
    hatch = msp.add_hatch(dxfattribs={**down, "elevation": (0, 0, 3), "layer": "hatch"})
    hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
    msp.add_circle((5, 5, 7), 2, dxfattribs={**down, "layer": "circle"})
    msp.add_arc((5, 5, 7), 2, 0, 90, dxfattribs={**down, "layer": "arc"})
    for layer, normal in [("dimension", (0, 0, 1)), ("dimension down", (0, 0, -1))]:
        dimension = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0),
                                       dxfattribs={"extrusion": normal, "layer": layer})
        dimension.render()
        dimension.dimension.dxf.text_midpoint = (30, 40, 7)
    doc.blocks.new("mark").add_line((0, 0), (1, 0))
    msp.add_text("up", dxfattribs={"insert": (1, 2, 7), "layer": "text"})
    msp.add_text("down", dxfattribs={**down, "insert": (1, 2, 7), "layer": "text down"})
    msp.add_point((3, 4, 5), dxfattribs={"layer": "point"})
    msp.add_blockref("mark", (6, 7, 8), dxfattribs={**down, "layer": "insert down"})
    # Where the independent reader puts each entity's points in the world.
    world = {}
    for e in msp:
        ocs = e.ocs()
        if e.dxftype() == "LWPOLYLINE":
            world[e.dxf.layer] = [tuple(p) for p in e.vertices_in_wcs()]
        elif e.dxftype() == "POLYLINE":
            world[e.dxf.layer] = [tuple(ocs.to_wcs((v.dxf.location.x, v.dxf.location.y, e.dxf.elevation.z)))
                                  for v in e.vertices]
        elif e.dxftype() == "HATCH":
            world[e.dxf.layer] = [tuple(ocs.to_wcs((x, y, e.dxf.elevation.z)))
                                  for x, y, *_ in e.paths.paths[0].vertices]
        elif e.dxftype() in ("CIRCLE", "ARC"):
            world[e.dxf.layer] = [tuple(ocs.to_wcs(e.dxf.center))]
        elif e.dxftype() == "DIMENSION":
            world[e.dxf.layer] = [tuple(ocs.to_wcs(e.dxf.text_midpoint))]
        elif e.dxftype() in ("TEXT", "INSERT"):
            world[e.dxf.layer] = [tuple(ocs.to_wcs(e.dxf.insert))]
        elif e.dxftype() == "POINT":
            world[e.dxf.layer] = [tuple(e.dxf.location)]
    staging, _ = stage_one(tmp_path, doc)

    def vertices(geometry):
        parts = [geometry.GetGeometryRef(i) for i in range(geometry.GetGeometryCount())]
        return [geometry.GetPoint(i) for i in range(geometry.GetPointCount())] + [p for g in parts for p in vertices(g)]

    def rounded(point):
        return tuple(round(c, 6) for c in point)

    elevation = {r["EntID"]: (r["Layer"], r["Elevation"]) for r in rows(staging, "Entity")}
    found, wanted = {}, {}
    for kind in ("Line", "Area", "Point"):
        for r in rows(staging, kind):
            layer, height = elevation[r["EntID"]]
            points = vertices(ogr.CreateGeometryFromWkt(r["_shape"]).GetLinearGeometry())
            at = world[layer]
            if layer in ("circle", "arc"):  # a curve about its centre: all of it at the centre's height
                found[layer] = (round(height, 6), {round(p[2], 6) for p in points})
                wanted[layer] = (round(at[0][2], 6), {round(at[0][2], 6)})
            else:
                found[layer] = (round(height, 6), {rounded(p) for p in points})
                wanted[layer] = (round(at[0][2], 6), {rounded(p) for p in at})
    assert found == wanted
    assert set(found) == set(world)


def test_rays_and_construction_lines_keep_the_length_of_their_direction(tmp_path):
    # Written by hand: ezdxf makes every direction a unit vector when it saves, and drawings need not hold one.
    def unbounded(kind, layer, base, direction):
        groups = [(0, kind), (5, layer.upper()), (100, "AcDbEntity"), (8, layer), (100, f"AcDb{kind.title()}")]
        groups += [(code + 10 * i, value) for code, point in ((10, base), (11, direction))
                   for i, value in enumerate(point)]
        return "".join(f"{code}\n{value}\n" for code, value in groups)
    drawing = tmp_path / "unbounded.dxf"
    drawing.write_text("0\nSECTION\n2\nENTITIES\n" + unbounded("XLINE", "xline", (1, 2, 3), (0, 2, 0)) +
                       unbounded("RAY", "ray", (5, 5, 0), (0, 1, 0)) +
                       unbounded("RAY", "steep", (0, 0, 0), (0.3, 0.4, 1.2)) + "0\nENDSEC\n0\nEOF\n")
    staging = tmp_path / "staging.gpkg"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stdout + result.stderr
    layer_of = {r["EntID"]: r["Layer"] for r in rows(staging, "Entity")}
    shapes = {layer_of[r["EntID"]]: ogr.CreateGeometryFromWkt(r["_shape"]) for r in rows(staging, "Line")}
    lines = {layer: shape.GetGeometryRef(0).GetPoints() for layer, shape in shapes.items()}
    assert lines == {"xline": [(1, 2, 3), (1, 4, 3)], "ray": [(5, 5, 0), (5, 6, 0)],
                     "steep": [(0, 0, 0), pytest.approx((0.3, 0.4, 1.2))]}


def lines_drawing(path, *lines):
    doc = ezdxf.new("R2000")
    for start, end in lines:
        doc.modelspace().add_line(start, end)
    doc.saveas(path)
    return path


@pytest.mark.parametrize("store", ["staging.gdb", "staging.gpkg"])
def test_overwrite_replaces_an_earlier_staging_output(tmp_path, store):
    staging = tmp_path / store
    first = lines_drawing(tmp_path / "first.dxf", ((0, 0), (1, 1)), ((2, 2), (3, 3)))
    second = lines_drawing(tmp_path / "second.dxf", ((5, 5), (6, 7)))
    assert run("import-cad", "--input-files", first, "--out-personal-gdb", staging).returncode == 0
    result = run("import-cad", "--input-files", second, "--out-personal-gdb", staging, "--overwrite")
    assert result.returncode == 0, result.stdout + result.stderr
    assert [d["DocName"] for d in rows(staging, "CadDoc")] == ["second.dxf"]
    assert count(staging, "Entity") == 1


@pytest.mark.parametrize("kind", ["plain folder", "folder with a drawing", "text file"])
def test_overwrite_refuses_what_is_no_staging_store(tmp_path, kind):
    drawing = lines_drawing(tmp_path / "a.dxf", ((0, 0), (1, 1)))
    if kind == "text file":
        target = tmp_path / "notes.gpkg"
        target.write_text("my notes")
        keep = target
    else:
        target = tmp_path / "survey.gdb"
        if kind == "plain folder":
            target.mkdir()
            keep = target / "report.txt"
            keep.write_text("keep me")
        else:  # a staging geodatabase that someone put a drawing in
            assert run("import-cad", "--input-files", drawing, "--out-personal-gdb", target).returncode == 0
            keep = target / "plan.dxf"
            keep.write_bytes(drawing.read_bytes())
    before = sorted(p.name for p in target.iterdir()) if target.is_dir() else target.read_bytes()
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", target, "--overwrite")
    assert result.returncode == 1
    assert f"Unable to overwrite {target}: " in result.stderr
    assert keep.exists()
    assert (sorted(p.name for p in target.iterdir()) if target.is_dir() else target.read_bytes()) == before


@pytest.mark.parametrize("far", [1e15, 1e20, -1e20])
def test_a_far_off_point_moves_no_other_coordinate_of_a_gdb(tmp_path, far):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((1000.123456, 2000.654321), (1001.5, 2002.25))
    msp.add_point((far, 0))
    staging, result = stage_one(tmp_path, doc, "staging.gdb")
    kinds = {r["EntID"]: r["CadType"] for r in rows(staging, "Entity")}
    assert sorted(kinds.values()) == ["Line", "Point"]  # both keep their rows
    (line,) = rows(staging, "Line")
    shape = ogr.CreateGeometryFromWkt(line["_shape"])  # kept alive while its part is read
    points = shape.GetGeometryRef(0).GetPoints()
    assert [p[:2] for p in points] == [pytest.approx((1000.123456, 2000.654321), abs=1e-9),
                                       pytest.approx((1001.5, 2002.25), abs=1e-9)]
    # The point is out of the grid's reach: named, with how far, and stored without a shape.
    assert count(staging, "Point") == 0
    point_id = next(i for i, k in kinds.items() if k == "Point")
    assert f"Entity {point_id} (Point, handle " in result.stderr
    assert " beyond the staging grid, at x " in result.stderr


def test_every_model_space_entity_gets_its_row(tmp_path):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 0))
    msp.add_region()
    msp.add_3dsolid()
    msp.add_body()
    msp.add_wipeout([(0, 0), (4, 0), (4, 3)])
    msp.add_attdef("OWNER", (5, 5), text="nobody")
    msp.add_mesh().vertices = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    msp.add_polyface().append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    leader = msp.add_multileader_mtext("Standard")
    leader.set_content("note")
    leader.build(insert=ezdxf.math.Vec2(8, 8))
    drawing = tmp_path / "kinds.dxf"
    doc.saveas(drawing)
    staging = tmp_path / "staging.gpkg"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stdout + result.stderr
    kinds = sorted((r["CadType"], r["Class"] or "") for r in rows(staging, "Entity") if r["OwnerID"] == -1)
    assert kinds == sorted([("Line", ""), ("Text", ""), ("Unknown_0", "REGION"), ("Unknown_0", "3DSOLID"),
                            ("Unknown_0", "BODY"), ("Unknown_0", "WIPEOUT"), ("Unknown_0", "MESH"),
                            ("Unknown_0", "POLYLINE"), ("Unknown_0", "MULTILEADER")])
    assert len(kinds) == len(ezdxf.readfile(drawing).modelspace())
    # The definition is a text, with its default value and a point.
    (definition,) = [t for t in rows(staging, "TxtProp") if t["TxtValue"] == "nobody"]
    assert definition["EntID"] in {p["EntID"] for p in rows(staging, "Point")}


def test_a_drawing_that_cannot_be_opened_is_named_with_its_cause(tmp_path, drawings):
    if not (drawings / "dwg" / "libredwg_2013_Line.dwg").exists() or not (drawings / "dgn8").is_dir():
        pytest.skip("the shared DWG and DGN drawings are not here")
    cut = tmp_path / "cut.dwg"
    cut.write_bytes((drawings / "dwg" / "libredwg_example_2000.dwg").read_bytes()[:30000])
    damaged = tmp_path / "damaged.dgn"
    damaged.write_bytes((drawings / "dgn8" / "tika_testDGN8.dgn").read_bytes()[:3000])
    geojson = tmp_path / "roads.geojson"
    geojson.write_text('{"type": "FeatureCollection", "features": []}')
    renamed = tmp_path / "roads.dxf"
    renamed.write_text(geojson.read_text())
    good = lines_drawing(tmp_path / "good.dxf", ((0, 0), (1, 1)))
    causes = {
        drawings / "dwg" / "libredwg_2013_Line.dwg": "DWG version AC1027 (2013) is not supported; we read AC1014 (R14)",
        cut: "points outside the file (at byte offset ",
        geojson: "it is neither a DXF, a DWG nor a DGN drawing",
        renamed: "it is neither a DXF, a DWG nor a DGN drawing",
        damaged: "the file has no drawing header",
    }
    result = run("import-cad", "--input-files", *causes, good, "--out-personal-gdb", tmp_path / "staging.gpkg")
    assert result.returncode == 0, result.stderr
    for path, cause in causes.items():
        assert f"Unable to open {path}: " in result.stderr and cause in result.stderr, (path, result.stderr)


@pytest.mark.parametrize("store", ["staging.gdb", "staging.gpkg"])
def test_thousands_of_extended_data_names_keep_every_value(tmp_path, store):
    doc = ezdxf.new("R2000")
    expected = {}
    for i in range(160):
        line = doc.modelspace().add_line((i, 0), (i, 1))
        for k in range(15):  # 2,400 applications of two items each: 4,800 names, past SQLite's 2,000 columns
            app = f"APP{i * 15 + k}"
            doc.appids.new(app)
            line.set_xdata(app, [(1000, f"v{i}_{k}"), (1040, float(k))])
        expected[line.dxf.handle] = {f"v{i}_{k}" for k in range(15)}
    staging, _ = stage_one(tmp_path, doc, store)
    handles = {r["EntID"]: r["Handle"] for r in rows(staging, "Entity")}
    consolidated = rows(staging, "XtrProp")
    assert len(consolidated) == 160
    for row in consolidated:
        other = row.pop("XtrOther") or ""
        values = {v for k, v in row.items() if k not in ("EntID", "_shape", "_fid") and v is not None}
        values |= {line.split("=", 1)[1] for line in other.splitlines()}
        assert expected[handles[row["EntID"]]] <= values, row["EntID"]


@pytest.mark.parametrize("store", ["staging.gdb", "staging.gpkg"])
def test_a_shape_that_cannot_be_built_keeps_its_row_and_is_counted(tmp_path, store):
    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0), (1, 1))
    doc.modelspace().add_line((float("nan"), float("nan")), (2, 2))
    staging, result = stage_one(tmp_path, doc, store)
    assert count(staging, "Entity") == 2
    assert [r["_shape"] for r in rows(staging, "Line")] == ["MULTILINESTRING Z ((0 0 0,1 1 0))"]
    assert "1 entity geometries failed to load" in result.stderr


def test_what_gives_no_shape_is_counted_by_kind_and_paper_space_by_number(tmp_path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 1))
    for _ in range(2):
        msp.add_3dsolid()
    msp.add_body()
    layout = doc.layout("Layout1")
    for i in range(3):
        layout.add_line((i, 0), (i, 1))
    staging, result = stage_one(tmp_path, doc)
    assert count(staging, "Entity") == 4
    drawing = tmp_path / "drawing.dxf"
    assert f"......3 entity geometries failed to load from {drawing}: 2 3DSOLID, 1 BODY" in result.stderr
    assert f"{drawing}: 3 entities of paper space are not imported" in result.stderr


def test_an_arc_dimension_and_a_helix_are_a_dimension_and_a_spline(tmp_path):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_arc_dim_3p(base=(0, 7), center=(0, 0), p1=(5, 0), p2=(0, 5)).render()
    msp.add_helix(radius=2, pitch=1, turns=3)
    staging, result = stage_one(tmp_path, doc)
    by_class = {r["Class"]: r for r in rows(staging, "Entity") if r["OwnerID"] == -1}
    assert (by_class["ARC_DIMENSION"]["CadType"], by_class["HELIX"]["CadType"]) == ("Dimension", "Spline")
    assert by_class["ARC_DIMENSION"]["EntID"] in {p["EntID"] for p in rows(staging, "Point")}
    (helix,) = [r for r in rows(staging, "Line") if r["EntID"] == by_class["HELIX"]["EntID"]]
    shape = ogr.CreateGeometryFromWkt(helix["_shape"])
    heights = [p[2] for p in shape.GetGeometryRef(0).GetPoints()]
    assert min(heights) == pytest.approx(0, abs=1e-6) and max(heights) == pytest.approx(3, abs=1e-6)
    assert "failed to load" not in result.stderr


def shape_of_class(staging, kind):
    """The class of the top-level entity of Class `kind` and its shape, as WKT."""
    (entity,) = [r for r in rows(staging, "Entity") if r["Class"] == kind and r["OwnerID"] == -1]
    for name in ("Point", "Line", "Area"):
        for r in rows(staging, name):
            if r["EntID"] == entity["EntID"]:
                return name, r["_shape"]
    return None


@pytest.mark.parametrize("name,kind", [("libredwg_example_2007", "ARC_DIMENSION"), ("libredwg_2007_Helix", "HELIX")])
def test_an_arc_dimension_and_a_helix_of_a_dwg_take_the_shape_of_their_dxf_twin(tmp_path, drawings, name, kind):
    shapes = {}
    for form in ("dxf", "dwg"):
        staging = tmp_path / f"{form}.gpkg"
        result = run("import-cad", "--input-files", need_shared(drawings / form / f"{name}.{form}"),
                     "--out-personal-gdb", staging)
        assert result.returncode == 0, result.stderr
        shapes[form] = shape_of_class(staging, kind)
    assert shapes["dwg"] is not None, "no shape"
    if kind == "ARC_DIMENSION":  # its text point
        assert shapes["dwg"] == shapes["dxf"]
        return
    # The twin's writer fitted a spline of its own to the helix: the same line work from start to end, 1 unit high.
    lines = [ogr.CreateGeometryFromWkt(shapes[form][1]) for form in ("dwg", "dxf")]  # alive while their parts are read
    ours, theirs = (line.GetGeometryRef(0).GetPoints() for line in lines)
    assert shapes["dwg"][0] == "Line"
    assert ours[0] == pytest.approx(theirs[0], abs=1e-9) and ours[-1] == pytest.approx(theirs[-1], abs=1e-9)
    assert max(p[2] for p in ours) == pytest.approx(max(p[2] for p in theirs), abs=1e-9)


@pytest.mark.parametrize("spelling", ["same", "symbolic link"])
def test_an_input_that_is_the_staging_output_is_refused_before_it_is_deleted(tmp_path, spelling):
    drawing = lines_drawing(tmp_path / "a.dxf", ((0, 0), (1, 1)))
    staging = tmp_path / "staging.gpkg"
    assert run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging).returncode == 0
    before = staging.read_bytes()
    named = staging
    if spelling == "symbolic link":
        named = tmp_path / "plan.dxf"
        named.symlink_to(staging.name)
    result = run("import-cad", "--input-files", drawing, named, "--out-personal-gdb", staging, "--overwrite")
    assert result.returncode == 2, result.stdout + result.stderr
    assert f"The output {staging} is or holds the input drawing {named}; stage the drawings elsewhere" in result.stderr
    assert staging.read_bytes() == before
