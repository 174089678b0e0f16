"""A DXF drawing of a CAD program as the seed of a DWG: its paper-space viewports, visual styles and table styles
arrive in every version with the values that ezdxf reads in the DXF, as libredwg and acad-ts read them in the DWG,
and the file passes the container checks and opens in every reader."""

import math

import ezdxf
import pytest
from conftest import ROOT, need_shared
from ezdxf.lldxf.tagger import ascii_tags_loader, tag_compiler
from test_dwg_readers import census, export, features, integrity, objects, readers_installed  # noqa: F401

SHARED = ROOT.parent / "shared" / "drawings" / "dxf"
VIEWPORTS = [  # centre, size, view centre, view height, target, twist in degrees, frozen layers
    ((100, 80), (120, 90), (5, 2.5), 12.5, (1.5, 2.5, 0), 15.0, ["HIDDEN1"]),
    ((250, 60), (80, 40), (-3, 4), 33.0, (0, 0, 0), -30.0, ["HIDDEN1", "HIDDEN2"]),
]


def seed(path, dxf_version):
    """Two viewports of known values in a layout; R12 keeps a viewport's view in its extended data, as R14 does."""
    doc = ezdxf.new(dxf_version)
    doc.modelspace().add_line((0, 0), (10, 5))
    for name in ("HIDDEN1", "HIDDEN2"):
        doc.layers.add(name)
    sheet = doc.layouts.new("Sheet") if dxf_version != "R12" else doc.layout("Layout1")
    for centre, size, view, height, target, twist, frozen in VIEWPORTS:
        v = sheet.add_viewport(center=centre, size=size, view_center_point=view, view_height=height)
        v.dxf.view_target_point, v.dxf.view_twist_angle, v.frozen_layers = target, twist, frozen
    doc.saveas(path)
    doc = ezdxf.readfile(path)
    return doc, sorted((e for e in doc.query("VIEWPORT") if e.dxf.center[0] > 90), key=lambda e: e.dxf.center[0])


def xy(p):
    return [p["x"], p["y"]]


@pytest.mark.parametrize("version", ["R14", "R2000", "R2004", "R2007"])
@pytest.mark.parametrize("dxf_version", ["R12", "R2000", "R2010"])
def test_a_dxf_seed_carries_its_viewports_with_their_values(tmp_path, features, version, dxf_version):
    doc, expected = seed(tmp_path / "seed.dxf", dxf_version)
    out = tmp_path / "out.dwg"
    export(features[:1], out, version, "--seed-file", tmp_path / "seed.dxf")
    integrity(out)
    found = objects(out)
    layers = {layer.dxf.name: layer.dxf.handle for layer in doc.layers}
    assert len(expected) == 2
    for e, (_, _, view, height, target, twist, frozen) in zip(expected, VIEWPORTS):
        h = e.dxf.handle
        if dxf_version != "R12":  # ezdxf leaves the view of R12 in the extended data
            assert (list(e.dxf.view_center_point)[:2], e.dxf.view_height) == pytest.approx((list(view), height))
            assert (list(e.dxf.view_target_point), e.dxf.view_twist_angle) == pytest.approx((list(target), twist))
            assert e.frozen_layers == frozen
        for v in (found["viewports"][h], found["acadTsViewports"][h]):
            assert xy(v["center"]) == pytest.approx(list(e.dxf.center)[:2])
            assert (v["width"], v["height"]) == pytest.approx((e.dxf.width, e.dxf.height))
        if version == "R14":
            continue  # the view lies in the extended data, which neither reader reads as the view
        lib, acad = found["viewports"][h], found["acadTsViewports"][h]
        for v in (lib, acad):
            assert xy(v["viewCenter"]) == pytest.approx(list(view))
            assert v["viewHeight"] == pytest.approx(height)
            assert [v["target"][a] for a in "xyz"] == pytest.approx(list(target))
            if dxf_version != "R12":  # the extended data of R12 keeps the twist as it stands
                assert v["twist"] == pytest.approx(math.radians(twist))  # radians in DWG
        assert sorted(found["frozenLayers"][h]) == sorted(layers[n] for n in frozen)
        assert sorted(acad["frozen"]) == sorted(frozen)
    report = census(out)
    for reader in ("libdxfrw", "acad-ts"):
        assert report[reader]["ok"], (reader, report[reader]["errors"])


