"""export-cad on small towns and real drawings, read back with ezdxf's own reader and audit."""

import hashlib
import math
import re
import resource
import shutil
import signal

import pytest
from conftest import add_layer, need_shared
from conftest import run_mondrabex as run
from osgeo import gdal, ogr

ezdxf = pytest.importorskip("ezdxf")
from ezdxf import recover  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()


@pytest.fixture(autouse=True)
def export_built(tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")


def make_town(folder, doc_paths=None):
    """Roads with a true arc, a parcel with a hole and labelled points; returns the store's path."""
    path = folder / "town.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    S, I = ogr.OFTString, ogr.OFTInteger
    road_fields = [("Layer", S), ("Color", I), ("Name", S)]
    if doc_paths:
        road_fields.append(("DocPath", S))
    roads = [("COMPOUNDCURVE((0 0,10 0),CIRCULARSTRING(10 0,15 5,20 0))", ["Straßen", 1, "Hauptstraße"]),
             ("COMPOUNDCURVE((0 10,20 10))", ["Дороги", 3, "улица"]),
             ("COMPOUNDCURVE((0 20,20 20))", ["  道路  ", 5, "路"])]
    if doc_paths:
        for (_, values), doc in zip(roads, doc_paths):
            values.append(doc)
    add_layer(dataset, "roads", ogr.wkbCompoundCurve, road_fields, roads)
    add_layer(dataset, "parcels", ogr.wkbPolygon, [("Color", I)],
              [("POLYGON((0 0,30 0,30 30,0 30,0 0),(5 5,10 5,10 10,5 10,5 5))", [4])])
    add_layer(dataset, "labels", ogr.wkbPoint, [("CadType", S), ("TxtValue", S), ("TxtHt", ogr.OFTReal)],
              [("POINT(15 15)", ["Text", "Rathaus ÄÖÜ", 2.5]), ("POINT(1 1)", [None, None, None])])
    dataset = None
    return path


def export(*inputs, output, output_type="DXF_R2000", extra=()):
    return run("export-cad", "--in-features", *inputs, "--output-type", output_type, "--output-file", output, *extra)


def read(path):
    doc, auditor = recover.readfile(str(path))
    return doc, auditor


def entities(doc):
    return [(e.dxftype(), e.dxf.layer) for e in doc.modelspace()]


@pytest.mark.parametrize("output_type,version", [("DXF_R14", "AC1014"), ("DXF_R2000", "AC1015"),
                                                 ("DXF_R2004", "AC1018"), ("DXF_R2005", "AC1018"),
                                                 ("DXF_R2007", "AC1021")])
def test_town_in_every_dxf_type_passes_the_audit(tmp_path, output_type, version):
    town = make_town(tmp_path)
    output = tmp_path / "town.dxf"
    result = export(f"{town}/roads", f"{town}/parcels", f"{town}/labels", output=output, output_type=output_type)
    assert result.returncode == 0, result.stdout + result.stderr
    doc, auditor = read(output)
    # The reader upgrades what it loads, so the version is read from the file's own header.
    header = output.read_text(encoding="utf-8", errors="replace").split()
    assert header[header.index("$ACADVER") + 2] == version
    assert not auditor.has_errors, [str(e) for e in auditor.errors]
    layers = {layer.dxf.name for layer in doc.layers}
    assert {"Straßen", "Дороги", "道路", "parcels", "labels"} <= layers
    by_layer = {}
    for e in doc.modelspace():
        by_layer.setdefault(e.dxf.layer, []).append(e)
    arc_road = by_layer["Straßen"][0]
    assert arc_road.dxf.color == 1
    # The arc survives as an arc: a bulge of a half circle on the second vertex, not a chord.
    if arc_road.dxftype() == "LWPOLYLINE":
        bulges = [b for _, _, b in arc_road.get_points("xyb")]
    else:
        bulges = [v.dxf.bulge for v in arc_road.vertices]
    assert any(abs(abs(b) - 1.0) < 1e-9 for b in bulges)
    assert by_layer["Дороги"][0].dxf.color == 3
    assert len(by_layer["parcels"]) == 2  # the outer ring and the hole
    texts = [e for e in by_layer["labels"] if e.dxftype() in ("TEXT", "MTEXT")]
    assert [t.dxf.text for t in texts] == ["Rathaus ÄÖÜ"]
    assert len(by_layer["labels"]) == 2


@pytest.mark.parametrize("output_type,version", [("DWG_R14", b"AC1014"), ("DWG_R2000", b"AC1015"),
                                                 ("DWG_R2004", b"AC1018"), ("DWG_R2005", b"AC1018"),
                                                 ("DWG_R2007", b"AC1021")])
def test_dwg_types_write_dwg_never_dxf(tmp_path, output_type, version):
    town = make_town(tmp_path)
    output = tmp_path / "town.dwg"
    result = export(f"{town}/roads", output=output, output_type=output_type)
    assert result.returncode == 0, result.stdout + result.stderr
    assert output.read_bytes()[:6] == version


QUARTER = 0.41421356237309503  # tan(pi / 8), the bulge of a quarter circle


@pytest.mark.parametrize("cad_type", [None, "2d Polyline"])
def test_each_arc_bends_to_the_side_it_was_drawn_on(tmp_path, cad_type):
    """The signed bulge of each arc, and the arc's middle where ezdxf draws it from that bulge."""
    r = 10 / 2 ** 0.5
    arcs = {  # layer: (curve, its bulge, its middle)
        "clockwise half": ("CIRCULARSTRING(10 0,15 5,20 0)", -1.0, (15, 5)),
        "counter-clockwise half": ("CIRCULARSTRING(0 0,5 -5,10 0)", 1.0, (5, -5)),
        "counter-clockwise quarter": (f"CIRCULARSTRING(10 0,{r} {r},0 10)", QUARTER, (r, r)),
        "clockwise quarter": (f"CIRCULARSTRING(0 10,{r} {r},10 0)", -QUARTER, (r, r)),
    }
    store = tmp_path / "arcs.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    add_layer(dataset, "arcs", ogr.wkbCompoundCurve, [("CadType", ogr.OFTString), ("Layer", ogr.OFTString)],
              [(f"COMPOUNDCURVE({curve},({curve.split(',')[-1][:-1]},30 30))", [cad_type, layer])
               for layer, (curve, _, _) in arcs.items()])  # a line after the arc: one polyline, not an arc
    dataset = None
    output = tmp_path / "arcs.dxf"
    result = export(f"{store}/arcs", output=output)
    assert result.returncode == 0, result.stdout + result.stderr
    doc, auditor = read(output)
    assert not auditor.has_errors
    seen = {}
    for e in doc.modelspace():
        if e.dxftype() == "LWPOLYLINE":
            points = [((x, y), b) for x, y, b in e.get_points("xyb")]
        else:
            points = [((v.dxf.location.x, v.dxf.location.y), v.dxf.bulge) for v in e.vertices]
        (start, bulge), (end, straight), _ = points
        assert straight == 0.0
        centre, start_angle, end_angle, radius = ezdxf.math.bulge_to_arc(start, end, bulge)
        middle = start_angle + (end_angle - start_angle) % (2 * math.pi) / 2  # drawn counter-clockwise
        seen[e.dxf.layer] = (bulge, (centre.x + radius * math.cos(middle), centre.y + radius * math.sin(middle)))
    assert seen.keys() == arcs.keys()
    for layer, (_, bulge, middle) in arcs.items():
        assert seen[layer][0] == pytest.approx(bulge, abs=1e-12), layer
        assert seen[layer][1] == pytest.approx(middle, abs=1e-9), layer


