"""A table's content and geometry, which programs of 2007 and later keep beside the table entity in files of every
version, cross from a DWG seed into its DXF and back. In the DXF each is the tags that the drawing's own program wrote
into its DXF of the same drawing, value for value, linked from the table as there; its cells hold the texts that
acad-ts reads in the seed's table, its geometry what libredwg reads in the seed. That DXF then seeds a DWG of the
seed's version, in which libredwg reads the seed's table data again."""

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from conftest import run_mondrabex as run
from test_dwg_readers import (CHECKERS, TABLES, checker_json, close, export, export_dxf, integrity,  # noqa: F401
                              readers_installed)
from test_dwg_seed_as_dxf import nothing  # noqa: F401

TABLE_DATA = CHECKERS / "dwg-table-data.mjs"
# One drawing saved in four versions, each into a DXF of its own version and of 2000.
CASES = [("r14", "R14"), ("r14", "R2000"), ("2000", "R2000"), ("2004", "R2004"), ("2004", "R2000"), ("2007", "R2007"),
         ("2007", "R2000")]
# The drawing's own DXF that holds its table data in the form of each DXF version: its R14 DXF holds none, and the
# values of R14 have the form of 2000.
OWN_DXF = {"R14": "2000", "R2000": "2000", "R2004": "2004", "R2007": "2007"}
DWG_VERSION = {"r14": "R14", "2000": "R2000", "2004": "R2004", "2007": "R2007"}


def table_data(doc):
    """The tags of the drawing's one table content and one table geometry, each after its common part, by kind."""
    found = {}
    for kind in ("TABLECONTENT", "TABLEGEOMETRY"):
        objects = doc.objects.query(kind)
        assert len(objects) == 1, (kind, len(objects))
        found[kind] = objects[0]
    return found


def own_tags(o):
    return [(tag.code, tag.value) for subclass in o.xtags.subclasses[1:] for tag in subclass]


def same_tags(found, expected, where):
    assert len(found) == len(expected), (where, len(found), len(expected))
    for i, ((code, value), (code_was, value_was)) in enumerate(zip(found, expected)):
        assert code == code_was, (where, i, (code, value), (code_was, value_was))
        if isinstance(value_was, (float, tuple)) or hasattr(value_was, "x"):
            close(list(value) if hasattr(value, "__iter__") else value,
                  list(value_was) if hasattr(value_was, "__iter__") else value_was, f"{where}[{i}]")
        elif code not in (330, 340, 360):  # links: the two saves number their objects apart
            assert value == value_was, (where, i, value, value_was)


def geometry_of(tags):
    """A table geometry's tags in the shape of libredwg's reading of it."""
    geometry = {"rows": tags[1][1], "columns": tags[2][1], "cells": []}
    cells = geometry["cells"]
    names = {40: "width", 41: "height", 93: "flags"}
    placed = {11: "dist_center", 43: "content_width", 44: "content_height", 45: "width", 46: "height", 95: "unknown"}
    for code, value in tags[4:]:
        if code == 93:
            cells.append({"contents": []})
        if code in names:
            cells[-1][names[code]] = value
        elif code == 10:
            cells[-1]["contents"].append({"dist_top_left": dict(zip("xyz", value))})
        elif code in placed:
            cells[-1]["contents"][-1][placed[code]] = dict(zip("xyz", value)) if code == 11 else value
    return geometry


def cell_texts(tags):
    """The text of each cell's first value, row by row, '' for a cell without one."""
    rows, value, texts = [], False, None
    for code, text in tags:
        if (code, text) == (1, "LINKEDTABLEDATAROW_BEGIN"):
            rows.append([])
        elif (code, text) == (1, "LINKEDTABLEDATACELL_BEGIN"):
            rows[-1].append("")
        elif (code, text) == (300, "VALUE"):
            value, texts = True, ""
        elif value and code == 2:
            texts += text
        elif value and code == 1:
            if rows[-1][-1] == "":
                rows[-1][-1] = texts + text
            value = False
        elif value and code in (91, 140, 302, 304):
            value = False
    return rows


