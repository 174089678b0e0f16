"""What export-cad writes as DWG, read by three independent open readers (tests/checkers, installed by
scripts/install-deps): in every version, a new drawing, a real drawing appended to and a real drawing as the seed of
another version. Each reader must open each file without error, count the same entities by kind, and read back the
coordinates, layers and texts of the source features, which our own reader could not prove: it shares each record's
field list with the writer."""

import json
import math
import os
import re
import shutil
import subprocess
from collections import Counter

import pytest
from conftest import BUILD_DIR, ROOT, add_layer
from conftest import run_mondrabex as run
from osgeo import ogr

ogr.UseExceptions()
CHECKERS = ROOT / "tests" / "checkers"
CENSUS = CHECKERS / "dwg-census.mjs"
OBJECTS = CHECKERS / "dwg-objects.mjs"
ANNOTATION = CHECKERS / "dwg-annotation.mjs"
TABLES = CHECKERS / "dwg-tables.mjs"
INTEGRITY = ROOT.parent / "shared" / "checkers" / "dwg_integrity.py"
VERSIONS = {"R14": "AC1014", "R2000": "AC1015", "R2004": "AC1018", "R2007": "AC1021"}
# Small real drawings, one of each version, to append to and to seed another version with.
REAL = {"R14": "libredwg_r14_v.dwg", "R2000": "libredwg_sample_2000.dwg", "R2004": "libredwg_2004_Line.dwg",
        "R2007": "libredwg_2007_Line.dwg"}

# One feature per kind, each on a layer of its own, so that what a reader gives back is found by its layer. The
# expected shapes are those the census reports: points as [x, y, z], angles in radians.
S, R = ogr.OFTString, ogr.OFTReal
FIELDS = [("Layer", S), ("CadType", S), ("TxtValue", S), ("TxtHt", R), ("TxtRotate", R)]
FEATURES = [
    ("k_line", "LINESTRING(1 2,31 -7)", "Line", None, None, None, "LINE",
     {"start": [1, 2, 0], "end": [31, -7, 0]}),
    ("k_point", "POINT(7.25 8.5)", "Point", None, None, None, "POINT", {"at": [7.25, 8.5, 0]}),
    ("k_polyline", "LINESTRING(0 0,10 0,10 5,4 9)", None, None, None, None, "LWPOLYLINE",
     {"closed": False, "vertices": [{"x": 0, "y": 0, "bulge": 0}, {"x": 10, "y": 0, "bulge": 0},
                                    {"x": 10, "y": 5, "bulge": 0}, {"x": 4, "y": 9, "bulge": 0}]}),
    ("k_bulge", "COMPOUNDCURVE((0 20,10 20),CIRCULARSTRING(10 20,15 25,20 20))", None, None, None, None, "LWPOLYLINE",
     {"closed": False, "vertices": [{"x": 0, "y": 20, "bulge": 0}, {"x": 10, "y": 20, "bulge": -1},
                                    {"x": 20, "y": 20, "bulge": 0}]}),
    ("k_area", "POLYGON((40 0,50 0,50 10,40 10,40 0))", None, None, None, None, "LWPOLYLINE",
     {"closed": True, "vertices": [{"x": 40, "y": 0, "bulge": 0}, {"x": 40, "y": 10, "bulge": 0},
                                   {"x": 50, "y": 10, "bulge": 0}, {"x": 50, "y": 0, "bulge": 0}]}),  # clockwise
    ("k_circle", "CURVEPOLYGON(CIRCULARSTRING(64 5,56 5,64 5))", "Circle", None, None, None, "CIRCLE",
     {"center": [60, 5, 0], "radius": 4}),
    ("k_arc", "CIRCULARSTRING(73 0,70 3,67 0)", "Arc", None, None, None, "ARC",
     {"center": [70, 0, 0], "radius": 3, "startAngle": 0, "endAngle": math.pi}),
    ("k_text", "POINT(15 15)", "Text", "Rathaus ÄÖÜ", 2.5, 30.0, "TEXT",
     {"at": [15, 15], "height": 2.5, "rotation": math.radians(30), "text": "Rathaus ÄÖÜ"}),
    ("k_mtext", "POINT(15 30)", "MText", "Zweite Zeile", 1.5, None, "MTEXT", {}),
    ("k_3d", "LINESTRING Z(0 40 1,5 45 2,9 41 3)", "3d Polyline", None, None, None, "POLYLINE", {}),
]


@pytest.fixture(autouse=True)
def readers_installed(tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")
    # The readers are part of the test setup, as scripts/install-deps puts them there: missing, the test fails.
    assert shutil.which("node"), "node is missing; scripts/install-deps installs it"
    assert (CHECKERS / "node_modules" / "@mlightcad" / "libdxfrw-web").is_dir(), \
        "the DWG readers are missing; scripts/install-deps installs them"


@pytest.fixture(scope="module")
def features(tmp_path_factory):
    path = tmp_path_factory.mktemp("features") / "kinds.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    for layer, wkt, cad_type, text, height, rotation, _, _ in FEATURES:
        add_layer(dataset, layer, ogr.wkbUnknown, FIELDS, [(wkt, [layer, cad_type, text, height, rotation])])
    dataset = None
    return [f"{path}/{layer}" for layer, *_ in FEATURES]


@pytest.fixture(scope="module")
def one_class(tmp_path_factory):
    """The features as one class, so that a new drawing of them is written once: a fault of the writer that a second
    save through our reader would undo shows."""
    path = tmp_path_factory.mktemp("one") / "all.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "all", ogr.wkbUnknown, FIELDS,
              [(wkt, [layer, cad_type, text, height, rotation])
               for layer, wkt, cad_type, text, height, rotation, _, _ in FEATURES])
    dataset = None
    return [f"{path}/all"]