def test_output_extension_must_match_the_type_before_anything_is_deleted(tmp_path):
    town = make_town(tmp_path)
    output = tmp_path / "town.dwg"
    output.write_bytes(b"old")
    result = export(f"{town}/roads", output=output, output_type="DXF_R2000", extra=("--overwrite",))
    assert result.returncode != 0
    assert output.read_bytes() == b"old"


def test_extended_data_and_aliased_layer_field(tmp_path, tools):
    if not {"create-cad-xdata", "assign-cad-alias"} <= set(tools):
        pytest.skip("the CAD table tools are not in this build")
    town = make_town(tmp_path)
    dataset = ogr.Open(str(town), 1)
    roads = dataset.GetLayerByName("roads")
    roads.CreateField(ogr.FieldDefn("ZONE", ogr.OFTString))
    for feature in roads:
        feature["ZONE"] = "Zone-" + str(feature.GetFID())
        roads.SetFeature(feature)
    dataset = None
    # With "Layer" renamed away, the field aliased to "Layer" decides the layers.
    ds = gdal.OpenEx(str(town), gdal.OF_UPDATE)
    ds.ExecuteSQL('ALTER TABLE roads RENAME COLUMN "Layer" TO "OldLayer"')
    ds = None
    assert run("assign-cad-alias", "--input-table", f"{town}/roads", "--field-info", "ZONE=Layer").returncode == 0
    assert run("create-cad-xdata", "--in-table", f"{town}/roads", "--fields", "Name").returncode == 0
    output = tmp_path / "x.dxf"
    result = export(f"{town}/roads", output=output)
    assert result.returncode == 0, result.stdout + result.stderr
    doc, auditor = read(output)
    assert not auditor.has_errors
    assert sorted(layer for _, layer in entities(doc)) == ["Zone-1", "Zone-2", "Zone-3"]
    values = sorted(tag.value for e in doc.modelspace() for tag in e.get_xdata("Brevin"))
    assert values == sorted(["Name=Hauptstraße", "Name=路", "Name=улица"])


