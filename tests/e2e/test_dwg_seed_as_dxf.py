"""Every real DWG of R14 to 2007 as the seed of a DXF, of its own version and of 2000: ezdxf opens the DXF and its
audit finds no error; its model space holds the kinds that acad-ts counts in the seed, but for those that a warning
names as left out; each solid, region and body holds the modeler text that libredwg reads in the seed, and each
paper-space viewport the window and view that acad-ts reads there. The DXF then seeds a DWG of the seed's version, in
which libredwg reads the same modeler text, multileaders, tolerances, wipeouts and lights as in the seed."""

import math
import re
from collections import Counter

import ezdxf
import pytest
from conftest import DRAWINGS, add_layer, need_shared
from conftest import run_mondrabex as run
from osgeo import ogr
from test_dwg_readers import TABLES, VERSIONS, census, checker_json, export, objects, readers_installed  # noqa: F401

DXF_VERSIONS = {code: name for name, code in VERSIONS.items()}
SEEDS = sorted((p.name, DXF_VERSIONS[p.read_bytes()[:6].decode("latin-1")])
               for p in (DRAWINGS / "dwg").glob("*.dwg") if p.read_bytes()[:6].decode("latin-1") in DXF_VERSIONS) \
    if (DRAWINGS / "dwg").is_dir() else [("libredwg_example_2000.dwg", "R2000")]
CASES = [(name, own, target) for name, own in SEEDS for target in sorted({own, "R2000"})]
LEFT_OUT = re.compile(r"(\d+) (\S+) (?:entity|entities) left out of the DXF")


@pytest.fixture(scope="module")
def nothing(tmp_path_factory):
    """A class without rows: the DXF holds the seed alone."""
    path = tmp_path_factory.mktemp("nothing") / "nothing.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "nothing", ogr.wkbPoint, [], [])
    dataset = None
    return f"{path}/nothing"


def modeler_text(entity):
    return "\n".join(entity.acis_data)


@pytest.mark.parametrize("name,own,target", CASES, ids=[f"{n[:-4]}-{t}" for n, _, t in CASES])
def test_a_real_dwg_seed_is_whole_in_a_dxf(tmp_path, nothing, name, own, target):
    seed = need_shared(DRAWINGS / "dwg" / name)
    out = tmp_path / "seeded.dxf"
    made = run("export-cad", "--in-features", nothing, "--output-type", f"DXF_{target}", "--output-file", out,
               "--seed-file", seed)
    assert made.returncode == 0, made.stdout + made.stderr
    left_out = Counter()
    for count, kind in LEFT_OUT.findall(made.stderr):
        left_out[kind] += int(count)

    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]

    # The kinds of the model space, each entity of the seed there or counted as left out.
    read = census(seed)
    counted = Counter(read["acad-ts"]["counts"])
    if own == "R2007":  # acad-ts reads no table of a 2007 file: libredwg counts them
        counted["ACAD_TABLE"] = read["libredwg"]["counts"].get("ACAD_TABLE", 0)
    counted = +counted
    # acad-ts reads a trace as a solid, where libdxfrw and ezdxf tell them apart
    found = Counter("SOLID" if e.dxftype() == "TRACE" else e.dxftype() for e in doc.modelspace())
    assert found + left_out == counted, (found, left_out, counted)

    # Each shape holds the seed's modeler text: libredwg gives the solids of the model space and the regions and
    # bodies of every block.
    before = objects(seed)
    shapes = {h: s for h, s in {**before["regions"], **before["solids"]}.items() if s["type"] not in left_out}
    written = {e.dxf.handle: e for e in doc.entitydb.values() if e.dxftype() in ("3DSOLID", "REGION", "BODY")}
    assert set(shapes) <= set(written)
    for handle, shape in shapes.items():
        assert modeler_text(written[handle]) == shape["data"].rstrip("\n"), handle

    # Each paper-space viewport holds its window and view as acad-ts reads them in the seed.
    if "VIEWPORT" not in left_out and own != "R14":
        read = before["acadTsViewports"]
        for v in doc.query("VIEWPORT"):
            if v.dxf.handle not in read:
                continue
            a = read[v.dxf.handle]
            assert (v.dxf.center[0], v.dxf.center[1], v.dxf.width, v.dxf.height) == pytest.approx(
                (a["center"]["x"], a["center"]["y"], a["width"], a["height"]))
            if target != "R14":
                assert (v.dxf.view_center_point[0], v.dxf.view_center_point[1], v.dxf.view_height) == pytest.approx(
                    (a["viewCenter"]["x"], a["viewCenter"]["y"], a["viewHeight"]))
                assert math.radians(v.dxf.view_twist_angle) == pytest.approx(a["twist"], abs=1e-12)
                assert sorted(v.frozen_layers) == sorted(a["frozen"])

    # The DXF as the seed of a DWG of the seed's own version: libredwg reads the same shapes there.
    back = tmp_path / "back.dwg"
    export([nothing], back, own, "--seed-file", out)
    again = objects(back)
    assert {**again["regions"], **again["solids"]} == shapes
    # And the multileaders, tolerances, wipeouts and lights, field by field, but for the style that a multileader
    # names, which the DXF lacks.
    for key, kind in (("multileaders", "MULTILEADER"), ("tolerances", "TOLERANCE"), ("wipeouts", "WIPEOUT"),
                      ("lights", "LIGHT")):
        if kind in left_out:
            continue
        styleless = [{h: {k: v for k, v in item.items() if k != "leaderStyleId"} for h, item in read[key].items()}
                     for read in (before, again)]
        assert styleless[1] == styleless[0], key
    # And the tables, their place, rows, columns and sizes as libredwg reads them, their cells as acad-ts does.
    if "ACAD_TABLE" not in left_out:
        tables = [checker_json(TABLES, path) for path in (seed, back)]
        shape = ("at", "rotation", "rows", "columns", "heights", "widths")
        assert [{h: {k: t[k] for k in shape} for h, t in read["libredwg"].items()} for read in tables[1:]] == \
            [{h: {k: t[k] for k in shape} for h, t in tables[0]["libredwg"].items()}]
        assert {h: t["cells"] for h, t in tables[1]["acadTs"].items()} == \
            {h: t["cells"] for h, t in tables[0]["acadTs"].items()}