def census(path):
    """Each reader's report of the file: ok, errors, counts by kind, entities with their shapes."""
    done = subprocess.run(["node", str(CENSUS), "--entities", str(path)], capture_output=True, text=True,
                          timeout=300, env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.stdout, done.stderr
    return json.loads(done.stdout)


def close(found, expected, where):
    """Numbers within 1e-9 of each other (relative to their size), through lists and dictionaries alike."""
    if isinstance(expected, dict):
        assert isinstance(found, dict) and set(expected) <= set(found), (where, found, expected)
        for key, value in expected.items():
            close(found[key], value, f"{where}.{key}")
    elif isinstance(expected, list):
        assert isinstance(found, list) and len(found) == len(expected), (where, found, expected)
        for i, (f, e) in enumerate(zip(found, expected)):
            close(f, e, f"{where}[{i}]")
    elif isinstance(expected, (int, float)) and not isinstance(expected, bool):
        assert isinstance(found, (int, float)), (where, found, expected)
        assert math.isclose(found, expected, rel_tol=1e-9, abs_tol=1e-9), (where, found, expected)
    else:
        assert found == expected, (where, found, expected)


def angle_close(found, expected):
    turn = (found - expected) % (2 * math.pi)
    return min(turn, 2 * math.pi - turn) < 1e-9


def by_value(entity):
    """An entity as one reader gives it, its numbers to 12 significant digits, as text that can be counted."""
    def rounded(value):
        if isinstance(value, dict):
            return {k: rounded(v) for k, v in value.items()}
        if isinstance(value, list):
            return [rounded(v) for v in value]
        if isinstance(value, float):
            return float(f"{value:.12g}") + 0.0  # no negative zero
        return value
    return json.dumps(rounded(entity), sort_keys=True)


def check_new_features(report, before=None):
    """Every reader opened the file, and beside what it read of the original (`before`) it reads each feature once,
    of its kind, on its layer, with its coordinates and text. Every entity of the original is read again by each
    reader with the same kind, layer, coordinates and text, not only counted."""
    added = Counter(kind for *_, kind, _ in FEATURES)
    for name, seen in report.items():
        assert seen["ok"], (name, seen["errors"])
        expected = Counter(before[name]["counts"]) if before else Counter()
        expected.update(added)
        assert Counter(seen["counts"]) == expected, name
        if before:  # of the kinds it still counts: a test takes out of `before` the kinds left out of the file
            kept = Counter(by_value(e) for e in before[name].get("entities", []) if e["type"] in before[name]["counts"])
            lost = kept - Counter(by_value(e) for e in seen["entities"])
            assert not lost, (name, sorted(lost)[:5])
        assert {layer for layer, *_ in FEATURES} <= set(seen["layers"]), name
        for layer, _, _, _, _, _, kind, shape in FEATURES:
            mine = [e for e in seen["entities"] if e["layer"] == layer]
            assert [e["type"] for e in mine] == [kind], (name, layer, mine)
            entity = dict(mine[0])
            if kind == "ARC":  # one reader may give the angles in another turn
                for key in ("startAngle", "endAngle"):
                    assert angle_close(entity.pop(key), shape[key]), (name, layer, mine)
                shape = {k: v for k, v in shape.items() if k not in ("startAngle", "endAngle")}
            close(entity, shape, f"{name} {layer}")


def integrity(path):
    if INTEGRITY.exists():
        done = subprocess.run(["/usr/bin/python3", str(INTEGRITY), str(path)], capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr


def export(features, out, version, *extra):
    made = run("export-cad", "--in-features", *features, "--output-type", f"DWG_{version}", "--output-file", out,
               *extra)
    assert made.returncode == 0, made.stdout + made.stderr
    return made


def export_dxf(features, out, version, *extra):
    """The export of `features` into a DXF of `version`, which must succeed."""
    made = run("export-cad", "--in-features", *features, "--output-type", f"DXF_{version}", "--output-file", out,
               *extra)
    assert made.returncode == 0, made.stdout + made.stderr
    return made


@pytest.mark.parametrize("inputs", ["a class per kind", "one class"])
@pytest.mark.parametrize("version", VERSIONS)
def test_a_new_drawing_reads_the_same_in_every_reader(tmp_path, features, one_class, version, inputs):
    out = tmp_path / "new.dwg"
    export(one_class if inputs == "one class" else features, out, version)
    integrity(out)
    report = census(out)
    assert {seen["version"] for name, seen in report.items() if name != "libredwg"} <= {VERSIONS[version],
                                                                                         f"DRW_{VERSIONS[version]}",
                                                                                         f"AC{VERSIONS[version][2:]}"}
    check_new_features(report)


@pytest.mark.parametrize("version", VERSIONS)
def test_a_real_drawing_appended_to_keeps_its_entities_in_every_reader(tmp_path, features, drawings, version):
    original = drawings / "dwg" / REAL[version]
    out = tmp_path / "appended.dwg"
    shutil.copyfile(original, out)
    export(features, out, version, "--append-to-existing", "true")
    integrity(out)
    check_new_features(census(out), before=census(original))


# A real drawing whose every object the model holds, used as the seed of each other version.
SEED = "libredwg_2000_entities-2d.dwg"


@pytest.mark.parametrize("version", [v for v in VERSIONS if v != "R2000"])
def test_a_real_seed_in_another_version_keeps_its_entities_in_every_reader(tmp_path, features, drawings, version):
    seed = drawings / "dwg" / SEED
    out = tmp_path / "seeded.dwg"
    export(features, out, version, "--seed-file", seed)
    integrity(out)
    check_new_features(census(out), before=census(seed))


# Real seeds of other versions, each down another path of a change of version: the file's dictionaries, variables
# and layouts carried across; kinds the target lacks left out and counted in a warning; a kind nobody here decodes
# refusing the change by name, with the target untouched.
def objects(path):
    """libredwg's reading of the file's dictionaries, extension records and layouts, by handle."""
    return checker_json(OBJECTS, path)


def check_objects_kept(seed, out, grown=()):
    """What libredwg reads of the seed's dictionaries, extension records and layouts, it reads the same in the
    result: a dictionary may only lose the entries of objects left out, and those named in `grown` (by handle) may
    gain entries that the newer version needs. Returns how many of the seed's objects came back."""
    before, after = objects(seed), objects(out)
    kept = 0
    for handle, entries in before["dictionaries"].items():
        now = after["dictionaries"].get(handle)
        if now is None:
            continue  # left out with its owner
        for name, item in now.items():
            assert entries.get(name, item if handle in grown else None) == item, (handle, name, entries, now)
        kept += 1
    for handle, value in before["layouts"].items():
        if handle in after["layouts"]:
            assert after["layouts"][handle] == value, handle
            kept += 1
    for handle, items in before["xrecords"].items():
        now = after["xrecords"].get(handle)
        if now is None:
            continue
        # A value that named an object left out names none.
        assert [(i["code"], i["value"]) for i in now] == [
            (i["code"], "0" if is_handle_code(i["code"]) and j["value"] == "0" else i["value"])
            for i, j in zip(items, now)], handle
        kept += 1
    return kept


def is_handle_code(code):
    return code in (5, 105) or 320 <= code <= 369 or 390 <= code <= 399 or 480 <= code <= 481


def test_a_real_seed_carries_its_own_objects_into_another_version(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_r14_v.dwg"  # a variable dictionary; layouts and materials made anew
    out = tmp_path / "seeded.dwg"
    made = export(features, out, "R2004", "--seed-file", seed)
    # Only the settings that 2000 moved out of the drawing are left out.
    assert [line for line in (made.stdout + made.stderr).splitlines()
            if "left out" in line and "header variables" not in line] == []
    integrity(out)
    check_new_features(census(out), before=census(seed))
    before = objects(seed)
    root = next(h for h, d in before["dictionaries"].items() if "ACAD_GROUP" in d)
    assert check_objects_kept(seed, out, grown={root}) == len(before["dictionaries"]) + len(before["xrecords"])
    assert {"ACAD_LAYOUT", "ACAD_MATERIAL"} <= set(objects(out)["dictionaries"][root])


def test_a_real_seed_leaves_out_what_the_older_version_lacks_and_says_so(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2007_Helix.dwg"  # no R14 drawing here holds a helix
    out = tmp_path / "seeded.dwg"
    made = export(features, out, "R14", "--seed-file", seed)
    said = made.stdout + made.stderr
    assert ("1 HELIX object left out of the DWG R14 drawing: the kind is written only from DWG 2000 on, the first "
            "version known to hold it") in said, said
    for kind in ("TABLESTYLE", "CELLSTYLEMAP", "MLEADERSTYLE", "VISUALSTYLE", "SCALE"):
        assert f" {kind} " not in said, said  # the styles and scales go down with the drawing
    integrity(out)
    before = census(seed)
    for seen in before.values():
        seen["counts"].pop("HELIX", None)  # the helix alone is gone from model space
    check_new_features(census(out), before=before)
    # Texts of extension records and dictionaries turn from UTF-16 into the drawing's code page and read the same.
    assert check_objects_kept(seed, out) > 20
    # Every visual style is kept under its own handle.
    seen, kept = objects(seed)["dictionaries"], objects(out)["dictionaries"]
    styles = next(d["ACAD_VISUALSTYLE"] for d in seen.values() if "ACAD_GROUP" in d)
    assert len(seen[styles]) > 20 and kept[styles] == seen[styles]


def test_a_kind_that_came_after_2007_is_left_out_of_a_newer_version_too(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2004_Underlay.dwg"  # three PDF underlays of one definition
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R2007", "--seed-file", seed)
    said = said.stdout + said.stderr
    for what in ("3 PDFUNDERLAY objects", "1 PDFDEFINITION object"):
        assert (f"{what} left out of the DWG 2007 drawing: the kind came after DWG 2007, the latest version "
                "written") in said, said
    integrity(out)
    before = census(seed)
    assert before["acad-ts"]["counts"].get("PDFUNDERLAY") == 3
    for seen in before.values():
        seen["counts"].pop("PDFUNDERLAY", None)
    check_new_features(census(out), before=before)
    # The definitions' dictionary stays, without the entry of the definition left out.
    seen, kept = objects(seed)["dictionaries"], objects(out)["dictionaries"]
    definitions = next(d["ACAD_PDFDEFINITIONS"] for d in seen.values() if "ACAD_GROUP" in d)
    assert len(seen[definitions]) == 1 and kept[definitions] == {}
    assert check_objects_kept(seed, out) > 20


SURFACES = ("PLANESURFACE", "EXTRUDEDSURFACE", "SWEPTSURFACE", "REVOLVEDSURFACE", "LOFTEDSURFACE")


def test_surfaces_are_left_out_where_their_modeler_data_cannot_go_and_refuse_a_newer_version(tmp_path, features,
                                                                                             drawings):
    seed = drawings / "dwg" / "libredwg_2004_Surface.dwg"  # one surface of each kind, and two meshes
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R2000", "--seed-file", seed)
    said = said.stdout + said.stderr
    for kind in SURFACES:
        assert re.search(rf"1 {kind} object left out of the DWG 2000 drawing: the shape [0-9A-F]+ holds modeler data "
                         "of version 20800, where a DWG 2000 drawing holds 400 at most", said), (kind, said)
    assert "2 MESH objects left out of the DWG 2000 drawing: the kind came after DWG 2007" in said, said
    integrity(out)
    before = census(seed)
    assert all(before["acad-ts"]["counts"].get(kind) == 1 for kind in SURFACES)
    for seen in before.values():
        for kind in SURFACES + ("MESH",):
            seen["counts"].pop(kind, None)
    check_new_features(census(out), before=before)
    # 2007 holds surfaces, but no drawing shows how it lays out their own fields: refused, and nothing written.
    newer = tmp_path / "newer.dwg"
    made = run("export-cad", "--in-features", *features, "--output-type", "DWG_R2007", "--output-file", newer,
               "--seed-file", seed)
    assert made.returncode != 0
    assert "SURFACE" in made.stdout + made.stderr and "DWG 2007" in made.stdout + made.stderr
    assert not newer.exists()


def test_a_style_whose_colour_an_older_version_cannot_hold_is_left_out_and_said(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2004_Leader.dwg"  # a visual style with a grey that no index colour is
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R2000", "--seed-file", seed)
    said = said.stdout + said.stderr
    assert ("1 VISUALSTYLE object left out of the DWG 2000 drawing: the visual style 182 has the colour C2787878, "
            "which a DWG 2000 drawing cannot hold in its index") in said, said
    integrity(out)
    seen, kept = objects(seed)["dictionaries"], objects(out)["dictionaries"]
    styles = next(d["ACAD_VISUALSTYLE"] for d in seen.values() if "ACAD_GROUP" in d)
    assert {n: h for n, h in seen[styles].items() if h.upper() != "182"} == kept[styles]


# A hatch's own fields as libredwg reads them, and those it reads only from 2004 on.
HATCH_COMMON = {"type", "ownerBlockRecordSoftId", "layer", "color", "colorIndex", "colorName", "lineType",
                "lineweight", "lineTypeScale", "isVisible", "transparency", "transparencyType"}
SEEN_THROUGH = ("transparency", "transparencyType")
GRADIENT = {"gradientFlag", "gradientColorFlag", "gradientName", "gradientRotation", "gradientDefinition", "colorTint",
            "gradientColors"}


@pytest.mark.parametrize("version", ["R2000", "R2007"])
def test_a_real_seed_keeps_its_gradient_hatches_where_the_version_holds_a_gradient(tmp_path, features, drawings,
                                                                                  version):
    seed = drawings / "dwg" / "libredwg_2004_HatchG.dwg"  # two gradient hatches, one of polyline loops with bulges
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", seed)
    said = said.stdout + said.stderr
    filled = "2 HATCH objects written as solid fills in the DWG 2000 drawing: gradients came with DWG 2004"
    assert (filled in said) == (version == "R2000"), said
    # One of them is transparent, which 2000 cannot hold either; 2007 keeps it, as libredwg reads it.
    opaque = "1 entity written opaque in the DWG 2000 drawing: transparency came with DWG 2004"
    assert (opaque in said) == (version == "R2000"), said
    integrity(out)
    check_new_features(census(out), before=census(seed))
    before, after = objects(seed)["hatches"], objects(out)["hatches"]
    assert len(before) == 2 and set(after) == set(before)
    for handle, hatch in before.items():
        own = {k: v for k, v in hatch.items() if k not in HATCH_COMMON and (version == "R2007" or k not in GRADIENT)}
        assert own.keys() - GRADIENT and (version == "R2000" or GRADIENT <= own.keys()), own
        close({k: v for k, v in after[handle].items() if k not in HATCH_COMMON}, own, handle)
        assert after[handle].keys() - HATCH_COMMON == own.keys(), handle
        kept = [hatch[k] if version == "R2007" else 0 for k in SEEN_THROUGH]
        assert [after[handle][k] for k in SEEN_THROUGH] == kept, handle
    assert any(hatch["transparency"] for hatch in before.values())


@pytest.fixture(scope="module")
def meshes(tmp_path_factory):
    """An R12 exchange file (no objects, so any DWG version can take it whole) with a polyface mesh of a square and
    a triangle sharing an edge, and a polygon mesh of 3 by 4 points closed in M."""
    import ezdxf
    doc = ezdxf.new("R12")
    space = doc.modelspace()
    face = space.add_polyface(dxfattribs={"layer": "m_face"})
    face.append_face([(0, 0, 0), (10, 0, 0), (10, 10, 2), (0, 10, 2)])
    face.append_face([(10, 0, 0), (20, 0, 1), (10, 10, 2)])
    grid = space.add_polymesh((3, 4), dxfattribs={"layer": "m_grid", "flags": 1})
    for i in range(3):
        for j in range(4):
            grid.set_mesh_vertex((i, j), (30 + i * 5, j * 5, (i * j) % 3))
    path = tmp_path_factory.mktemp("meshes") / "meshes.dxf"
    doc.saveas(path)
    return path


def mesh_shapes(path):
    """The polyface's faces as corner points and the polygon mesh's flags, size and points, as ezdxf reads them."""
    import ezdxf
    found = {}
    for e in ezdxf.readfile(path).modelspace().query("POLYLINE"):
        if e.get_mode() == "AcDbPolyFaceMesh":
            found["faces"] = sorted(tuple(tuple(v.dxf.location) for v in f) for f in e.faces())
        elif e.get_mode() == "AcDbPolygonMesh":
            size = (e.dxf.m_count, e.dxf.n_count)
            found["grid"] = (e.dxf.flags, size, [tuple(e.get_mesh_vertex((i, j)).dxf.location)
                                                 for i in range(size[0]) for j in range(size[1])])
    return found


@pytest.mark.parametrize("version", VERSIONS)
def test_polyface_and_polygon_meshes_are_written_in_every_version(tmp_path, features, meshes, version):
    out, back = tmp_path / "meshes.dwg", tmp_path / "back.dxf"
    export(features[:1], out, version, "--seed-file", meshes)
    integrity(out)
    report = census(out)
    for name, seen in report.items():
        assert seen["ok"], (name, seen["errors"])
    # acad-ts reads both meshes; libdxfrw only the polyface, as it reads no polygon mesh; libredwg's reader here
    # gives neither.
    assert report["acad-ts"]["counts"].get("POLYLINE") == 2
    assert report["libdxfrw"]["counts"].get("POLYLINE") == 1
    # The drawing as an exchange file again, through the DWG as its seed, holds the same faces and points.
    made = run("export-cad", "--in-features", features[1], "--output-type", "DXF_R2000", "--output-file", back,
               "--seed-file", out)
    assert made.returncode == 0, made.stdout + made.stderr
    expected = mesh_shapes(meshes)
    assert set(expected) == {"faces", "grid"} and mesh_shapes(back) == expected


@pytest.mark.parametrize("version", ["R14", "R2004", "R2007"])
def test_a_real_solid_with_its_history_crosses_into_the_versions_that_hold_its_modeler_data(tmp_path, features,
                                                                                           drawings, version):
    seed = drawings / "dwg" / "libredwg_2000_Cone.dwg"  # a cone of modeler data 400, with the history it was made by
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", seed)
    said = said.stdout + said.stderr
    integrity(out)
    before, solids = census(seed), objects(seed)["solids"]
    assert [s["type"] for s in solids.values()] == ["3DSOLID"] and solids["20B"]["data"].startswith("400 ")
    if version == "R14":  # R14 holds modeler data of 106 at most: the solid is left out, with its history
        assert ("1 3DSOLID object left out of the DWG R14 drawing: the shape 20B holds modeler data of version 400, "
                "where a DWG R14 drawing holds 106 at most") in said, said
        for seen in before.values():
            seen["counts"].pop("3DSOLID", None)
        solids = {}
    else:
        assert "3DSOLID" not in said and "ACSH_" not in said, said
    check_new_features(census(out), before=before)
    # libredwg reads the same modeler text in the result.
    assert objects(out)["solids"] == solids
    assert check_objects_kept(seed, out) > 20


def test_paper_space_viewports_cross_a_change_of_version_and_back(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2004_material.dwg"  # four viewports on two layouts
    down, up = tmp_path / "down.dwg", tmp_path / "up.dwg"
    said = export(features, down, "R2000", "--seed-file", seed)
    assert "VIEWPORT" not in said.stdout + said.stderr
    # The result, a 2000 drawing, seeds a 2004 one in its turn: its layouts hold no list of viewports, as 2000 has
    # none, and read as their kind.
    run_up = run("export-cad", "--in-features", features[0], "--output-type", "DWG_R2004", "--output-file", up,
                 "--seed-file", down)
    assert run_up.returncode == 0, run_up.stdout + run_up.stderr
    before = objects(seed)
    assert len(before["viewports"]) == 4
    for out in (down, up):
        integrity(out)
        after = objects(out)
        assert after["viewports"] == before["viewports"], out.name
        # Each layout still names its last active viewport, and its paper space block.
        assert after["layouts"] == before["layouts"], out.name
    check_new_features(census(down), before=census(seed))


# The drawing of many materials saved as 2007: its materials, whose maps name image files or take the scene, come
# through as libredwg reads them in the seed, file names and matrices with them, and every reader counts the seed's
# entities and the new ones.
def test_materials_with_image_maps_cross_into_2007(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2004_material.dwg"
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R2007", "--seed-file", seed)
    assert "MATERIAL" not in said.stdout + said.stderr
    integrity(out)
    check_new_features(census(out), before=census(seed))
    seen, kept = objects(seed)["materials"], objects(out)["materials"]
    assert len(seen) == 5
    named = [m for material in seen.values() for m in material.values() if isinstance(m, dict) and m["filename"]]
    assert len(named) == 4 and all(m["source"] == 1 for m in named)
    assert kept == seen


def checker_json(script, path):
    """What one of the checker scripts prints of the file, as JSON."""
    done = subprocess.run(["node", str(script), str(path)], capture_output=True, text=True, timeout=300,
                          env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def annotation(path):
    """acad-ts's reading of the file's arc dimensions and of the links of associative dimensions, by handle."""
    return checker_json(ANNOTATION, path)


# The drawing that holds an arc dimension, a light, a data table and links of associative dimensions, saved in an
# older version: each arrives, libredwg and acad-ts count the seed's entities (less the kinds the warnings name) and
# the new ones, and acad-ts reads the same arc and the same links, each naming its dimension and geometry. From 2007
# to R14 texts turn narrow, and the light's colour loses its word.
@pytest.mark.parametrize("seed_name, version", [("libredwg_example_2004.dwg", "R2000"),
                                                ("libredwg_example_2007.dwg", "R14")])
def test_arc_dimensions_lights_and_the_links_of_dimensions_cross_a_change_of_version(tmp_path, features, drawings,
                                                                                      seed_name, version):
    seed = drawings / "dwg" / seed_name
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    said = made.stdout + made.stderr
    for kind in ("ARC_DIMENSION", "LIGHT", "DIMASSOC", "DATATABLE"):
        assert f" {kind} " not in said, said
    integrity(out)
    left = set(re.findall(r"\d+ ([A-Z0-9_]+) objects? left out", said))
    before, after = census(seed), census(out)
    for name in ("libredwg", "acad-ts"):
        expected = Counter({k: n for k, n in before[name]["counts"].items() if k not in left})
        expected.update(kind for *_, kind, _ in FEATURES)
        if name == "acad-ts" and "2007" in seed_name:
            expected["ACAD_TABLE"] += 1  # acad-ts reads no table entity in a 2007 file, and the seed's in the result
        assert after[name]["ok"] and Counter(after[name]["counts"]) == expected, name
    assert after["acad-ts"]["counts"]["ARC_DIMENSION"] == 1 and after["acad-ts"]["counts"]["LIGHT"] == 1
    assert after["libdxfrw"]["ok"], after["libdxfrw"]["errors"]
    was, kept = annotation(seed), annotation(out)
    assert len(was["links"]) == 8 and len(was["arcs"]) == 1
    assert kept == was


def tables(path):
    """libredwg's reading of the file's table entities and acad-ts's of their cells, by handle."""
    return checker_json(TABLES, path)


# The example drawing's table saved in an older version, from 2004 and from 2007, where a cell's value becomes its text:
# each reader reads the table entity of the result as it reads the same drawing's where it reads one. libredwg reads
# the table entities of 2000 files only, so the 2000 drawing is its reference; acad-ts reads the cells of no 2007
# file, so the 2004 drawing is its own.
@pytest.mark.parametrize("seed_name, version", [("libredwg_example_2004.dwg", "R2000"),
                                                ("libredwg_example_2007.dwg", "R14")])
def test_a_real_seed_keeps_its_table_with_its_cells_in_an_older_version(tmp_path, features, drawings, seed_name,
                                                                        version):
    seed = drawings / "dwg" / seed_name
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    said = made.stdout + made.stderr
    for kind in ("ACAD_TABLE", "TABLECONTENT", "TABLEGEOMETRY"):
        assert f" {kind} " not in said, said
    integrity(out)
    after = census(out)
    for name, seen in after.items():
        assert seen["ok"] and seen["counts"].get("ACAD_TABLE", 0) == (0 if name == "libdxfrw" else 1), name
    got = tables(out)
    by_libredwg = tables(drawings / "dwg" / "libredwg_example_2000.dwg")["libredwg"]
    by_acad_ts = tables(drawings / "dwg" / "libredwg_example_2004.dwg")["acadTs"]
    assert got["libredwg"] == by_libredwg and by_libredwg["4F2"]["rows"] == 20, got["libredwg"]
    assert got["acadTs"] == by_acad_ts, got["acadTs"]
    texts = [c for row in got["acadTs"]["4F2"]["cells"] for cell in row for c in cell if c]
    assert texts == ["test", "test", "xx", "xx", "xx", "xx", "xx"]


# A 2000 seed that holds what add-on applications keep: document options, and a print configuration, an entity that
# no block holds, in the extension dictionary of a layout. Both cross into 2004 and 2007, as libredwg reads them
# there; into R14, which has no layouts, the configuration goes with its layout, and the warning counts it.
APPLICATION_OBJECTS = {"366": "CSACDOCUMENTOPTIONS", "359": "LAYOUTPRINTCONFIG"}


@pytest.mark.parametrize("version", ["R14", "R2004", "R2007"])
def test_a_real_seed_carries_what_applications_keep_in_it_into_another_version(tmp_path, features, drawings,
                                                                               version):
    seed = drawings / "dwg" / "libredwg_2000_PolyLine2D.dwg"
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    said = made.stdout + made.stderr
    integrity(out)
    # The seed's model space is empty, as its DXF twin and libredwg have it; acad-ts does not open the seed, and
    # libdxfrw counts a line of a block as the model's in R14 and 2000 files.
    before = {name: {"counts": {"LINE": 1} if name == "libdxfrw" and version == "R14" else {}}
              for name in ("libredwg", "acad-ts", "libdxfrw")}
    check_new_features(census(out), before=before)
    kept = objects(out)["classObjects"]
    expected = {h: k for h, k in APPLICATION_OBJECTS.items() if version != "R14" or k != "LAYOUTPRINTCONFIG"}
    assert {h: kept.get(h) for h in APPLICATION_OBJECTS} == {h: expected.get(h) for h in APPLICATION_OBJECTS}
    if version == "R14":
        assert "8 LAYOUT objects left out of the DWG R14 drawing" in said, said
        assert "objects that the objects left out owned were left out with them" in said, said


def test_a_real_seed_holding_a_kind_no_list_writes_in_the_version_is_refused_by_name(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2004_Surface.dwg"  # surfaces, whose 2007 layout no drawing shows
    out = tmp_path / "seeded.dwg"
    made = run("export-cad", "--in-features", *features, "--output-type", "DWG_R2007", "--output-file", out,
               "--seed-file", seed)
    said = made.stdout + made.stderr
    assert made.returncode != 0
    refused = re.search(r"would lose an entity that cannot be carried into it \(([A-Z_]+) [0-9A-F]+: ", said)
    assert refused and refused.group(1).endswith("SURFACE"), said
    assert not out.exists()


# R14 keeps a viewport's view in its extended data, later versions in fields of their own: the example drawing's
# viewports, from its R14 file saved in a later version, are what libredwg reads in that version's own file, and
# saved back from 2000 into R14 they are what it reads in the R14 file, with no viewport left out.
@pytest.mark.parametrize("seed_version, target", [("r14", "R2000"), ("r14", "R2007"), ("2000", "R14")])
def test_the_viewports_of_an_r14_drawing_cross_into_later_versions_and_back(tmp_path, features, drawings,
                                                                            seed_version, target):
    seed = drawings / "dwg" / f"libredwg_example_{seed_version}.dwg"
    twin = {"R14": "r14", "R2000": "2000", "R2007": "2007"}[target]
    out = tmp_path / "seeded.dwg"
    made = export(features, out, target, "--seed-file", seed)
    assert "VIEWPORT" not in made.stdout + made.stderr
    integrity(out)
    viewports = objects(out)["viewports"]
    assert len(viewports) == 2
    assert viewports == objects(drawings / "dwg" / f"libredwg_example_{twin}.dwg")["viewports"]


# Saved into R14, the four viewports of the drawing of many materials keep their windows, each written without the
# grid display settings R14 has no place for, and the active view without its render mode: both said.
def test_what_the_viewports_and_the_view_of_a_later_drawing_lose_in_r14_is_said(tmp_path, features, drawings):
    seed = drawings / "dwg" / "libredwg_2004_material.dwg"
    out = tmp_path / "seeded.dwg"
    made = export(features, out, "R14", "--seed-file", seed)
    said = made.stdout + made.stderr
    assert "4 VIEWPORT objects written in the DWG R14 drawing without what a DWG R14 viewport has no place for" in said
    assert "1 VPORT object written in the DWG R14 drawing without what a DWG R14 view has no place for" in said
    assert "its render mode (4)" in said
    assert "VIEWPORT objects left out" not in said
    integrity(out)
    check_new_features(census(out), before=census(seed))
    window = ("block", "layer", "center", "width", "height")
    before, after = objects(seed)["viewports"], objects(out)["viewports"]
    assert len(after) == 4
    assert {h: [v[k] for k in window] for h, v in after.items()} == {h: [v[k] for k in window]
                                                                     for h, v in before.items()}


# Multileaders, their leaders' annotative contexts and helices go into every version whose files hold them, field by
# field as libredwg reads them in the seed. R14 to 2007 and back take the widest steps: narrow texts turn wide, or wide
# ones narrow, and colours gain the word that 2004 brought, or lose it.
@pytest.mark.parametrize("seed_name, target, kinds", [
    ("libredwg_r14_Leader.dwg", "R2007", ("multileaders", "leaderContexts")),
    ("libredwg_2007_Leader.dwg", "R14", ("multileaders", "leaderContexts")),
    ("libredwg_2000_Helix.dwg", "R2007", ("helices",)),
    ("libredwg_2007_Helix.dwg", "R2000", ("helices",)),
])
def test_a_real_seed_carries_its_multileaders_and_helices_into_another_version(tmp_path, features, drawings, seed_name,
                                                                               target, kinds):
    seed = drawings / "dwg" / seed_name
    out = tmp_path / "seeded.dwg"
    said = export(features, out, target, "--seed-file", seed)
    said = said.stdout + said.stderr
    for kind in ("MULTILEADER", "HELIX", "CONTEXTDATA"):
        assert kind not in said, said
    integrity(out)
    before = census(seed)
    # libdxfrw misses entities of the Leader seed (its five images, and in R14 a polyline) that it reads in ours, as
    # the other readers do in both: of those kinds, what acad-ts counts in the seed libdxfrw must count in ours.
    for kind in ("IMAGE", "LWPOLYLINE"):
        if kind in before["acad-ts"]["counts"]:
            before["libdxfrw"]["counts"][kind] = before["acad-ts"]["counts"][kind]
    check_new_features(census(out), before=before)
    seen, kept = objects(seed), objects(out)
    for kind in kinds:
        assert seen[kind], kind
        close(kept[kind], seen[kind], kind)


# Every real drawing of a version we read gives an Entity row for each entity of its model space: by kind, as many
# as acad-ts lists, and as libredwg lists of the kinds it reads in every version. Where acad-ts differs (it reads a
# trace as a solid, and misses the table of a 2007 drawing), the drawing's DXF twin, read by ezdxf, decides.
LIBREDWG_KINDS = {"LINE", "POINT", "CIRCLE", "ARC", "ELLIPSE", "SPLINE", "TEXT", "MTEXT", "INSERT", "LWPOLYLINE",
                  "HATCH", "DIMENSION", "3DFACE", "SOLID", "SHAPE", "RAY", "XLINE", "MLINE", "LEADER"}  # not TRACE
ROW_KINDS = {"Line": "LINE", "Point": "POINT", "Circle": "CIRCLE", "Arc": "ARC", "Ellipse": "ELLIPSE",
             "Spline": "SPLINE", "Text": "TEXT", "MText": "MTEXT", "Insert": "INSERT", "LW Pline": "LWPOLYLINE",
             "2d Polyline": "POLYLINE", "3d Polyline": "POLYLINE", "Hatch": "HATCH", "Dimension": "DIMENSION",
             "Face 3D": "3DFACE", "Solid": "SOLID", "Trace": "TRACE", "Leader": "LEADER", "Ray": "RAY",
             "Xline": "XLINE", "Shape": "SHAPE", "Raster Image": "IMAGE", "Ole Frame": "OLE2FRAME", "MLine": "MLINE",
             "Proxy": "ACAD_PROXY_ENTITY"}
SHARED_DWG = ROOT.parent / "shared" / "drawings" / "dwg"
READ_VERSIONS = (b"AC1014", b"AC1015", b"AC1018", b"AC1021")


def read_dwg_files():
    if not SHARED_DWG.is_dir():
        return [pytest.param(None, marks=pytest.mark.skip(reason=f"absent: {SHARED_DWG}"))]
    return sorted(p.name for p in SHARED_DWG.glob("*.dwg") if p.read_bytes()[:6] in READ_VERSIONS)


def rows_by_kind(staging):
    """The top-level Entity rows of a staging store by kind, as DXF names it (an attribute definition is a text)."""
    kinds = Counter()
    dataset = ogr.Open(str(staging))  # held while its layer is read
    for row in dataset.GetLayerByName("Entity"):
        if row["OwnerID"] == -1:
            kinds[row["Class"] or ROW_KINDS.get(row["CadType"], row["CadType"])] += 1
    return kinds


@pytest.mark.parametrize("name", read_dwg_files())
def test_every_entity_of_a_real_drawing_has_its_row_as_the_readers_count_them(tmp_path, drawings, name):
    import ezdxf

    path = drawings / "dwg" / name
    staging = tmp_path / "staging.gpkg"
    made = run("import-cad", "--input-files", path, "--out-personal-gdb", staging)
    assert made.returncode == 0 and "Unable to open" not in made.stderr, made.stderr
    ours = rows_by_kind(staging)
    seen = census(path)
    theirs = {reader: Counter() for reader in seen}
    for reader, report in seen.items():
        for kind, number in report["counts"].items():
            theirs[reader]["TEXT" if kind == "ATTDEF" else kind] += number
    differing = {k for k in ours.keys() | theirs["acad-ts"].keys() if ours[k] != theirs["acad-ts"][k]}
    if differing:
        twin = drawings / "dxf" / f"{path.stem}.dxf"
        assert twin.exists(), (name, {k: (ours[k], theirs["acad-ts"][k]) for k in differing})
        counted = Counter("TEXT" if e.dxftype() == "ATTDEF" else e.dxftype()
                          for e in ezdxf.readfile(str(twin)).modelspace())
        assert {k: ours[k] for k in differing} == {k: counted[k] for k in differing}, name
    for kind in LIBREDWG_KINDS:
        assert ours[kind] == theirs["libredwg"][kind], (name, kind)


# Drawings of CAD programs with add-on applications and texts with fields: the objects of kinds that nothing here
# reads, which hang from the dictionaries and which no entity names, are the applications' own data. A change of
# version leaves them out, one warning per kind, and writes the drawing with every entity.
@pytest.mark.parametrize("seed_name, target, said", [
    ("tika_testDWGmech2004.dwg", "R2000",
     "27 ACIMINTSYSVAR objects of an application left out of the DWG 2000 drawing: the kind is not known here"),
    ("tika_testDWGmech2007.dwg", "R2004",
     "3 ACIMSYSVARMAN objects of an application left out of the DWG 2004 drawing: the kind is not known here"),
    ("tika_testDWGmech2007.dwg", "R14",
     "6 AMDTNOTETEMPLATEDB objects of an application left out of the DWG R14 drawing: the kind is not known here"),
])
def test_a_seed_of_a_cad_program_leaves_out_the_data_of_its_applications_by_kind(tmp_path, features, drawings,
                                                                                  seed_name, target, said):
    seed = drawings / "dwg" / seed_name
    out = tmp_path / "seeded.dwg"
    made = export(features, out, target, "--seed-file", seed)
    assert said in made.stderr, made.stderr
    integrity(out)
    check_new_features(census(out), before=census(seed))
    # What is left out is no class object of the result, and every class object of it is the seed's.
    left_out = set(re.findall(r"\d+ ([A-Z_0-9]+) objects? of an application left out", made.stderr))
    before, after = objects(seed), objects(out)
    assert left_out and not left_out & set(after["classObjects"].values())
    assert {h: k for h, k in after["classObjects"].items() if h in before["classObjects"]} == {
        h: before["classObjects"][h] for h in after["classObjects"] if h in before["classObjects"]}
    check_objects_kept(seed, out)


# Every carried object of a kind that libredwg reads field by field comes back with the seed's values in every other
# version: each annotation scale's name and units, each variable, each multileader and table style. An object absent
# from the result must be of a kind that a warning names.
CARRIED_VALUES = ("scales", "variables", "multileaderStyles", "tableStyles")
KIND_OF = {"scales": "SCALE", "variables": "DICTIONARYVAR", "multileaderStyles": "MLEADERSTYLE",
           "tableStyles": "TABLESTYLE"}


@pytest.mark.parametrize("seed_name, target", [
    ("libredwg_example_2007.dwg", "R14"), ("libredwg_example_2007.dwg", "R2000"),
    ("libredwg_example_r14.dwg", "R2007"), ("libredwg_2004_Line.dwg", "R2000"), ("tika_testDWG2007.dwg", "R2004"),
])
def test_carried_objects_keep_their_values_in_another_version(tmp_path, features, drawings, seed_name, target):
    seed = drawings / "dwg" / seed_name
    out = tmp_path / "seeded.dwg"
    made = export(features, out, target, "--seed-file", seed)
    before, after = objects(seed), objects(out)
    for kind in CARRIED_VALUES:
        assert before[kind], (seed_name, kind)
        for handle, value in before[kind].items():
            if handle not in after[kind]:
                assert f"{KIND_OF[kind]} object" in made.stderr, (kind, handle)
                continue
            close(after[kind][handle], value, f"{kind} {handle}")


# A DXF seed made by another program holds objects that the model keeps as their tags: variables, styles,
# materials, scales. They go into a DWG of every version through their field lists, with the values the seed gives,
# as libredwg reads them in the result and ezdxf in the seed; kinds that a version lacks are left out of it and said.
MLEADER_STYLE_FIELDS = {"content_type": "content_type", "max_leader_segments_points": "max_points",
                        "landing_gap_size": "landing_gap", "name": "description", "arrow_head_size": "arrow_head_size",
                        "char_height": "text_height", "align_space": "align_space", "scale": "scale",
                        "break_gap_size": "break_size"}


@pytest.mark.parametrize("version", VERSIONS)
def test_a_dxf_seed_of_another_program_becomes_a_dwg_with_its_objects(tmp_path, features, version):
    import ezdxf
    seed = tmp_path / "seed.dxf"
    doc = ezdxf.new("R2000")
    doc.modelspace().add_line((0, 0), (3, 4), dxfattribs={"layer": "seed"})
    doc.saveas(seed)
    doc = ezdxf.readfile(seed)
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    integrity(out)
    check_new_features(census(out), before={name: {"counts": {"LINE": 1}} for name in ("libredwg", "acad-ts",
                                                                                         "libdxfrw")})
    kept = objects(out)
    variables = {o.dxf.handle: o.dxf.value for o in doc.objects if o.dxftype() == "DICTIONARYVAR"}
    assert {h: v["strvalue"] for h, v in kept["variables"].items() if h in variables} == variables
    styles = [o for o in doc.objects if o.dxftype() == "MLEADERSTYLE"]
    assert styles and set(kept["multileaderStyles"]) == {o.dxf.handle for o in styles}
    for style in styles:
        close(kept["multileaderStyles"][style.dxf.handle],
              {theirs: style.dxf.get(mine) for mine, theirs in MLEADER_STYLE_FIELDS.items()}, style.dxf.handle)
    materials = {o.dxf.handle: o.dxf.name for o in doc.objects if o.dxftype() == "MATERIAL"}
    # Later programs save materials into R14 and 2000 files too.
    assert {h: m["name"] for h, m in kept["materials"].items()} == materials
    assert "cannot be written" not in made.stderr, made.stderr


# A seed of a later DXF version, with annotation scales, a sun and groups: each scale's name and units, as ezdxf reads
# the seed's tags, are what libredwg reads in the DWG written.
@pytest.mark.parametrize("version", ["R2000", "R2007"])
def test_the_scales_of_a_dxf_seed_keep_their_units_in_a_dwg(tmp_path, features, drawings, version):
    import ezdxf
    seed = drawings / "dxf" / "ezdxf_it_groups.dxf"
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    integrity(out)
    codes = {70: "flag", 300: "name", 140: "paper_units", 141: "drawing_units", 290: "is_unit_scale"}
    scales = {o.dxf.handle: {codes[t.code]: t.value for t in o.xtags.get_subclass("AcDbScale") if t.code in codes}
              for o in ezdxf.readfile(seed).objects if o.dxftype() == "SCALE"}
    assert len(scales) > 10 and any(s["paper_units"] != s["drawing_units"] for s in scales.values())
    close(objects(out)["scales"], scales, "scales")
    assert "GROUP object" not in made.stderr and "SCALE object" not in made.stderr, made.stderr


# Texts with fields: a 2004 drawing and its 2007 save, each with fourteen fields and their list, carry them into every
# other version, with the text each field shows; libredwg reads each of them, under its handle, in the result.
@pytest.mark.parametrize("seed_name, target", [("tika_testDWG2004.dwg", "R2000"), ("tika_testDWG2004.dwg", "R2007"),
                                               ("tika_testDWG2007.dwg", "R14"), ("tika_testDWG2007.dwg", "R2004")])
def test_the_fields_of_texts_cross_a_change_of_version(tmp_path, features, drawings, seed_name, target):
    seed = drawings / "dwg" / seed_name
    out = tmp_path / "seeded.dwg"
    made = export(features, out, target, "--seed-file", seed)
    assert "FIELD" not in made.stderr, made.stderr
    integrity(out)
    # acad-ts cannot read the fields of the seed itself: it judges neither.
    before = census(seed)
    check_new_features({name: seen for name, seen in census(out).items() if before[name]["ok"]}, before=before)
    fields = {h: k for h, k in objects(seed)["classObjects"].items() if k in ("FIELD", "FIELDLIST")}
    assert len(fields) == 15
    kept = objects(out)["classObjects"]
    assert {h: kept.get(h) for h in fields} == fields


def test_entities_naming_colour_objects_keep_their_colours_in_every_version(tmp_path):
    """The unit tests' drawings of 2004 and 2007 whose entities name colour objects, saved in every version:
    every reader lists each entity, and libredwg reads the index each stored beside its colour object."""
    done = subprocess.run([str(BUILD_DIR / "bin" / "mbx_kit_dwg_tests"),
                           "--gtest_filter=ColourBook.ASaveInAnyVersionKeepsEachEntitysColourObjectOrItsIndex"],
                          capture_output=True, text=True, timeout=300, env={**os.environ, "MBX_DWG_KEEP": str(tmp_path)})
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr
    saved = sorted(tmp_path.glob("mbx_dwg_*_colour_book_*.dwg"))
    assert len(saved) == 8, saved
    for path in saved:
        integrity(path)
        for reader, seen in census(path).items():
            assert seen["ok"], (path.name, reader, seen["errors"])
            assert seen["counts"] == {"LINE": 1, "CIRCLE": 1, "ARC": 1, "TEXT": 1, "LWPOLYLINE": 1}, (path.name, reader)
        colours = objects(path)["colourIndexes"]
        by_handle = [colours[h] for h in sorted(colours, key=lambda h: int(h, 16))]
        assert [(c["type"], c["index"]) for c in by_handle] == [
            ("LINE", 42), ("CIRCLE", 94), ("ARC", 42), ("TEXT", 94), ("LWPOLYLINE", 42)], path.name
