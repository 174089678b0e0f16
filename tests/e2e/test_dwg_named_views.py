"""A drawing's named views cross between DXF and DWG with their values, as libredwg and ezdxf read them: a DXF seed's
views reach a DWG of every version, and a DWG seed's reach its DXF and come back. A DXF's user coordinate systems,
which a DWG is not given here, are counted."""

import json
import math
import re

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import CHECKERS, checker_json, export, export_dxf, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401


def views_of(path):
    """libredwg's reading of the named views of the DWG at `path`, by name."""
    return checker_json(CHECKERS / "dwg-views.mjs", path)["views"]


def as_read(view):
    """ezdxf's reading of a view in the names libredwg gives its values."""
    d = view.dxf
    return {"VIEWCTR": {"x": d.center[0], "y": d.center[1]}, "VIEWSIZE": d.height, "view_width": d.width,
            "VIEWDIR": dict(zip("xyz", d.direction)), "view_target": dict(zip("xyz", d.target)),
            "lens_length": d.focal_length, "front_clip_z": d.front_clipping, "back_clip_z": d.back_clipping}


def rounded(values):
    return json.loads(json.dumps(values), parse_float=lambda v: round(float(v), 9))


@pytest.mark.parametrize("version", ["R14", "R2000", "R2004", "R2007"])
def test_a_dxf_seeds_named_views_reach_the_dwg(tmp_path, nothing, version):  # noqa: F811
    doc = ezdxf.new("R2000")
    front = doc.views.new("Front", dxfattribs={"height": 50, "width": 80, "center": (10, 20), "direction": (0, -1, 0),
                                                "target": (1, 2, 3), "focal_length": 35, "view_twist": 30})
    doc.ucs.new("Tilted", dxfattribs={"origin": (5, 5, 0), "xaxis": (1, 0, 0), "yaxis": (0, 1, 0)})
    seed = tmp_path / "seed.dxf"
    doc.saveas(seed)
    out = tmp_path / "out.dwg"
    said = export([nothing], out, version, "--seed-file", seed).stderr
    release = "R14" if version == "R14" else version[1:]
    assert f"1 UCS record of the DXF left out of the DWG {release} drawing" in said
    read = views_of(out)
    assert set(read) == {"Front"}
    assert read["Front"].pop("twist_angle") == pytest.approx(math.radians(30))
    assert rounded(read["Front"]) == rounded({**as_read(front), "render_mode": 0})


@pytest.mark.parametrize("target", ["R2000", "R2007"])
def test_a_dwg_seeds_named_view_reaches_its_dxf_and_comes_back(tmp_path, nothing, target):  # noqa: F811
    seed = need_shared(DRAWINGS / "dwg" / "libredwg_example_2000.dwg")
    before = views_of(seed)
    assert set(before) == {"TEST"}
    dxf = tmp_path / "seeded.dxf"
    made = export_dxf([nothing], dxf, target, "--seed-file", seed)
    assert not re.search(r"\bVIEW\b", made.stderr), made.stderr
    doc = ezdxf.readfile(dxf)
    assert not doc.audit().has_errors
    (view,) = list(doc.views)
    assert view.dxf.name == "TEST"
    plain = {k: v for k, v in before["TEST"].items() if k not in ("twist_angle", "render_mode")}
    assert rounded(as_read(view)) == rounded(plain)
    back = tmp_path / "back.dwg"
    export([nothing], back, "R2000", "--seed-file", dxf)
    assert rounded(views_of(back)) == rounded(before)
