"""Texts' fields and dimensions' links to their geometry cross between DWG and DXF with their values. A DWG seed
written as DXF, in its own version and in 2000, holds each field (its evaluator, code, the fields it owns, the
objects it names, its options and the value it last gave), the list of fields, and each dimension's link (its
dimension, flags and point references with their snaps, objects and points), as libredwg reads them in the seed;
that DXF then seeds a DWG of the seed's version in which libredwg reads them as in the seed. A shared DXF that holds
them carries them into DWG 2000 and 2007 with the DXF's values, or names those a version cannot hold."""

import re

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import CHECKERS, checker_json, export, export_dxf, integrity, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401

FIELDS = CHECKERS / "dwg-fields.mjs"
# What of a field comes before its values, which libredwg reads alike in every version.
HEAD = ("evaluator", "code", "children", "objects", "evaluationOptions", "filingOptions", "state", "status",
        "errorCode", "errorMessage")


def fields(path):
    """libredwg's reading of the file's fields, list of fields and links of dimensions, by handle."""
    return checker_json(FIELDS, path)


def head(field):
    return {k: field[k] for k in HEAD}


class Tags:
    """The tags of one subclass of an object as ezdxf reads them, one after another."""

    def __init__(self, entity, subclass):
        self.tags = [(t.code, t.value) for t in entity.xtags.get_subclass(subclass)][1:]
        self.at = 0

    def code(self):
        return self.tags[self.at][0] if self.at < len(self.tags) else None

    def take(self, code):
        assert self.code() == code, (self.tags[self.at:self.at + 3], code)
        self.at += 1
        return self.tags[self.at - 1][1]

    def many(self, code):
        found = []
        while self.code() == code:
            found.append(self.take(code))
        return found

    def text(self, code, overflow):
        return "".join(self.many(overflow)) + self.take(code)


def caret(text):
    return re.sub(r"\^(.)", lambda m: "^" if m.group(1) == " " else chr(ord(m.group(1)) - 64), text)


def dxf_value(tags):
    """A value of a field: from 2007 on its flags come first, and its unit, format and text shown last."""
    flags = tags.take(93) if tags.code() == 93 else 2
    value = {"type": tags.take(90)}
    if not flags & 1:
        if value["type"] in (0, 1):
            data = tags.take(91)
        elif value["type"] == 2:
            data = tags.take(140)
        elif value["type"] == 4:
            data = caret(tags.text(1, 2))
        else:
            tags.take(92), tags.take(310)
            data = None
        if value["type"] in (1, 2, 4):
            value["data"] = data
    for code in (94, 300, 302):
        if tags.code() == code:
            tags.take(code)
    tags.take(304)
    return value


def dxf_field(entity):
    """A field of the DXF as libredwg gives one of a DWG."""
    t = Tags(entity, "AcDbField")
    f = {"evaluator": t.take(1), "code": caret(t.text(2, 3))}
    f["children"] = [t.take(360) for _ in range(t.take(90))]
    f["objects"] = [t.take(331) for _ in range(t.take(97))]
    f["format"] = t.take(4) if t.code() == 4 else ""
    for key, code in (("evaluationOptions", 91), ("filingOptions", 92), ("state", 94), ("status", 95),
                      ("errorCode", 96), ("errorMessage", 300)):
        f[key] = t.take(code)
    f["childValues"] = [{"key": t.take(6), "value": dxf_value(t)} for _ in range(t.take(93))]
    assert t.take(7) == "ACFD_FIELD_VALUE"
    f["value"] = dxf_value(t)
    f["valueString"], f["valueStringLength"] = caret(t.take(301)), t.take(98)
    return f


def dxf_link(entity):
    """A dimension's link of the DXF as libredwg gives one of a DWG."""
    t = Tags(entity, "AcDbDimAssoc")
    link = {"dimension": t.take(330), "associativity": t.take(90), "transSpace": t.take(70),
            "rotatedType": t.take(71), "points": []}
    while t.code() == 1:
        t.take(1)
        p = {"snap": t.take(72), "objects": t.many(331), "subentityType": t.take(73), "marker": t.take(91),
             "near": t.take(40), "point": list(t.take(10))}
        p["intersections"] = t.many(332)
        if t.take(75):
            t.take(10)
        link["points"].append(p)
    return link


def field_lists(path):
    """The lists of fields of a DXF by handle, each with the fields its set names (which ezdxf looks for in the
    subclass after it), read from the file's tags."""
    lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
    tags = [(int(lines[i]), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)]
    lists, handle, subclass = {}, None, None
    for code, value in tags:
        if code == 0:
            handle = subclass = None
            current = value == "FIELDLIST"
        elif current and code == 5:
            handle = value
            lists[handle] = []
        elif current and code == 100:
            subclass = value
        elif current and code == 330 and subclass == "AcDbIdSet":
            lists[handle].append(value)
    return lists


def in_dxf(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]
    kinds = {"FIELD": {}, "FIELDLIST": {}, "DIMASSOC": {}}
    for o in doc.objects:
        if o.dxftype() in kinds:
            kinds[o.dxftype()][o.dxf.handle] = o
    return {"fields": {h: dxf_field(o) for h, o in kinds["FIELD"].items()},
            "fieldLists": field_lists(path),
            "dimAssocs": {h: dxf_link(o) for h, o in kinds["DIMASSOC"].items()}}


