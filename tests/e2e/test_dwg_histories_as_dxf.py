"""The history of a solid crosses between DWG and DXF by value. A real DWG whose solid keeps its history (a cone, or a
sweep) as the seed of a DXF of its own version and of 2000: ezdxf opens the DXF and its audit finds no error, and
ezdxf reads in it the history, its graph, its step and the drawing's manager of persistent subentities with the values
that libredwg reads in the seed, the solid of a DXF 2007 naming its history; the DXF then seeds a DWG of the seed's
version in which libredwg reads those values again. A history of a box and of an extrusion goes from a DXF into DWG
2000, from there into a DXF, and from that into DWG 2007 with its values."""

import math
import re

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_dxf_solids import (BOXED, BOXED_HANDLES, HISTORY, HISTORY_HANDLES, R14_SHAPES, as_extrusion,
                                 history_seed, rounded, step_read_in)
from test_dwg_readers import export, export_dxf, features, integrity, objects, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401

# Every shared DWG whose solid keeps a history, into a DXF of its own version and of 2000, and a 2000 one into 2007,
# where the solid names the history that names it as its owner. A 2004 or 2007 solid's modeler data is newer than a
# DXF 2000 holds: the solid is left out there, and its history with it.
CASES = [("libredwg_example_r14.dwg", "R14", "R14"), ("libredwg_example_r14.dwg", "R14", "R2000"),
         ("libredwg_example_2000.dwg", "R2000", "R2000"), ("libredwg_example_2000.dwg", "R2000", "R2007"),
         ("libredwg_2000_Cone.dwg", "R2000", "R2000"),
         ("libredwg_example_2004.dwg", "R2004", "R2004"), ("libredwg_example_2004.dwg", "R2004", "R2000"),
         ("libredwg_example_2007.dwg", "R2007", "R2007"), ("libredwg_example_2007.dwg", "R2007", "R2000")]
HISTORY_KINDS = ("ACSH_", "ACAD_EVALUATION_GRAPH")
LEFT_OUT = re.compile(r"\d+ (ACSH_\S+|ACAD_EVALUATION_GRAPH|ACDBPERSSUBENTMANAGER) ")
# The values of a step's own part, by the names libredwg gives them, and the codes of the DXF.
OWN = {"ACSH_CONE_CLASS": {"height": 40, "major_radius": 41, "minor_radius": 42, "x_radius": 43},
       "ACSH_BOX_CLASS": {"length": 40, "width": 41, "height": 42}}


def subclasses(o):
    """The tags of each subclass of an object ezdxf holds by its tags alone, as (code, value) pairs by name."""
    return {s[0].value: [(t.code, t.value) for t in s[1:]] for s in o.xtags.subclasses[1:]}


def first(tags, code):
    return next(v for c, v in tags if c == code)


def colour_word(index, version):
    """A step's colour as libredwg gives it: nothing before 2004, else the word of the index."""
    if version < "R2004":
        return 0
    return {256: 0xC0000000, 0: 0xC1000000}.get(index, 0xC3000000 | index)


def ezdxf_histories(doc, version):
    """ezdxf's reading of the DXF's histories, each given as libredwg gives it in a DWG of `version`: the history's
    layout, flags and graph; the graph's nodes, first and last; each step's expression, placement (the values of the
    codes 50 to 55 in degrees), colour, material and own values."""
    found = {}
    for o in doc.objects:
        kind = o.dxftype()
        if not kind.startswith(HISTORY_KINDS):
            continue
        parts = subclasses(o)
        if kind == "ACSH_HISTORY_CLASS":
            h = parts["AcDbShHistory"]
            read = {"major": first(h, 90), "minor": first(h, 91), "h_nodeid": first(h, 92),
                    "show_history": first(h, 280), "record_history": first(h, 281), "graph": first(h, 360)}
        elif kind == "ACAD_EVALUATION_GRAPH":
            g = parts["AcDbEvalGraph"]
            nodes, at = [], [i for i, (c, _) in enumerate(g) if c == 91]
            for i in at:
                node = g[i:i + 8]
                nodes.append({"flags": first(node, 93), "next": first(node, 95), "step": first(node, 360),
                              "edges": [v for c, v in node if c == 92]})
            read = {"num_nodes": len(nodes), "first": first(g, 96), "last": first(g, 97), "nodes": nodes}
        else:
            e, n = parts["AcDbEvalExpr"], parts["AcDbShHistoryNode"]
            own = [tags for name, tags in parts.items() if name.startswith("AcDbSh") and tags and name not in (
                "AcDbShHistoryNode", "AcDbShPrimitive")][0]
            transform = [first(n, 40 + i) * (math.pi / 180 if i >= 10 else 1) for i in range(16)]
            node = {"major": first(n, 90), "minor": first(n, 91), "stepId": first(n, 92),
                    "colour": colour_word(first(n, 62), version), "transform": transform}
            if first(n, 347) != "0":
                node["material"] = first(n, 347)
            read = {"major": first(own, 90), "minor": first(own, 91),
                    "expression": {"major": first(e, 98), "minor": first(e, 99), "nodeid": first(e, 90)}, "node": node}
            if kind in OWN:
                read |= {name: first(own, code) for name, code in OWN[kind].items()}
            else:  # a sweep or an extrusion
                read["direction"] = dict(zip("xyz", first(own, 10)))  # ezdxf gives a point's three codes as one
        found[o.dxf.handle] = {"kind": kind, **read}
    return found


