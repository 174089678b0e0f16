"""A DXF seed of a DWG carries its solids and regions: libredwg reads in the DWG the modeler text that ezdxf reads in
the DXF, in every version whose modeler is as new as the data, and a version whose modeler is older leaves the shapes
out by kind, with the drawing written. Its extended data, and the proxy objects of the applications its drawing came
through, arrive by value."""

import math

import ezdxf
import pytest
from conftest import DRAWINGS, ROOT, need_shared
from conftest import run_mondrabex as run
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


@pytest.fixture(scope="module")
def owning_seed(tmp_path_factory, seed):
    """The seed with an extension dictionary on its solid, holding one record."""
    doc = ezdxf.readfile(seed)
    solid = next(e for e in doc.modelspace() if e.dxftype() == "3DSOLID")
    solid.new_extension_dict().add_xrecord("OWN").reset([(1, "kept with the solid")])
    path = tmp_path_factory.mktemp("seed") / "owning.dxf"
    doc.saveas(path)
    return path, solid.get_extension_dict().dictionary.dxf.handle


def test_what_a_shape_left_out_owns_goes_with_it(tmp_path, features, owning_seed):
    seed, dictionary = owning_seed
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R14", "--seed-file", seed)
    said = said.stdout + said.stderr
    assert "2 objects that the shapes left out owned were left out with them" in said, said
    integrity(out)
    read = checker_json(OBJECTS, out)
    held = set(read["handles"])
    assert dictionary not in held and not {"OWN"} & {n for d in read["dictionaries"].values() for n in d}
    named = {(h, name, target) for h, d in read["dictionaries"].items() for name, target in d.items()}
    assert named and not {n for n in named if n[2] not in held}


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


# The extended data of an R12 DXF, whose applications keep points, distances, handles and lists in it, and among them
# coordinates that follow no point of their own (a 1021 and a 1031 after a whole 1011). The drawing's one paper-space
# viewport is left out of the seed: the test is of the extended data.
XDATA = ROOT / "tests" / "checkers" / "dwg-xdata.mjs"


@pytest.fixture(scope="module")
def r12_seed(tmp_path_factory):
    return without_entities(tmp_path_factory, "libredwg_example_r12.dxf", {"VIEWPORT"})


def without_entities(tmp_path_factory, name, kinds):
    """The shared DXF `name` less its entities of `kinds`, tag for tag otherwise."""
    lines = (need_shared(DRAWINGS) / "dxf" / name).read_bytes().decode("latin-1").splitlines()
    kept, dropped = [], False
    for code, value in zip(lines[::2], lines[1::2]):
        if code.strip() == "0":
            dropped = value.strip() in kinds
        if not dropped:
            kept += [code, value]
    path = tmp_path_factory.mktemp("seed") / name
    path.write_bytes(("\r\n".join(kept) + "\r\n").encode("latin-1"))
    return path


def xdata_of_dxf(path):
    """ezdxf's reading of each entity's extended data, by handle and application, as the DWG checker gives it."""
    doc = ezdxf.readfile(path)
    found = {}
    for entity in doc.entitydb.values():
        if not isinstance(entity, ezdxf.entities.DXFGraphic) or not entity.xdata or not entity.xdata.data:
            continue
        found[entity.dxf.handle] = {app: [[t.code, list(t.value) if t.code in (1010, 1011, 1012, 1013) else
                                            t.value.hex().upper() if t.code == 1004 else t.value]
                                           for t in tags if t.code != 1001]
                                    for app, tags in entity.xdata.data.items()}
    return found


