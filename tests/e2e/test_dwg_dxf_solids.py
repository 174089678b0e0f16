"""A DXF seed of a DWG carries its solids and regions: libredwg reads in the DWG the modeler text that ezdxf reads in
the DXF, in every version whose modeler is as new as the data, and a version whose modeler is older leaves the shapes
out by kind, with the drawing written. Its extended data, and the proxy objects of the applications its drawing came
through, arrive by value."""

import ezdxf
import pytest
from conftest import DRAWINGS, ROOT, need_shared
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
    """ezdxf's reading of the proxy objects, by handle: the name of the class each names; those under a material,
    which a version before 2004 leaves out, apart."""
    doc = ezdxf.readfile(path)
    classes = [c.dxf.name for c in doc.classes]
    kept, under_material = {}, set()
    for o in doc.objects:
        if o.dxftype() != "ACAD_PROXY_OBJECT":
            continue
        owner = doc.entitydb.get(o.dxf.owner)
        while owner is not None and owner.dxftype() != "MATERIAL":
            owner = doc.entitydb.get(owner.dxf.owner)
        klass = classes[o.xtags.get_subclass("AcDbProxyObject").get_first_value(91) - 500]
        (under_material.add(o.dxf.handle) if owner is not None else kept.update({o.dxf.handle: klass}))
    return kept, under_material


@pytest.mark.parametrize("version", ["R14", "R2000"])
def test_the_proxy_objects_of_a_dxf_seed_keep_their_classes_in_the_dwg(tmp_path, features, r14_seed, version):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", r14_seed)
    said = said.stdout + said.stderr
    assert "ACAD_PROXY_OBJECT" not in said, said
    integrity(out)
    expected, left_out = proxies_of_dxf(r14_seed)
    assert len(expected) > 50 and left_out
    read = checker_json(OBJECTS, out)
    if version == "R14":
        # As the drawing's own R14 file has them: objects of their classes, holding the proxy's data.
        assert {h: read["classObjects"].get(h) for h in expected} == expected
        assert not read["proxyObjects"]
    else:
        assert sorted(read["proxyObjects"]) == sorted(expected)
        classes = {h: p["class"] for h, p in checker_json(PROXIES, out).items()}
        assert len(classes) > 40 and classes == {h: expected[h] for h in classes}
    assert not left_out & (set(read["classObjects"]) | set(read["proxyObjects"]))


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
