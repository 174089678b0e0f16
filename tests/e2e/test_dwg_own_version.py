"""A real drawing appended to in its own version keeps every entity it had as it had it: libredwg reads each field of
each entity of every block of the result as it reads it in the drawing, the box that a text's lines fill and the
transparency of an entity included, which the drawing model does not hold and a save must not write anew."""

import shutil

import pytest
from conftest import add_layer
from conftest import run_mondrabex as run
from drawing_checks import dwg_entities as entities
from osgeo import ogr

ogr.UseExceptions()


@pytest.fixture(autouse=True)
def export_cad_built(tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")


# Drawings of a CAD program whose texts name the box their lines fill, and whose texts of tables are transparent by
# block.
@pytest.mark.parametrize("name, version", [("libredwg_example_2004.dwg", "R2004"),
                                           ("libredwg_example_2007.dwg", "R2007")])
def test_an_own_version_save_keeps_each_entity_as_it_was(tmp_path, drawings, name, version):
    original = drawings / "dwg" / name
    points = tmp_path / "points.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(points))
    add_layer(dataset, "added", ogr.wkbPoint, [], [("POINT(1 2)", [])])
    dataset = None
    out = tmp_path / name
    shutil.copyfile(original, out)
    made = run("export-cad", "--in-features", f"{points}/added", "--output-type", f"DWG_{version}",
               "--output-file", out, "--append-to-existing", "true")
    assert made.returncode == 0, made.stdout + made.stderr
    before, after = entities(original), entities(out)
    texts = [e for e in before.values() if e["type"] == "MTEXT"]
    assert any(e["extentsWidth"] > 0 for e in texts) and any(e["transparencyType"] == 1 for e in texts)
    changed = {}
    for handle, was in before.items():
        now = after.get(handle)
        assert now is not None, (handle, was["type"])
        for field, value in was.items():
            if now.get(field) != value:
                changed.setdefault(f"{was['type']}.{field}", []).append((handle, value, now.get(field)))
    assert not changed, {k: v[:3] for k, v in changed.items()}
    assert len(after) == len(before) + 1