@pytest.mark.parametrize("version", ["R14", "R2000", "R2007"])
def test_the_extended_data_of_an_r12_seed_arrives_by_value_and_what_a_dwg_cannot_hold_is_said(tmp_path, features,
                                                                                             r12_seed, version):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", r12_seed)
    said = said.stdout + said.stderr
    name = {"R14": "R14", "R2000": "2000", "R2007": "2007"}[version]
    for app, handle in (("ACAD", "24F"), ("ACAD_MATERIAL_MAPPER", "8F")):
        assert (f'8 values of extended data of "{app}" left out of the DWG {name} drawing: a 1021 of object {handle} '
                "is the coordinate of no point: a DWG stores each 1011 with its own 1021 and 1031 (the first)") in said
    integrity(out)
    expected = xdata_of_dxf(r12_seed)
    assert len(expected) >= 5 and any(len(apps) > 1 for apps in expected.values())
    read = checker_json(XDATA, out)
    assert {h: x for h, x in read.items() if h in expected} == expected


# An R14 DXF of a later drawing, whose applications' objects its program saved as proxy objects (90 = 499), each
# naming its class by its place in the CLASSES section (91); its viewport, wipeouts and tolerance are left out of the
# seed, as kinds of other matters.
PROXIES = ROOT / "tests" / "checkers" / "dwg-proxies.mjs"


@pytest.fixture(scope="module")
def r14_seed(tmp_path_factory):
    return without_entities(tmp_path_factory, "libredwg_example_r14.dxf", {"VIEWPORT", "WIPEOUT", "TOLERANCE"})


def proxies_of_dxf(path):
    """ezdxf's reading of the proxy objects, by handle: the name of the class each names. Those under a material
    among them, as later programs save materials into R14 and 2000 files too."""
    doc = ezdxf.readfile(path)
    classes = [c.dxf.name for c in doc.classes]
    return {o.dxf.handle: classes[o.xtags.get_subclass("AcDbProxyObject").get_first_value(91) - 500]
            for o in doc.objects if o.dxftype() == "ACAD_PROXY_OBJECT"}


@pytest.mark.parametrize("version", ["R14", "R2000"])
def test_the_proxy_objects_of_a_dxf_seed_keep_their_classes_in_the_dwg(tmp_path, features, r14_seed, version):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", r14_seed)
    said = said.stdout + said.stderr
    assert "ACAD_PROXY_OBJECT" not in said, said
    integrity(out)
    expected = proxies_of_dxf(r14_seed)
    assert len(expected) > 50
    read = checker_json(OBJECTS, out)
    if version == "R14":
        # As the drawing's own R14 file has them: objects of their classes, holding the proxy's data.
        assert {h: read["classObjects"].get(h) for h in expected} == expected
        assert not read["proxyObjects"]
    else:
        assert sorted(read["proxyObjects"]) == sorted(expected)
        classes = {h: p["class"] for h, p in checker_json(PROXIES, out).items()}
        assert len(classes) > 40 and classes == {h: expected[h] for h in classes}


# The history of a solid: the example drawing's solid names its history, whose graph's one node owns a sweep; the
# same drawing saved as DWG 2000, 2004 and 2007 holds them. A seed made by ezdxf holds a solid of modeler data 400,
# which those versions hold, naming that history, its objects spliced in tag for tag under handles of the seed's own.
HISTORY = "libredwg_example_2007.dxf"
HISTORY_HANDLES = {"solid": "2E1", "history": "2E4", "graph": "2E3", "step": "2E2", "material": "269"}
# A solid of another drawing whose graph's node is a box, a kind that has no DWG fields here.
BOXED = "ezdxf_uncommon.dxf"
BOXED_HANDLES = {"solid": "622", "history": "625", "graph": "624", "step": "623", "material": "96"}
HISTORIES = ROOT / "tests" / "checkers" / "dwg-solid-histories.mjs"


def records(path, handles):
    """The records of the shared DXF `path` of those handles, each as its (code, value) pairs."""
    lines = path.read_bytes().decode("latin-1").splitlines()
    found, record = {}, []
    for code, value in zip(lines[::2], lines[1::2]):
        if code.strip() == "0":
            record = []
        record.append((code.strip(), value.strip()))
        if code.strip() == "5" and value.strip() in handles and len(record) == 2:
            found[value.strip()] = record
    return found


