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
