"""A DXF seed of a DWG carries its tables: libredwg and acad-ts read in the DWG the place, rows, columns, sizes and
cell texts that ezdxf reads in the DXF, in every version."""

import ezdxf
import pytest
from conftest import DRAWINGS, need_shared
from test_dwg_readers import OBJECTS, TABLES, checker_json, export, features, integrity, readers_installed  # noqa: F401

# The example drawing's table of 20 rows and 9 columns, as its program saved it in a 2004 DXF, without the data a
# later program keeps beside it for its own round trip (the extended record that holds the table's content,
# geometry and data table, which the drawing's later saves read back).
EXAMPLE = "libredwg_example_2004.dxf"
ROUND_TRIP = {"F01", "EFE", "EFF", "F48"}


@pytest.fixture(scope="module")
def seed(tmp_path_factory):
    lines = (need_shared(DRAWINGS) / "dxf" / EXAMPLE).read_bytes().decode("latin-1").splitlines()
    pairs = [(code.strip(), value) for code, value in zip(lines[::2], lines[1::2])]
    # Each object, its handle and its owner, by where it starts; what the record owns goes with it, down every level.
    starts = [i for i, (code, _) in enumerate(pairs) if code == "0"]
    heads = {}
    for a, b in zip(starts, starts[1:] + [len(pairs)]):
        own = dict(pairs[a + 1:b][:8])
        heads[a] = (own.get("5", "").strip(), next((v.strip() for c, v in pairs[a + 1:b] if c == "330"), ""), b)
    gone = set(ROUND_TRIP)
    while grown := {h for h, owner, _ in heads.values() if owner in gone and h not in gone}:
        gone |= grown
    kept, i = [], 0
    while i < len(pairs):
        if i in heads and heads[i][0] in gone:
            i = heads[i][2]
            continue
        code, value = pairs[i]
        # The table's own dictionary names the record by its name and handle.
        if code == "3" and value.strip() == "ACAD_XREC_ROUNDTRIP" and pairs[i + 1][1].strip() in gone:
            i += 2
            continue
        kept += [code.rjust(3), value]
        i += 1
    path = tmp_path_factory.mktemp("seed") / EXAMPLE
    path.write_bytes(("\r\n".join(kept) + "\r\n").encode("latin-1"))
    return path


def tables_of_dxf(path):
    """ezdxf's reading of each table's tags, by handle: its place, rows and columns, their sizes and the texts of its
    cells, row by row."""
    found = {}
    for t in ezdxf.readfile(path).modelspace():
        if t.dxftype() != "ACAD_TABLE":
            continue
        insert = t.xtags.get_subclass("AcDbBlockReference")
        table = t.xtags.get_subclass("AcDbTable")
        rows, columns = table.get_first_value(91), table.get_first_value(92)
        texts = [tag.value for tag in table if tag.code == 1]
        assert len(texts) == rows * columns
        found[t.dxf.handle] = {
            "at": list(insert.get_first_value(10)), "rows": rows, "columns": columns,
            "heights": [tag.value for tag in table if tag.code == 141],
            "widths": [tag.value for tag in table if tag.code == 142],
            "cells": [texts[r * columns:(r + 1) * columns] for r in range(rows)],
        }
    return found


@pytest.mark.parametrize("version", ["R14", "R2000", "R2004", "R2007"])
def test_the_tables_of_a_dxf_seed_arrive_in_the_dwg_by_value(tmp_path, features, seed, version):
    out = tmp_path / "seeded.dwg"
    said = export(features, out, version, "--seed-file", seed)
    assert "ACAD_TABLE" not in said.stdout + said.stderr
    integrity(out)
    expected = tables_of_dxf(seed)
    assert len(expected) == 1 and sum(text != "" for t in expected.values() for row in t["cells"] for text in row) == 7
    read = checker_json(TABLES, out)
    # libredwg reads a table's rows and columns before 2004; from then on, in the drawing's own DWG too, only its place.
    fields = ("at", "rows", "columns", "heights", "widths") if version in ("R14", "R2000") else ("at",)
    libredwg = {h: {k: t[k] for k in fields} for h, t in read["libredwg"].items()}
    assert libredwg == {h: {k: t[k] for k in fields} for h, t in expected.items()}
    # acad-ts reads a table's cells before 2007: each holds its text, or nothing.
    if version != "R2007":
        cells = {h: [[(c[0] if c else None) or "" for c in row] for row in t["cells"]] for h, t in read["acadTs"].items()}
        assert cells == {h: t["cells"] for h, t in expected.items()}
        assert {h: (t["heights"], t["widths"]) for h, t in read["acadTs"].items()} == \
            {h: (t["heights"], t["widths"]) for h, t in expected.items()}