@pytest.mark.parametrize("layer,layer_name,expected", [
    (None, None, "parcels"),  # the fields as add-cad-fields leaves them
    ("", "", "parcels"),
    ("  ", None, "parcels"),
    (None, " Streets ", "Streets"),
    ("Roads ", "Other", "Roads"),
])
def test_the_layer_fields_or_else_the_class_name_the_layer(tmp_path, tools, layer, layer_name, expected):
    if "add-cad-fields" not in tools:
        pytest.skip("add-cad-fields is not in this build")
    town = make_town(tmp_path)
    added = run("add-cad-fields", "--input-table", f"{town}/parcels")
    assert added.returncode == 0, added.stdout + added.stderr
    dataset = ogr.Open(str(town), 1)
    parcels = dataset.GetLayerByName("parcels")
    for feature in parcels:
        for field, value in (("Layer", layer), ("LyrName", layer_name)):
            if value is None:
                feature.SetFieldNull(field)
            else:
                feature[field] = value
        parcels.SetFeature(feature)
    dataset = None
    output = tmp_path / "layers.dxf"
    result = export(f"{town}/parcels", output=output)
    assert result.returncode == 0, result.stdout + result.stderr
    doc, _ = read(output)
    assert {layer for _, layer in entities(doc)} == {expected}
    assert expected in {layer.dxf.name for layer in doc.layers}


def test_rows_go_to_the_drawings_their_paths_name(tmp_path):
    a, b = tmp_path / "a.dxf", tmp_path / "b.dwg"
    town = make_town(tmp_path, doc_paths=[str(a), str(b), None])
    output = tmp_path / "rest.dxf"
    result = export(f"{town}/roads", output=output, extra=("--ignore-filenames", "false"))
    assert result.returncode == 0, result.stdout + result.stderr
    assert entities(read(a)[0]) == [("LWPOLYLINE", "Straßen")]
    # A DWG name gets a DWG whatever the run's type; the row without a path goes to the output file.
    assert b.read_bytes()[:4] == b"AC10"
    assert entities(read(output)[0]) == [("LINE", "道路")]


