"""A DXF saved by a CAD program seeds a DWG with its visual styles and its draw orders. Each such DXF gives every
visual style two values that no DWG field holds (group 62 as 5, group 45 as 0), and the true colours of its edges and
silhouettes after their indexes (424, 425); libredwg reads the visual styles of our DWG as it reads them in the DWG
that the program saved of the same drawing. A draw order arrives pair by pair, as ezdxf reads it in the DXF."""

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import export, objects, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401

# The same drawing saved as DXF and as DWG by its program, in each version that holds visual styles.
PAIRS = [("libredwg_2000_PolyLine2D", "R2000"), ("libredwg_2004_Leader", "R2004"), ("libredwg_2007_Line", "R2007")]
# Values that the program's DXF gives otherwise than its DWG of the same drawing; the DWG written follows the DXF.
DXF_SAYS_OTHERWISE = {("libredwg_2004_Leader", "A3", "face_lighting_quality"): 3,
                      ("libredwg_2007_Line", "181", "edge_style"): 2}


@pytest.mark.parametrize("name,version", PAIRS, ids=[n for n, _ in PAIRS])
def test_a_programs_dxf_carries_its_visual_styles_with_their_colours(tmp_path, nothing, name, version):  # noqa: F811
    seed = need_shared(DRAWINGS / "dxf" / f"{name}.dxf")
    out = tmp_path / "seeded.dwg"
    made = export([nothing], out, version, "--seed-file", seed)
    assert "VISUALSTYLE" not in made.stdout + made.stderr
    expected = objects(DRAWINGS / "dwg" / f"{name}.dwg")["visualStyles"]
    for (drawing, handle, field), value in DXF_SAYS_OTHERWISE.items():
        if drawing == name:
            expected[handle][field] = value
    assert len(expected) >= 24
    assert objects(out)["visualStyles"] == expected


@pytest.mark.parametrize("name,version", [("ezdxf_wipeout_door", "R2007"), ("ezdxf_hatches_2", "R2000")])
def test_a_dxf_seed_keeps_its_draw_order(tmp_path, nothing, name, version):  # noqa: F811
    seed = need_shared(DRAWINGS / "dxf" / f"{name}.dxf")
    out = tmp_path / "seeded.dwg"
    made = export([nothing], out, version, "--seed-file", seed)
    assert "SORTENTSTABLE" not in made.stdout + made.stderr
    (table,) = ezdxf.readfile(seed).objects.query("SORTENTSTABLE")
    expected = [[entity, sort] for entity, sort in table.table.items() if entity != "0"]
    assert len(expected) >= 8
    assert objects(out)["drawOrders"] == {table.dxf.handle: expected}