@pytest.mark.parametrize("version", ["R2000", "R2007"])
def test_a_shaded_viewport_is_left_out_of_an_older_version_and_said(tmp_path, features, version):
    doc = ezdxf.new("R2010")
    doc.modelspace().add_line((0, 0), (10, 5))
    layout = doc.layouts.get("Layout1")
    v = layout.add_viewport(center=(100, 80), size=(120, 90), view_center_point=(5, 2.5), view_height=12.5)
    v.dxf.render_mode, v.dxf.default_lighting_type = 3, 2  # shaded, under lights of its own
    layout.dxf_layout.dxf.viewport_handle = v.dxf.handle
    doc.saveas(tmp_path / "seed.dxf")
    out = tmp_path / "out.dwg"
    made = export(features[:1], out, version, "--seed-file", tmp_path / "seed.dxf")
    integrity(out)
    found = objects(out)
    said = made.stdout + made.stderr
    if version == "R2000":
        assert v.dxf.handle not in found["viewports"]
        assert "1 VIEWPORT entity left out of the DWG 2000 drawing: the viewport" in said
        # nothing written names it
        assert all(layout["lastViewport"] != v.dxf.handle for layout in found["layouts"].values())
    else:
        assert found["viewports"][v.dxf.handle]["renderMode"] == 3
        assert found["layouts"][layout.dxf_layout.dxf.handle]["lastViewport"] == v.dxf.handle
        assert "VIEWPORT" not in said


def tags_of(path, kind):
    """ezdxf's reading of the tags of each object of the kind, by handle."""
    with open(path, encoding="utf-8", errors="replace") as f:
        tags = list(tag_compiler(iter(ascii_tags_loader(f))))
    found, current = {}, None
    for t in tags:
        if t.code == 0:
            current = [] if t.value == kind else None
        elif current is not None:
            if t.code == 5:
                found[t.value] = current
            current.append((t.code, t.value))
    return found


# The fields of a visual style of the 2010 form: its properties in order, each ending in a tag of code 176.
VISUAL_PROPERTIES = {0: "face_lighting_model", 1: "face_lighting_quality", 2: "face_color_mode", 7: "edge_model",
                     8: "edge_style", 13: "edge_crease_angle", 17: "edge_width", 18: "edge_overhang",
                     19: "edge_jitter", 21: "edge_silhouette_width", 25: "display_settings"}


@pytest.mark.parametrize("version", ["R2000", "R2007"])
def test_the_styles_of_a_shared_dxf_arrive_with_their_values(tmp_path, features, version):
    dxf = need_shared(SHARED / "ezdxf_VP4.dxf")
    doc = ezdxf.readfile(dxf)
    out = tmp_path / "out.dwg"
    made = export(features[:1], out, version, "--seed-file", dxf)
    integrity(out)
    found = objects(out)
    styles, tags = found["visualStyles"], tags_of(dxf, "VISUALSTYLE")
    for e in doc.objects.query("VISUALSTYLE"):
        h = e.dxf.handle
        if h not in styles:  # left out, and said so
            assert "VISUALSTYLE objects left out" in made.stderr + made.stdout
            continue
        s = styles[h]
        assert (s["description"], s["style_type"]) == (e.dxf.description, e.dxf.style_type)
        listed = [c for c, _ in tags[h]].index(70, [c for c, _ in tags[h]].index(70) + 1)
        properties, current = [], []
        for code, value in tags[h][listed + 1:]:
            if code == 176:
                properties.append(current)
                current = []
            else:
                current.append(value)
        for place, name in VISUAL_PROPERTIES.items():
            assert s[name] == pytest.approx(properties[place][0]), (h, name)
    assert len(styles) >= 20
    # The table style: carried into 2007, which holds its rows' data formats; left out of 2000, which does not.
    table = next(iter(doc.objects.query("TABLESTYLE")))
    values = dict(t for t in table.xtags.subclasses[-1][1:8])
    if version == "R2007":
        s = found["tableStyles"][table.dxf.handle]
        assert (s["flow_direction"], s["flags"]) == (values[70], values[71])
        assert (s["horiz_cell_margin"], s["vert_cell_margin"]) == pytest.approx((values[40], values[41]))
        assert s["num_rowstyles"] == 3
        # Its cell style map, which its extension dictionary holds, with each cell style's format.
        for h, tags in tags_of(dxf, "CELLSTYLEMAP").items():
            values = [v for c, v in tags if c not in (5, 102, 330, 100)]
            cells = found["cellStyleMaps"][h]
            assert len(cells) == values[0]
            starts = [i for i, v in enumerate(values) if v == "TABLEFORMAT_BEGIN"]
            names = [i for i, v in enumerate(values) if v == "CELLSTYLE_BEGIN"]
            margins = [i for i, v in enumerate(values) if v == "CELLMARGIN_BEGIN"]
            for cell, start, name, margin in zip(cells, starts, names, margins):
                type_, flags, _, merging = values[start + 1:start + 5]  # 90, 170, 91 (overrides), 92
                assert (cell["type"], cell["data_flags"], cell["merge_flags"]) == (type_, flags, merging)
                assert (cell["id"], cell["class"], cell["name"]) == tuple(values[name + 1:name + 4])
                assert (cell["vert_margin"], cell["horiz_margin"]) == pytest.approx(tuple(values[margin + 1:margin + 3]))
    else:
        assert table.dxf.handle not in found["tableStyles"]
        assert "TABLESTYLE object left out of the DWG 2000 drawing: the table style" in made.stderr + made.stdout
    report = census(out)
    for reader in ("libredwg", "libdxfrw", "acad-ts"):
        assert report[reader]["ok"], (reader, report[reader]["errors"])
