"""build-coverage on GeoPackages, with the coverage read back through GDAL's own bindings."""

from conftest import run_mondrabex as run
from osgeo import ogr, osr

ogr.UseExceptions()


def make_layer(path, name, geometry_type, features, epsg=32633):
    """features: (wkt, {field: value}) pairs; fields are made from the first feature's keys."""
    dataset = ogr.Open(str(path), 1) if path.exists() else ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    layer = dataset.CreateLayer(name, srs, geometry_type)
    kinds = {int: ogr.OFTInteger, float: ogr.OFTReal, str: ogr.OFTString}
    for field, value in features[0][1].items():
        layer.CreateField(ogr.FieldDefn(field, kinds[type(value)]))
    for wkt, values in features:
        feature = ogr.Feature(layer.GetLayerDefn())
        for field, value in values.items():
            feature[field] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    dataset = None
    return f"{path}/{name}"


def layers(coverage):
    dataset = ogr.Open(str(coverage / "coverage.gpkg"))
    return {dataset.GetLayer(i).GetName(): dataset.GetLayer(i) for i in range(dataset.GetLayerCount())}, dataset


def test_adjacent_squares_become_three_arcs_two_polygons(tmp_path):
    squares = make_layer(tmp_path / "in.gpkg", "squares", ogr.wkbPolygon,
                         [("POLYGON((0 0,10 0,10 10,0 10,0 0))", {"name": "west"}),
                          ("POLYGON((10 0,20 0,20 10,10 10,10 0))", {"name": "east"})])
    out = tmp_path / "parcels"
    result = run("build-coverage", "--in-features", f"{squares}|type=POLYGON", "--out-cover", out)
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    assert found["node"].GetFeatureCount() == 2
    assert sorted(f["LENGTH"] for f in found["arc"]) == [10, 30, 30]
    assert sorted(f["name"] for f in found["polygon"]) == ["east", "west"]
    assert found["label"].GetFeatureCount() == 2
    shared = [f for f in found["arc"] if f["LENGTH"] == 10][0]
    assert {shared["LPOLY#"], shared["RPOLY#"]} == {1, 2}
    assert "UTM zone 33N" in (out / "prj.adf").read_text()


def test_crossing_lines_and_refusals(tmp_path):
    lines = make_layer(tmp_path / "in.gpkg", "lines", ogr.wkbLineString,
                       [("LINESTRING(0 0,10 10)", {"code": 1}), ("LINESTRING(0 10,10 0)", {"code": 2})])
    out = tmp_path / "net"
    result = run("build-coverage", "--in-features", f"{lines}|type=ARC", "--out-cover", out)
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    assert found["node"].GetFeatureCount() == 5
    assert sorted(f["code"] for f in found["arc"]) == [1, 1, 2, 2]

    again = run("build-coverage", "--in-features", f"{lines}|type=ARC", "--out-cover", out)
    assert again.returncode == 1 and "already exists" in again.stderr

    inside = run("build-coverage", "--in-features", f"{lines}|type=ARC", "--out-cover", tmp_path / "in.gpkg",
                 "--overwrite")
    assert inside.returncode != 0 and "contains the input" in inside.stderr
    assert (tmp_path / "in.gpkg").is_file()

    missing = run("build-coverage", "--in-features", f"{tmp_path}/in.gpkg/nothing|type=ARC", "--out-cover",
                  tmp_path / "none")
    assert missing.returncode != 0 and "nothing" in missing.stderr
    assert not (tmp_path / "none").exists()
