"""export-cad of the rows a GIS really holds: each row becomes the entities it asks for, or is counted in the warning
with its cause. The written files are read by ezdxf (with its audit) and by the DWG census readers."""

from collections import Counter

import pytest
from conftest import ROOT, add_layer
from conftest import run_mondrabex as run
from drawing_checks import audit_dxf, census
from osgeo import gdal, ogr
from test_dwg_readers import checker_json

ezdxf = pytest.importorskip("ezdxf")
gdal.UseExceptions()
ogr.UseExceptions()

S = ogr.OFTString
XDATA = ROOT / "tests" / "checkers" / "dwg-xdata.mjs"


@pytest.fixture(autouse=True)
def cad_tools_built(tools):
    if "export-cad" not in tools or "import-cad" not in tools:
        pytest.skip("the CAD tools are not in this build")


def export(*inputs, output, output_type):
    made = run("export-cad", "--in-features", *inputs, "--output-type", output_type, "--output-file", output)
    assert made.returncode == 0, made.stdout + made.stderr
    return made


def one_layer_store(store, *layer):
    """A GeoPackage at `store` holding one layer, given as add_layer takes it; closed, so the export can read it."""
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    add_layer(dataset, *layer)
    dataset = None


def staged_types(drawing, staging):
    made = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging, "--quiet")
    assert made.returncode == 0, made.stdout + made.stderr
    dataset = ogr.Open(str(staging))
    return Counter(row["CadType"] for row in dataset.GetLayerByName("Entity"))


@pytest.mark.parametrize("output_type", ["DXF_R2000", "DWG_R2000"])
def test_a_long_text_kept_only_in_the_memo_is_written_whole(tmp_path, output_type):
    store = tmp_path / "t.gpkg"
    memo = "Flurstück 12/3 " + "x" * 585
    one_layer_store(store, "notes", ogr.wkbPoint, [("CadType", S), ("TxtValue", S), ("TxtMemo", S)],
                    [("POINT(3 4)", ["MText", None, memo])])
    out = tmp_path / ("t.dxf" if output_type.startswith("DXF") else "t.dwg")
    made = export(f"{store}/notes", output=out, output_type=output_type)
    assert "could not be written" not in made.stderr
    if out.suffix == ".dxf":
        texts = [e for e in audit_dxf(out).modelspace() if e.dxftype() == "MTEXT"]
        assert [t.text for t in texts] == [memo]
    else:
        for reader, seen in census(out).items():
            assert seen["counts"].get("MTEXT") == 1, (reader, seen["counts"])
    # And back: the staging import finds the whole text again.
    back = tmp_path / "back.gpkg"
    assert staged_types(out, back) == Counter({"MText": 1})
    staged = ogr.Open(str(back))  # the layer lives only as long as its dataset
    assert [row["TxtMemo"] for row in staged.GetLayerByName("TxtProp")] == [memo]


@pytest.mark.parametrize("output_type", ["DXF_R2000", "DWG_R2000"])
def test_rows_that_cannot_be_drawn_are_counted_with_their_cause(tmp_path, output_type):
    store = tmp_path / "r.gpkg"
    one_layer_store(store, "lines", ogr.wkbUnknown, [("CadType", S), ("TxtValue", S), ("RefName", S)],
                    [("POLYGON((0 0,4 0,4 4,0 4,0 0))", ["Circle", None, None]),
                     ("LINESTRING(0 0,1 1,2 0)", ["Arc", None, None]),
                     ("LINESTRING(5 5,6 6)", ["Ellipse", None, None]),
                     ("LINESTRING(0 9,9 9)", ["Text", "not a point", None]),
                     ("POINT(1 1)", ["Insert", None, None]),
                     ("POLYGON((0 0,4 0,4 4,0 0))", ["Hatch", None, None]),
                     ("CIRCULARSTRING(10 0,12 2,14 0)", ["Arc", None, None]),
                     ("LINESTRING(0 20,9 20)", [None, None, None])])
    out = tmp_path / ("r.dxf" if output_type.startswith("DXF") else "r.dwg")
    made = export(f"{store}/lines", output=out, output_type=output_type)
    warning = next(line for line in made.stderr.splitlines() if "could not be written" in line)
    assert warning.startswith(f"warning: 6 features could not be written to {out}: ")
    for cause in [f"1 Hatch (the export writes no entity of this kind to a {output_type[:3]} drawing)","1 Circle (its shape holds no circular arc)", "1 Arc (its shape holds no circular arc)",
                  "1 Ellipse (its shape holds no elliptic arc)", "1 Text (its shape is not a point)",
                  "1 Insert (it names no block: RefName is empty)"]:
        assert cause in warning, warning
    # The two rows that can be drawn are.
    if out.suffix == ".dxf":
        assert Counter(e.dxftype() for e in audit_dxf(out).modelspace()) == Counter({"ARC": 1, "LINE": 1})
    else:
        for reader, seen in census(out).items():
            assert seen["counts"] == {"ARC": 1, "LINE": 1}, reader


