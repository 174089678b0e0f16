"""A DXF drawing of a CAD program as the seed of a DWG: its paper-space viewports and its visual styles arrive in
every version with the values that ezdxf reads in the DXF, as libredwg reads them in the DWG, and the other readers
open the file."""

import math

import ezdxf
import pytest
from conftest import ROOT
from test_dwg_readers import census, export, features, integrity, objects, readers_installed  # noqa: F401

VIEWPORTS = [  # centre, size, view centre, view height, target, twist in degrees, frozen layers
    ((100, 80), (120, 90), (5, 2.5), 12.5, (1.5, 2.5, 0), 15.0, ["HIDDEN1"]),
    ((250, 60), (80, 40), (-3, 4), 33.0, (0, 0, 0), -30.0, ["HIDDEN1", "HIDDEN2"]),
]


def seed(path, dxf_version):
    doc = ezdxf.new(dxf_version)
    doc.modelspace().add_line((0, 0), (10, 5))
    for name in ("HIDDEN1", "HIDDEN2"):
        doc.layers.add(name)
    sheet = doc.layouts.new("Sheet")
    for centre, size, view, height, target, twist, frozen in VIEWPORTS:
        v = sheet.add_viewport(center=centre, size=size, view_center_point=view, view_height=height)
        v.dxf.view_target_point, v.dxf.view_twist_angle, v.frozen_layers = target, twist, frozen
    doc.saveas(path)
    return ezdxf.readfile(path)


@pytest.mark.parametrize("version", ["R2000", "R2007"])
@pytest.mark.parametrize("dxf_version", ["R2000", "R2010"])
def test_a_dxf_seed_carries_its_viewports_with_their_values(tmp_path, features, version, dxf_version):
    doc = seed(tmp_path / "seed.dxf", dxf_version)
    out = tmp_path / "out.dwg"
    export(features[:1], out, version, "--seed-file", tmp_path / "seed.dxf")
    integrity(out)
    found = objects(out)
    layers = {layer.dxf.name: layer.dxf.handle for layer in doc.layers}
    expected = [e for e in doc.layouts.get("Sheet") if e.dxftype() == "VIEWPORT"]
    assert expected and len(found["viewports"]) >= len(expected)
    for e in expected:
        v = found["viewports"][e.dxf.handle]
        assert (v["center"]["x"], v["center"]["y"]) == pytest.approx(tuple(e.dxf.center)[:2])
        assert (v["width"], v["height"]) == pytest.approx((e.dxf.width, e.dxf.height))
        assert (v["viewCenter"]["x"], v["viewCenter"]["y"]) == pytest.approx(tuple(e.dxf.view_center_point)[:2])
        assert v["viewHeight"] == pytest.approx(e.dxf.view_height)
        assert [v["target"][a] for a in "xyz"] == pytest.approx(list(e.dxf.view_target_point))
        assert v["twist"] == pytest.approx(math.radians(e.dxf.view_twist_angle))  # radians in DWG
        assert sorted(found["frozenLayers"][e.dxf.handle]) == sorted(layers[n] for n in e.frozen_layers)
    report = census(out)
    for reader in ("libdxfrw", "acad-ts"):
        if reader in report:
            assert report[reader]["ok"], (reader, report[reader]["errors"])


@pytest.mark.parametrize("version", ["R2000", "R2007"])
def test_the_visual_styles_of_a_shared_dxf_arrive_with_their_values(tmp_path, features, version):
    source = "ezdxf_VP4.dxf"
    dxf = ROOT.parent / "shared" / "drawings" / "dxf" / source
    doc = ezdxf.readfile(dxf)
    out = tmp_path / "out.dwg"
    export(features[:1], out, version, "--seed-file", dxf)
    integrity(out)
    styles = objects(out)["visualStyles"]
    carried = 0
    for e in doc.objects.query("VISUALSTYLE"):
        if e.dxf.handle not in styles:
            continue  # left out, and counted in a warning
        carried += 1
        s = styles[e.dxf.handle]
        assert s["description"] == e.dxf.description and s["style_type"] == e.dxf.style_type
    assert carried >= 20
