"""Seeds that users receive from others: a drawing that cannot be read, or that holds what no field list can take,
is refused with the reader's own reason, once, naming the object and what is wrong with it; a drawing that is
written is one that every reader opens."""

from collections import Counter

import pytest
from conftest import add_layer
from conftest import run_mondrabex as run
from osgeo import ogr

FIELDS = [("Layer", ogr.OFTString)]


@pytest.fixture(scope="module")
def points(tmp_path_factory):
    """Two classes of one point each, so that a run exports twice into the same drawing."""
    path = tmp_path_factory.mktemp("points") / "points.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    for name, wkt in (("first", "POINT(1 2)"), ("second", "POINT(3 4)")):
        add_layer(dataset, name, ogr.wkbPoint, FIELDS, [(wkt, [name])])
    dataset = None
    return [f"{path}/first", f"{path}/second"]


def errors(done):
    return [line for line in done.stderr.splitlines() if line.startswith("error:")]


@pytest.mark.parametrize("name, code, release", [("libredwg_2010_Line.dwg", "AC1024", "2010"),
                                                 ("libredwg_2013_Line.dwg", "AC1027", "2013"),
                                                 ("acadsharp_empty.dwg", "AC1032", "2018")])
def test_a_seed_of_a_later_version_says_its_version_as_the_import_does(tmp_path, drawings, points, name, code,
                                                                        release):
    seed = drawings / "dwg" / name
    out = tmp_path / "out.dwg"
    done = run("export-cad", "--in-features", points[0], "--output-type", "DWG_R2000", "--output-file", out,
               "--seed-file", seed)
    assert done.returncode != 0 and not out.exists()
    said = f"DWG version {code} ({release}) is not supported; we read AC1014"
    assert f"Unable to open {seed} as a seed. It cannot be read as a drawing: " in done.stderr, done.stderr
    assert said in done.stderr, done.stderr
    imported = run("import-cad", "--input-files", seed, "--out-personal-gdb", tmp_path / "staged.gpkg")
    assert said in imported.stderr, imported.stderr


def refusals(tmp_path, drawings):
    """Each way an export is refused before a row is written: (output type, output, extra words, what is said)."""
    unreadable = tmp_path / "unreadable.dwg"
    unreadable.write_bytes(b"AC1015" + bytes(200))
    garbage = tmp_path / "garbage.dwg"
    garbage.write_text("hello\n")
    existing = tmp_path / "existing.dwg"
    existing.write_text("hello\n")
    dgn_seed = tmp_path / "garbage.dgn"
    dgn_seed.write_text("hello\n")
    return {
        "seed unreadable": ("DWG_R2000", tmp_path / "a.dwg", ["--seed-file", unreadable], "cannot be read as a drawing: "),
        "seed of no format": ("DWG_R2000", tmp_path / "b.dwg", ["--seed-file", garbage],
                              "cannot be read as a drawing: it is neither a DXF, a DWG nor a DGN drawing"),
        "seed save refused": ("DWG_R14", tmp_path / "c.dwg",
                              ["--seed-file", drawings / "dxf" / "ezdxf_acad_table_with_blk_ref.dxf"],
                              "holds a cell of a block"),
        "append": ("DWG_R2000", existing, ["--append-to-existing", "true"], "cannot be read as a drawing"),
        "DGN seed": ("DGN_V8", tmp_path / "d.dgn", ["--seed-file", dgn_seed], "cannot be read as a drawing"),
        "folder": ("DWG_R2000", tmp_path / "none" / "e.dwg", [], "does not exist"),
        "validation": ("DWG_R2000", tmp_path / "f.dxf", [], "must have the extension .dwg"),
    }


def test_a_refused_export_says_each_of_its_errors_once(tmp_path, drawings, points):
    for case, (kind, out, extra, said) in refusals(tmp_path, drawings).items():
        before = out.read_bytes() if out.exists() else None
        done = run("export-cad", "--in-features", *points, "--output-type", kind, "--output-file", out, *extra)
        assert done.returncode != 0, case
        lines = errors(done)
        assert any(said in line for line in lines), (case, done.stderr)
        assert [line for line, n in Counter(lines).items() if n > 1] == [], (case, done.stderr)
        assert (out.read_bytes() if out.exists() else None) == before, case