def history_seed(tmp_path_factory, name, handles, shapes=SHAPES, edit=lambda record: record):
    """A seed of ezdxf's holding a solid, with the modeler text of the solid of the example `shapes`, that names the
    history of the solid of the shared DXF `name`: the history, graph and step under handles of the seed's, each
    naming the seed's solid, objects and material; `edit` gives each record as the seed holds it."""
    source = need_shared(DRAWINGS) / "dxf" / name
    doc = ezdxf.new("R2007")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5))
    copy = msp.add_3dsolid()
    copy.sat = ezdxf.readfile(need_shared(DRAWINGS) / "dxf" / shapes).entitydb["2E1"].sat
    renamed = {handles[k]: doc.entitydb.next_handle() for k in ("history", "graph", "step")}
    renamed[handles["solid"]] = copy.dxf.handle
    renamed[handles["material"]] = doc.materials.get("Global").dxf.handle
    copy.dxf.history_handle = renamed[handles["history"]]
    text = []
    for record in records(source, {handles[k] for k in ("history", "graph", "step")}).values():
        for code, value in edit(record):
            text += [code, renamed.get(value, value) if code in ("5", "330", "360", "347") else value]
    path = tmp_path_factory.mktemp("seed") / name
    doc.saveas(path)
    seed = path.read_text().split("\n")
    objects = seed.index("OBJECTS")
    end = next(i for i in range(objects, len(seed)) if seed[i] == "ENDSEC")
    path.write_text("\n".join(seed[:end - 1] + text + seed[end - 1:]))
    return path, renamed


@pytest.fixture(scope="module")
def history_seeds(tmp_path_factory):
    return {name: history_seed(tmp_path_factory, name, handles)
            for name, handles in ((HISTORY, HISTORY_HANDLES), (BOXED, BOXED_HANDLES))}


def renamed_links(history, renamed):
    """An object of a history as the checker gives it, the graph it names and the steps of its nodes renamed."""
    history = {k: renamed[v] if k == "graph" else v for k, v in history.items()}
    for node in history.get("nodes", []):
        node["step"] = renamed[node["step"]]
    return history


def rounded(histories):
    """The histories as the checker gives them, the placement of each step to twelve places."""
    for o in histories.values():
        if "node" in o:
            o["node"]["transform"] = [round(v, 12) for v in o["node"]["transform"]]
    return histories


@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_a_dxf_seeds_solid_goes_with_its_history_as_the_drawing_saved_as_dwg_holds_it(tmp_path, features,
                                                                                    history_seeds, version):
    seed, renamed = history_seeds[HISTORY]
    kinds = {o.dxftype() for o in ezdxf.readfile(seed).objects}
    assert {"ACSH_HISTORY_CLASS", "ACAD_EVALUATION_GRAPH", "ACSH_SWEEP_CLASS"} <= kinds
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", seed)
    said = said.stdout + said.stderr
    assert "ACSH" not in said and "EVALUATION" not in said and "3DSOLID" not in said, said
    integrity(out)
    # libredwg reads in our file the values that it reads in the drawing's own DWG of that version.
    twin = checker_json(OBJECTS, need_shared(DRAWINGS) / "dwg" / f"libredwg_example_{version[1:]}.dwg")
    expected = {renamed[h]: renamed_links(o, renamed) for h, o in twin["histories"].items()}
    assert len(expected) == 3
    for o in expected.values():
        if "node" in o:
            o["node"]["material"] = renamed[o["node"]["material"]]
    read = checker_json(OBJECTS, out)
    assert rounded(read["histories"]) == rounded(expected)
    solid = renamed[HISTORY_HANDLES["solid"]]
    assert read["solids"][solid]["data"] == "".join(line + "\n" for line in ezdxf.readfile(seed).entitydb[solid].sat)
    # acad-ts reads the solid naming its history from 2007 on; before, the history names the solid as its owner.
    named = {solid: renamed[HISTORY_HANDLES["history"]]} if version == "R2007" else {}
    assert checker_json(HISTORIES, out) == named
    readers = census(out)
    for reader in readers.values():
        assert reader["ok"], reader
    assert readers["acad-ts"]["counts"].get("3DSOLID") == 1