def test_every_row_of_a_drawing_is_written_when_no_field_names_a_layer(tmp_path):
    """Without a layer field the layers are told from a drawing's first row; its entities still come from all."""
    a, b = tmp_path / "a.dxf", tmp_path / "b.dxf"
    store = tmp_path / "lines.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    add_layer(dataset, "lines", ogr.wkbLineString, [("DocPath", ogr.OFTString)],
              [(f"LINESTRING({i} 0,{i} 1)", [str(a if i % 3 else b)]) for i in range(9)])
    dataset = None
    result = export(f"{store}/lines", output=tmp_path / "rest.dxf", extra=("--ignore-filenames", "false"))
    assert result.returncode == 0, result.stdout + result.stderr
    for path, xs in ((a, [1, 2, 4, 5, 7, 8]), (b, [0, 3, 6])):
        doc = read(path)[0]
        assert entities(doc) == [("LINE", "lines")] * len(xs)
        assert [e.dxf.start.x for e in doc.modelspace()] == xs


def test_a_path_naming_a_non_drawing_is_never_deleted(tmp_path):
    keep = tmp_path / "notes.txt"
    keep.write_text("precious")
    town = make_town(tmp_path, doc_paths=[str(keep), None, None])
    output = tmp_path / "out.dxf"
    output.write_bytes(b"old output")
    result = export(f"{town}/roads", output=output, extra=("--ignore-filenames", "false", "--overwrite"))
    assert result.returncode != 0
    assert "Cannot overwrite output" in result.stdout + result.stderr
    assert keep.read_text() == "precious"
    assert output.read_bytes() == b"old output"  # checked first, nothing touched


def test_existing_output_without_overwrite_fails(tmp_path):
    town = make_town(tmp_path)
    output = tmp_path / "out.dxf"
    output.write_bytes(b"old output")
    result = export(f"{town}/roads", output=output)
    assert result.returncode != 0
    assert output.read_bytes() == b"old output"


def real_dxf(drawings):
    folder = need_shared(drawings / "dxf")
    for path in sorted(folder.iterdir()):
        if path.suffix.lower() == ".dxf":
            try:
                doc, auditor = read(path)
            except Exception:  # damaged files are for the import tests
                continue
            if not auditor.has_errors and path.stat().st_size < 5_000_000:
                return path
    pytest.skip("no undamaged real DXF drawing")


def test_appending_to_a_real_drawing_keeps_what_it_holds(tmp_path, drawings):
    original = real_dxf(drawings)
    target = tmp_path / "real.dxf"
    shutil.copyfile(original, target)
    before, _ = read(target)
    before_entities = sorted(entities(before))
    before_layers = {layer.dxf.name for layer in before.layers}
    before_blocks = {block.name for block in before.blocks}
    town = make_town(tmp_path)
    result = export(f"{town}/roads", output=target, output_type="DXF_R2000",
                    extra=("--append-to-existing", "true"))
    assert result.returncode == 0, result.stdout + result.stderr
    after, auditor = read(target)
    assert not auditor.has_errors, [str(e) for e in auditor.errors]
    after_entities = sorted(entities(after))
    for item in before_entities:
        assert item in after_entities
    assert len(after_entities) == len(before_entities) + 3
    assert before_layers <= {layer.dxf.name for layer in after.layers}
    assert before_blocks <= {block.name for block in after.blocks}



BINARY_DXF = b"AutoCAD Binary DXF\r\n\x1a\x00"


def test_a_binary_dxf_appended_to_stays_binary(tmp_path):
    target = tmp_path / "plan.dxf"
    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0), (100, 100), dxfattribs={"layer": "Existing"})
    doc.saveas(target, fmt="bin")
    assert target.read_bytes().startswith(BINARY_DXF)
    town = make_town(tmp_path)
    result = export(f"{town}/roads", output=target, extra=("--append-to-existing", "true"))
    assert result.returncode == 0, result.stdout + result.stderr
    assert target.read_bytes().startswith(BINARY_DXF), "saved as text"
    layers = [decode_unicode(e.dxf.layer) for e in ezdxf.readfile(target).modelspace()]
    assert sorted(layers) == sorted(["Existing", "Straßen", "Дороги", "道路"])