def ezdxf_managers(doc):
    """The counters of each manager of persistent subentities, by the names libredwg gives the first six."""
    names = ("class_version", "unknown_0", "unknown_2", "numassocsteps", "numassocsubents", "num_steps")
    return {o.dxf.handle: dict(zip(names, (v for c, v in subclasses(o)["AcDbPersSubentManager"] if c == 90)))
            for o in doc.objects if o.dxftype() == "ACDBPERSSUBENTMANAGER"}


def without_lost_materials(histories, held):
    """libredwg's reading of a drawing's histories, a step's material gone where the DXF does not hold it."""
    for o in histories.values():
        if "material" in o.get("node", {}) and o["node"]["material"] not in held:
            del o["node"]["material"]
    return histories


def as_in_dxf(histories):
    """libredwg's reading of histories but for the count of a graph's edges, which a DXF does not give: a DWG whose
    graph has edges is not read here."""
    return {h: {k: v for k, v in o.items() if k != "num_edges"} for h, o in histories.items()}


def dxf_of(seed, out, target, nothing):  # noqa: F811
    made = export_dxf([nothing], out, target, "--seed-file", seed)
    said = made.stdout + made.stderr
    assert not LEFT_OUT.search(said), said
    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]
    return doc, said


@pytest.mark.parametrize("name,own,target", CASES, ids=[f"{n[:-4]}-{t}" for n, _, t in CASES])
def test_a_dwg_seeds_solid_history_goes_into_its_dxf_and_back_by_value(tmp_path, nothing, name, own,  # noqa: F811
                                                                         target):
    seed = need_shared(DRAWINGS / "dwg" / name)
    doc, said = dxf_of(seed, tmp_path / "seeded.dxf", target, nothing)
    before = objects(seed)
    assert len(before["histories"]) == 3 and len(before["subentityManagers"]) == 1
    held = {e.dxf.handle for e in doc.entitydb.values()}
    solids = {e.dxf.handle: e for e in doc.modelspace().query("3DSOLID")}
    assert ezdxf_managers(doc) == before["subentityManagers"]
    history = next(h for h, o in before["histories"].items() if o["kind"] == "ACSH_HISTORY_CLASS")
    if not solids:
        # The solid is left out by its modeler data, and what it owns with it.
        assert "3DSOLID entity left out" in said and "entities left out owned were left out with them" in said, said
        assert ezdxf_histories(doc, own) == {}
        return
    expected = without_lost_materials(before["histories"], held)
    assert rounded(ezdxf_histories(doc, own)) == rounded(as_in_dxf(expected))
    (solid,) = solids.values()
    assert doc.entitydb[history].dxf.owner == solid.dxf.handle
    assert solid.dxf.get("history_handle") == (history if target >= "R2007" else None)

    # The DXF as the seed of a DWG of the seed's version: libredwg reads the seed's values there.
    back = tmp_path / "back.dwg"
    made = export([nothing], back, own, "--seed-file", tmp_path / "seeded.dxf")
    integrity(back)
    again = objects(back)
    assert "MATERIAL" not in made.stdout + made.stderr
    assert rounded(again["histories"]) == rounded(expected)
    assert again["subentityManagers"] == before["subentityManagers"]


@pytest.fixture(scope="module")
def step_seeds(tmp_path_factory):
    return {"box": history_seed(tmp_path_factory, BOXED, BOXED_HANDLES, R14_SHAPES),
            "extrusion": history_seed(tmp_path_factory, HISTORY, HISTORY_HANDLES, R14_SHAPES, as_extrusion)}


@pytest.mark.parametrize("kind", ["box", "extrusion"])
def test_a_history_of_a_box_or_an_extrusion_keeps_its_values_from_dxf_to_dwg_to_dxf_to_dwg(tmp_path, features,  # noqa: F811
                                                                                       nothing, step_seeds, kind):
    seed, renamed = step_seeds[kind]
    first_dwg, dxf, last_dwg = tmp_path / "2000.dwg", tmp_path / "2000.dxf", tmp_path / "2007.dwg"
    export(features, first_dwg, "R2000", "--seed-file", seed)
    doc, _ = dxf_of(first_dwg, dxf, "R2000", nothing)
    # ezdxf reads in the DXF what libredwg reads in the DWG it came from.
    in_dwg = objects(first_dwg)["histories"]
    assert rounded(ezdxf_histories(doc, "R2000")) == rounded(as_in_dxf(in_dwg))
    export(features, last_dwg, "R2007", "--seed-file", dxf)
    integrity(last_dwg)
    steps = [o for o in objects(last_dwg)["histories"].values() if not o["kind"].startswith(("ACSH_HISTORY",
                                                                                             "ACAD_"))]
    assert len(steps) == 1
    step = step_read_in(seed, renamed, "R2007")
    assert step["kind"] == ("ACSH_BOX_CLASS" if kind == "box" else "ACSH_EXTRUSION_CLASS")
    assert rounded({"step": steps[0]}) == rounded({"step": step})