def same_links(found, expected):
    assert set(found) == set(expected)
    for handle, link in expected.items():
        got = found[handle]
        assert {k: got[k] for k in ("dimension", "associativity", "transSpace", "rotatedType")} == {
            k: link[k] for k in ("dimension", "associativity", "transSpace", "rotatedType")}, handle
        assert len(got["points"]) == len(link["points"]), handle
        for a, b in zip(got["points"], link["points"]):
            assert {k: a[k] for k in ("snap", "objects", "intersections", "subentityType", "marker")} == {
                k: b[k] for k in ("snap", "objects", "intersections", "subentityType", "marker")}, handle
            assert [a["near"], *a["point"]] == pytest.approx([b["near"], *b["point"]], rel=1e-12), handle


# The drawings with fields, of 2004 and its save in 2007 (whose fields libredwg reads only up to their values: their
# values are those of the 2004 drawing under the same handles), each into its own DXF version and into 2000; and an
# example drawing whose dimensions follow their geometry.
CASES = [("tika_testDWG2004.dwg", "R2004", "R2004"), ("tika_testDWG2004.dwg", "R2004", "R2000"),
         ("tika_testDWG2007.dwg", "R2007", "R2007"), ("tika_testDWG2007.dwg", "R2007", "R2000"),
         ("libredwg_example_2000.dwg", "R2000", "R2000")]


@pytest.mark.parametrize("name,own,target", CASES, ids=[f"{n[:-4]}-{t}" for n, _, t in CASES])
def test_a_dwg_seeds_fields_and_links_reach_a_dxf_and_come_back(tmp_path, nothing, name, own, target):  # noqa: F811
    seed = need_shared(DRAWINGS / "dwg" / name)
    out = tmp_path / "seeded.dxf"
    made = export_dxf([nothing], out, target, "--seed-file", seed)
    said = made.stdout + made.stderr
    assert not re.search(r"(FIELD|FIELDLIST|DIMASSOC) objects? of the DWG left out", said), said

    before, dxf = fields(seed), in_dxf(out)
    assert len(before["fields"]) + len(before["dimAssocs"]) >= 8
    assert dxf["fieldLists"] == before["fieldLists"]
    same_links(dxf["dimAssocs"], before["dimAssocs"])
    values = fields(seed.with_name("tika_testDWG2004.dwg"))["fields"] if own == "R2007" else before["fields"]
    assert set(dxf["fields"]) == set(before["fields"])
    for handle, field in before["fields"].items():
        written = dxf["fields"][handle]
        assert head(written) == head(field), handle
        assert written["valueStringLength"] == len(written["valueString"]), handle
        expected = values[handle]
        if expected["valueStringLength"] != len(expected["valueString"]):
            # libredwg runs past the text of one field (whose length it reads as the text's in our result too): of
            # that one only what holds together is compared
            assert written["value"] == {"type": 4, "data": written["valueString"]}, handle
            continue
        assert len(written["childValues"]) == len(expected["childValues"]), handle
        assert written["valueString"] == expected["valueString"], handle
        assert written["value"] == expected["value"], handle
        if own != "R2007":
            assert written == field, handle

    # The DXF as the seed of a DWG of the seed's version. Through a DXF of 2000 a field of 2007 keeps the form that
    # version gives its values, which libredwg reads otherwise.
    back = tmp_path / "back.dwg"
    said = export([nothing], back, own, "--seed-file", out).stderr
    assert not re.search(r"(FIELD|FIELDLIST|DIMASSOC) objects?", said), said
    integrity(back)
    again = fields(back)
    assert again["fieldLists"] == before["fieldLists"]
    same_links(again["dimAssocs"], before["dimAssocs"])
    if own == "R2007" and target != own:
        assert {h: head(f) for h, f in again["fields"].items()} == {h: head(f) for h, f in before["fields"].items()}
    else:
        assert again["fields"] == before["fields"]


def test_a_shared_dxfs_fields_and_links_reach_a_dwg_with_their_values(tmp_path, nothing):  # noqa: F811
    """A DXF of a later version whose texts have fields, and one whose dimensions follow their geometry, as seeds of
    DWG 2000 and 2007: libredwg reads each link with the DXF's values in both, and each field in 2007; into 2000, where
    a value of a field cannot keep the format that 2007 gave it, the fields are left out by kind and reason."""
    texts = need_shared(DRAWINGS / "dxf" / "ezdxf_mtext_complex_inline_codes.dxf")
    dimensions = need_shared(DRAWINGS / "dxf" / "ezdxf_dimension_in_block.dxf")
    held, links = in_dxf(texts), in_dxf(dimensions)["dimAssocs"]
    assert len(held["fields"]) == 16 and links
    for version in ("R2000", "R2007"):
        out = tmp_path / f"links_{version}.dwg"
        said = export([nothing], out, version, "--seed-file", dimensions).stderr
        assert not re.search(r"DIMASSOC objects?", said), said
        integrity(out)
        same_links(fields(out)["dimAssocs"], links)

        out = tmp_path / f"fields_{version}.dwg"
        said = export([nothing], out, version, "--seed-file", texts).stderr
        integrity(out)
        read = fields(out)
        if version == "R2000":
            assert re.search(r"16 FIELD objects left out of the DWG 2000 drawing: the table data \S+ holds a value "
                             r"of type 4 with flags 2, unit 0, format \"static\"", said), said
            assert read["fields"] == {} and read["fieldLists"] == {h: [] for h in held["fieldLists"]}
        else:
            assert not re.search(r"(FIELD|FIELDLIST) objects?", said), said
            assert read["fieldLists"] == held["fieldLists"]
            assert {h: {k: f[k] for k in HEAD if k != "children"} for h, f in read["fields"].items()} == {
                h: {k: f[k] for k in HEAD if k != "children"} for h, f in held["fields"].items()}
