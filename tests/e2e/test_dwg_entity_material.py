"""What the model does not hold of an entity's common part crosses between DWG and DXF: its own material (a link of
2007 and later) and its transparency (2004 and later). A DXF seed's entity keeps its material in a DWG 2007, as
libredwg reads it; that DWG as the seed of a DXF gives both back, as ezdxf reads them; each version that lacks one
says how many entities went without it."""

import ezdxf
import pytest
from test_dwg_readers import export, export_dxf, objects, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401


@pytest.fixture
def seeded_2007(tmp_path, nothing):  # noqa: F811
    """A DWG 2007 made from a DXF whose line has a material of its own and a transparency, beside a plain line."""
    doc = ezdxf.new("R2007")
    material = doc.materials.new("Golden Sand")
    own = doc.modelspace().add_line((0, 0), (10, 5))
    own.dxf.material_handle = material.dxf.handle
    own.transparency = 0.5
    doc.modelspace().add_line((0, 5), (10, 0))
    seed = tmp_path / "seed.dxf"
    doc.saveas(seed)
    out = tmp_path / "seeded.dwg"
    export([nothing], out, "R2007", "--seed-file", seed)
    return seed, out, own.dxf.handle, material.dxf.handle


@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_a_dxf_seeds_entity_keeps_its_own_material(tmp_path, nothing, seeded_2007, version):  # noqa: F811
    seed, _, line, material = seeded_2007
    out = tmp_path / "out.dwg"
    said = export([nothing], out, version, "--seed-file", seed).stderr
    release = version[1:]
    if version == "R2007":
        assert objects(out)["materialsOfEntities"] == {line: material}
        assert "material of its layer" not in said
    else:
        assert objects(out)["materialsOfEntities"] == {}
        assert (f"1 entity written in the DWG {release} drawing with the material of its layer in place of its own: "
                "an entity names a material of its own only from DWG 2007 on") in said


@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_a_dwg_seeds_entity_gives_its_material_and_transparency_to_a_dxf(tmp_path, nothing, seeded_2007,  # noqa: F811
                                                                         version):
    _, dwg, line, material = seeded_2007
    out = tmp_path / "out.dxf"
    made = export_dxf([nothing], out, version, "--seed-file", dwg)
    said = made.stdout + made.stderr
    doc = ezdxf.readfile(out)
    assert not doc.audit().has_errors
    written = doc.entitydb[line]
    plain = next(e for e in doc.modelspace() if e.dxftype() == "LINE" and e.dxf.handle != line)
    assert plain.transparency == 0 and not plain.dxf.hasattr("material_handle")
    release = version[1:]
    assert written.dxf.get("material_handle") == (material if version == "R2007" else None)
    assert ("material of its layer in place of its own" in said) == (version != "R2007")
    if version == "R2000":
        assert written.transparency == 0
        assert f"1 entity written opaque in the DXF {release} drawing: transparency came with DXF 2004" in said
    else:
        assert written.transparency == pytest.approx(0.5, abs=0.01)
        assert "opaque" not in said


def test_a_change_of_version_counts_the_materials_it_cannot_name(tmp_path, nothing, seeded_2007):  # noqa: F811
    _, dwg, _, _ = seeded_2007
    out = tmp_path / "out.dwg"
    said = export([nothing], out, "R2004", "--seed-file", dwg).stderr
    assert "1 entity written in the DWG 2004 drawing with the material of its layer in place of its own" in said
