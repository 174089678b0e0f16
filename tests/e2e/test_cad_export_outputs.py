"""export-cad's outputs: in the format that the output type names whatever the seed, with errors that name the
folder and never a hidden working file, and appends that keep the file's mode and the links that lead to it."""

import os

import pytest
from conftest import BUILD_DIR, add_layer
from conftest import run_mondrabex as run
from drawing_checks import audit_dxf, census
from osgeo import ogr

ogr.UseExceptions()
S = ogr.OFTString


@pytest.fixture(autouse=True)
def export_built(tools):
    if "export-cad" not in tools:
        pytest.skip("export-cad is not in this build")


@pytest.fixture
def store(tmp_path):
    path = tmp_path / "s.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "seedroads", ogr.wkbLineString, [("Layer", S)], [("LINESTRING(0 0,5 5)", ["from seed"])])
    add_layer(dataset, "roads", ogr.wkbLineString, [("Layer", S)], [("LINESTRING(0 0,10 0)", ["roads"])])
    dataset = None
    return path


def export(*inputs, output, output_type, extra=()):
    return run("export-cad", "--in-features", *inputs, "--output-type", output_type, "--output-file", output, *extra)


def layers_of(out):
    if out.suffix == ".dxf":
        return {layer.dxf.name for layer in audit_dxf(out).layers}
    seen = census(out)
    layers = [set(reader["layers"]) for reader in seen.values()]
    assert all(names == layers[0] for names in layers), seen
    return layers[0]


@pytest.mark.parametrize("seed_type,output_type,magic", [("DXF_R2000", "DWG_R2000", b"AC1015"),
                                                         ("DXF_R2004", "DWG_R2004", b"AC1018"),
                                                         ("DWG_R2000", "DXF_R2000", b"  0\nSECTION"),
                                                         ("DWG_R2004", "DXF_R2007", b"  0\nSECTION")])
def test_the_output_takes_the_format_of_its_type_whatever_the_seed(tmp_path, store, seed_type, output_type, magic):
    seed = tmp_path / ("seed.dxf" if seed_type.startswith("DXF") else "seed.dwg")
    made = export(f"{store}/seedroads", output=seed, output_type=seed_type)
    assert made.returncode == 0, made.stderr
    out = tmp_path / ("out.dwg" if output_type.startswith("DWG") else "out.dxf")
    made = export(f"{store}/roads", output=out, output_type=output_type, extra=("--seed-file", seed))
    assert made.returncode == 0, made.stdout + made.stderr
    assert out.read_bytes().startswith(magic)
    assert {"from seed", "roads"} <= layers_of(out)


@pytest.mark.parametrize("seed_name,output_type", [("dgn", "DWG_R2000"), ("dgn", "DXF_R2000"), ("dxf", "DGN_V8"),
                                                   ("dwg", "DGN_V8")])
def test_a_seed_that_cannot_become_the_output_format_is_refused_before_anything_is_deleted(tmp_path, store,
                                                                                          seed_name, output_type):
    if seed_name == "dgn":
        seed = BUILD_DIR / "templates" / "template2d.dgn"
        assert seed.exists(), f"the build has no built-in DGN seed at {seed}"
    else:
        seed = tmp_path / f"seed.{seed_name}"
        made = export(f"{store}/seedroads", output=seed, output_type=f"{seed_name.upper()}_R2000")
        assert made.returncode == 0, made.stderr
    out = tmp_path / f"out.{output_type[:3].lower()}"
    out.write_bytes(b"the user's file")
    made = export(f"{store}/roads", output=out, output_type=output_type, extra=("--seed-file", seed, "--overwrite"))
    assert made.returncode == 2, made.stderr
    assert out.read_bytes() == b"the user's file"
    error = next(line for line in made.stderr.splitlines() if line.startswith("error:"))
    seed_format = "DGN" if seed_name == "dgn" else seed_name.upper()
    assert f"It is a {seed_format} drawing, and a {output_type[:3]} output" in error, error


@pytest.mark.parametrize("output_type,seed", [("DWG_R2000", None), ("DXF_R2000", None), ("DWG_R2004", "dxf")])
def test_an_output_in_a_folder_that_does_not_exist_says_so(tmp_path, store, output_type, seed):
    extra = ()
    if seed:
        seed_file = tmp_path / f"seed.{seed}"
        assert export(f"{store}/seedroads", output=seed_file, output_type="DXF_R2000").returncode == 0
        extra = ("--seed-file", seed_file)
    out = tmp_path / "nodir" / f"a.{output_type[:3].lower()}"
    made = export(f"{store}/roads", output=out, output_type=output_type, extra=extra)
    assert made.returncode == 2, made.stderr
    assert f"error: .....Unable to create {out}: the folder {out.parent} does not exist" in made.stderr, made.stderr
    assert ".part" not in made.stdout + made.stderr
    assert not out.parent.exists()


def test_a_failed_save_names_the_output_and_never_its_working_file(tmp_path):
    from conftest import small_disk_at

    big = tmp_path / "big.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(big))
    add_layer(dataset, "lines", ogr.wkbLineString, [("Layer", S)],
              [(f"LINESTRING({i} 0,{i} 1,{i + 1} 1)", [f"layer {i % 50}"]) for i in range(3000)])
    dataset = None
    with small_disk_at(tmp_path / "disk", "64k") as disk:
        for output_type in ("DWG_R2000", "DXF_R2000"):
            out = disk / f"a.{output_type[:3].lower()}"
            made = export(f"{big}/lines", output=out, output_type=output_type)
            assert made.returncode == 1
            assert f"error: .....Unable to create {out}: " in made.stderr, made.stderr
            assert ".part" not in made.stdout + made.stderr
            assert list(disk.iterdir()) == []


