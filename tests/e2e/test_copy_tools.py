"""copy-features and copy-table on real files, read back with GDAL's own bindings."""

import json
import sqlite3

import pytest
from conftest import run_mondrabex as run
from conftest import small_disk_at
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

ROWS = [("Alpha", "x", 5), ("Beta", "y", 50), ("Gamma", "z", None)]
MAPPING = [
    {"name": "LABEL", "type": "text", "length": 20, "rule": "join", "joiner": "-", "inputs": ["NAME", "CODE"]},
    {"name": "SHORT", "type": "text", "length": 2, "inputs": [{"field": "NAME", "start": 0, "end": 1}]},
]


def make_places(path, layer_name="places", geometry=True, rows=ROWS):
    """A GeoPackage with (NAME, CODE, POP) rows; points at (i, i) when geometry is wanted."""
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path)) if not path.exists() else ogr.Open(str(path), 1)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    layer = dataset.CreateLayer(layer_name, srs if geometry else None, ogr.wkbPoint if geometry else ogr.wkbNone)
    for name, kind in (("NAME", ogr.OFTString), ("CODE", ogr.OFTString), ("POP", ogr.OFTInteger)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    for i, (name, code, pop) in enumerate(rows):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["NAME"], feature["CODE"] = name, code
        if pop is not None:
            feature["POP"] = pop
        if geometry:
            feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POINT ({i} {i})"))
        layer.CreateFeature(feature)
    dataset = None
    return path


def read_rows(path, layer_name=None):
    dataset = ogr.Open(str(path))
    layer = dataset.GetLayerByName(layer_name) if layer_name else dataset.GetLayer(0)
    assert layer is not None, f"{layer_name} missing in {path}"
    return [feature.items() | {"_geometry": feature.GetGeometryRef() and feature.GetGeometryRef().ExportToWkt()}
            for feature in layer]


@pytest.fixture
def places(tmp_path):
    return make_places(tmp_path / "in.gpkg")


@pytest.mark.parametrize(
    "out_path, out_name, read_path, read_layer",
    [
        ("out.gpkg", "result", "out.gpkg", "result"),
        ("out.gdb", "result", "out.gdb", "result"),
        ("shapes", "result", "shapes/result.shp", None),
    ],
    ids=["gpkg", "gdb", "shapefile"],
)
def test_copy_features_selects_joins_and_cuts(tmp_path, places, out_path, out_name, read_path, read_layer):
    if out_path == "shapes":
        (tmp_path / "shapes").mkdir()
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / out_path,
                 "--out-name", out_name, "--where-clause", "POP > 10", "--field-mapping", json.dumps(MAPPING))
    assert result.returncode == 0, result.stderr
    rows = read_rows(tmp_path / read_path, read_layer)
    assert len(rows) == 1
    assert rows[0]["LABEL"] == "Beta-y"
    assert rows[0]["SHORT"] == "Be"
    assert rows[0]["_geometry"] == "POINT (1 1)"


def test_copy_table_with_mapping_from_a_file(tmp_path):
    source = make_places(tmp_path / "in.gpkg", "census", geometry=False)
    mapping = tmp_path / "mapping.json"
    mapping.write_text(json.dumps(MAPPING + [{"name": "TOTAL", "type": "integer", "rule": "sum",
                                               "inputs": ["POP"]}]))
    result = run("copy-table", "--in-rows", f"{source}/census", "--out-path", tmp_path / "out.gpkg",
                 "--out-name", "copy", "--where-clause", "POP > 1", "--field-mapping", f"@{mapping}")
    assert result.returncode == 0, result.stderr
    rows = read_rows(tmp_path / "out.gpkg", "copy")
    assert [(r["LABEL"], r["SHORT"], r["TOTAL"]) for r in rows] == [("Alpha-x", "Al", 5), ("Beta-y", "Be", 50)]


def test_copy_features_without_mapping_keeps_every_field(tmp_path, places):
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "out.gpkg",
                 "--out-name", "all")
    assert result.returncode == 0, result.stderr
    rows = read_rows(tmp_path / "out.gpkg", "all")
    assert [(r["NAME"], r["CODE"], r["POP"]) for r in rows] == ROWS


def fingerprint(path):
    return [(name, read_rows(path, name)) for name in sorted(l.GetName() for l in ogr.Open(str(path)))]