def kinds_drawing(path):
    """One entity of every kind that the export can write."""
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_point((1, 2))
    msp.add_circle((5, 5), 2)
    msp.add_ellipse((20, 5), major_axis=(4, 1), ratio=0.5)
    msp.add_ellipse((40, 5), major_axis=(0, 3), ratio=0.25, start_param=0.5, end_param=4.0)
    msp.add_spline([(0, 10), (5, 15), (10, 10), (15, 15)])
    msp.add_text("hello", dxfattribs={"height": 1.5, "insert": (0, 20)})
    msp.add_arc((30, 30), 5, 10, 120)
    doc.blocks.new("B1").add_line((0, 0), (1, 1))
    msp.add_blockref("B1", (40, 40))
    msp.add_polyline3d([(0, 0, 0), (1, 1, 1), (2, 0, 2)])
    msp.add_mtext("multi line text", dxfattribs={"insert": (0, 30), "char_height": 1.0, "width": 20})
    msp.add_mline([(50, 0), (60, 0), (60, 10)])
    msp.add_lwpolyline([(0, 40), (10, 40), (10, 50)])
    msp.add_polyline2d([(70, 0), (80, 0), (80, 10)])
    doc.saveas(path)


ENTITY_FIELDS = ("CadType, Color, LineWt, Layer, RefName, Linetype, LTScale, Width, Thickness, CadAngle, ScaleX, "
                 "ScaleY, ScaleZ, Elevation")
TEXT_FIELDS = ("TxtValue, TxtMemo, TxtHt, TxtRotate, TxtWidth, TxtOblique, TxtGenType, TxtJust, VertAlign, TxtStyle, "
               "TxtFont, TxtBoxHt, TxtBoxWd, TxtRefWd, TxtAttach, TxtDir, LnSpace, SpaceFact")


def join_staging(staging, out):
    """The line work and points of a staging import, each joined to its Entity and TxtProp row, as two classes."""
    for i, name in enumerate(("Line", "Point")):
        entity = ", ".join(f"e.{f}" for f in ENTITY_FIELDS.split(", "))
        text = ", ".join(f"t.{f}" for f in TEXT_FIELDS.split(", "))
        sql = (f'SELECT g.*, {entity}, {text} FROM "{name}" g JOIN Entity e ON e.EntID = g.EntID '
               f"LEFT JOIN TxtProp t ON t.EntID = g.EntID")
        gdal.VectorTranslate(str(out), str(staging), format="GPKG", SQLStatement=sql, SQLDialect="SQLITE",
                             layerName=name.lower(), accessMode=None if i == 0 else "update")


@pytest.mark.parametrize("staging_kind", ["gpkg", "gdb"])
def test_staged_entities_come_back_one_for_one(tmp_path, staging_kind):
    source = tmp_path / "kinds.dxf"
    kinds_drawing(source)
    staging = tmp_path / f"a.{staging_kind}"
    before = staged_types(source, staging)
    assert len(before) == 13 and before["Ellipse"] == 2
    rows = tmp_path / "rows.gpkg"
    join_staging(staging, rows)
    table = []
    for output_type, out in (("DXF_R2000", tmp_path / "back.dxf"), ("DWG_R2000", tmp_path / "back.dwg")):
        made = export(f"{rows}/line", f"{rows}/point", output=out, output_type=output_type)
        assert "could not be written" not in made.stderr, made.stderr
        if out.suffix == ".dxf":
            written = Counter(e.dxftype() for e in audit_dxf(out).modelspace())
            assert written["CIRCLE"] == 1 and written["ELLIPSE"] == 2, written
        else:
            for reader, seen in census(out).items():
                assert seen["counts"].get("CIRCLE") == 1 and seen["counts"].get("ELLIPSE") == 2, reader
        after = staged_types(out, tmp_path / f"b_{out.suffix[1:]}.{staging_kind}")
        table.append(after)
        assert after == before, (output_type, before, after)


@pytest.mark.parametrize("cad_type,dxf_type", [(None, "LWPOLYLINE"), ("2d Polyline", "POLYLINE")])
def test_a_plane_polyline_keeps_the_height_of_its_shape(tmp_path, cad_type, dxf_type):
    """A shape's own heights stand over the row's Elevation; the field serves a shape without heights."""
    store = tmp_path / "rings.gpkg"
    one_layer_store(store, "rings", ogr.wkbPolygon25D, [("CadType", S), ("Layer", S), ("Elevation", ogr.OFTReal)],
                    [("POLYGON Z((0 0 5,4 0 5,4 4 5,0 4 5,0 0 5))", [cad_type, "at5", 2.0]),
                     ("POLYGON Z((9 0 0,9 4 0,13 4 0,9 0 0))", [cad_type, "flat", 2.0]),
                     ("POLYGON Z((20 0 -3,24 0 -3,24 4 -3,20 0 -3))", [cad_type, "below", None])])
    out = tmp_path / "rings.dxf"
    export(f"{store}/rings", output=out, output_type="DXF_R2000")
    height = {}
    for e in audit_dxf(out).modelspace():
        assert e.dxftype() == dxf_type
        height[e.dxf.layer] = e.dxf.elevation if dxf_type == "LWPOLYLINE" else e.dxf.elevation.z
    assert height == {"at5": 5.0, "flat": 2.0, "below": -3.0}


