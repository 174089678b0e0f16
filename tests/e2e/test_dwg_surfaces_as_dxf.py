"""A real DWG's leader contexts and surfaces in a DXF and back. Each leader context reaches the DXF of the seed's own
version (and of 2000) with the values that libredwg reads in the seed, named by its leader through the dictionaries
of its extension dictionary; a surface goes as the tags of its kind where the DXF version holds its modeler data, that
data the records and numbers that libredwg reads in the seed, and is named as left out where it cannot go, with why.
The DXF then seeds a DWG of the seed's version, in which libredwg reads the same contexts and surfaces."""

import re

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from conftest import run_mondrabex as run
from test_dwg_readers import CHECKERS, checker_json, close, export, export_dxf, objects, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401

SURFACES = ("PLANESURFACE", "EXTRUDEDSURFACE", "SWEPTSURFACE", "REVOLVEDSURFACE", "LOFTEDSURFACE")
CONTEXT = "ACDB_LEADEROBJECTCONTEXTDATA_CLASS"


def surfaces(path):
    """libredwg's reading of the file's surfaces, by handle."""
    return checker_json(CHECKERS / "dwg-surfaces.mjs", path)


def seeded_dxf(tmp_path, nothing, name, target):  # noqa: F811
    seed = need_shared(DRAWINGS / "dwg" / name)
    out = tmp_path / "seeded.dxf"
    made = export_dxf([nothing], out, target, "--seed-file", seed)
    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]
    return seed, out, doc, made.stdout + made.stderr


def subclass_tags(entity):
    """The tags of an entity that ezdxf keeps as it read them, its subclasses after the common ones, as (code, value)."""
    return [(t.code, t.value) for subclass in entity.xtags.subclasses[1:] for t in subclass if t.code != 100]


def unmasked(lines):
    """Modeler text as a DXF keeps it, each printable character c as 159 - c and control characters as carets."""
    def one(line):
        line = re.sub(r"\^(.)", lambda m: "^" if m.group(1) == " " else chr(ord(m.group(1)) - 64), line)
        return "".join(chr(159 - ord(c)) if ord(c) > 32 else c for c in line)
    return [one(line) for line in lines]


def modeler_lines(tags):
    """The lines of the modeler text among a shape's tags: a 3 goes on with the line before it."""
    lines = []
    for code, value in tags:
        if code == 1:
            lines.append(value)
        elif code == 3:
            lines[-1] += value
    return unmasked(lines)


def numbers_of_text(lines):
    """Each record of modeler text as its name and the numbers it holds, in their order."""
    from ezdxf.acis import sat

    def numbers(tokens):
        for t in tokens:
            try:
                yield float(t)
            except (TypeError, ValueError):
                continue
    return [(r.name, list(numbers(r.data))) for r in sat.parse_sat(list(lines)).entities
            if not r.name.startswith("End-of-")]


def numbers_of_binary(data):
    """The same of the modeler's binary form: its integers and reals, a position or vector as its three numbers."""
    from ezdxf.acis import sab

    Tags = sab.Tags

    def numbers(tokens):
        for t in tokens:
            if t.tag in (Tags.INT, Tags.DOUBLE):
                yield float(t.value)
            elif t.tag in (Tags.LOCATION_VEC, Tags.DIRECTION_VEC):
                yield from (float(v) for v in t.value)
    return [(r.name, list(numbers(r.data))) for r in sab.parse_sab(data).entities
            if not r.name.startswith("End-of-")]


def names(start, doc, target, seen=()):
    """Whether the dictionary `start` names the object `target`, itself or through the dictionaries it holds."""
    entity = doc.entitydb.get(start)
    if entity is None or entity.dxftype() != "DICTIONARY" or start in seen:
        return False
    held = [e.dxf.handle if hasattr(e, "dxf") else str(e) for _, e in entity.items()]
    return target in held or any(names(h, doc, target, (*seen, start)) for h in held)


LEADERS = [("libredwg_r14_Leader.dwg", "R14", "R14"), ("libredwg_2004_Leader.dwg", "R2004", "R2000"),
           ("libredwg_2007_Leader.dwg", "R2007", "R2007")]