@pytest.mark.parametrize("tool, input_option", [("copy-features", "--in-features"), ("copy-table", "--in-rows")])
def test_existing_output_needs_overwrite(tmp_path, places, tool, input_option):
    out = tmp_path / "out.gpkg"
    make_places(out, "result", geometry=tool == "copy-features", rows=[("Old", "o", 1)])  # what the tool replaces
    before = fingerprint(out)
    words = [tool, input_option, f"{places}/places", "--out-path", out, "--out-name", "result"]
    result = run(*words)
    # Refused on the name, as every tool refuses an output that exists, before the run begins.
    assert result.returncode == 2
    assert f"{tool}: --out-name: Output {out}/result already exists; give --overwrite" in result.stderr
    assert "Executing" not in result.stdout
    assert fingerprint(out) == before

    result = run(*words, "--overwrite")
    assert result.returncode == 0, result.stderr
    assert result.stderr == f"mondrabex {tool}: warning: --out-name: Output {out}/result already exists\n"
    assert len(read_rows(out, "result")) == 3


@pytest.mark.parametrize(
    "change, expected",
    [
        ({"--in-features": "{tmp}/missing.gpkg/places"}, "missing.gpkg"),
        ({"--where-clause": "NO_SUCH_FIELD > 1"}, "NO_SUCH_FIELD"),
        ({"--where-clause": "POP >"}, "POP >"),
        ({"--out-name": "../escape"}, "escape"),
        ({"--out-name": "sub/name"}, "sub/name"),
        ({"--output-crs": "EPSG:999999"}, "999999"),
        ({"--field-mapping": '[{"name": "X", "inputs": ["NOPE"]}]'}, "NOPE"),
    ],
    ids=["missing-input", "unknown-field", "bad-clause", "dot-dot", "separator", "bad-crs", "bad-mapping"],
)
def test_refused_runs_leave_the_old_output(tmp_path, places, change, expected):
    out = tmp_path / "out.gpkg"
    make_places(out, "result", rows=[("Old", "o", 1)])
    before = fingerprint(out)
    options = {"--in-features": f"{places}/places", "--out-path": str(out), "--out-name": "result"}
    options.update({key: value.replace("{tmp}", str(tmp_path)) for key, value in change.items()})
    result = run("copy-features", *[word for pair in options.items() for word in pair], "--overwrite")
    assert result.returncode != 0
    assert expected in result.stderr
    assert fingerprint(out) == before
    assert not (tmp_path / "escape").exists()


def test_output_that_is_the_input_is_refused(tmp_path, places):
    before = fingerprint(places)
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "." / "in.gpkg",
                 "--out-name", "PLACES", "--overwrite")
    # Refused on the name before the run begins, as an output that exists is without --overwrite.
    assert result.returncode == 2, result.stderr
    assert "--out-name: The output" in result.stderr and "is the input" in result.stderr
    assert "Executing" not in result.stdout
    assert fingerprint(places) == before


def test_a_table_is_no_input_of_copy_features(tmp_path):
    rows = make_places(tmp_path / "in.gpkg", "codes", geometry=False)
    result = run("copy-features", "--in-features", f"{rows}/codes", "--out-path", tmp_path / "out.gpkg",
                 "--out-name", "codes")
    assert result.returncode == 2, result.stderr
    assert f"--in-features: {rows}/codes has no shapes to copy" in result.stderr
    assert "Executing" not in result.stdout
    assert not (tmp_path / "out.gpkg").exists()


@pytest.mark.parametrize("srs_id", [0, -1])
def test_a_class_stored_without_a_system_is_copied_without_one(tmp_path, places, srs_id):
    with sqlite3.connect(places) as db:  # the placeholders that a GeoPackage keeps for "no system"
        for table in ("gpkg_geometry_columns", "gpkg_contents"):
            db.execute(f"UPDATE {table} SET srs_id = ? WHERE table_name = 'places'", (srs_id,))
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "shapes",
                 "--out-name", "places", "--quiet")
    assert result.returncode == 0, result.stderr
    copy = tmp_path / "shapes" / "places.shp"
    assert not copy.with_suffix(".prj").exists()
    dataset = ogr.Open(str(copy))
    assert dataset.GetLayer(0).GetSpatialRef() is None
    dataset = None
    assert [row["_geometry"] for row in read_rows(copy)] == [row["_geometry"] for row in read_rows(places, "places")]
    # Nothing tells where the shapes lie: they are neither taken as degrees nor labelled with the system asked for.
    refused = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "out.gpkg",
                  "--out-name", "places", "--output-crs", "EPSG:32632")
    assert refused.returncode == 2, refused.stderr
    assert "no coordinate system and cannot be projected" in refused.stderr
    assert not (tmp_path / "out.gpkg").exists()


