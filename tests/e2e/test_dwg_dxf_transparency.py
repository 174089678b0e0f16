"""The transparency and true colours of the entities of a DXF seed cross into the DWG written from it, as libredwg
reads them, from 2004 on; before 2004 the drawing is written opaque and in colour indexes, and a warning says how many
entities lost theirs. A book colour's name, which a DXF gives without the colour object a DWG links, is counted."""

import ezdxf
import pytest
from conftest import add_layer
from conftest import run_mondrabex as run
from drawing_checks import dwg_entities as entities
from ezdxf.colors import aci2rgb
from osgeo import ogr

ogr.UseExceptions()


@pytest.fixture(autouse=True)
def export_cad_built(tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")


def seeded(tmp_path, doc, version, rows):
    """What the export of `rows` (points) into a DWG of `version` seeded by the DXF of `doc` says, and libredwg's
    reading of every entity of the DWG."""
    seed = tmp_path / "seed.dxf"
    doc.saveas(seed)
    points = tmp_path / "points.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(points))
    add_layer(dataset, "added", ogr.wkbPoint, [], rows)
    dataset = None
    out = tmp_path / "out.dwg"
    made = run("export-cad", "--in-features", f"{points}/added", "--output-type", f"DWG_{version}",
               "--output-file", out, "--seed-file", seed)
    assert made.returncode == 0, made.stdout + made.stderr
    return made.stdout + made.stderr, entities(out)


@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_the_transparency_of_a_dxf_seeds_entities_crosses_into_the_dwg(tmp_path, version):
    doc = ezdxf.new("R2004", setup=True)
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (10, 5), dxfattribs={"color": 3})
    line.transparency = 0.5
    dimension = msp.add_aligned_dim(p1=(0, 0), p2=(10, 5), distance=2)
    dimension.render()
    dimension.dimension.transparency = 0.25
    msp.add_circle((20, 0), 2)  # opaque
    said, found = seeded(tmp_path, doc, version, [("POINT(1 2)", [])])
    # libredwg gives the transparency as its kind (2, by value) and its opacity, 0 to 255.
    read = {h: (found[h]["transparencyType"], found[h]["transparency"])
            for h in (line.dxf.handle, dimension.dimension.dxf.handle)}
    circle = next(e for e in found.values() if e["type"] == "CIRCLE")
    assert (circle["transparencyType"], circle["transparency"]) == (0, 0)
    if version == "R2000":
        assert set(read.values()) == {(0, 0)}
        assert "2 entities written opaque in the DWG 2000 drawing: transparency came with DWG 2004" in said
    else:
        assert read == {line.dxf.handle: (2, 127), dimension.dimension.dxf.handle: (2, 191)}
        assert "opaque" not in said


@pytest.mark.parametrize("version", ["R14", "R2000", "R2004", "R2007"])
def test_a_true_colour_of_a_book_crosses_into_the_dwg_or_its_nearest_index_with_a_warning(tmp_path, version):
    doc = ezdxf.new("R2004", setup=True)
    msp = doc.modelspace()
    booked = msp.add_line((0, 0), (10, 5))
    booked.rgb = (0x33, 0x66, 0xCC)
    booked.dxf.color_name = "RAL$RAL 5005"
    indexed = msp.add_line((0, 0), (5, 10), dxfattribs={"color": 3})
    said, found = seeded(tmp_path, doc, version, [])
    assert found[indexed.dxf.handle]["colorIndex"] == 3
    release = "R14" if version == "R14" else version[1:]
    assert (f"1 entity written in the DWG {release} drawing with its colour but without the name of its book "
            "colour") in said
    if version in ("R14", "R2000"):
        # The index nearest to the true colour in ezdxf's palette.
        nearest = min(range(1, 256), key=lambda i: sum((a - b) ** 2 for a, b in zip(aci2rgb(i), (0x33, 0x66, 0xCC))))
        assert found[booked.dxf.handle]["colorIndex"] == nearest
        assert f"1 entity written in the DWG {release} drawing with the colour index nearest to its true colour" in said
    else:
        assert found[booked.dxf.handle]["color"] == 0x3366CC
        assert "nearest" not in said