@pytest.mark.parametrize("name,target", CASES, ids=[f"{n}-{t}" for n, t in CASES])
def test_a_tables_content_and_geometry_cross_into_a_dxf_and_back(tmp_path, readers_installed,
                                                                 nothing, name, target):  # noqa: F811
    seed = need_shared(DRAWINGS / "dwg" / f"libredwg_example_{name}.dwg")
    out = tmp_path / "seeded.dxf"
    made = export_dxf([nothing], out, target, "--seed-file", seed)
    assert "TABLECONTENT" not in made.stdout + made.stderr and "TABLEGEOMETRY" not in made.stdout + made.stderr
    doc = ezdxf.readfile(out)
    auditor = doc.audit()
    assert not auditor.has_errors, [e.message for e in auditor.errors][:5]

    data = table_data(doc)
    own = table_data(ezdxf.readfile(DRAWINGS / "dxf" / f"libredwg_example_{OWN_DXF[target]}.dxf"))
    for kind in data:
        same_tags(own_tags(data[kind]), own_tags(own[kind]), kind)
    # The table reaches its content and geometry through the round-trip record of its own dictionary.
    content, geometry = data["TABLECONTENT"], data["TABLEGEOMETRY"]
    record = doc.entitydb[content.dxf.owner]
    assert record.dxftype() == "XRECORD" and geometry.dxf.owner == record.dxf.handle
    links = {(tag.code, tag.value) for tag in record.tags}
    assert {(360, content.dxf.handle), (361, geometry.dxf.handle)} <= links
    (table,) = doc.modelspace().query("ACAD_TABLE")
    assert doc.entitydb[record.dxf.owner].dxf.handle == table.get_extension_dict().dictionary.dxf.handle

    # It names the table's style, which libredwg reads in the seed where it gives one (before 2004).
    seen = checker_json(TABLES, seed)
    (style,) = [t["style"] for t in seen["libredwg"].values()]
    content_tags = own_tags(content)
    named = table.xtags.get_subclass("AcDbTable").get_first_value(342)
    assert content_tags[-1] == (340, named) and doc.entitydb[named].dxftype() == "TABLESTYLE"
    assert style in ("", named)
    if seen["acadTs"]:  # acad-ts reads no table entity of a 2007 file
        (cells,) = [[[(c[0] if c else None) or "" for c in row] for row in t["cells"]] for t in seen["acadTs"].values()]
        assert cell_texts(content_tags) == cells
    before = checker_json(TABLE_DATA, seed)
    (seed_geometry,) = before["geometries"].values()
    close(geometry_of(own_tags(geometry)), seed_geometry, "geometry")

    back = tmp_path / "back.dwg"
    export([nothing], back, DWG_VERSION[name], "--seed-file", out)
    integrity(back)
    after = checker_json(TABLE_DATA, back)
    assert list(after["geometries"].values()) == list(before["geometries"].values())
    assert list(after["contents"].values()) == list(before["contents"].values())
    # libredwg reads no rows of a content: the DWG's, written as DXF again, are those of the drawing's own DXF.
    again = tmp_path / "again.dxf"
    made = export_dxf([nothing], again, target, "--seed-file", back)
    for kind, kept in table_data(ezdxf.readfile(again)).items():
        same_tags(own_tags(kept), own_tags(own[kind]), kind)


# The drawing's own DXF of 2000 and of 2004, each as the seed of a DWG of R14 up to 2007.
DXF_SEEDS = [("2000", "R14"), ("2000", "R2000"), ("2004", "R2004"), ("2004", "R2007")]


@pytest.mark.parametrize("name,target", DXF_SEEDS, ids=[f"{n}-{t}" for n, t in DXF_SEEDS])
def test_a_dxf_seeds_table_content_is_written_into_the_dwg(tmp_path, readers_installed, nothing, name,  # noqa: F811
                                                            target):
    seed = need_shared(DRAWINGS / "dxf" / f"libredwg_example_{name}.dxf")
    out = tmp_path / "seeded.dwg"
    made = export([nothing], out, target, "--seed-file", seed)
    assert "TABLECONTENT" not in made.stdout + made.stderr
    integrity(out)
    # libredwg reads in it the geometry it reads in the DWG of the same drawing, and as many columns.
    drawing = checker_json(TABLE_DATA, DRAWINGS / "dwg" / f"libredwg_example_{name}.dwg")
    written = checker_json(TABLE_DATA, out)
    close(list(written["geometries"].values()), list(drawing["geometries"].values()), "geometry")
    if target != "R2007":  # libredwg reads nothing of a 2007 file's content
        assert list(written["contents"].values()) == list(drawing["contents"].values())
    # Written as DXF again, the content is the seed's, tag for tag.
    again = tmp_path / "again.dxf"
    made = run("export-cad", "--in-features", nothing, "--output-type", f"DXF_{'R2000' if name == '2000' else 'R2004'}",
               "--output-file", again, "--seed-file", out)
    assert made.returncode == 0, made.stdout + made.stderr
    kept, was = table_data(ezdxf.readfile(again)), table_data(ezdxf.readfile(seed))
    for kind in kept:
        same_tags(own_tags(kept[kind]), own_tags(was[kind]), kind)