def test_renamed_column_keeps_its_data(tmp_path, places):
    (tmp_path / "shapes").mkdir()
    mapping = [{"name": "POPULATION_2020", "type": "integer", "inputs": ["POP"]},
               {"name": "NAME WITH SPACE", "type": "text", "inputs": ["NAME"]}]
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "shapes",
                 "--out-name", "renamed", "--field-mapping", json.dumps(mapping))
    assert result.returncode == 0, result.stderr
    rows = read_rows(tmp_path / "shapes" / "renamed.shp")
    assert [(r["POPULATION"], r["NAME_WITH_"]) for r in rows] == [(5, "Alpha"), (50, "Beta"), (None, "Gamma")]


def test_value_that_cannot_convert_names_row_and_field(tmp_path, places):
    mapping = [{"name": "NUMBER", "type": "integer", "inputs": ["NAME"]}]
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "out.gpkg",
                 "--out-name", "bad", "--field-mapping", json.dumps(mapping))
    assert result.returncode == 1
    assert "NUMBER" in result.stderr and "Row 1" in result.stderr


def test_full_disk_keeps_the_other_tables(tmp_path):
    with small_disk_at(tmp_path / "small", "1m") as mount:
        out = make_places(mount / "out.gpkg", "keep", rows=[("Keep", "k", 7)])
        before = fingerprint(out)
        big = tmp_path / "big.gpkg"
        make_places(big, "places", rows=[("N" * 200 + str(i), "c", i) for i in range(20000)])
        result = run("copy-features", "--in-features", f"{big}/places", "--out-path", out, "--out-name", "big")
        assert result.returncode == 1
        assert result.stderr.strip()
        assert dict(fingerprint(out))["keep"] == dict(before)["keep"]


def test_environment_reprojects_narrows_and_adds_z(tmp_path, places):
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "out.gpkg",
                 "--out-name", "env", "--output-crs", "EPSG:4326", "--extent", "0.5,0.5,3,3", "--output-z", "ENABLED")
    assert result.returncode == 0, result.stderr
    dataset = ogr.Open(str(tmp_path / "out.gpkg"))
    layer = dataset.GetLayerByName("env")
    assert layer.GetSpatialRef().GetAuthorityCode(None) == "4326"
    assert ogr.GT_HasZ(layer.GetGeomType())
    names = []
    for feature in layer:
        names.append(feature["NAME"])
        point = feature.GetGeometryRef()
        # A metre or two east of zone 33's false origin: 500 km west of 15 degrees east, on the equator.
        assert 10.0 < point.GetX() < 11.0 and 0.0 <= point.GetY() < 0.001
    assert names == ["Beta", "Gamma"]


def test_where_clause_narrows_the_layers_own(tmp_path, places):
    result = run("copy-features", "--in-features", f"{places}/places|where=POP > 1", "--out-path",
                 tmp_path / "out.gpkg", "--out-name", "narrowed", "--where-clause", "NAME <> 'Alpha'")
    assert result.returncode == 0, result.stderr
    assert [row["NAME"] for row in read_rows(tmp_path / "out.gpkg", "narrowed")] == ["Beta"]


@pytest.mark.parametrize(
    "rule, inputs, expected",
    [
        ("join", ["CODE", "NAME"], "x-Alpha"),
        ("first", ["CODE", "NAME"], "x"),
        ("last", ["CODE", "NAME"], "Alpha"),
    ],
)
def test_field_map_reads_its_inputs_in_its_own_order(tmp_path, places, rule, inputs, expected):
    mapping = [{"name": "OUT", "type": "text", "length": 20, "rule": rule, "joiner": "-", "inputs": inputs}]
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / "out.gpkg",
                 "--out-name", "ordered", "--field-mapping", json.dumps(mapping))
    assert result.returncode == 0, result.stderr
    assert read_rows(tmp_path / "out.gpkg", "ordered")[0]["OUT"] == expected


