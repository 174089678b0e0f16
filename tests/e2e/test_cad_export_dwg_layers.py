"""export-cad of several feature classes into one DWG: each class is a layer of its own, whatever the version, and
the file passes the container checks."""

import shutil
import subprocess
import sys
from collections import Counter

import pytest
from conftest import CHECKERS, ROOT, need_shared
from conftest import run_mondrabex as run
from osgeo import gdal, ogr

gdal.UseExceptions()
ogr.UseExceptions()
PLACES = ROOT / "examples" / "places.geojson"
CLASSES = ["roads", "parcels", "labels"]


@pytest.fixture(autouse=True)
def cad_tools_built(tools):
    if "export-cad" not in tools or "import-cad" not in tools:
        pytest.skip("the CAD tools are not in this build")


@pytest.fixture(scope="module")
def store(tmp_path_factory):
    """One store holding the example places three times, as three classes."""
    path = tmp_path_factory.mktemp("store") / "a.gpkg"
    for i, name in enumerate(CLASSES):
        gdal.VectorTranslate(str(path), str(PLACES), format="GPKG", layerName=name,
                             accessMode=None if i == 0 else "update")
    return path


def count_features(path, name):
    dataset = ogr.Open(str(path))
    return dataset.GetLayerByName(name).GetFeatureCount()


def rows(path, table):
    dataset = ogr.Open(str(path))  # the layer lives only as long as its dataset
    return [{name: feature[name] for name in feature.keys()} for feature in dataset.GetLayerByName(table)]


def check_layers(out, store):
    """The drawing passes the container checks and reads back with every class a layer holding its entities."""
    if out.suffix == ".dwg":
        checker = need_shared(CHECKERS / "dwg_integrity.py")
        checked = subprocess.run([sys.executable, str(checker), str(out)], capture_output=True, text=True)
        assert checked.returncode == 0, checked.stdout + checked.stderr
    back = out.with_suffix(".gpkg")
    staged = run("import-cad", "--input-files", out, "--out-personal-gdb", back, "--quiet")
    assert staged.returncode == 0, staged.stdout + staged.stderr
    layers = {row["LyrName"] for row in rows(back, "CadLayer")}
    assert set(CLASSES) <= layers
    by_layer = Counter(row["Layer"] for row in rows(back, "Entity"))
    for name in CLASSES:
        assert by_layer[name] >= count_features(store, name) > 0, (name, by_layer)


@pytest.mark.parametrize("version", ["DWG_R14", "DWG_R2000", "DWG_R2004", "DWG_R2007"])
def test_every_class_keeps_its_layer_and_entities(tmp_path, store, version):
    out = tmp_path / "u.dwg"
    made = run("export-cad", "--in-features", *(f"{store}/{name}" for name in CLASSES), "--output-type", version,
               "--output-file", out)
    assert made.returncode == 0, made.stdout + made.stderr
    check_layers(out, store)


@pytest.mark.parametrize("version", ["DWG_R14", "DWG_R2004", "DXF_R2000"])
def test_classes_appended_to_an_existing_drawing_keep_their_layers(tmp_path, store, version):
    out = tmp_path / ("u.dxf" if version.startswith("DXF") else "u.dwg")
    first = run("export-cad", "--in-features", f"{store}/{CLASSES[0]}", "--output-type", version, "--output-file", out)
    assert first.returncode == 0, first.stdout + first.stderr
    more = run("export-cad", "--in-features", *(f"{store}/{name}" for name in CLASSES[1:]), "--output-type", version,
               "--output-file", out, "--append-to-existing", "true")
    assert more.returncode == 0, more.stdout + more.stderr
    check_layers(out, store)


def test_gdal_opens_the_r2000_files(tmp_path, store):
    """GDAL's own DWG reader (its CAD driver) opens an R2000 file of ours, with every line and point."""
    out = tmp_path / "town.dwg"
    made = run("export-cad", "--in-features", *[f"{store}/{name}" for name in CLASSES], "--output-type", "DWG_R2000",
               "--output-file", out, "--quiet")
    assert made.returncode == 0, made.stdout + made.stderr
    dataset = gdal.OpenEx(str(out), gdal.OF_VECTOR, allowed_drivers=["CAD"])
    assert dataset is not None
    found = sum(dataset.GetLayer(i).GetFeatureCount() for i in range(dataset.GetLayerCount()))
    assert found >= sum(count_features(store, name) for name in CLASSES), found


def test_without_an_output_file_the_drawing_is_named_after_the_first_class(tmp_path, store):
    shutil.copyfile(store, tmp_path / "a.gpkg")
    result = run("export-cad", "--in-features", "a.gpkg/parcels", "a.gpkg/roads", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.gpkg", "parcels_GPExportCAD.dwg"]
    staged = run("import-cad", "--input-files", tmp_path / "parcels_GPExportCAD.dwg", "--out-personal-gdb",
                 tmp_path / "back.gpkg", "--quiet")
    assert staged.returncode == 0, staged.stdout + staged.stderr
