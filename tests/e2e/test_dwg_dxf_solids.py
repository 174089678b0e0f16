"""A DXF seed of a DWG carries its solids and regions: libredwg reads in the DWG the modeler text that ezdxf reads in
the DXF, in every version whose modeler is as new as the data, and a version whose modeler is older leaves the shapes
out by kind, with the drawing written."""

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import OBJECTS, census, checker_json, export, features, integrity, readers_installed  # noqa: F401

# The example drawing's solid and regions, of modeler data 400, as ezdxf reads them in the DXF its program saved.
SHAPES = "libredwg_example_2000.dxf"


@pytest.fixture(scope="module")
def seed(tmp_path_factory):
    shapes = [(e.dxftype(), e.sat) for e in ezdxf.readfile(need_shared(DRAWINGS) / "dxf" / SHAPES).modelspace()
              if e.dxftype() in ("3DSOLID", "REGION")]
    assert sorted(kind for kind, _ in shapes) == ["3DSOLID", "REGION", "REGION"]
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5))
    for kind, sat in shapes:
        shape = msp.add_3dsolid() if kind == "3DSOLID" else msp.add_region()
        shape.sat = sat
    path = tmp_path_factory.mktemp("seed") / "shapes.dxf"
    doc.saveas(path)
    return path


def modeler_texts(path):
    """The modeler text of each shape of the DXF as ezdxf reads it, by handle: its lines, each ended by a new line."""
    return {e.dxf.handle: (e.dxftype(), "".join(line + "\n" for line in e.sat))
            for e in ezdxf.readfile(path).modelspace() if e.dxftype() in ("3DSOLID", "REGION", "BODY")}


@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_the_solids_and_regions_of_a_dxf_seed_have_its_modeler_text_in_the_dwg(tmp_path, features, seed, version):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", seed)
    said = said.stdout + said.stderr
    assert "3DSOLID" not in said and "REGION" not in said, said
    integrity(out)
    read = checker_json(OBJECTS, out)
    shapes = {h: (s["type"], s["data"]) for h, s in {**read["solids"], **read["regions"]}.items()}
    assert shapes == modeler_texts(seed)
    counts = census(out)["acad-ts"]["counts"]
    assert (counts.get("3DSOLID"), counts.get("REGION")) == (1, 2)


def test_a_version_whose_modeler_is_older_leaves_the_shapes_out_by_kind(tmp_path, features, seed):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R14", "--seed-file", seed)
    said = said.stdout + said.stderr
    texts = modeler_texts(seed)
    solid = next(h for h, (kind, _) in texts.items() if kind == "3DSOLID")
    assert (f"1 3DSOLID object left out of the DWG R14 drawing: the shape {solid} holds modeler data of version 400, "
            "where a DWG R14 drawing holds 106 at most") in said, said
    assert "2 REGION objects left out of the DWG R14 drawing" in said, said
    integrity(out)
    for reader in census(out).values():
        assert reader["ok"], reader
        assert not {"3DSOLID", "REGION"} & set(reader["counts"]), reader
        assert reader["counts"].get("LINE", 0) >= 1, reader