def decode_unicode(text):
    """A name as written to a drawing of a code page, its other characters as \\U+XXXX."""
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m[1], 16)), text)


def limit_file_size():
    """Files of the child may not grow past 4 KiB: the write fails with EFBIG instead of a signal."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))


def test_a_failed_write_leaves_the_original_byte_identical(tmp_path, drawings):
    original = real_dxf(drawings)
    target = tmp_path / "real.dxf"
    shutil.copyfile(original, target)
    digest = hashlib.sha256(target.read_bytes()).hexdigest()
    town = make_town(tmp_path)
    result = run("export-cad", "--in-features", f"{town}/roads", "--output-type", "DXF_R2000", "--output-file",
                 target, "--append-to-existing", "true", preexec_fn=limit_file_size)
    assert result.returncode != 0
    assert "Unable to create" in result.stdout + result.stderr
    assert hashlib.sha256(target.read_bytes()).hexdigest() == digest


def test_rows_that_cannot_be_written_are_counted_in_a_warning(tmp_path):
    path = tmp_path / "hatch.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "areas", ogr.wkbPolygon, [("CadType", ogr.OFTString)],
              [("POLYGON((0 0,1 0,1 1,0 0))", ["Hatch"]), ("POLYGON((0 0,2 0,2 2,0 0))", ["Hatch"]),
               ("POLYGON((0 0,3 0,3 3,0 0))", [None])])
    dataset = None
    output = tmp_path / "out.dxf"
    result = export(f"{path}/areas", output=output)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "2 features could not be written to" in result.stdout + result.stderr
    assert len(entities(read(output)[0])) == 1


@pytest.mark.parametrize("output_type,args,text", [
    ("DXF_R9", (), "is not one of"),
    ("DGN_V8", ("--seed-file", "seed.dgn"), "Unable to open seed.dgn as a seed"),  # there is no such seed
])
def test_unusable_types_fail_with_their_message(tmp_path, output_type, args, text):
    town = make_town(tmp_path)
    result = export(f"{town}/roads", output=tmp_path / "out.dgn", output_type=output_type, extra=args)
    assert result.returncode != 0
    assert text in result.stdout + result.stderr


def test_block_references_take_their_attributes_from_the_fields(tmp_path):
    seed = tmp_path / "seed.dxf"
    doc = ezdxf.new("R2000")
    block = doc.blocks.new("TREE")
    block.add_circle((0, 0), 1)
    block.add_attdef("SPECIES", (0, -1.5), dxfattribs={"height": 0.5})
    block.add_attdef("HEIGHT", (0, -2.5), dxfattribs={"height": 0.5})
    doc.saveas(seed)
    seed_bytes = seed.read_bytes()
    path = tmp_path / "trees.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    S = ogr.OFTString
    add_layer(dataset, "trees", ogr.wkbPoint, [("CadType", S), ("RefName", S), ("SPECIES", S), ("HEIGHT", S)],
              [("POINT(3 4)", ["Insert", "TREE", "Eiche", "12"]), ("POINT(5 6)", ["Insert", "TREE", "Linde", "8"])])
    dataset = None
    output = tmp_path / "trees.dxf"
    result = export(f"{path}/trees", output=output, extra=("--seed-file", seed))
    assert result.returncode == 0, result.stdout + result.stderr
    doc, auditor = read(output)
    assert not auditor.has_errors
    inserts = [e for e in doc.modelspace() if e.dxftype() == "INSERT"]
    assert [(tuple(e.dxf.insert)[:2], [(a.dxf.tag, a.dxf.text) for a in e.attribs]) for e in inserts] == [
        ((3, 4), [("SPECIES", "Eiche"), ("HEIGHT", "12")]), ((5, 6), [("SPECIES", "Linde"), ("HEIGHT", "8")])]
    assert seed.read_bytes() == seed_bytes