def test_a_text_row_keeps_its_oblique_angle_and_width(tmp_path):
    """The staged row of a slanted, narrowed text writes the same text again."""
    doc = ezdxf.new("R2000")
    doc.modelspace().add_text("schräg", dxfattribs={"insert": (3, 4), "height": 2.0, "oblique": 15, "width": 0.8})
    source = tmp_path / "slanted.dxf"
    doc.saveas(source)
    staging = tmp_path / "staging.gpkg"
    staged_types(source, staging)
    staged = ogr.Open(str(staging))
    (row,) = [r.items() for r in staged.GetLayerByName("TxtProp")]
    staged = None
    assert row["TxtOblique"] == pytest.approx(0.2618, abs=5e-5) and row["TxtWidth"] == pytest.approx(0.8)
    rows = tmp_path / "rows.gpkg"
    join_staging(staging, rows)
    out = tmp_path / "back.dxf"
    export(f"{rows}/point", output=out, output_type="DXF_R2000")
    (text,) = [e for e in audit_dxf(out).modelspace() if e.dxftype() == "TEXT"]
    assert (text.dxf.text, text.dxf.oblique, text.dxf.width) == ("schräg", pytest.approx(15), pytest.approx(0.8))


@pytest.mark.parametrize("output_type", ["DXF_R2000", "DWG_R2004"])
def test_layers_take_their_linetype_description_and_a_name_the_format_allows(tmp_path, output_type):
    store = tmp_path / "l.gpkg"
    long_name = "Flurgrenze " + "L" * 289
    one_layer_store(store, "layers", ogr.wkbLineString, [("Layer", S), ("LyrLnType", S), ("LvlDesc", S)],
                    [("LINESTRING(0 0,1 1)", ["a*b\\c|d", "DASHED2", "Grenzen der Flur"]),
                     ("LINESTRING(0 1,1 2)", [long_name, None, None])])
    out = tmp_path / ("l.dxf" if output_type.startswith("DXF") else "l.dwg")
    made = export(f"{store}/layers", output=out, output_type=output_type)
    assert 'warning: 2 layer names were changed' in made.stderr and '"a*b\\c|d" as "a_b_c_d"' in made.stderr
    cut = long_name[:254]
    if out.suffix == ".dxf":
        doc = audit_dxf(out)
        layers = {layer.dxf.name: layer for layer in doc.layers}
        assert set(layers) == {"0", "Defpoints", "a_b_c_d", cut}
        assert layers["a_b_c_d"].dxf.linetype == "DASHED2" and "DASHED2" in doc.linetypes
        assert layers["a_b_c_d"].description == "Grenzen der Flur"
        assert sorted(e.dxf.layer for e in doc.modelspace()) == sorted(["a_b_c_d", cut])
    else:
        for reader, seen in census(out).items():
            assert set(seen["layers"]) == {"0", "a_b_c_d", cut}, reader
            assert sorted(e["layer"] for e in seen["entities"]) == sorted(["a_b_c_d", cut]), reader
    # The staging import reads the same layers back, with the linetype and description.
    back = tmp_path / "back.gpkg"
    staged_types(out, back)
    staged = ogr.Open(str(back))
    rows = {row["LyrName"]: (row["LyrLnType"], row["LvlDesc"]) for row in staged.GetLayerByName("CadLayer")}
    assert rows["a_b_c_d"] == ("DASHED2", "Grenzen der Flur") and cut in rows


def test_what_the_save_of_a_dwg_leaves_out_is_said(tmp_path):
    """The drawing's own save may leave values out: a 1021 that follows no point of its own has no place in a DWG's
    extended data, which stores each point whole. The export says so, and the rest arrives as acad-ts reads it."""
    document = ('<CADXData><CADRegApp CADRegApp="SURVEY"><ADE>0</ADE>'
                "<DXFCode>1000</DXFCode><ColName>SURVEY_XDStr</ColName><Value>station 12</Value>"
                "<DXFCode>1011</DXFCode><ColName>SURVEY_XDPoint</ColName><Value>1.5,2.5,0</Value>"
                "<DXFCode>1021</DXFCode><ColName>SURVEY_XDDouble</ColName><Value>7.25</Value>"
                "</CADRegApp></CADXData>")
    store = tmp_path / "x.gpkg"
    one_layer_store(store, "lines", ogr.wkbLineString, [("XDList", S)], [("LINESTRING(0 0,10 5)", [document])])
    out = tmp_path / "x.dwg"
    made = export(f"{store}/lines", output=out, output_type="DWG_R2000")
    read = checker_json(XDATA, out)
    (handle,) = read
    assert read[handle] == {"SURVEY": [[1000, "station 12"], [1011, [1.5, 2.5, 0]]]}
    assert (f'warning: {out}: 1 value of extended data of "SURVEY" left out of the DWG 2000 drawing: a 1021 of '
            f"object {handle} is the coordinate of no point: a DWG stores each 1011 with its own 1021 and 1031"
            ) in made.stderr.splitlines()
