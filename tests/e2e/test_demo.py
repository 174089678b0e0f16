"""scripts/demo on the build under test: the town it writes, read back with ezdxf and GDAL."""

import os
import subprocess

import pytest
from conftest import COMMAND, ROOT, BUILD_DIR
from osgeo import ogr

ezdxf = pytest.importorskip("ezdxf")
pytest.importorskip("matplotlib")
from ezdxf import recover  # noqa: E402

ogr.UseExceptions()


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    out = tmp_path_factory.mktemp("demo")
    result = subprocess.run([str(ROOT / "scripts" / "demo"), str(out)], capture_output=True, text=True, timeout=600,
                            env={**os.environ, "MBX_BUILD_DIR": str(BUILD_DIR)})
    assert result.returncode == 0, result.stdout + result.stderr
    return out


def by_layer(doc):
    layers = {}
    for entity in doc.modelspace():
        layers.setdefault(entity.dxf.layer, []).append(entity)
    return layers


def bulges(polyline):
    if polyline.dxftype() == "LWPOLYLINE":
        return [b for _, _, b in polyline.get_points("xyb")]
    if polyline.dxftype() == "POLYLINE":
        return [v.dxf.bulge for v in polyline.vertices]
    return []  # a straight road is a line


def test_the_drawing_holds_the_town(demo):
    doc, auditor = recover.readfile(str(demo / "town.dxf"))
    assert not auditor.has_errors, [str(e) for e in auditor.errors]
    layers = by_layer(doc)
    assert {"Roads", "Lanes", "Parcels", "Park", "Buildings", "Labels", "Trees"} <= set(layers)
    assert {e.dxf.color for e in layers["Roads"]} == {1}
    assert {e.dxf.color for e in layers["Buildings"]} == {5}
    # True arcs: Main Street's bend is a quarter circle (bulge tan(90°/4)), the market circle two half circles.
    road_bulges = [abs(b) for road in layers["Roads"] for b in bulges(road)]
    assert sum(abs(b - 0.41421356) < 1e-6 for b in road_bulges) == 1
    assert sum(abs(b - 1.0) < 1e-9 for b in road_bulges) == 2
    # Holes: the park's pond and two courtyards are rings of their own.
    assert len(layers["Park"]) == 2
    assert len(layers["Buildings"]) == 7
    texts = sorted(e.dxf.text for e in layers["Labels"] if e.dxftype() == "TEXT")
    assert texts == sorted(["Main Street", "Main Street", "Mill Lane", "Station Road", "Market", "Town Park", "Pond",
                            "Town Hall"])
    turned = [e for e in layers["Labels"] if e.dxftype() == "TEXT" and abs(e.dxf.rotation - 90.0) < 1e-6]
    assert len(turned) == 1
    assert len(layers["Trees"]) == 8 and {e.dxftype() for e in layers["Trees"]} == {"POINT"}
    assert (demo / "town.png").stat().st_size > 10000


def test_the_dwg_is_a_2000_drawing(demo):
    assert (demo / "town.dwg").read_bytes()[:6] == b"AC1015"


@pytest.mark.parametrize("staging", ["town_dxf.gdb", "town_dwg.gdb"])
def test_both_drawings_import_again(demo, staging):
    dataset = ogr.Open(str(demo / staging))
    counts = {name: dataset.GetLayerByName(name).GetFeatureCount() for name in ("Line", "Area", "Point")}
    # 6 roads and lanes and 14 rings of parcels and buildings are lines; every closed one is also an area, the
    # market circle of two half circles too. Labels and trees are points.
    assert counts == {"Line": 20, "Area": 15, "Point": 16}
    line = dataset.GetLayerByName("Line")
    kept_arcs = sum("CIRCULARSTRING" in f.GetGeometryRef().ExportToIsoWkt() for f in line)
    assert kept_arcs >= 3
    layers = {f["LyrName"] for f in dataset.GetLayerByName("CadLayer")}
    assert {"Roads", "Parcels", "Labels"} <= layers
