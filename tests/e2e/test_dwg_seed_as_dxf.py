"""Every real DWG of R14 to 2007 as the seed of a DXF, of its own version and of 2000: ezdxf opens the DXF and its
audit finds no error; its model space holds the kinds that acad-ts counts in the seed, but for those that a warning
names as left out; each solid, region and body holds the modeler text that libredwg reads in the seed, and each
paper-space viewport the window and view that acad-ts reads there. The DXF then seeds a DWG of the seed's version, in
which libredwg reads the same modeler text, multileaders, tolerances, wipeouts and lights as in the seed."""

import math
import re
from collections import Counter

import ezdxf
import pytest
from conftest import DRAWINGS, add_layer, need_shared
from conftest import run_mondrabex as run
from osgeo import ogr
from test_dwg_readers import TABLES, VERSIONS, census, checker_json, export, objects, readers_installed  # noqa: F401

DXF_VERSIONS = {code: name for name, code in VERSIONS.items()}
SEEDS = sorted((p.name, DXF_VERSIONS[p.read_bytes()[:6].decode("latin-1")])
               for p in (DRAWINGS / "dwg").glob("*.dwg") if p.read_bytes()[:6].decode("latin-1") in DXF_VERSIONS) \
    if (DRAWINGS / "dwg").is_dir() else [("libredwg_example_2000.dwg", "R2000")]
CASES = [(name, own, target) for name, own in SEEDS for target in sorted({own, "R2000"})]
LEFT_OUT = re.compile(r"(\d+) (\S+) (?:entity|entities) left out of the DXF")


@pytest.fixture(scope="module")
def nothing(tmp_path_factory):
    """A class without rows: the DXF holds the seed alone."""
    path = tmp_path_factory.mktemp("nothing") / "nothing.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "nothing", ogr.wkbPoint, [], [])
    dataset = None
    return f"{path}/nothing"


def modeler_text(entity):
    return "\n".join(entity.acis_data)


def text_reading(lines):
    """ezdxf's own modeler's reading of modeler text: the bodies, and of each face its surface, sense and sides, the
    plane of each flat face, and of each edge its ends, sense and convexity, with its line where it is straight."""
    from ezdxf.acis import api as acis

    faces, planes, edges, lines_ = Counter(), Counter(), Counter(), Counter()
    bodies = acis.load(lines)
    for body in bodies:
        for lump in body.lumps():
            for shell in lump.shells():
                for face in shell.faces():
                    surface = face.surface
                    faces[(surface.type, face.sense, face.double_sided,
                           face.containment if face.double_sided else None)] += 1
                    if surface.type == "plane-surface":
                        planes[(tuple(surface.origin), tuple(surface.normal), tuple(surface.u_dir),
                                surface.reverse_v)] += 1
                    for loop in face.loops():
                        for coedge in loop.coedges():
                            e = coedge.edge
                            edges[(tuple(e.start_vertex.point.location), e.start_param,
                                   tuple(e.end_vertex.point.location), e.end_param, e.sense, e.convexity)] += 1
                            if e.curve.type == "straight-curve":
                                lines_[(tuple(e.curve.origin), tuple(e.curve.direction), e.curve.bounds)] += 1
    return {"bodies": len(bodies), "faces": faces, "planes": planes, "edges": edges, "lines": lines_}


def binary_reading(data):
    """The same values read from the records of the modeler's binary form as ezdxf's parser gives them: links as the
    records they name, a yes-or-no value as a bool, an interval's finite end as its value. Each edge is counted as
    often as the coedges that use it, as the text reading meets it."""
    from ezdxf.acis import sab

    Tags = sab.Tags
    records = sab.parse_sab(data).entities

    def values(record, *tags):
        return [t.value for t in record.data if t.tag in tags]

    def bools(record):
        return [t.tag == Tags.BOOL_TRUE for t in record.data if t.tag in (Tags.BOOL_TRUE, Tags.BOOL_FALSE)]

    def bounds(record, count):
        """The last `count` interval ends of a record: a finite one is its true value and the number after it."""
        found, tokens = [], record.data
        for i, t in enumerate(tokens):
            if t.tag == Tags.BOOL_TRUE and i + 1 < len(tokens) and tokens[i + 1].tag == Tags.DOUBLE:
                found.append(tokens[i + 1].value)
            elif t.tag == Tags.BOOL_FALSE:
                found.append(math.inf)
        return tuple(found[-count:])

    def point(vertex):
        return tuple(next(r for r in values(vertex, Tags.POINTER) if r.name == "point").data[-1].value)

    faces, planes, edges, lines_ = Counter(), Counter(), Counter(), Counter()
    for r in records:
        if r.name == "face":
            surface = next(p for p in values(r, Tags.POINTER) if p.name.endswith("surface"))
            b = bools(r)
            faces[(surface.name, b[0], b[1], b[2] if b[1] else None)] += 1
        elif r.name == "plane-surface":
            origin, normal, u = values(r, Tags.LOCATION_VEC, Tags.DIRECTION_VEC)
            planes[(tuple(origin), tuple(normal), tuple(u), bools(r)[0])] += 1
        elif r.name == "coedge":
            e = next(p for p in values(r, Tags.POINTER) if p.name == "edge")
            start, end = [p for p in values(e, Tags.POINTER) if p.name == "vertex"][:2]
            params = values(e, Tags.DOUBLE)
            edges[(point(start), params[0], point(end), params[1], bools(e)[0], values(e, Tags.STR)[0])] += 1
            curve = next(p for p in values(e, Tags.POINTER) if p.name.endswith("curve"))
            if curve.name == "straight-curve":
                origin, direction = values(curve, Tags.LOCATION_VEC, Tags.DIRECTION_VEC)
                lines_[(tuple(origin), tuple(direction), bounds(curve, 2))] += 1
    return {"bodies": sum(r.name == "body" for r in records), "faces": faces, "planes": planes, "edges": edges,
            "lines": lines_}


