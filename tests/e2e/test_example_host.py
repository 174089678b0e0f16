"""The example program of examples/ hosts the library on its own and runs a tool through it."""

import subprocess

import pytest
from osgeo import ogr

from conftest import BUILD_DIR, ROOT


def test_host_program_copies_the_large_places(tmp_path):
    program = BUILD_DIR / "bin" / "host_program"
    if not program.exists():
        pytest.skip(f"the example is not built: {program}")
    out = tmp_path / "towns.gpkg"
    run = subprocess.run([str(program), str(ROOT / "examples" / "places.geojson"), str(out)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr + run.stdout
    source = ogr.Open(str(out))
    layer = source.GetLayerByName("towns")
    populations = sorted(feature.GetField("POP") for feature in layer)
    assert len(populations) == 4 and all(p > 10000 for p in populations)


def test_host_program_reports_a_bad_input(tmp_path):
    program = BUILD_DIR / "bin" / "host_program"
    if not program.exists():
        pytest.skip(f"the example is not built: {program}")
    run = subprocess.run([str(program), str(tmp_path / "missing.geojson"), str(tmp_path / "out.gpkg")],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode != 0
    assert "in_features" in run.stderr
    assert not (tmp_path / "out.gpkg").exists()


def test_host_program_refuses_an_existing_output_as_the_command_does(tmp_path):
    program = BUILD_DIR / "bin" / "host_program"
    if not program.exists():
        pytest.skip(f"the example is not built: {program}")
    out = tmp_path / "towns.gpkg"
    words = [str(program), str(ROOT / "examples" / "places.geojson"), str(out)]
    assert subprocess.run(words, capture_output=True, text=True, timeout=120).returncode == 0
    again = subprocess.run(words, capture_output=True, text=True, timeout=120)
    # Refused on the value before anything runs (2), with the command's words, and the copy made first stays.
    assert again.returncode == 2, again.stderr + again.stdout
    assert f"out_name: Output {out}/towns already exists" in again.stderr
    assert "Executing" not in again.stdout
    copy, places = ogr.Open(str(out)), ogr.Open(str(ROOT / "examples" / "places.geojson"))
    assert sorted(f.GetField("POP") for f in copy.GetLayerByName("towns")) == sorted(
        f.GetField("POP") for f in places.GetLayer(0) if (f.GetField("POP") or 0) > 10000)