# A cell that overrides its style (the text height, flag 0x20 beside 0x40000, which every cell of a 2000 drawing
# carries) keeps the override: from the DXF seed into DWG 2000, and from that DWG into every other version; acad-ts
# reads the cell's height in each but 2007, whose cells it does not read.
OVERRIDDEN_HEIGHT = 4.25


@pytest.fixture(scope="module")
def overriding_seed(seed, tmp_path_factory):
    lines = seed.read_bytes().decode("latin-1").split("\r\n")
    at = next(i for i in range(0, len(lines) - 1, 2) if lines[i].strip() == "177")
    lines[at + 1] = str(0x40020)
    assert lines[at + 2].strip() == "178"
    lines[at + 4:at + 4] = ["140", str(OVERRIDDEN_HEIGHT)]
    path = tmp_path_factory.mktemp("seed") / "overriding.dxf"
    path.write_bytes("\r\n".join(lines).encode("latin-1"))
    return path


def test_a_cell_that_overrides_its_style_keeps_the_override_in_every_version(tmp_path, features, overriding_seed):
    first = tmp_path / "R2000.dwg"
    saves = [(overriding_seed, first, "R2000")] + [(first, tmp_path / f"{v}.dwg", v) for v in ("R14", "R2004", "R2007")]
    for source, out, version in saves:
        said = export(features, out, version, "--seed-file", source)
        assert "ACAD_TABLE" not in said.stdout + said.stderr, (version, said.stdout + said.stderr)
        integrity(out)
        if version == "R2007":
            continue
        read = checker_json(TABLES, out)["acadTs"]
        assert len(read) == 1, version
        heights = next(iter(read.values()))["textHeights"]
        assert heights[0][0] == OVERRIDDEN_HEIGHT, version
        assert sum(h is not None for row in heights for h in row) == 1, version


# The 2000 example's DXF names its data table ACDBDATATABLE, as 2000 files do; its table's content object, which is not
# carried from DXF, is taken out with what it owns. The data table goes into R14 as the drawing's own R14 DWG holds it.
def test_a_dxf_seeds_data_table_goes_into_r14_as_the_drawings_r14_file_holds_it(tmp_path_factory, tmp_path, features):
    lines = (need_shared(DRAWINGS) / "dxf" / "libredwg_example_2000.dxf").read_bytes().decode("latin-1").splitlines()
    pairs = [(code.strip(), value.strip()) for code, value in zip(lines[::2], lines[1::2])]
    starts = [i for i, (code, _) in enumerate(pairs) if code == "0"] + [len(pairs)]
    records = [pairs[a:b] for a, b in zip(starts, starts[1:])]
    handle = {i: dict(r[1:3]).get("5") for i, r in enumerate(records)}
    owner = {i: next((v for c, v in r if c == "330"), None) for i, r in enumerate(records)}
    gone = {handle[i] for i, r in enumerate(records) if r[0] == ("0", "TABLECONTENT")}
    assert len(gone) == 1 and any(r[0] == ("0", "ACDBDATATABLE") for r in records)
    while grown := {handle[i] for i in handle if owner[i] in gone and handle[i] not in gone}:
        gone |= grown
    kept = [pair for i, r in enumerate(records) if handle[i] not in gone for pair in r]
    seed = tmp_path_factory.mktemp("seed") / "data_table.dxf"
    seed.write_bytes(("\r\n".join(f"{c}\r\n{v}" for c, v in kept) + "\r\n").encode("latin-1"))
    out = tmp_path / "seeded.dwg"
    said = export(features, out, "R14", "--seed-file", seed)
    assert "DATATABLE" not in said.stdout + said.stderr
    integrity(out)
    own = checker_json(OBJECTS, need_shared(DRAWINGS) / "dwg" / "libredwg_example_r14.dwg")["dataTables"]
    assert list(checker_json(OBJECTS, out)["dataTables"].values()) == list(own.values()) and len(own) == 1