def reading(shape):
    """The reading of the modeler data that libredwg reads in a DWG: the binary form from its bytes, the text from
    its lines."""
    if shape["version"] == 2:
        return binary_reading(bytes.fromhex(shape["data"]))
    return text_reading(shape["data"].rstrip("\n").split("\n"))


@pytest.mark.parametrize("name,own,target", CASES, ids=[f"{n[:-4]}-{t}" for n, _, t in CASES])
def test_a_real_dwg_seed_is_whole_in_a_dxf(tmp_path, nothing, name, own, target):
    seed = need_shared(DRAWINGS / "dwg" / name)
    out = tmp_path / "seeded.dxf"
    made = run("export-cad", "--in-features", nothing, "--output-type", f"DXF_{target}", "--output-file", out,
               "--seed-file", seed)
    assert made.returncode == 0, made.stdout + made.stderr
    left_out = Counter()
    for count, kind in LEFT_OUT.findall(made.stderr):
        left_out[kind] += int(count)

    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]

    # The kinds of the model space, each entity of the seed there or counted as left out.
    read = census(seed)
    counted = Counter(read["acad-ts"]["counts"])
    if own == "R2007":  # acad-ts reads no table of a 2007 file: libredwg counts them
        counted["ACAD_TABLE"] = read["libredwg"]["counts"].get("ACAD_TABLE", 0)
    counted = +counted
    # acad-ts reads a trace as a solid, where libdxfrw and ezdxf tell them apart
    found = Counter("SOLID" if e.dxftype() == "TRACE" else e.dxftype() for e in doc.modelspace())
    assert found + left_out == counted, (found, left_out, counted)

    # Each shape holds the seed's modeler text: libredwg gives the solids of the model space and the regions and
    # bodies of every block.
    before = objects(seed)
    shapes = {h: s for h, s in {**before["regions"], **before["solids"]}.items() if s["type"] not in left_out}
    written = {e.dxf.handle: e for e in doc.entitydb.values() if e.dxftype() in ("3DSOLID", "REGION", "BODY")}
    assert set(shapes) <= set(written)
    for handle, shape in shapes.items():
        if shape["version"] == 2:  # the binary form, which the DXF holds spelled as text
            assert text_records(written[handle].sat), handle
        else:
            assert modeler_text(written[handle]) == shape["data"].rstrip("\n"), handle

    # Each paper-space viewport holds its window and view as acad-ts reads them in the seed.
    if "VIEWPORT" not in left_out and own != "R14":
        read = before["acadTsViewports"]
        for v in doc.query("VIEWPORT"):
            if v.dxf.handle not in read:
                continue
            a = read[v.dxf.handle]
            assert (v.dxf.center[0], v.dxf.center[1], v.dxf.width, v.dxf.height) == pytest.approx(
                (a["center"]["x"], a["center"]["y"], a["width"], a["height"]))
            if target != "R14":
                assert (v.dxf.view_center_point[0], v.dxf.view_center_point[1], v.dxf.view_height) == pytest.approx(
                    (a["viewCenter"]["x"], a["viewCenter"]["y"], a["viewHeight"]))
                assert math.radians(v.dxf.view_twist_angle) == pytest.approx(a["twist"], abs=1e-12)
                assert sorted(v.frozen_layers) == sorted(a["frozen"])

    # The DXF as the seed of a DWG of the seed's own version: libredwg reads the same shapes there.
    back = tmp_path / "back.dwg"
    export([nothing], back, own, "--seed-file", out)
    again = objects(back)
    kept = {**again["regions"], **again["solids"]}
    binary = {h for h, shape in shapes.items() if shape["version"] == 2}
    assert {h: s for h, s in kept.items() if h not in binary} == {h: s for h, s in shapes.items() if h not in binary}
    assert {h: text_records(kept[h]["data"].rstrip("\n").split("\n")) for h in binary} == \
        {h: text_records(written[h].sat) for h in binary}
    # And the multileaders, tolerances, wipeouts and lights, field by field, but for the style that a multileader
    # names, which the DXF lacks.
    for key, kind in (("multileaders", "MULTILEADER"), ("tolerances", "TOLERANCE"), ("wipeouts", "WIPEOUT"),
                      ("lights", "LIGHT")):
        if kind in left_out:
            continue
        styleless = [{h: {k: v for k, v in item.items() if k != "leaderStyleId"} for h, item in read[key].items()}
                     for read in (before, again)]
        assert styleless[1] == styleless[0], key
    # And the tables, their place, rows, columns and sizes as libredwg reads them, their cells as acad-ts does.
    if "ACAD_TABLE" not in left_out:
        tables = [checker_json(TABLES, path) for path in (seed, back)]
        shape = ("at", "rotation", "rows", "columns", "heights", "widths")
        assert [{h: {k: t[k] for k in shape} for h, t in read["libredwg"].items()} for read in tables[1:]] == \
            [{h: {k: t[k] for k in shape} for h, t in tables[0]["libredwg"].items()}]
        assert {h: t["cells"] for h, t in tables[1]["acadTs"].items()} == \
            {h: t["cells"] for h, t in tables[0]["acadTs"].items()}