# A box and an extrusion as the first step of a history. No drawing here holds either in DWG: the box is a DXF's, and
# the extrusion is the example's sweep as a CAD program saves an extrusion, laid out as a sweep is, swept along a
# direction rather than a path. The solid is the R14 example's, whose modeler data every version holds, so that the
# history goes into each; the DWG written in each version then seeds every other.
STEP_VERSIONS = ["R14", "R2000", "R2004", "R2007"]
R14_SHAPES = "libredwg_example_r14.dxf"
EXTRUSION_DIRECTION = (0.0, 0.0, 12.5)


def as_extrusion(record):
    """The sweep's record as an extrusion's: its kind, its last subclass, its direction and an empty path."""
    if record[0] != ("0", "ACSH_SWEEP_CLASS"):
        return record
    out, at = [], 0
    while at < len(record):
        code, value = record[at]
        if (code, value) == ("0", "ACSH_SWEEP_CLASS"):
            value = "ACSH_EXTRUSION_CLASS"
        elif (code, value) == ("100", "AcDbShSweep"):
            value = "AcDbShExtrusion"
        elif code in ("10", "20", "30"):
            value = str(EXTRUSION_DIRECTION[int(code) // 10 - 1])
        elif code == "93":  # the path: none, its size nought and no data
            out += [("93", "0"), ("90", "0")]
            at += 2
            while record[at][0] == "310":
                at += 1
            continue
        out.append((code, value))
        at += 1
    return out


@pytest.fixture(scope="module")
def step_seeds(tmp_path_factory):
    return {"box": history_seed(tmp_path_factory, BOXED, BOXED_HANDLES, R14_SHAPES),
            "extrusion": history_seed(tmp_path_factory, HISTORY, HISTORY_HANDLES, R14_SHAPES, as_extrusion)}


def step_read_in(seed, renamed, version):
    """The step of the seed as libredwg reads it in a DWG of `version`: the values of its tags, the placement's last
    six in degrees, its colour by layer in the form of the version and its material, which every version holds."""
    step = next(r for r in ezdxf_records(seed) if r[0][1].startswith("ACSH_") and r[0][1] != "ACSH_HISTORY_CLASS")
    kind = step[0][1]
    marks = [i for i, (code, _) in enumerate(step) if code == "100"]
    expression, node, own = step[marks[0]:marks[1]], step[marks[1]:marks[2]], step[marks[3]:]
    value = lambda part, code: next(float(v) for c, v in part if c == code)  # noqa: E731
    placement = [value(node, str(40 + i)) * (math.pi / 180 if i >= 10 else 1) for i in range(16)]
    read = {"kind": kind, "major": int(value(own, "90")), "minor": int(value(own, "91")),
            "expression": {"major": int(value(expression, "98")), "minor": int(value(expression, "99")),
                           "nodeid": int(value(expression, "90"))},
            "node": {"major": int(value(node, "90")), "minor": int(value(node, "91")),
                     "stepId": int(value(node, "92")), "colour": 0xC0000000 if version >= "R2004" else 0,
                     "transform": placement}}
    read["node"]["material"] = renamed["96"] if "96" in renamed else renamed["269"]
    if kind == "ACSH_BOX_CLASS":
        read |= {"length": value(own, "40"), "width": value(own, "41"), "height": value(own, "42")}
    else:
        read["direction"] = dict(zip("xyz", (value(own, c) for c in ("10", "20", "30"))))
    return read


def ezdxf_records(path):
    """The records of the OBJECTS section of the DXF `path`, each as its (code, value) pairs."""
    lines = path.read_text().splitlines()
    found, record = [], None
    for code, value in zip(lines[::2], lines[1::2]):
        if code.strip() == "0":
            record = []
            found.append(record)
        if record is not None:
            record.append((code.strip(), value.strip()))
    return found


@pytest.mark.parametrize("version", STEP_VERSIONS)
@pytest.mark.parametrize("kind", ["box", "extrusion"])
def test_a_history_of_a_box_or_an_extrusion_goes_into_every_version_with_its_values(tmp_path, features, step_seeds,
                                                                                     kind, version):
    seed, renamed = step_seeds[kind]
    solid, step = renamed[(BOXED_HANDLES if kind == "box" else HISTORY_HANDLES)["solid"]], None
    written = tmp_path / f"{version}.dwg"
    saves = [(seed, written, version)] + [(written, tmp_path / f"{version}-{other}.dwg", other)
                                          for other in STEP_VERSIONS if other != version]
    for source, out, target in saves:
        said = export(features, out, target, "--seed-file", source)
        said = said.stdout + said.stderr
        assert "ACSH" not in said and "EVALUATION" not in said and "3DSOLID" not in said, (source, target, said)
        integrity(out)
        read = checker_json(OBJECTS, out)
        steps = [o for o in read["histories"].values() if o["kind"] not in ("ACSH_HISTORY_CLASS",
                                                                             "ACAD_EVALUATION_GRAPH")]
        assert len(steps) == 1 and solid in read["solids"], (target, read["histories"])
        step = step_read_in(seed, renamed, target)
        assert rounded({"step": steps[0]}) == rounded({"step": step}), (source.name, target)
    assert step["kind"] == ("ACSH_BOX_CLASS" if kind == "box" else "ACSH_EXTRUSION_CLASS")


# The other primitives and operations, none of which a drawing here holds: each is the DXF's box given the subclass
# and the tags of its kind, written as DWG 2000 and changed into 2007, and libredwg reads in both the values of the
# tags, by the names it gives them. A revolution keeps the lightweight polyline the example's sweep keeps.
def sweep_profile():
    record = records(need_shared(DRAWINGS) / "dxf" / HISTORY, {"2E2"})["2E2"]
    at = record.index(("92", "77"))
    end = next(i for i in range(at + 2, len(record)) if record[i][0] != "310")
    return [("90", "77")] + record[at + 1:end]


STEPS = {
    "WEDGE": (True, [("40", 3.5), ("41", 2.25), ("42", 1.5)], {"length": 3.5, "width": 2.25, "height": 1.5}),
    "SPHERE": (True, [("40", 4.75)], {"radius": 4.75}),
    "CYLINDER": (True, [("40", 8.0), ("41", 2.5), ("42", 2.5), ("43", 2.5)],
                 {"height": 8.0, "major_radius": 2.5, "minor_radius": 2.5, "x_radius": 2.5}),
    "TORUS": (True, [("40", 6.0), ("41", 1.25)], {"major_radius": 6.0, "minor_radius": 1.25}),
    "PYRAMID": (True, [("40", 7.0), ("92", 5), ("41", 3.0), ("42", 0.5)],
                {"height": 7.0, "sides": 5, "radius": 3.0, "topradius": 0.5}),
    "BOOLEAN": (False, [("280", 1), ("92", 2), ("93", 3)], {"operation": 1, "operand1": 2, "operand2": 3}),
    "CHAMFER": (False, [("92", 1), ("41", 0.75), ("42", 0.5), ("93", 2), ("94", 4), ("94", 7), ("95", 3)],
                {"bl92": 1, "base_dist": 0.75, "other_dist": 0.5, "num_edges": 2, "bl95": 3}),
    "FILLET": (False, [("92", 1), ("93", 2), ("94", 4), ("94", 7), ("95", 2), ("41", 0.25), ("41", 0.5), ("96", 1),
                       ("97", 1), ("43", 0.125), ("42", 0.0625)],
               {"bl92": 1, "num_edges": 2, "num_radiuses": 2, "num_startsetbacks": 1, "num_endsetbacks": 1}),
    "REVOLVE": (True, [("10", 1.0), ("20", 2.0), ("30", 0.0), ("11", 0.0), ("21", 1.0), ("31", 0.0), ("40", 4.5),
                       ("41", 0.5), ("43", 0.0), ("44", 0.0), ("45", 0.0), ("46", 0.25), ("290", 1), ("291", 0)],
                {"axis_pt": {"x": 1, "y": 2, "z": 0}, "direction": {"x": 0, "y": 1}, "revolve_angle": 4.5,
                 "start_angle": 0.5, "draft_angle": 0, "twist_angle": 0.25}),
}


def as_step(kind):
    primitive, own, _ = STEPS[kind]
    camel = {"BOOLEAN": "Boolean", "CHAMFER": "Chamfer", "FILLET": "Fillet"}.get(kind, kind.capitalize())

    def edit(record):
        if record[0] != ("0", "ACSH_BOX_CLASS"):
            return record
        head = record[:record.index(("100", "AcDbShPrimitive"))]
        tail = [("100", "AcDbShPrimitive")] if primitive else []
        extra = sweep_profile() if kind == "REVOLVE" else []
        return ([("0", f"ACSH_{kind}_CLASS")] + head[1:] + tail + [("100", f"AcDbSh{camel}"), ("90", "33"), ("91", "155")]
                + [(c, str(v)) for c, v in own] + extra)
    return edit


@pytest.mark.parametrize("kind", list(STEPS))
def test_every_other_step_of_a_history_goes_from_a_dxf_into_dwg_and_into_another_version(tmp_path_factory, tmp_path,
                                                                                        features, kind):
    seed, renamed = history_seed(tmp_path_factory, BOXED, BOXED_HANDLES, R14_SHAPES, as_step(kind))
    first, second = tmp_path / "2000.dwg", tmp_path / "2007.dwg"
    for source, out, version in ((seed, first, "R2000"), (first, second, "R2007")):
        said = export(features, out, version, "--seed-file", source)
        said = said.stdout + said.stderr
        assert "ACSH" not in said and "3DSOLID" not in said, (version, said)
        integrity(out)
        step = checker_json(OBJECTS, out)["histories"][renamed["623"]]
        assert step["kind"] == f"ACSH_{kind}_CLASS"
        assert {k: step[k] for k in STEPS[kind][2]} == STEPS[kind][2], version
        assert (step["major"], step["minor"], step["node"]["transform"][3]) == (33, 155, 46.49257859001298)


# No DXF here holds a cone as a step of a history; a DWG does. The seed gives the cone of that DWG in the tags the
# exchange format gives a step and a primitive (its placement by rows in 40 to 55, the values of 50 to 55 in degrees
# as every angle code is), values as libredwg reads them in the DWG.
CONE = "libredwg_2000_Cone.dwg"


def cone_seed(tmp_path_factory, twin):
    doc = ezdxf.new("R2007")
    solid = doc.modelspace().add_3dsolid()
    solid.sat = ezdxf.readfile(need_shared(DRAWINGS) / "dxf" / SHAPES).entitydb["2E1"].sat
    history, graph, cone = (doc.entitydb.next_handle() for _ in range(3))
    solid.dxf.history_handle = history
    got = {o["kind"]: o for o in twin["histories"].values()}
    c = got["ACSH_CONE_CLASS"]
    placement = [(40 + i, v * 180 / math.pi if 40 + i >= 50 else v) for i, v in enumerate(c["node"]["transform"])]
    text = [("0", "ACSH_HISTORY_CLASS"), ("5", history), ("330", solid.dxf.handle), ("100", "AcDbShHistory"),
            ("90", 33), ("91", 29), ("360", graph), ("92", got["ACSH_HISTORY_CLASS"]["h_nodeid"]), ("280", 0),
            ("281", 0),
            ("0", "ACAD_EVALUATION_GRAPH"), ("5", graph), ("330", history), ("100", "AcDbEvalGraph"), ("96", 1),
            ("97", 1), ("91", 0), ("93", 32), ("95", 1), ("360", cone), ("92", -1), ("92", -1), ("92", -1),
            ("92", -1),
            ("0", "ACSH_CONE_CLASS"), ("5", cone), ("330", graph), ("100", "AcDbEvalExpr"),
            ("90", c["expression"]["nodeid"]), ("98", 33), ("99", 29), ("100", "AcDbShHistoryNode"), ("90", 33),
            ("91", 29), *placement, ("62", 256), ("92", c["node"]["stepId"]),
            ("347", doc.materials.get("Global").dxf.handle), ("100", "AcDbShPrimitive"), ("100", "AcDbShCone"),
            ("90", 33), ("91", 29), ("40", c["height"]), ("41", c["major_radius"]), ("42", c["minor_radius"]),
            ("43", c["x_radius"])]
    path = tmp_path_factory.mktemp("seed") / "cone.dxf"
    doc.saveas(path)
    seed = path.read_text().split("\n")
    end = next(i for i in range(seed.index("OBJECTS"), len(seed)) if seed[i] == "ENDSEC")
    path.write_text("\n".join(seed[:end - 1] + [str(v) for pair in text for v in pair] + seed[end - 1:]))
    return path, {"20E": history, "20D": graph, "20C": cone, "96": doc.materials.get("Global").dxf.handle}


@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_a_cone_in_a_dxf_seeds_history_arrives_as_the_drawing_saved_as_dwg_holds_it(tmp_path_factory, tmp_path,
                                                                                   features, version):
    twin = checker_json(OBJECTS, need_shared(DRAWINGS) / "dwg" / CONE)
    seed, renamed = cone_seed(tmp_path_factory, twin)
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", seed)
    said = said.stdout + said.stderr
    assert "ACSH" not in said and "EVALUATION" not in said and "3DSOLID" not in said, said
    integrity(out)
    expected = {renamed[h]: renamed_links(o, renamed) for h, o in twin["histories"].items()}
    cone = expected[renamed["20C"]]
    assert (cone["height"], cone["major_radius"], cone["node"]["transform"][11]) == (15, 5, 7.5)
    cone["node"]["material"] = renamed[cone["node"]["material"]]
    if version != "R2000":
        cone["node"]["colour"] = 0xC0000000  # from 2004 on a word: by layer, as the step's 256 says
    assert rounded(checker_json(OBJECTS, out)["histories"]) == rounded(expected)


def test_a_proxy_entity_of_an_r14_seed_is_stored_as_the_drawings_own_r14_file_stores_it(tmp_path, features,
                                                                                        r14_seed, drawings):
    # The DXF's one proxy entity is the drawing's multileader: the R14 file of the drawing keeps it as an entity of
    # its class, which both readers decode field by field.
    out = tmp_path / "seeded.dwg"
    export(features, out, "R14", "--seed-file", r14_seed)
    integrity(out)
    own = checker_json(OBJECTS, drawings / "dwg" / "libredwg_example_r14.dwg")
    read = checker_json(OBJECTS, out)
    assert read["classObjects"]["640"] == "MULTILEADER"
    assert read["multileaders"] == own["multileaders"] and len(own["multileaders"]) == 1
    readers = census(out)
    for name in ("libredwg", "acad-ts"):
        assert [e["layer"] for e in readers[name]["entities"] if e["type"] == "MULTILEADER"] == ["TAVOLO_3"], name
