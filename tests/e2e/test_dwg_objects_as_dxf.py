"""A real DWG as the seed of a DXF keeps its own non-graphical objects: the DXF's root dictionary is the seed's,
each dictionary of the seed is there with the entries that libredwg reads in the seed (less those of objects a warning
names as left out), each layout has its name, tab order, block and limits, and each extension record its values. The
DXF then seeds a DWG of the seed's version, in which libredwg reads the seed's layouts, records, scales, variables and
styles with their values."""

import re

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import export, export_dxf, is_handle_code, objects, readers_installed  # noqa: F401
from test_dwg_seed_as_dxf import nothing  # noqa: F401

# A sample of one seed per version, each into its own DXF version, and a 2004 one into 2000 as well, where its
# materials are left out by kind.
CASES = [("libredwg_example_r14.dwg", "R14", "R14"), ("libredwg_example_2000.dwg", "R2000", "R2000"),
         ("libredwg_example_2004.dwg", "R2004", "R2004"), ("libredwg_example_2004.dwg", "R2004", "R2000"),
         ("libredwg_example_2007.dwg", "R2007", "R2007")]
# What libredwg reads of the objects that a DXF carries back into a DWG, by kind.
CARRIED = ("layouts", "xrecords", "scales", "variables", "multileaderStyles", "tableStyles", "visualStyles",
           "cellStyleMaps", "materials", "groups", "dataTables")


def left_out_kinds(said):
    return set(re.findall(r"\d+ (\S+) objects? of the DWG left out of the DXF", said))


def entries_of(dictionary):
    return {name: entry.dxf.handle if hasattr(entry, "dxf") else str(entry) for name, entry in dictionary.items()}


def value_of(tag):
    value = tag.value
    if isinstance(value, (tuple, list)) or hasattr(value, "x"):
        return [round(float(c), 9) for c in value]
    if isinstance(value, float):
        return round(value, 9)
    return value


def xrecord_value(item):
    """libredwg's value of an extension record's item as ezdxf gives it: binary data, which libredwg gives byte by
    byte, as bytes, and a point as its coordinates."""
    value = item["value"]
    if isinstance(value, dict) and "0" in value:
        return bytes(value[str(i)] for i in range(len(value)))
    if isinstance(value, dict):
        value = [value[k] for k in ("x", "y", "z") if k in value]
    if isinstance(value, list):
        return [round(float(c), 9) for c in value]
    if isinstance(value, float):
        return round(value, 9)
    return value


@pytest.mark.parametrize("name,own,target", CASES, ids=[f"{n[:-4]}-{t}" for n, _, t in CASES])
def test_a_dwg_seed_keeps_its_own_objects_in_a_dxf_and_back(tmp_path, nothing, name, own, target):  # noqa: F811
    seed = need_shared(DRAWINGS / "dwg" / name)
    out = tmp_path / "seeded.dxf"
    made = export_dxf([nothing], out, target, "--seed-file", seed)
    said = made.stdout + made.stderr
    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]

    before = objects(seed)
    in_dxf = {e.dxf.handle: e for e in doc.entitydb.values()}
    # The root is the seed's, and so is every dictionary the DXF holds of it, entry by entry: an entry is missing only
    # where its object is, and that object's kind is named as left out, or it went with what owned it.
    assert doc.rootdict.dxf.handle in before["dictionaries"]
    left_out = left_out_kinds(said)
    kept = 0
    for handle, entries in before["dictionaries"].items():
        dictionary = in_dxf.get(handle)
        if dictionary is None:
            assert "left out with them" in said, handle
            continue
        now = entries_of(dictionary)
        for entry, item in entries.items():
            if item in in_dxf:
                assert now.get(entry) == item, (handle, entry)
            else:
                kind = before["classObjects"].get(item)
                assert kind in left_out or "left out with them" in said, (handle, entry, item, kind)
        kept += 1
    assert kept >= 0.9 * len(before["dictionaries"])

    # The layouts, where the version holds them, with their values.
    if target != "R14":
        for handle, layout in before["layouts"].items():
            written = in_dxf[handle]
            assert (written.dxf.name, written.dxf.taborder, written.dxf.block_record_handle) == (
                layout["name"], layout["tabOrder"], layout["block"]), handle
            assert [*written.dxf.limmin][:2] + [*written.dxf.limmax][:2] == pytest.approx(
                [layout["limits"][0]["x"], layout["limits"][0]["y"], layout["limits"][1]["x"],
                 layout["limits"][1]["y"]]), handle
        assert {doc.layouts.get(n).dxf.handle for n in doc.layouts.names()} >= set(before["layouts"])

    # The extension records, value by value; one that named an object the DXF lacks names none.
    for handle, items in before["xrecords"].items():
        if handle not in in_dxf:
            continue
        expected = [(i["code"], xrecord_value(i)) for i in items]
        expected = [(c, "0" if is_handle_code(c) and v not in in_dxf else v) for c, v in expected]
        assert [(t.code, value_of(t)) for t in in_dxf[handle].tags] == expected, handle

    # The DXF as the seed of a DWG of the seed's version: libredwg reads the objects the DXF holds as in the seed.
    back = tmp_path / "back.dwg"
    export([nothing], back, own, "--seed-file", out)
    again = objects(back)
    for key in CARRIED:
        held = {h: v for h, v in before.get(key, {}).items() if h in in_dxf}
        if key == "xrecords":  # a link to what the DXF lacks names nothing there, and so here
            held = {h: [{**i, "value": "0"} if is_handle_code(i["code"]) and i["value"] not in in_dxf else i
                        for i in items] for h, items in held.items()}
        assert {h: again.get(key, {}).get(h) for h in held} == held, key
