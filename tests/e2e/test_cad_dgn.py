"""DGN drawings through the command: real V7 and V8 files import with their levels, colours, texts and linkages and
the line work that independent readers see; made features go to DGN_V8 from each kind of seed and come back."""

import math
import shutil
import struct
import sys
import zlib

import pytest
from conftest import BUILD_DIR, CHECKERS, add_layer, need_shared
from conftest import run_mondrabex as run
from drawing_checks import compound_file, compound_tree
from osgeo import gdal, ogr

ogr.UseExceptions()
olefile = pytest.importorskip("olefile")
TEMPLATES = BUILD_DIR / "templates"


@pytest.fixture(autouse=True)
def cad_tools_built(tools):
    if "export-cad" not in tools or "import-cad" not in tools:
        pytest.skip("the CAD tools are not in this build")


@pytest.fixture
def dgn8():
    need_shared(CHECKERS / "dgn8.py")
    sys.path.insert(0, str(CHECKERS))
    import dgn8 as checker

    return checker


def real_files(drawings, folder):
    return sorted(need_shared(drawings / folder).glob("*.dgn"))


def stage(files, out, explode=False):
    result = run("import-cad", "--input-files", *files, "--out-personal-gdb", out, "--explode-complex",
                 "true" if explode else "false", "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr
    return out


def rows(store, table):
    dataset = ogr.Open(str(store))
    layer = dataset.GetLayerByName(table)
    out = []
    for feature in layer:
        row = {name: feature[name] for name in feature.keys()}
        geometry = feature.GetGeometryRef()
        row["shape"] = geometry.Clone() if geometry is not None else None
        out.append(row)
    return out


def vertices(geometry):
    """The (x, y) vertices of a geometry of any nesting."""
    if geometry.GetGeometryCount() == 0:
        return [(p[0], p[1]) for p in geometry.GetPoints() or []]
    return [v for i in range(geometry.GetGeometryCount()) for v in vertices(geometry.GetGeometryRef(i))]


class NearSet:
    """Points found within `slack` of any point added."""

    def __init__(self, points, slack):
        self.slack, self.cells = slack, {}
        for x, y in points:
            self.cells.setdefault((math.floor(x / slack), math.floor(y / slack)), []).append((x, y))

    def __contains__(self, point):
        cx, cy = math.floor(point[0] / self.slack), math.floor(point[1] / self.slack)
        return any(math.hypot(point[0] - x, point[1] - y) <= self.slack
                   for i in (-1, 0, 1) for j in (-1, 0, 1) for x, y in self.cells.get((cx + i, cy + j), []))


@pytest.mark.parametrize("explode", [False, True])
def test_every_real_drawing_imports_with_levels_colours_texts_and_linkages(tmp_path, drawings, explode):
    files = real_files(drawings, "dgn7") + real_files(drawings, "dgn8")
    totals = {"entities": 0, "named levels": 0, "coloured": 0, "texts": 0, "linkages": 0, "lines": 0, "tags": 0,
              "references": 0}
    for path in files:
        store = stage([path], tmp_path / f"{path.stem}.gpkg", explode)
        entities = rows(store, "Entity")
        levels = rows(store, "CadLayer")
        docs = rows(store, "CadDoc")
        assert levels, path.name  # a drawing may hold no element at all, never no level
        assert [d["DocType"] for d in docs] == ["DGN"] and docs[0]["DocVer"] in ("V7", "V8"), path.name
        assert all(e["Layer"] for e in entities), path.name
        totals["entities"] += len(entities)
        totals["named levels"] += sum(1 for level in levels if level["LyrName"] and not level["LyrName"].isdigit())
        totals["coloured"] += sum(1 for e in entities if e["Color"] and e["Color"] > 0)
        totals["texts"] += sum(1 for t in rows(store, "TxtProp") if t["TxtValue"])
        totals["linkages"] += len(rows(store, "MSLink"))
        # Reference attachments are carried with the file they attach, and are no line work of this drawing.
        drawn = {r["EntID"] for table in ("Line", "Point", "Area") for r in rows(store, table)}
        for reference in (e for e in entities if e["Class"] == "Reference"):
            assert reference["CadType"].startswith("Reference") and reference["RefName"], (path.name, reference)
            assert reference["EntID"] not in drawn, (path.name, reference)
            totals["references"] += 1
        # Tags follow the element they are attached to, named by their set and tag.
        by_id = {e["EntID"]: e for e in entities}
        for tag in rows(store, "Attrib"):
            assert tag["SetName"] and tag["AttrTag"], (path.name, tag)
            if tag["AttrHndl"]:  # attached: it follows its target
                owner = by_id.get(tag["OwnerID"])
                assert owner is not None and owner["Handle"] == tag["AttrHndl"], (path.name, tag)
            totals["tags"] += 1
        totals["lines"] += len(rows(store, "Line"))
        if explode:
            assert any(e["OwnerID"] != -1 for e in entities) or not any(
                e["CadType"] in ("Cell Header", "Complex String", "Complex Shape", "Text Node") for e in entities
            ), path.name
    assert all(totals.values()), totals


def test_v8_line_work_matches_the_independent_reader(tmp_path, drawings, dgn8):
    for path in real_files(drawings, "dgn8"):
        models = dgn8.read_models(path)
        # Free lines and line strings, one by one.
        whole = stage([path], tmp_path / f"{path.stem}.gpkg")
        kinds = {e["EntID"]: (e["CadType"], e["OwnerID"]) for e in rows(whole, "Entity")}
        ours = sorted(round(r["shape"].Length(), 6) for r in rows(whole, "Line")
                      if kinds[r["EntID"]] in (("Line", -1), ("Line String", -1)))
        theirs = sorted(round(length, 6) for m in models for length in m.free_line_lengths() if length > 0)
        assert ours == theirs, path.name
        # Every vertex of every line, line string and shape, components of cells included, where it is stored.
        exploded = stage([path], tmp_path / f"{path.stem}_exploded.gpkg", explode=True)
        found = NearSet([v for r in rows(exploded, "Line") for v in vertices(r["shape"])], 1e-6)
        for model in models:
            for record in model.records:
                points = model.vertices(record)
                if points and len(set(points)) > 1:  # a line whose ends coincide is a point
                    missing = [p for p in points if p not in found]
                    assert not missing, f"{path.name} model {model.name}: {missing[:3]}"


def test_v7_line_work_matches_gdal(tmp_path, drawings):
    for path in real_files(drawings, "dgn7"):
        exploded = stage([path], tmp_path / f"{path.stem}.gpkg", explode=True)
        found = NearSet([v for r in rows(exploded, "Line") for v in vertices(r["shape"])], 1e-3)
        dataset = ogr.Open(str(path))  # the layer lives only as long as its dataset
        layer = dataset.GetLayer(0)
        checked = 0
        for feature in layer:
            geometry = feature.GetGeometryRef()
            if feature["Type"] not in (3, 4, 6) or geometry is None:
                continue
            points = vertices(geometry)
            if len(set(points)) < 2:
                continue
            missing = [p for p in points if p not in found]
            assert not missing, f"{path.name} element {feature.GetFID()}: {missing[:3]}"
            checked += 1
        print(f"{path.name}: {checked} lines, line strings and shapes as GDAL reads them")


LINES = {  # layer: the straight line work, as the checker reads it back
    "Roads": [[(1000, 800), (1100, 850.5)], [(1000, 900), (1010, 905), (1030, 902), (1055, 930)]],
    "Parcels": [[(1200, 1200), (1300, 1200), (1300, 1300), (1200, 1300), (1200, 1200)]],
}


def make_features(folder):
    """Points, lines, an arc, a circle, a polygon, texts and shared cells on three levels."""
    path = folder / "made.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    S, I = ogr.OFTString, ogr.OFTInteger
    add_layer(dataset, "lines", ogr.wkbCompoundCurve, [("Layer", S), ("Color", I)], [
        ("COMPOUNDCURVE((1000 800,1100 850.5))", ["Roads", 1]),
        ("COMPOUNDCURVE((1000 900,1010 905,1030 902,1055 930))", ["Roads", 1]),
        ("COMPOUNDCURVE(CIRCULARSTRING(1400 1000,1410 1010,1420 1000))", ["Rivers", 2]),
        ("COMPOUNDCURVE(CIRCULARSTRING(1500 1000,1525 1025,1550 1000,1525 975,1500 1000))", ["Rivers", 2]),
    ])
    add_layer(dataset, "areas", ogr.wkbPolygon, [("Layer", S), ("Color", I)],
              [("POLYGON((1200 1200,1300 1200,1300 1300,1200 1300,1200 1200))", ["Parcels", 3])])
    add_layer(dataset, "marks", ogr.wkbPoint,
              [("Layer", S), ("Color", I), ("CadType", S), ("TxtValue", S), ("TxtHt", ogr.OFTReal), ("RefName", S)], [
                  ("POINT(1250.5 830.25)", ["Roads", 4, None, None, None, None]),
                  ("POINT(1150 1150)", ["Parcels", 5, "Text", "Mühlweg Ω", 2.5, None]),
                  ("POINT(1600 1600)", ["Rivers", 6, "Shared Cell Instance", None, None, "Valve"]),
                  ("POINT(1700 1600)", ["Rivers", 6, "Shared Cell Instance", None, None, "Valve"]),
              ])
    dataset = None
    return path


def export_made(made, output, seed, extra=()):
    return run("export-cad", "--in-features", f"{made}/lines", f"{made}/areas", f"{made}/marks", "--output-type",
               "DGN_V8", "--output-file", output, "--seed-file", seed, "--quiet", *extra)


def seeds(drawings_dir):
    found = [("built-in 2D", TEMPLATES / "template2d.dgn"), ("built-in 3D", TEMPLATES / "template3d.dgn")]
    # A real drawing of other units: 1000 units of resolution per master unit.
    found.append(("real", drawings_dir / "dgn8" / "tika_testDGN8.dgn"))
    return found


@pytest.mark.parametrize("seed_name", ["built-in 2D", "built-in 3D", "real"])
def test_made_features_go_to_dgn_v8_and_come_back(tmp_path, drawings, dgn8, seed_name):
    seed = dict(seeds(drawings))[seed_name]
    if seed_name == "real":
        need_shared(seed)
    assert seed.exists(), f"the build has no seed {seed}"
    made = make_features(tmp_path)
    output = tmp_path / "made.dgn"
    result = export_made(made, output, seed)
    assert result.returncode == 0, result.stdout + result.stderr

    # The independent reader finds the straight line work where it was put, in master units.
    read = [v for m in dgn8.read_models(output) for v in map(m.vertices, m.records) if v]
    def same(v, expected):
        return len(v) == len(expected) and all(math.isclose(a, b, abs_tol=1e-6) for p, q in zip(v, expected)
                                               for a, b in zip(p, q))

    # Rings may come back the other way round: the store orients them.
    for expected in [line for lines in LINES.values() for line in lines] + [[(1250.5, 830.25)] * 2]:
        assert any(same(v, expected) or same(v, expected[::-1]) for v in read), expected
    # A polyline or polygon of straight segments is a complex string or shape whose one component is its line string.
    records = [r for m in dgn8.read_models(output) for r in m.records]
    chains = [(dgn8.element_type(a), dgn8.element_type(b), dgn8.is_component(b)) for a, b in zip(records, records[1:])
              if dgn8.element_type(a) in (12, 14) and not dgn8.is_component(a)]
    assert (12, 4, True) in chains and (14, 4, True) in chains, chains

    store = stage([output], tmp_path / "back.gpkg")
    entities = {e["EntID"]: e for e in rows(store, "Entity")}
    ours = [e for e in entities.values() if e["Layer"] in ("Roads", "Rivers", "Parcels")]
    assert sorted((e["Layer"], e["CadType"]) for e in ours) == sorted([
        ("Roads", "Line"), ("Roads", "Complex String"), ("Roads", "Line"), ("Rivers", "Elliptical Arc"),
        ("Rivers", "Complex String"), ("Parcels", "Complex Shape"), ("Parcels", "Text"),
        ("Rivers", "Shared Cell Instance"), ("Rivers", "Shared Cell Instance")])
    colours = {(e["Layer"], e["CadType"]): e["Color"] for e in ours}
    assert colours[("Parcels", "Complex Shape")] == 3 and colours[("Rivers", "Elliptical Arc")] == 2
    assert {r["RefName"] for r in ours if r["CadType"] == "Shared Cell Instance"} == {"Valve"}
    texts = rows(store, "TxtProp")
    assert [t["TxtValue"] for t in texts] == ["Mühlweg Ω"] and math.isclose(texts[0]["TxtHt"], 2.5)

    lines = {r["EntID"]: r["shape"] for r in rows(store, "Line")}
    points = {r["EntID"]: r["shape"] for r in rows(store, "Point")}
    shape_of = {}
    for e in ours:
        shape_of.setdefault(e["CadType"], []).append(lines.get(e["EntID"]) or points.get(e["EntID"]))
        shape_of.setdefault((e["Layer"], e["CadType"]), []).append(lines.get(e["EntID"]))
    # The straight chains come back as the line and the ring they were made of.
    assert same(vertices(shape_of[("Roads", "Complex String")][0]), LINES["Roads"][1])
    ring = vertices(shape_of[("Parcels", "Complex Shape")][0])
    assert same(ring, LINES["Parcels"][0]) or same(ring, LINES["Parcels"][0][::-1]), ring
    arc = vertices(shape_of["Elliptical Arc"][0])
    assert math.isclose(arc[0][0], 1400, abs_tol=1e-6) and math.isclose(arc[-1][0], 1420, abs_tol=1e-6)
    assert all(math.isclose(math.hypot(x - 1410, y - 1000), 10, abs_tol=1e-6) for x, y in arc)
    assert all(y >= 1000 - 1e-6 for _, y in arc)  # the upper half, as given
    circle = vertices(shape_of[("Rivers", "Complex String")][0])
    assert all(math.isclose(math.hypot(x - 1525, y - 1000), 25, abs_tol=1e-6) for x, y in circle)
    assert math.isclose(circle[0][0], circle[-1][0], abs_tol=1e-6)
    cells = sorted(vertices(points[e["EntID"]])[0] for e in ours if e["CadType"] == "Shared Cell Instance")
    assert [(round(x, 6), round(y, 6)) for x, y in cells] == [(1600, 1600), (1700, 1600)]
    point = [vertices(points[e["EntID"]])[0] for e in ours if e["EntID"] in points and e["CadType"] == "Line"]
    assert [(round(x, 6), round(y, 6)) for x, y in point] == [(1250.5, 830.25)]


def test_a_long_line_between_two_short_ones_comes_back_with_both(tmp_path, dgn8):
    path = tmp_path / "long.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    long_line = "LINESTRING(" + ",".join(f"{i * 0.01:.2f} {(i % 7) * 0.5}" for i in range(150_000)) + ")"
    add_layer(dataset, "lines", ogr.wkbLineString, [("Layer", ogr.OFTString)],
              [("LINESTRING(0 0,1 1)", ["Roads"]), (long_line, ["Roads"]), ("LINESTRING(5 5,6 7)", ["Roads"])])
    dataset = None
    output = tmp_path / "long.dgn"
    result = run("export-cad", "--in-features", f"{path}/lines", "--output-type", "DGN_V8", "--output-file", output,
                 "--seed-file", TEMPLATES / "template2d.dgn", "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr
    read = [v for m in dgn8.read_models(output) for v in map(m.vertices, m.records) if v]
    assert read[0] == [(0, 0), (1, 1)] and read[-1] == [(5, 5), (6, 7)]
    assert sum(len(v) for v in read[1:-1]) - (len(read) - 3) == 150_000  # pieces share their joints
    store = stage([output], tmp_path / "back.gpkg")
    counts = sorted(len(vertices(r["shape"])) for r in rows(store, "Line"))
    assert counts == [2, 2, 150_000]


def streams(path):
    with olefile.OleFileIO(str(path)) as file:
        return {"/".join(entry) for entry in file.listdir()}


def test_appending_to_a_real_v8_drawing_keeps_every_record_and_stream(tmp_path, drawings, dgn8):
    source = drawings / "dgn8" / "dsisnero_drawing_with_block.dgn"
    need_shared(source)
    target = tmp_path / "plan.dgn"
    shutil.copyfile(source, target)
    made = make_features(tmp_path)
    result = run("export-cad", "--in-features", f"{made}/lines", "--output-type", "DGN_V8", "--output-file", target,
                 "--append-to-existing", "true", "--seed-file", TEMPLATES / "template2d.dgn", "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr
    assert streams(source) <= streams(target)
    before = {m.name: m.records for m in dgn8.read_models(source)}
    after = {m.name: m.records for m in dgn8.read_models(target)}
    for name, records in before.items():
        kept = set(after[name])
        assert all(record in kept for record in records), name
    added = [v for m in dgn8.read_models(target) for v in map(m.vertices, m.records) if v]
    assert [(1000, 800), (1100, 850.5)] in [[(round(x, 6), round(y, 6)) for x, y in v] for v in added]


def test_v7_targets_and_seeds_are_refused_and_left_alone(tmp_path, drawings):
    v7 = drawings / "dgn7" / "dgnlib_samp4.dgn"
    need_shared(v7)
    made = make_features(tmp_path)
    target = tmp_path / "old.dgn"
    shutil.copyfile(v7, target)
    result = run("export-cad", "--in-features", f"{made}/lines", "--output-type", "DGN_V8", "--output-file", target,
                 "--append-to-existing", "true", "--seed-file", TEMPLATES / "template2d.dgn", "--quiet")
    assert result.returncode != 0 and "V7 design files are read only" in result.stderr, result.stderr
    assert target.read_bytes() == v7.read_bytes()
    fresh = tmp_path / "fresh.dgn"
    result = export_made(made, fresh, v7)
    assert result.returncode != 0 and not fresh.exists()


def test_dgn_documents_without_a_seed_are_refused_and_leave_no_file(tmp_path):
    path = tmp_path / "docs.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    target = tmp_path / "from_table.dgn"
    add_layer(dataset, "lines", ogr.wkbLineString, [("DocPath", ogr.OFTString), ("DocType", ogr.OFTString)],
              [("LINESTRING(0 0,1 1)", [str(target), "DGN"])])
    dataset = None
    result = run("export-cad", "--in-features", f"{path}/lines", "--output-type", "DWG_R2000", "--output-file",
                 tmp_path / "named.dwg", "--ignore-filenames", "false", "--quiet")
    assert result.returncode != 0
    assert "Unable to create" in result.stderr and str(target) in result.stderr
    assert not target.exists()
    # Asked for DGN_V8 itself, the tool proposes the built-in seed when none is named.
    result = run("export-cad", "--in-features", f"{path}/lines", "--output-type", "DGN_V8", "--output-file",
                 tmp_path / "named.dgn", "--quiet")
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "named.dgn").read_bytes()[:8] == bytes.fromhex("d0cf11e0a1b11ae1")  # a V8 compound file


def test_ellipses_curves_and_annotation_go_to_dgn_v8_and_come_back(tmp_path, dgn8):
    """The CAD type of a feature chooses the element: a circle stays one ellipse, each part of a line its own curve,
    and an annotation class becomes texts."""
    path = tmp_path / "kinds.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    S = ogr.OFTString
    add_layer(dataset, "kinds", ogr.wkbMultiCurve, [("Layer", S), ("CadType", S)], [
        ("MULTICURVE(CIRCULARSTRING(1500 1000,1525 1025,1550 1000,1525 975,1500 1000))", ["Rivers", "Ellipse"]),
        ("MULTICURVE((0 0,5 5,10 0),(20 0,25 5,30 0))", ["Roads", "Curve"]),
    ])
    dataset = None
    ezdxf = pytest.importorskip("ezdxf")
    doc = ezdxf.new("R2010")
    for i, layer in enumerate("ABA"):
        doc.modelspace().add_text(f"label {i} é", dxfattribs={"layer": layer, "height": 2.5, "color": 1}).set_placement(
            (1000.0 + 10.5 * i, 2000.0 + 3.25 * i))
    doc.saveas(tmp_path / "plan.dxf")
    anno = tmp_path / "anno.gpkg"
    made = run("import-cad-annotation", "--input-features", f"{tmp_path / 'plan.dxf'}/Annotation",
               "--output-featureclass", f"{anno}/labels", "--reference-scale", "1000")
    assert made.returncode == 0, made.stdout + made.stderr

    output = tmp_path / "kinds.dgn"
    result = run("export-cad", "--in-features", f"{path}/kinds", f"{anno}/labels", "--output-type", "DGN_V8",
                 "--output-file", output, "--seed-file", TEMPLATES / "template2d.dgn", "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr

    # The independent reader sees one ellipse, two curves and three texts among the records.
    kinds = [dgn8.element_type(r) for m in dgn8.read_models(output) for r in m.records if not dgn8.is_component(r)]
    assert (kinds.count(15), kinds.count(11), kinds.count(17)) == (1, 2, 3)

    store = stage([output], tmp_path / "back.gpkg")
    entities = [e for e in rows(store, "Entity") if e["Layer"] in ("Rivers", "Roads", "A", "B")]
    assert sorted((e["Layer"], e["CadType"]) for e in entities) == sorted([
        ("Rivers", "Ellipse"), ("Roads", "Curve"), ("Roads", "Curve"), ("A", "Text"), ("B", "Text"), ("A", "Text")])
    lines = {r["EntID"]: r["shape"] for r in rows(store, "Line")}
    by_type = {}
    for e in entities:
        by_type.setdefault(e["CadType"], []).append(vertices(lines[e["EntID"]]) if e["EntID"] in lines else None)
    assert all(math.isclose(math.hypot(x - 1525, y - 1000), 25, abs_tol=1e-6) for x, y in by_type["Ellipse"][0])
    # Each curve runs through its own part only: no curve across the gap.
    ends = sorted((round(c[0][0], 6), round(c[-1][0], 6)) for c in by_type["Curve"])
    assert ends == [(0, 10), (20, 30)]
    texts = sorted(t["TxtValue"] for t in rows(store, "TxtProp"))
    assert texts == ["label 0 é", "label 1 é", "label 2 é"]
    # The class keeps the drawing's colour index in its "Color" column, and that index is what the texts take.
    assert {e["Color"] for e in entities if e["CadType"] == "Text"} == {1}


@pytest.mark.parametrize("seed", ["template2d.dgn", "template3d.dgn"])
def test_discs_and_arcs_come_back_as_curves_and_areas(tmp_path, seed):
    """A round polygon goes to DGN as arcs and returns as one area of its exact size, and an arc as a curve."""
    path = tmp_path / "round.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "shapes", ogr.wkbUnknown, [("Layer", ogr.OFTString), ("CadType", ogr.OFTString)], [
        ("CURVEPOLYGON(CIRCULARSTRING(10 0,-10 0,10 0))", ["Disc", None]),
        ("CURVEPOLYGON(CIRCULARSTRING(110 0,90 0,110 0))", ["Ellipse", "Ellipse"]),
        ("CURVEPOLYGON(COMPOUNDCURVE((200 0,220 0),CIRCULARSTRING(220 0,230 10,220 20),(220 20,200 20,200 0)))",
         ["Parcel", None]),
        ("CIRCULARSTRING(300 0,310 10,320 0)", ["Arc", None]),
    ])
    dataset = None
    output = tmp_path / "round.dgn"
    result = run("export-cad", "--in-features", f"{path}/shapes", "--output-type", "DGN_V8", "--output-file", output,
                 "--seed-file", TEMPLATES / seed, "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr
    store = stage([output], tmp_path / "back.gpkg")
    layer_of = {e["EntID"]: e["Layer"] for e in rows(store, "Entity")}
    areas = {layer_of[r["EntID"]]: r["shape"].GetArea() for r in rows(store, "Area")}
    disc = math.pi * 100
    assert sorted(areas) == ["Disc", "Ellipse", "Parcel"], areas
    assert abs(areas["Disc"] - disc) < 1e-9 and abs(areas["Ellipse"] - disc) < 1e-9
    assert abs(areas["Parcel"] - (400 + disc / 2)) < 1e-9
    arc = [r["shape"] for r in rows(store, "Line") if layer_of[r["EntID"]] == "Arc"]
    assert len(arc) == 1 and "CIRCULARSTRING" in arc[0].ExportToIsoWkt(), arc
    assert abs(arc[0].Length() - math.pi * 10) < 1e-9


def model_zero_renamed(seed, target):
    """A copy of a seed whose one model is numbered 1: its storage name, the only one of its length, is renamed."""
    data = bytearray(seed.read_bytes())
    old = "#000000".encode("utf-16-le")
    at = data.find(old)
    assert at > 0 and data.find(old, at + 1) < 0
    data[at:at + len(old)] = "#000001".encode("utf-16-le")
    target.write_bytes(bytes(data))
    return target


@pytest.mark.parametrize("seed", ["template2d.dgn", "template3d.dgn", "no model 0"])
def test_levels_keep_their_names_and_switches_and_every_row_lands(tmp_path, seed):
    """Level names of any script and every level setting of the rows reach the drawing and come back; rows without a
    model land in the seed's first model when it has no model 0; a text without a height gets the default one."""
    seed_file = TEMPLATES / seed if seed != "no model 0" else model_zero_renamed(TEMPLATES / "template2d.dgn",
                                                                                  tmp_path / "seed.dgn")
    path = tmp_path / "levels.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    S, I = ogr.OFTString, ogr.OFTInteger
    fields = [("Layer", S), ("LyrFrzn", I), ("LyrLock", I), ("LyrOn", I), ("LvlPlot", I), ("LyrLnType", S),
              ("LyrLineWt", I), ("LvlDesc", S), ("CadType", S), ("TxtValue", S)]
    levels = {  # name: frozen, locked, on, plot, line style, weight, description
        "Дороги": [1, 0, 1, 1, "Dotted", 3, "Straßen und Wege"],
        "道路": [0, 1, 0, 0, "4", 5, "道路中心線"],
        "Flüsse": [0, 0, 1, 1, "Solid", 0, "Gewässer"],
    }
    add_layer(dataset, "rows", ogr.wkbUnknown, fields,
              [(f"LINESTRING({i} 0,{i + 1} 1)", [name, *settings, None, None])
               for i, (name, settings) in enumerate(levels.items())] +
              [("POINT(5 5)", ["Flüsse", None, None, None, None, None, None, None, "Text", "Brücke"])])
    dataset = None
    output = tmp_path / "levels.dgn"
    result = run("export-cad", "--in-features", f"{path}/rows", "--output-type", "DGN_V8", "--output-file", output,
                 "--seed-file", seed_file, "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr
    store = stage([output], tmp_path / "back.gpkg")
    back = {r["LyrName"]: r for r in rows(store, "CadLayer")}
    for name, (frozen, locked, on, plot, style, weight, description) in levels.items():
        assert name in back, sorted(back)
        level = back[name]
        assert (level["LyrFrzn"], level["LyrLock"], level["LyrOn"], level["LvlPlot"]) == (frozen, locked, on, plot)
        assert level["LyrLnType"] == {"4": "Dot-dashed"}.get(style, style) and level["LyrLineWt"] == weight
        assert level["LvlDesc"] == description
    entities = rows(store, "Entity")
    assert sorted((e["Layer"], e["CadType"]) for e in entities) == sorted(
        [("Дороги", "Line"), ("道路", "Line"), ("Flüsse", "Line"), ("Flüsse", "Text")])
    assert [(t["TxtValue"], t["TxtHt"]) for t in rows(store, "TxtProp")] == [("Brücke", 8.0)]


def test_reference_attachments_are_no_geometries_that_failed_to_load(tmp_path, drawings):
    path = need_shared(drawings / "dgn7" / "tika_testDGN7.dgn")
    out = tmp_path / "references.gpkg"
    result = run("import-cad", "--input-files", path, "--out-personal-gdb", out)
    assert result.returncode == 0, result.stdout + result.stderr
    assert len([e for e in rows(out, "Entity") if e["Class"] == "Reference"]) == 10
    assert "failed to load" not in result.stderr


# Small drawings built record by record, as a design file stores them, to meet what no feature export makes.

SEED_UOR = 10000  # units of resolution per master unit of the built-in 2D seed, whose global origin is 0


def v8_record(kind, body, flags=0x1000, properties=0x1000, colour=0, linkages=b"", element_id=0x40000):
    """A 2D V8 element record: the element and display headers, `body`, then `linkages`."""
    body = bytes(body) + b"\0" * (len(body) % 2)
    words = (104 + len(body)) // 2
    head = struct.pack("<IHHIIIQd", 0, kind, flags, words + len(linkages) // 2, words, 1, element_id, 0.0)
    display = struct.pack("<IIHHIII6q", 0, 0, properties, 0, 0, 0, colour, *([0] * 6))
    return head + display + body + linkages


def uor(*values):
    return [v * SEED_UOR for v in values]


def v8_ellipse(cx, cy, radius, flags=0x1000, element_id=0x40000):
    return v8_record(15, struct.pack("<5d", *uor(radius, radius), 0.0, *uor(cx, cy)), flags, element_id=element_id)


def v8_line(x1, y1, x2, y2, flags=0x1000, element_id=0x40000):
    return v8_record(3, struct.pack("<4d", *uor(x1, y1, x2, y2)), flags, element_id=element_id)


def v8_shape(points, linkages=b"", element_id=0x40000):
    body = struct.pack("<II", len(points), 0) + b"".join(struct.pack("<2d", *uor(x, y)) for x, y in points)
    return v8_record(6, body, linkages=linkages, element_id=element_id)


def v8_cell(components, element_id=0x40000):
    """A 2D cell header with an identity matrix, then its components."""
    body = struct.pack("<IHH4d4d2d", len(components), 0, 0, *([0.0] * 4), 1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    return [v8_record(2, body, flags=0x3000, element_id=element_id)] + list(components)


def v8_drawing(path, records):
    """The built-in 2D seed with `records` as the graphic elements of its model."""
    seed = TEMPLATES / "template2d.dgn"
    assert seed.exists(), f"the build has no seed {seed}"
    tree = compound_tree(seed)
    model = next(iter(tree["Dgn-Md"].values()))
    data = b"".join(records)
    model["Dgn^G"] = {"$1": struct.pack("<4I", len(records), 3, 1, len(records)) + zlib.compress(data, 4)}
    compound_file(path, tree)
    return path


def every_geometry(store, table):
    """The geometries of a staging class as GDAL reads them; one it cannot read fails the test."""
    gdal.UseExceptions()
    dataset = ogr.Open(str(store))
    out = []
    for feature in dataset.GetLayerByName(table):
        geometry = feature.GetGeometryRef()
        assert geometry is not None, f"{table} row {feature.GetFID()} has no readable shape"
        out.append((feature["EntID"], geometry.Clone()))
    return out


@pytest.mark.parametrize("store", ["staging.gdb", "staging.gpkg"])
def test_a_cell_of_an_ellipse_and_a_line_is_one_area_and_its_line_work(tmp_path, store):
    """Only the cell's closed parts make its area; the line inside the circle stays line work, in either store."""
    drawing = v8_drawing(tmp_path / "cell.dgn", v8_cell([v8_ellipse(0, 0, 5, flags=0x5000),
                                                          v8_line(-2, 0, 2, 0, flags=0x5000)]))
    staged = tmp_path / store
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staged)
    assert result.returncode == 0, result.stdout + result.stderr
    cells = [e for e in rows(staged, "Entity") if e["CadType"] == "Cell Header"]
    assert len(cells) == 1, rows(staged, "Entity")
    areas = every_geometry(staged, "Area")
    assert [entity for entity, _ in areas] == [cells[0]["EntID"]]
    area = areas[0][1].GetLinearGeometry()
    assert area.GetGeometryCount() == 1 and area.GetGeometryRef(0).GetGeometryCount() == 1  # one ring, no hole
    assert abs(area.GetArea() - math.pi * 25) < 0.01 * math.pi * 25
    lines = every_geometry(staged, "Line")
    assert [entity for entity, _ in lines] == [cells[0]["EntID"]]
    parts = lines[0][1].GetLinearGeometry()
    assert parts.GetGeometryCount() == 2
    assert sorted(round(parts.GetGeometryRef(i).Length(), 1) for i in range(2)) == [4.0, round(math.pi * 10, 1)]


def vax(value):
    """A double as the four little-endian words of a VAX D-float, sign and exponent first."""
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    if value == 0:
        return bytes(8)
    sign, exponent, fraction = bits >> 63, (bits >> 52) & 0x7FF, bits & ((1 << 52) - 1)
    high = (sign << 31) | ((exponent - 894) << 23) | (fraction >> 29)
    low = (fraction & ((1 << 29) - 1)) << 3
    return struct.pack("<4H", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)


def v7_long(value):
    value &= 0xFFFFFFFF
    return struct.pack("<2H", value >> 16, value & 0xFFFF)


V7_UOR = 1000  # 10 sub-units of 100 units of resolution per master unit


def v7_drawing(path, elements):
    """A 2D V7 design file: its header (units, no origin), `elements`, the end word."""
    header = bytearray(1536)
    header[0:4] = struct.pack("<BBH", 8, 9, (len(header) - 4) // 2)
    header[1112:1124] = v7_long(10) + v7_long(100) + b"mu" + b"su"
    path.write_bytes(bytes(header) + b"".join(elements) + b"\xff\xff")
    return path


def v7_element(kind, own, level=1):
    """A V7 graphic element: 18 header words without range or attributes, then `own`."""
    words = 18 + len(own) // 2
    return struct.pack("<BBH", level, kind, words - 2) + bytes(24) + struct.pack("<4H", 0, words - 16, 0, 0) + own


def test_a_v7_circle_stored_with_sweep_zero_is_a_whole_turn(tmp_path):
    """A V7 arc whose sweep is 0 is a full circle: the line comes back closed, of length 2πr, as GDAL reads it too."""
    radius = 12.5
    own = v7_long(0) + v7_long(0) + vax(radius * V7_UOR) * 2 + v7_long(0) + vax(100 * V7_UOR) + vax(50 * V7_UOR)
    drawing = v7_drawing(tmp_path / "circle.dgn", [v7_element(16, own)])
    theirs = ogr.Open(str(drawing))
    arcs = [f.GetGeometryRef().Clone() for f in theirs.GetLayer(0) if f["Type"] == 16]
    assert len(arcs) == 1 and abs(arcs[0].Length() - 2 * math.pi * radius) < 0.1, [a.Length() for a in arcs]
    staged = stage([drawing], tmp_path / "circle.gpkg")
    lines = every_geometry(staged, "Line")
    assert len(lines) == 1
    line = lines[0][1]
    assert abs(line.Length() - 2 * math.pi * radius) < 1e-9, line.ExportToIsoWkt()
    points = vertices(line.GetLinearGeometry())
    assert points[0] == points[-1]
    assert all(math.isclose(math.hypot(x - 100, y - 50), radius, abs_tol=1e-6) for x, y in points)


def solid_fill(colour):
    """A solid fill linkage of `colour`: eight words, its user-data id 65."""
    return struct.pack("<BBHIII", 7, 0x10, 65, 8, colour, 0)


def default_dgn_colours():
    """The built-in colour table of design files as (red, green, blue), by index."""
    table = [(255, 255, 255), (0, 0, 255), (0, 255, 0), (255, 0, 0), (255, 255, 0), (255, 0, 255), (255, 127, 0),
             (0, 255, 255), (64, 64, 64), (192, 192, 192), (254, 0, 96), (160, 224, 0), (0, 254, 160),
             (128, 0, 160), (176, 176, 176)]
    for run_ in range(30):
        level, orange = 240 - 15 * (run_ // 2), 122 - 5 * (run_ // 2)
        table += [(0, level, level), (level, level, level), (0, 0, level), (0, level, 0), (level, 0, 0),
                  (level, level, 0), (level, 0, level), (level, orange, 0)]
    table[254] = (192, 192, 192)
    return table + [(0, 0, 0)]


def test_a_true_colour_fill_takes_the_nearest_index_and_keeps_its_colour(tmp_path):
    """A fill of a true colour (red in its low byte, as design files keep colours) is the index nearest to it."""
    colour = 0x00FF8000
    square = [(0, 0), (10, 0), (10, 10), (0, 10), (0, 0)]
    drawing = v8_drawing(tmp_path / "fill.dgn", [v8_shape(square, linkages=solid_fill(colour)),
                                                 v8_shape([(x + 20, y) for x, y in square], linkages=solid_fill(4),
                                                          element_id=0x40001)])
    staged = stage([drawing], tmp_path / "fill.gpkg")
    red, green, blue = colour & 0xFF, (colour >> 8) & 0xFF, colour >> 16
    table = default_dgn_colours()
    distance = [math.dist((red, green, blue), table[i]) for i in range(255)]
    nearest = min(range(255), key=lambda i: (distance[i], i))
    entities = sorted(rows(staged, "Entity"), key=lambda e: e["EntID"])
    assert [e["FillColor"] for e in entities] == [nearest, 4]
    links = [r["MSValue"] for r in rows(staged, "MSLink") if r["EntID"] == entities[0]["EntID"]]
    assert links == [f"    color: 0x{colour:08x}"], links


def test_graphic_elements_of_a_kind_that_gives_no_row_are_counted_by_type(tmp_path):
    unknown = v8_record(106, bytes(8))  # 116 bytes, as dimension models hold them
    drawing = v8_drawing(tmp_path / "unknown.dgn", [unknown, v8_line(0, 0, 1, 1, element_id=0x40001),
                                                    v8_record(106, bytes(8), element_id=0x40002)])
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", tmp_path / "unknown.gpkg")
    assert result.returncode == 0, result.stdout + result.stderr
    assert [e["CadType"] for e in rows(tmp_path / "unknown.gpkg", "Entity")] == ["Line"]
    assert "2 graphic elements of type 106 (Unknown_106) are of a kind" in result.stderr, result.stderr
    assert "type 9 " not in result.stderr and "type 96 " not in result.stderr  # control elements are no rows to miss
    # A V7 file marks nothing as graphic: its control kinds (here application data and a digitizer setup) are known
    # by their type.
    v7 = v7_drawing(tmp_path / "unknown7.dgn", [v7_element(66, bytes(8), level=3), v7_element(8, bytes(8)),
                                               v7_element(106, bytes(8))])
    result = run("import-cad", "--input-files", v7, "--out-personal-gdb", tmp_path / "unknown7.gpkg")
    assert result.returncode == 0, result.stdout + result.stderr
    counted = [line for line in result.stderr.splitlines() if "graphic element" in line]
    assert len(counted) == 1 and "1 graphic element of type 106 (Unknown_106) is of a kind" in counted[0], counted


@pytest.mark.parametrize("folder", ["dgn7", "dgn8"])
def test_every_real_drawing_imports_into_a_folder_geodatabase(tmp_path, drawings, folder):
    """No row stops a run: each drawing goes into a .gdb, and GDAL reads back every shape stored."""
    for path in real_files(drawings, folder):
        staged = tmp_path / f"{path.stem}.gdb"
        result = run("import-cad", "--input-files", path, "--out-personal-gdb", staged, "--quiet")
        assert result.returncode == 0, f"{path.name}: {result.stderr}"
        for table in ("Area", "Line", "Point"):
            every_geometry(staged, table)


def text_of(record):
    """The characters of a text record (type 17) in the drawing's code page, None for other records."""
    if struct.unpack_from("<H", record, 4)[0] != 17:
        return None
    threed = struct.unpack_from("<H", record, 44)[0] & 0x0800
    count = struct.unpack_from("<H", record, 114)[0]
    start = 206 if threed else 174
    return record[start:start + count].decode("cp1252")


@pytest.mark.parametrize("seed", ["template2d.dgn", "template3d.dgn"])
def test_a_multi_line_text_is_a_text_node_and_an_ellipse_of_points_is_the_ellipse_they_lie_on(tmp_path, seed,
                                                                                             dgn8):
    """An MText row becomes a text node of one text per line, where it became a line of no length; a row that asks
    for an ellipse and holds only points is the ellipse they lie on, or, as in DWG and DXF, nothing, said why."""
    path = tmp_path / "rows.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    S = ogr.OFTString
    # An ellipse as a store that holds no elliptic arc gives it back: its points, a chord's depth apart at most.
    oval = ",".join(f"{300 + 20 * math.cos(t * math.pi / 512):.12f} {100 + 10 * math.sin(t * math.pi / 512):.12f}"
                    for t in range(1025))
    add_layer(dataset, "rows", ogr.wkbUnknown, [("Layer", S), ("CadType", S), ("TxtMemo", S)], [
        ("POINT(10 20)", ["Notes", "MText", "first line\nsecond line"]),
        (f"POLYGON(({oval}))", ["Ovals", "Ellipse", None]),
        ("POLYGON((0 0,10 0,10 10,0 10,0 0))", ["Squares", "Ellipse", None]),
    ])
    dataset = None
    output = tmp_path / "rows.dgn"
    result = run("export-cad", "--in-features", f"{path}/rows", "--output-type", "DGN_V8", "--output-file", output,
                 "--seed-file", TEMPLATES / seed)
    assert result.returncode == 0, result.stdout + result.stderr
    dxf = run("export-cad", "--in-features", f"{path}/rows", "--output-type", "DXF_R2000", "--output-file",
              tmp_path / "rows.dxf")
    assert dxf.returncode == 0, dxf.stdout + dxf.stderr
    for said in (result.stderr, dxf.stderr):
        assert "1 Ellipse (its shape holds no elliptic arc)" in said, said

    records = [r for m in dgn8.read_models(output) for r in m.records]
    kinds = [(dgn8.element_type(r), dgn8.is_component(r)) for r in records]
    assert (3, False) not in kinds and kinds.count((15, False)) == 1, kinds
    node = kinds.index((7, False))
    assert kinds[node + 1:node + 3] == [(17, True), (17, True)], kinds
    assert [text_of(r) for r in records[node + 1:node + 3]] == ["first line", "second line"]
    # No line of no length stands for the text, and no shape for the square.
    lines = [v for m in dgn8.read_models(output) for v in map(m.vertices, m.records) if v]
    assert not lines, lines

    store = stage([output], tmp_path / "back.gpkg")
    entities = {e["EntID"]: e for e in rows(store, "Entity")}
    assert sorted(e["CadType"] for e in entities.values() if e["Layer"] in ("Notes", "Ovals", "Squares")) == [
        "Ellipse", "Text Node"]
    memo = [t["TxtMemo"] for t in rows(store, "TxtProp") if entities[t["EntID"]]["CadType"] == "Text Node"]
    assert memo == ["first linesecond line"], memo
    oval_line = [r["shape"] for r in rows(store, "Line") if entities[r["EntID"]]["Layer"] == "Ovals"]
    assert len(oval_line) == 1
    assert all(math.isclose(((x - 300) / 20) ** 2 + ((y - 100) / 10) ** 2, 1, abs_tol=1e-6)
               for x, y in vertices(oval_line[0].GetLinearGeometry()))


@pytest.mark.parametrize("seed", ["template2d.dgn", "template3d.dgn"])
def test_a_polygon_with_two_holes_comes_back_as_one_area_with_both(tmp_path, seed, dgn8):
    """The rings go to DGN as one shape each, grouped in a cell with the inner ones flagged as holes, and come back
    as one area with its holes where they were."""
    outer = [(0, 0), (50, 0), (50, 30), (0, 30), (0, 0)]
    holes = [[(10, 10), (20, 10), (20, 20), (10, 20), (10, 10)], [(30, 5), (40, 5), (40, 15), (30, 15), (30, 5)]]
    wkt = "POLYGON(" + ",".join("(" + ",".join(f"{x} {y}" for x, y in ring) + ")" for ring in [outer, *holes]) + ")"
    path = tmp_path / "holes.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "parcels", ogr.wkbPolygon, [("Layer", ogr.OFTString)], [(wkt, ["Parcels"])])
    dataset = None
    output = tmp_path / "holes.dgn"
    result = run("export-cad", "--in-features", f"{path}/parcels", "--output-type", "DGN_V8", "--output-file", output,
                 "--seed-file", TEMPLATES / seed, "--quiet")
    assert result.returncode == 0, result.stdout + result.stderr

    # The independent reader: a cell, then three shapes in it, the last two flagged as holes, each where it was.
    model = [m for m in dgn8.read_models(output) if any(dgn8.element_type(r) == 2 for r in m.records)][0]
    cell = next(i for i, r in enumerate(model.records) if dgn8.element_type(r) == 2)
    shapes = model.records[cell + 1:cell + 4]
    assert [(dgn8.element_type(r), dgn8.is_component(r)) for r in shapes] == [(6, True)] * 3
    assert [bool(struct.unpack_from("<H", r, 44)[0] & 0x8000) for r in shapes] == [False, True, True]
    for record, ring in zip(shapes, [outer, *holes]):
        got = [(round(x, 9), round(y, 9)) for x, y in model.vertices(record)]
        assert got == ring or got == ring[::-1], (got, ring)

    store = stage([output], tmp_path / "back.gpkg")
    areas = every_geometry(store, "Area")
    assert len(areas) == 1, [a.ExportToWkt() for _, a in areas]
    polygon = areas[0][1].GetLinearGeometry()
    assert polygon.GetGeometryCount() == 1  # one polygon
    rings = polygon.GetGeometryRef(0)
    assert rings.GetGeometryCount() == 3  # its outer ring and two holes
    back = [sorted(set((round(x, 9), round(y, 9)) for x, y in vertices(rings.GetGeometryRef(i)))) for i in range(3)]
    assert back == [sorted(set(ring)) for ring in [outer, *holes]]
    assert math.isclose(polygon.GetArea(), 50 * 30 - 2 * 100, abs_tol=1e-9)