@pytest.mark.parametrize(
    "out_path, read_path",
    [("out.gpkg", "out.gpkg"), ("out.gdb", "out.gdb"), ("shapes", "shapes/zm.shp")],
    ids=["gpkg", "gdb", "shapefile"],
)
def test_z_and_m_enabled_on_flat_points_give_zero(tmp_path, places, out_path, read_path):
    if out_path == "shapes":
        (tmp_path / "shapes").mkdir()
    result = run("copy-features", "--in-features", f"{places}/places", "--out-path", tmp_path / out_path,
                 "--out-name", "zm", "--output-z", "ENABLED", "--output-m", "enabled")
    assert result.returncode == 0, result.stderr
    dataset = ogr.Open(str(tmp_path / read_path))
    layer = dataset.GetLayer(0)
    assert ogr.GT_HasZ(layer.GetGeomType()) and ogr.GT_HasM(layer.GetGeomType())
    points = [f.GetGeometryRef().Clone() for f in layer]
    assert [p.GetGeometryName() for p in points] == ["POINT"] * 3
    # A .gdb keeps Z and M on its own grid, a few picometres from zero.
    assert [(p.GetX(), p.GetY(), p.GetZ(), p.GetM()) for p in points] == [
        pytest.approx((i, i, 0, 0), abs=1e-9) for i in range(3)]


@pytest.mark.parametrize("out_path, layer_name", [("out.gpkg", "dates"), ("shapes", None)], ids=["gpkg", "shapefile"])
def test_dates_stay_dates_and_times_keep_their_zone(tmp_path, out_path, layer_name):
    source = tmp_path / "in.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(source))
    layer = dataset.CreateLayer("events", None, ogr.wkbPoint)
    for name, kind in (("DAY", ogr.OFTDate), ("LOCAL", ogr.OFTDateTime), ("UTC", ogr.OFTDateTime),
                       ("EAST", ogr.OFTDateTime)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetField("DAY", 2024, 2, 29, 0, 0, 0, 0)
    feature.SetField("LOCAL", 2024, 2, 29, 13, 45, 30, 0)
    feature.SetField("UTC", 2024, 2, 29, 13, 45, 30, 100)
    feature.SetField("EAST", 2024, 2, 29, 13, 45, 30, 104)
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
    layer.CreateFeature(feature)
    dataset = layer = feature = None
    if out_path == "shapes":
        (tmp_path / "shapes").mkdir()
    result = run("copy-features", "--in-features", f"{source}/events", "--out-path", tmp_path / out_path,
                 "--out-name", "dates")
    assert result.returncode == 0, result.stderr
    dataset = ogr.Open(str(tmp_path / out_path / ("dates.shp" if layer_name is None else "")))
    layer = dataset.GetLayer(0)
    definition = layer.GetLayerDefn()
    assert definition.GetFieldDefn(definition.GetFieldIndex("DAY")).GetType() == ogr.OFTDate
    feature = layer.GetNextFeature()
    assert feature.GetFieldAsString("DAY") == "2024/02/29"
    # A .dbf has dates only: each field that loses its time says so, and the one that had none does not.
    assert [w for w in ("DAY", "LOCAL", "UTC", "EAST") if f"Field {w} is written as a date" in result.stderr] == (
        [] if layer_name is not None else ["LOCAL", "UTC", "EAST"])
    if layer_name is not None:
        assert [feature.GetFieldAsString(name) for name in ("LOCAL", "UTC", "EAST")] == [
            "2024/02/29 13:45:30", "2024/02/29 13:45:30+00", "2024/02/29 13:45:30+01"]


@pytest.mark.parametrize("tool, options", [
    ("copy-features", ["--out-path", "in_memory", "--out-name", "kept"]),
    ("copy-table", ["--out-path", "IN_MEMORY", "--out-name", "kept"]),
    ("point-to-raster", ["--value-field", "POP", "--out-raster-dataset", "in_memory/kept.tif"]),
])
def test_in_memory_is_refused_and_makes_no_folder(tmp_path, places, tool, options):
    keyword = "--in-rows" if tool == "copy-table" else "--in-features"
    result = run(tool, keyword, f"{places}/places", *options, cwd=tmp_path)
    assert result.returncode != 0
    assert "in_memory" in result.stderr
    assert not any(p.name.lower() == "in_memory" for p in tmp_path.iterdir())