# A drawing that --overwrite names is replaced only by a drawing written: a save refused part way (a real seed whose
# surfaces no 2007 file is known to lay out) leaves it as it was, and one that succeeds leaves nothing beside it.
def test_a_refused_save_leaves_the_drawing_it_would_replace(tmp_path, store, drawings):
    out = tmp_path / "out.dwg"
    out.write_bytes(b"the user's drawing")
    seed = drawings / "dwg" / "libredwg_2004_Surface.dwg"
    made = export(f"{store}/roads", output=out, output_type="DWG_R2007", extra=("--seed-file", seed, "--overwrite"))
    assert made.returncode != 0 and "nothing was written" in made.stderr, made.stdout + made.stderr
    assert out.read_bytes() == b"the user's drawing"
    made = export(f"{store}/roads", output=out, output_type="DWG_R2004", extra=("--seed-file", seed, "--overwrite"))
    assert made.returncode == 0, made.stdout + made.stderr
    assert out.read_bytes().startswith(b"AC1018")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.dwg", "s.gpkg"]


@pytest.mark.parametrize("output_type", ["DWG_R2000", "DXF_R2000"])
def test_appending_keeps_the_mode_and_writes_through_a_link(tmp_path, store, output_type):
    real = tmp_path / "real" / f"a.{output_type[:3].lower()}"
    real.parent.mkdir()
    assert export(f"{store}/seedroads", output=real, output_type=output_type).returncode == 0
    real.chmod(0o444)
    link = tmp_path / f"link.{real.suffix[1:]}"
    link.symlink_to(os.path.relpath(real, tmp_path))
    made = export(f"{store}/roads", output=link, output_type=output_type, extra=("--append-to-existing", "true"))
    assert made.returncode == 0, made.stdout + made.stderr
    assert link.is_symlink() and os.readlink(link) == os.path.relpath(real, tmp_path)
    assert real.stat().st_mode & 0o777 == 0o444
    assert sorted(p.name for p in real.parent.iterdir()) == [real.name]
    assert {"from seed", "roads"} <= layers_of(real)


def test_appending_to_a_drawing_of_another_version_says_it_keeps_its_own(tmp_path, store):
    out = tmp_path / "old.dwg"
    assert export(f"{store}/seedroads", output=out, output_type="DWG_R14").returncode == 0
    made = export(f"{store}/roads", output=out, output_type="DWG_R2007", extra=("--append-to-existing", "true"))
    assert made.returncode == 0, made.stdout + made.stderr
    assert (f"{out} is a DWG R14 drawing and keeps its version: what is appended to it is saved as DWG R14, not as "
            "the DWG 2007 of the output type") in made.stderr
    assert out.read_bytes().startswith(b"AC1014")
    assert {"from seed", "roads"} <= layers_of(out)
    made = export(f"{store}/roads", output=out, output_type="DWG_R14", extra=("--append-to-existing", "true"))
    assert made.returncode == 0 and "keeps its version" not in made.stderr


def plan_with_a_text_and_a_line(path):
    import ezdxf

    doc = ezdxf.new("R2000")
    doc.modelspace().add_text("Main Street", dxfattribs={"height": 2, "insert": (1, 1)})
    doc.modelspace().add_line((0, 0), (5, 5))
    doc.saveas(path)


# One drawing named as both input and output, under each of its names: the same words, a relative input and an
# absolute output, a symbolic and a hard link, the whole drawing read by GDAL, the seed.
SPELLINGS = {
    "same": ("plan.dxf/Annotation", "plan.dxf"),
    "absolute": ("plan.dxf/Annotation", "{folder}/plan.dxf"),
    "symbolic link": ("plan.dxf/Annotation", "link.dxf"),
    "hard link": ("plan.dxf/Annotation", "hard.dxf"),
    "whole drawing": ("./plan.dxf", "plan.dxf"),
}


@pytest.mark.parametrize("mode", ["--overwrite", "--append-to-existing"])
@pytest.mark.parametrize("spelling", sorted(SPELLINGS))
def test_a_drawing_that_is_also_an_input_is_refused_before_it_is_touched(tmp_path, spelling, mode):
    plan = tmp_path / "plan.dxf"
    plan_with_a_text_and_a_line(plan)
    (tmp_path / "link.dxf").symlink_to("plan.dxf")
    os.link(plan, tmp_path / "hard.dxf")
    before = plan.read_bytes()
    source, output = (text.format(folder=tmp_path) for text in SPELLINGS[spelling])
    extra = ["--overwrite"] if mode == "--overwrite" else ["--append-to-existing", "true"]
    made = run("export-cad", "--in-features", source, "--output-type", "DXF_R2000", "--output-file", output, *extra,
               cwd=tmp_path)
    assert made.returncode == 2, made.stdout + made.stderr
    assert f"The output {output} is the input {source}; write the drawing to a file of another name" in made.stderr
    assert plan.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["hard.dxf", "link.dxf", "plan.dxf"]


def test_a_seed_that_is_the_output_is_refused_before_it_is_deleted(tmp_path, store):
    seed = tmp_path / "seed.dxf"
    assert export(f"{store}/seedroads", output=seed, output_type="DXF_R2000").returncode == 0
    before = seed.read_bytes()
    made = export(f"{store}/roads", output=seed, output_type="DXF_R2000", extra=("--seed-file", seed, "--overwrite"))
    assert made.returncode == 2, made.stdout + made.stderr
    assert f"{seed} is the seed drawing and is not replaced; name another output or seed" in made.stderr
    assert seed.read_bytes() == before