@pytest.mark.parametrize("name,own,target", LEADERS, ids=[f"{n[:-4]}-{t}" for n, _, t in LEADERS])
def test_a_leader_context_reaches_a_dxf_with_its_values_and_comes_back(tmp_path, nothing, name, own,  # noqa: F811
                                                                        target):
    seed, out, doc, said = seeded_dxf(tmp_path, nothing, name, target)
    assert CONTEXT not in said, said
    before = objects(seed)["leaderContexts"]
    assert before
    for handle, c in before.items():
        written = doc.entitydb[handle]
        assert written.dxftype() == CONTEXT
        tags = subclass_tags(written)
        point = lambda at: list(tags[at][1])  # noqa: E731
        expected = [(70, c["class_version"]), (290, c["is_default"]), (340, c["scale"]), (70, len(c["points"]))]
        assert [(code, int(v, 16) if code == 340 else v) for code, v in tags[:4]] == \
            [(code, int(v, 16) if code == 340 else v) for code, v in expected], handle
        shaped = [point(4 + i) for i in range(len(c["points"]))]
        rest = tags[4 + len(c["points"]):]
        assert shaped == [[p["x"], p["y"], p["z"]] for p in c["points"]], handle
        assert [list(rest[0][1]), rest[1][1], list(rest[2][1]), list(rest[3][1])] == \
            [[c["x_direction"][k] for k in "xyz"], c["b290"], [c["inspt_offset"][k] for k in "xyz"],
             [c["endptproj"][k] for k in "xyz"]], handle
        assert doc.entitydb[c["scale"]].dxftype() == "SCALE"
        # Its leader names it through the dictionaries of its extension dictionary.
        leaders = [e for e in doc.modelspace() if e.dxftype() == "LEADER" and e.has_extension_dict]
        assert any(names(e.get_extension_dict().dictionary.dxf.handle, doc, handle) for e in leaders), handle

    back = tmp_path / "back.dwg"
    export([nothing], back, own, "--seed-file", out)
    close(objects(back)["leaderContexts"], before, "leaderContexts")


@pytest.mark.parametrize("target", ["R2004", "R2000"])
def test_surfaces_reach_a_dxf_where_their_modeler_data_can_go_and_come_back(tmp_path, nothing, target):  # noqa: F811
    seed, out, doc, said = seeded_dxf(tmp_path, nothing, "libredwg_2004_Surface.dwg", target)
    before = surfaces(seed)
    assert sorted(s["kind"] for s in before.values()) == sorted(SURFACES)
    written = {e.dxf.handle: e for e in doc.modelspace() if e.dxftype() in SURFACES}
    for handle, s in before.items():
        if handle not in written:
            # Named as left out, with why: a modeler the version cannot hold, or records its text is not spelled for.
            why = re.search(rf"1 {s['kind']} entity left out of the DXF {target[1:]} drawing: (.*)", said)
            assert why, (s["kind"], said)
            if target == "R2000":
                assert why.group(1) == "its modeler data is of version 20800, where a DXF 2000 drawing holds 400 at most"
            else:
                assert "its binary modeler data holds" in why.group(1), why.group(1)
            continue
        tags = subclass_tags(written[handle])
        # The binary form spelled as text: the same records holding the same numbers.
        lines = modeler_lines(tags)
        assert numbers_of_text(lines) == numbers_of_binary(bytes.fromhex(s["data"])), handle
    if target == "R2000":
        assert not written
        return
    assert "PLANESURFACE" in {e.dxftype() for e in written.values()}

    # Seeding a DWG of 2004, the surfaces come back with the modeler text of the DXF.
    back = tmp_path / "back.dwg"
    made = export([nothing], back, "R2004", "--seed-file", out)
    assert "SURFACE" not in made.stdout + made.stderr
    again = surfaces(back)
    assert set(again) == set(written)
    for handle, s in again.items():
        assert s["kind"] == written[handle].dxftype()
        assert s["data"].rstrip("\n").split("\n") == modeler_lines(subclass_tags(written[handle])), handle
    # Into 2000 they are left out by their modeler data; 2007, whose layout of a surface no drawing here bears out,
    # refuses the seed and writes nothing.
    older = tmp_path / "older.dwg"
    said = export([nothing], older, "R2000", "--seed-file", out)
    said = said.stdout + said.stderr
    for kind in {e.dxftype() for e in written.values()}:
        assert re.search(rf"1 {kind} entity left out of the DWG 2000 drawing: the shape [0-9A-F]+ holds modeler data "
                         "of version 20800, where a DWG 2000 drawing holds 400 at most", said), said
    newer = tmp_path / "newer.dwg"
    made = run("export-cad", "--in-features", nothing, "--output-type", "DWG_R2007", "--output-file", newer,
               "--seed-file", out)
    assert made.returncode != 0 and "SURFACE" in made.stdout + made.stderr and not newer.exists()