def text_records(lines):
    """ezdxf's parse of modeler text, record by record: its name, and its values, a link as the number of the record
    it names, a number as its value (however many digits it is written with)."""
    from ezdxf.acis import sat

    records = sat.parse_sat(list(lines)).entities
    number = {id(r): i for i, r in enumerate(records)}

    def value(token):
        if isinstance(token, sat.SatEntity):
            return "$", number.get(id(token), -1)
        try:
            return float(token)
        except ValueError:
            return token
    return [(r.name, value(r.attributes), [value(t) for t in r.data]) for r in records]


# The drawings whose solid and regions hold the modeler's binary form, which a DXF holds as text, with the DXF of each
# that its CAD program saved. ezdxf's modeler reads a vertex without the count that data of the modeler of 21200 (the
# 2007 drawing's) gives it, in the program's own DXF as in ours: its parser compares those.
BINARY = {"libredwg_example_2004.dwg": True, "libredwg_example_2007.dwg": False}


@pytest.mark.parametrize("name", sorted(BINARY))
def test_binary_modeler_data_reaches_a_dxf_as_the_text_that_the_drawings_own_dxf_holds(tmp_path, nothing, name):
    seed = need_shared(DRAWINGS / "dwg" / name)
    own = DXF_VERSIONS[seed.read_bytes()[:6].decode("latin-1")]
    out = tmp_path / "seeded.dxf"
    made = run("export-cad", "--in-features", nothing, "--output-type", f"DXF_{own}", "--output-file", out,
               "--seed-file", seed)
    assert made.returncode == 0, made.stdout + made.stderr
    assert not {kind for _, kind in LEFT_OUT.findall(made.stderr)} & {"3DSOLID", "REGION"}, made.stderr
    before = objects(seed)
    shapes = {h: s for h, s in {**before["regions"], **before["solids"]}.items() if s["version"] == 2}
    assert sorted(s["type"] for s in shapes.values()) == ["3DSOLID", "REGION", "REGION"]
    doc = ezdxf.readfile(out)
    assert not doc.audit().has_errors
    # Record for record, the values that the drawing's own DXF holds; its program counts the records in the head
    # where the binary data gives none and ends them with a mark, and leaves the date out.
    program = ezdxf.readfile(need_shared(DRAWINGS / "dxf" / name.replace(".dwg", ".dxf")))
    for handle in shapes:
        ours, theirs = doc.entitydb[handle].sat, program.entitydb[handle].sat
        head, their_head = ours[0].split(), theirs[0].split()
        assert head[:1] + head[2:] == their_head[:1] + their_head[2:], handle  # version, bodies, flags
        assert ours[1].split()[:7] == theirs[1].split()[:7], handle  # who wrote it, with which modeler
        assert [float(v) for v in ours[2].split()] == [float(v) for v in theirs[2].split()], handle
        assert text_records(ours) == text_records(theirs), handle
    # ezdxf's modeler reads in the DXF's text the bodies, faces, planes, edges and lines that its parser reads in the
    # binary data that libredwg reads in the seed.
    for handle, shape in shapes.items():
        expected = reading(shape)
        assert expected["bodies"] and expected["faces"] and expected["edges"], handle
        if BINARY[name]:
            assert text_reading(doc.entitydb[handle].sat) == expected, handle
    # The DXF seeds a DWG of its version, which holds the text, record for record again.
    back = tmp_path / "back.dwg"
    export([nothing], back, own, "--seed-file", out)
    again = {**objects(back)["regions"], **objects(back)["solids"]}
    assert {h: again[h]["version"] for h in shapes} == {h: 1 for h in shapes}
    assert {h: text_records(again[h]["data"].rstrip("\n").split("\n")) for h in shapes} == \
        {h: text_records(doc.entitydb[h].sat) for h in shapes}
