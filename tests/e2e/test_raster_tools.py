"""point-to-raster, polyline-to-raster and polygon-to-raster on GeoPackages, read back with GDAL's own bindings."""

import random
import sqlite3
import subprocess

import numpy as np
import pytest
from conftest import run_mondrabex as run
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()


def make_layer(path, name, geometry_type, features, epsg=32633):
    """features: (wkt, {field: value}) pairs; fields are made from the first feature's keys."""
    dataset = ogr.Open(str(path), 1) if path.exists() else ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    layer = dataset.CreateLayer(name, srs, geometry_type)
    kinds = {int: ogr.OFTInteger, float: ogr.OFTReal, str: ogr.OFTString}
    for field, value in features[0][1].items():
        layer.CreateField(ogr.FieldDefn(field, kinds[type(value)]))
    for wkt, values in features:
        feature = ogr.Feature(layer.GetLayerDefn())
        for field, value in values.items():
            if value is not None:
                feature[field] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    dataset = None
    return f"{path}/{name}"


def box(x0, y0, x1, y1):
    return f"POLYGON (({x0} {y0}, {x0} {y1}, {x1} {y1}, {x1} {y0}, {x0} {y0}))"


def cells(path):
    dataset = gdal.Open(str(path))
    band = dataset.GetRasterBand(1)
    return band.ReadAsArray(), band.GetNoDataValue(), dataset


def test_polygon_rules_text_values_and_value_table(tmp_path):
    strips = make_layer(tmp_path / "in.gpkg", "strips", ogr.wkbPolygon, [
        (box(0, 0, 3.5, 10), {"use": "farm"}), (box(3.5, 0, 5.5, 10), {"use": "Value"}),
        (box(5.5, 0, 8, 10), {"use": "wood"}), (box(8, 0, 10, 10), {"use": "wood"})])
    expected = {"CELL_CENTER": ("cc", "Value"), "MAXIMUM_AREA": ("ma", "farm"), "MAXIMUM_COMBINED_AREA": ("mca", "wood")}
    for rule, (name, text) in expected.items():
        out = tmp_path / name  # no extension: a GeoTIFF at exactly that path
        result = run("polygon-to-raster", "--in-features", strips, "--value-field", "use", "--out-raster-dataset", out,
                     "--cell-assignment", rule, "--cellsize", "10", "--quiet")
        assert result.returncode == 0, result.stderr
        values, nodata, dataset = cells(out)
        assert dataset.GetDriver().ShortName == "GTiff"
        assert values.shape == (1, 1)
        table = dataset.GetRasterBand(1).GetDefaultRAT()
        names = [table.GetNameOfCol(i) for i in range(table.GetColumnCount())]
        assert names == ["Value", "Count", "use"]
        codes = {table.GetValueAsInt(r, 0): table.GetValueAsString(r, 2) for r in range(table.GetRowCount())}
        assert codes[int(values[0, 0])] == text, rule
        assert "32633" in dataset.GetProjection()


def test_points_statistics_and_output_crs(tmp_path):
    points = make_layer(tmp_path / "in.gpkg", "wells", ogr.wkbPoint, [
        ("POINT (0.5 0.5)", {"depth": 3, "rate": 1.5}), ("POINT (0.7 0.2)", {"depth": 5, "rate": 2.5}),
        ("POINT (1.5 0.5)", {"depth": 7, "rate": None})])
    for rule, value_field, expected in [("SUM", "depth", [[8, 7]]), ("MEAN", "rate", [[2.0, None]]),
                                        ("COUNT", "depth", [[2, 1]])]:
        out = tmp_path / f"{rule}.tif"
        result = run("point-to-raster", "--in-features", points, "--value-field", value_field,
                     "--out-raster-dataset", out, "--cell-assignment", rule, "--cellsize", "1",
                     "--extent", "0,0,2,1", "--quiet")
        assert result.returncode == 0, result.stderr
        values, nodata, _ = cells(out)
        want = np.array([[nodata if v is None else v for v in row] for row in expected])
        assert np.array_equal(values, want), (rule, values)
    # Points in degrees rasterized in a projected system: the grid is in metres.
    degrees = make_layer(tmp_path / "geo.gpkg", "towns", ogr.wkbPoint,
                         [("POINT (15.0 45.0)", {"code": 1}), ("POINT (15.01 45.0)", {"code": 2})], epsg=4326)
    out = tmp_path / "projected.tif"
    result = run("point-to-raster", "--in-features", degrees, "--value-field", "code", "--out-raster-dataset", out,
                 "--cellsize", "100", "--output-crs", "EPSG:32633", "--quiet")
    assert result.returncode == 0, result.stderr
    values, nodata, dataset = cells(out)
    assert dataset.GetGeoTransform()[1] == 100
    assert sorted(int(v) for v in values.flatten() if v != nodata) == [1, 2]
    assert "32633" in dataset.GetProjection()


def test_lines_by_length(tmp_path):
    lines = make_layer(tmp_path / "in.gpkg", "roads", ogr.wkbLineString, [
        ("LINESTRING (0.1 0.5, 0.7 0.5)", {"kind": 1}), ("LINESTRING (0.1 0.2, 0.4 0.2)", {"kind": 2}),
        ("LINESTRING (0.5 0.8, 0.9 0.8)", {"kind": 2})])
    for rule, expected in [("MAXIMUM_LENGTH", 1), ("MAXIMUM_COMBINED_LENGTH", 2)]:
        out = tmp_path / f"{rule}.img"
        result = run("polyline-to-raster", "--in-features", lines, "--value-field", "kind", "--out-raster-dataset",
                     out, "--cell-assignment", rule, "--cellsize", "1", "--quiet")
        assert result.returncode == 0, result.stderr
        values, _, dataset = cells(out)
        assert dataset.GetDriver().ShortName == "HFA"
        assert values[0, 0] == expected, rule


def test_outputs_are_checked_before_anything_is_written(tmp_path):
    parcels = make_layer(tmp_path / "in.gpkg", "parcels", ogr.wkbPolygon, [(box(0, 0, 4, 4), {"code": 1})])
    refused = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code",
                  "--out-raster-dataset", tmp_path / "in.gpkg" / "raster", "--cellsize", "1")
    assert refused.returncode != 0
    assert "in.gpkg" in refused.stderr
    too_long = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code",
                   "--out-raster-dataset", tmp_path / "fourteen_chars", "--cellsize", "1")
    assert too_long.returncode != 0 and "13 characters" in too_long.stderr
    out = tmp_path / "out.tif"
    out.write_bytes(b"old")
    exists = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code", "--out-raster-dataset", out,
                 "--cellsize", "1")
    assert exists.returncode != 0 and "already exists" in exists.stderr
    assert out.read_bytes() == b"old"
    for cellsize in ("-2", "1"):  # a bad value; a file that is not a raster, which is never replaced
        kept = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code", "--out-raster-dataset",
                   out, "--cellsize", cellsize, "--overwrite")
        assert kept.returncode != 0
        assert out.read_bytes() == b"old"
    out.unlink()
    for cellsize in ("2", "1"):  # a raster is replaced
        replaced = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code",
                       "--out-raster-dataset", out, "--cellsize", cellsize, "--overwrite", "--quiet")
        assert replaced.returncode == 0, replaced.stderr
    # Said once, on the option that names it.
    assert replaced.stderr == f"mondrabex polygon-to-raster: warning: --out-raster-dataset: Output {out} already exists\n"
    values, _, _ = cells(out)
    assert values.shape == (4, 4) and (values == 1).all()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.gpkg", "out.tif", "out.tif.aux.xml"]


def test_cell_centre_agrees_with_gdal_rasterize(tmp_path):
    rng = random.Random(5)
    features = []
    for i in range(60):
        cx, cy, n = rng.uniform(0, 100), rng.uniform(0, 80), rng.randint(5, 12)
        ring = [(cx + rng.uniform(3, 9) * np.cos(-2 * np.pi * k / n), cy + rng.uniform(3, 9) * np.sin(-2 * np.pi * k / n))
                for k in range(n)]
        wkt = "POLYGON ((" + ", ".join(f"{x!r} {y!r}" for x, y in ring + ring[:1]) + "))"
        features.append((wkt, {"code": i + 1}))
    # gdal_rasterize keeps the last feature burnt, ours the lowest key: give it the features the other way round.
    ours_in = make_layer(tmp_path / "ours.gpkg", "polygons", ogr.wkbPolygon, features)
    make_layer(tmp_path / "peer.gpkg", "polygons", ogr.wkbPolygon, features[::-1])
    out = tmp_path / "ours.tif"
    result = run("polygon-to-raster", "--in-features", ours_in, "--value-field", "code", "--out-raster-dataset", out,
                 "--cellsize", "0.9", "--extent", "-10,-10,110,90", "--quiet")
    assert result.returncode == 0, result.stderr
    subprocess.run(["gdal_rasterize", "-q", "-a", "code", "-a_nodata", "255", "-ot", "Byte", "-te", "-10", "-10",
                    str(-10 + 134 * 0.9), str(-10 + 112 * 0.9), "-ts", "134", "112", "-l", "polygons",
                    str(tmp_path / "peer.gpkg"), str(tmp_path / "peer.tif")], check=True)
    ours, _, dataset = cells(out)
    theirs, _, _ = cells(tmp_path / "peer.tif")
    assert dataset.RasterXSize == 134 and dataset.RasterYSize == 112
    differing = int((ours != theirs).sum())
    assert differing <= 3, f"{differing} cells differ"  # centres that lie on a boundary may go either way


def test_defaults_follow_the_input(tmp_path):
    parcels = make_layer(tmp_path / "in.gpkg", "parcels", ogr.wkbPolygon,
                         [(box(0, 0, 500, 200), {"code": 7}), (box(500, 0, 1000, 400), {"code": 8})])
    result = run("polygon-to-raster", "--in-features", parcels, "--quiet")
    assert result.returncode == 0, result.stderr
    out = tmp_path / "parcels_GPPolygon2Raster.tif"  # beside the input's database
    values, nodata, dataset = cells(out)
    assert dataset.GetGeoTransform()[1] == 1.6  # a 250th of the shorter side
    assert sorted(int(v) for v in np.unique(values) if v != nodata) == [1, 2]  # the object ids


def test_cell_size_of_another_raster(tmp_path):
    parcels = make_layer(tmp_path / "in.gpkg", "parcels", ogr.wkbPolygon, [(box(0, 0, 10, 10), {"code": 3})])
    template = tmp_path / "template.tif"
    first = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code", "--out-raster-dataset",
                template, "--cellsize", "2.5", "--quiet")
    assert first.returncode == 0, first.stderr
    out = tmp_path / "out.tif"
    result = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code", "--out-raster-dataset", out,
                 "--cellsize", template, "--quiet")
    assert result.returncode == 0, result.stderr
    assert gdal.Open(str(out)).GetGeoTransform()[1] == 2.5
    itself = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code", "--out-raster-dataset",
                 template, "--cellsize", template, "--overwrite")
    assert itself.returncode != 0 and "also an input" in itself.stderr


def test_point_values_from_z(tmp_path):
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(tmp_path / "in.gpkg"))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    layer = dataset.CreateLayer("spots", srs, ogr.wkbPoint25D)
    layer.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    for x, z in ((0.5, 4.0), (0.6, 6.0), (1.5, 9.0)):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["code"] = 1
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POINT Z ({x} 0.5 {z})"))
        layer.CreateFeature(feature)
    shape = layer.GetGeometryColumn()
    dataset = None
    out = tmp_path / "z.tif"
    result = run("point-to-raster", "--in-features", f"{tmp_path / 'in.gpkg'}/spots", "--value-field", shape,
                 "--out-raster-dataset", out, "--cell-assignment", "MEAN", "--cellsize", "1", "--extent", "0,0,2,1",
                 "--quiet")
    assert result.returncode == 0, result.stderr
    values, _, _ = cells(out)
    assert values.tolist() == [[5.0, 9.0]]


def test_priority_field_decides_before_area(tmp_path):
    parcels = make_layer(tmp_path / "in.gpkg", "parcels", ogr.wkbPolygon, [
        (box(0, 0, 7, 10), {"code": 1, "rank": 1}), (box(7, 0, 10, 10), {"code": 2, "rank": 5})])
    for priority, expected in (("NONE", 1), ("rank", 2)):
        out = tmp_path / f"{priority}.tif"
        result = run("polygon-to-raster", "--in-features", parcels, "--value-field", "code", "--out-raster-dataset",
                     out, "--cell-assignment", "MAXIMUM_AREA", "--priority-field", priority, "--cellsize", "10",
                     "--quiet")
        assert result.returncode == 0, result.stderr
        values, _, _ = cells(out)
        assert values[0, 0] == expected, priority


def test_wide_integer_values_are_taken_and_one_too_wide_names_its_row(tmp_path):
    path = tmp_path / "wide.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    layer = dataset.CreateLayer("lots", None, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("CLASS", ogr.OFTInteger64))
    for i, value in enumerate((7, 9, 2**40)):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["CLASS"] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(box(i, 0, i + 1, 1)))
        layer.CreateFeature(feature)
    dataset = layer = None
    result = run("polygon-to-raster", "--in-features", f"{path}/lots|where=CLASS < 100", "--value-field", "CLASS",
                 "--out-raster-dataset", tmp_path / "ok.tif", "--cellsize", "1")
    assert result.returncode == 0, result.stderr
    assert cells(tmp_path / "ok.tif")[0].tolist() == [[7, 9]]
    result = run("polygon-to-raster", "--in-features", f"{path}/lots", "--value-field", "CLASS",
                 "--out-raster-dataset", tmp_path / "wide.tif", "--cellsize", "1")
    assert result.returncode == 1
    assert "row 3" in result.stderr and str(2**40) in result.stderr
    assert not (tmp_path / "wide.tif").exists()


def test_the_grid_covers_features_without_a_value(tmp_path):
    squares = make_layer(tmp_path / "in.gpkg", "squares", ogr.wkbPolygon,
                         [(box(i, 0, i + 1, 1), {"use": value}) for i, value in enumerate(("b", "a", "b", None))])
    result = run("polygon-to-raster", "--in-features", squares, "--value-field", "use",
                 "--out-raster-dataset", tmp_path / "out.tif", "--cellsize", "1")
    assert result.returncode == 0, result.stderr
    values, nodata, dataset = cells(tmp_path / "out.tif")
    assert values.shape == (1, 4)
    assert values[0][3] == nodata
    assert dataset.GetGeoTransform()[0] == 0


def test_a_grid_no_file_can_hold_is_refused_before_it_is_made(tmp_path):
    squares = make_layer(tmp_path / "in.gpkg", "squares", ogr.wkbPolygon,
                         [(box(0, 0, 2500, 1500), {"use": 1})])
    result = run("polygon-to-raster", "--in-features", squares, "--value-field", "use",
                 "--out-raster-dataset", tmp_path / "out.tif", "--cellsize", "0.0001", timeout=20)
    assert result.returncode == 2, result.stderr
    assert "25000000 by 15000000 cells" in result.stderr
    assert not (tmp_path / "out.tif").exists()


def default_cell_size(xmin, ymin, xmax, ymax):
    """A 250th of the shorter side, to two decimals, or to two significant digits where that gives 0."""
    side = min(xmax - xmin, ymax - ymin) * 0.004
    return round(side, 2) or float(f"{side:.1e}")


@pytest.mark.parametrize("epsg, corners, output_epsg", [
    (32633, (500000, 5000000, 510000, 5025000), 4326),  # 10 km x 25 km made in degrees
    (4326, (9.0, 45.0, 9.5, 45.5), 32632),  # half a degree made in metres
    # 800 km x 100 km: its northern edge bows 0.12 degrees beyond the corners, so only the edges followed in steps
    # give the extent (and so the cell size) that the shapes take.
    (32633, (100000, 5000000, 900000, 5100000), 4326),
])
def test_default_cell_size_counts_in_the_output_system(tmp_path, epsg, corners, output_epsg):
    block = make_layer(tmp_path / "in.gpkg", "block", ogr.wkbPolygon, [(box(*corners), {"code": 1})], epsg=epsg)
    out = tmp_path / "out.tif"
    result = run("polygon-to-raster", "--in-features", block, "--value-field", "code", "--out-raster-dataset", out,
                 "--output-crs", f"EPSG:{output_epsg}", "--quiet")
    assert result.returncode == 0, result.stderr
    source, target = osr.SpatialReference(), osr.SpatialReference()
    for srs, code in ((source, epsg), (target, output_epsg)):
        srs.ImportFromEPSG(code)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    extent = osr.CoordinateTransformation(source, target).TransformBounds(*corners, 21)
    size = default_cell_size(*extent)
    values, nodata, dataset = cells(out)
    origin_x, cell, _, origin_y, _, minus_cell = dataset.GetGeoTransform()
    assert cell == pytest.approx(size, rel=1e-9) and minus_cell == -cell
    assert min(values.shape) > 200  # about 250 cells across the shorter side, not one cell of the input's size
    # Cell by cell against GDAL's rasterizing of the same polygon projected by GDAL, on the same grid, which holds
    # that polygon and is no more than a cell larger on any side.
    polygon = ogr.CreateGeometryFromWkt(box(*corners))
    polygon.AssignSpatialReference(source)
    polygon.TransformTo(target)
    x_min, x_max, y_min, y_max = polygon.GetEnvelope()
    ours = (origin_x, origin_y - dataset.RasterYSize * cell, origin_x + dataset.RasterXSize * cell, origin_y)
    for side, (mine, theirs) in enumerate(zip(ours, (x_min, y_min, x_max, y_max))):
        outward = theirs - mine if side < 2 else mine - theirs
        assert -1e-9 * abs(theirs) <= outward < cell, (side, ours, polygon.GetEnvelope())
    peer = gdal.GetDriverByName("MEM").Create("", dataset.RasterXSize, dataset.RasterYSize, 1, gdal.GDT_Byte)
    peer.SetGeoTransform(dataset.GetGeoTransform())
    memory = ogr.GetDriverByName("Memory").CreateDataSource("")
    layer = memory.CreateLayer("p", target, ogr.wkbPolygon)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(polygon)
    layer.CreateFeature(feature)
    gdal.RasterizeLayer(peer, [1], layer, burn_values=[1])
    theirs = peer.GetRasterBand(1).ReadAsArray()
    ours = (values == 1).astype(np.uint8)
    assert ours.sum() > 0.9 * ours.size
    assert int((ours != theirs).sum()) <= 0.002 * ours.size  # centres on the boundary may go either way


def rasterized_by_gdal(path, layer_name, field, like):
    """GDAL's rasterizing of a layer's field on the grid of the raster `like` (cell centres), as Float64."""
    peer = gdal.GetDriverByName("MEM").Create("", like.RasterXSize, like.RasterYSize, 1, gdal.GDT_Float64)
    peer.SetGeoTransform(like.GetGeoTransform())
    peer.GetRasterBand(1).Fill(-1)
    source = ogr.Open(str(path))
    gdal.RasterizeLayer(peer, [1], source.GetLayerByName(layer_name), options=[f"ATTRIBUTE={field}"])
    return peer.GetRasterBand(1).ReadAsArray()


@pytest.mark.parametrize("tool, geometry_type, shape", [
    ("polygon-to-raster", ogr.wkbPolygon, lambda i: box(i, 0, i + 1, 1)),
    ("polyline-to-raster", ogr.wkbLineString, lambda i: f"LINESTRING ({i + 0.1} 0.5, {i + 0.9} 0.5)"),
])
def test_whole_doubles_beyond_32_bits_make_a_floating_band(tmp_path, tool, geometry_type, shape):
    values = [3e9, 5.0, -4e12]
    lots = make_layer(tmp_path / "in.gpkg", "lots", geometry_type, [(shape(i), {"worth": v}) for i, v in
                                                                    enumerate(values)])
    out = tmp_path / "out.tif"
    result = run(tool, "--in-features", lots, "--value-field", "worth", "--out-raster-dataset", out,
                 "--cellsize", "1", "--quiet")
    assert result.returncode == 0, result.stderr
    ours, _, dataset = cells(out)
    assert dataset.GetRasterBand(1).DataType == gdal.GDT_Float64
    assert ours.tolist() == [values]
    if tool == "polygon-to-raster":
        assert np.array_equal(ours, rasterized_by_gdal(tmp_path / "in.gpkg", "lots", "worth", dataset))


@pytest.mark.parametrize("extension, field, column_name", [
    ("tif", "landuse", "landuse"), ("img", "landuse", "landuse"),
    ("img", "Histogram", "Histogram_1"),  # a .img's own name for the counts
])
def test_the_text_column_is_named_after_the_value_field(tmp_path, extension, field, column_name):
    strips = make_layer(tmp_path / "in.gpkg", "strips", ogr.wkbPolygon,
                        [(box(i, 0, i + 1, 1), {field: text}) for i, text in enumerate(("farm", "wood", "farm"))])
    out = tmp_path / f"out.{extension}"
    result = run("polygon-to-raster", "--in-features", strips, "--value-field", field, "--out-raster-dataset", out,
                 "--cellsize", "1", "--quiet")
    assert result.returncode == 0, result.stderr
    values, _, dataset = cells(out)
    table = dataset.GetRasterBand(1).GetDefaultRAT()
    names = [table.GetNameOfCol(i) for i in range(table.GetColumnCount())]
    assert len(names) == 3 and column_name in names, names
    column = names.index(column_name)
    counts = names.index("Histogram" if extension == "img" else "Count")
    rows = {table.GetValueAsInt(r, 0): (table.GetValueAsString(r, column), table.GetValueAsInt(r, counts))
            for r in range(table.GetRowCount())}
    assert [rows[int(v)] for v in values[0]] == [("farm", 2), ("wood", 1), ("farm", 2)]


def without_system(path, srs_id):
    """A 10 x 10 square with the value 7 in a GeoPackage class stored under a placeholder for no system."""
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    layer = dataset.CreateLayer("square", None, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature["code"] = 7
    feature.SetGeometry(ogr.CreateGeometryFromWkt(box(0, 0, 10, 10)))
    layer.CreateFeature(feature)
    dataset = layer = feature = None
    with sqlite3.connect(path) as db:
        for table in ("gpkg_geometry_columns", "gpkg_contents"):
            db.execute(f"UPDATE {table} SET srs_id = ? WHERE table_name = 'square'", (srs_id,))
    return f"{path}/square"


@pytest.mark.parametrize("srs_id", [0, -1])
def test_a_class_without_a_coordinate_system_makes_a_raster_without_one(tmp_path, srs_id):
    square = without_system(tmp_path / "in.gpkg", srs_id)
    out = tmp_path / "out.tif"
    result = run("polygon-to-raster", "--in-features", square, "--value-field", "code", "--out-raster-dataset", out,
                 "--cellsize", "1", "--quiet")
    assert result.returncode == 0, result.stderr
    values, _, dataset = cells(out)
    assert dataset.GetSpatialRef() is None, dataset.GetProjection()
    assert dataset.GetGeoTransform() == (0, 1, 0, 10, 0, -1)
    assert np.array_equal(values, rasterized_by_gdal(tmp_path / "in.gpkg", "square", "code", dataset))
    assert (values == 7).all()

    # Nothing tells where the shapes lie on the earth: they are not taken as degrees to be projected.
    projected = tmp_path / "projected.tif"
    refused = run("polygon-to-raster", "--in-features", square, "--value-field", "code", "--out-raster-dataset",
                  projected, "--output-crs", "EPSG:32632")
    assert refused.returncode == 2, refused.stderr
    assert "no coordinate system" in refused.stderr and "Executing" not in refused.stdout
    assert not projected.exists()


@pytest.mark.parametrize("tool, wrong", [
    ("point-to-raster", ogr.wkbPolygon), ("polyline-to-raster", ogr.wkbPoint), ("polygon-to-raster", ogr.wkbLineString),
])
def test_an_input_of_the_wrong_geometry_is_refused_before_the_run(tmp_path, tool, wrong):
    shapes = {ogr.wkbPolygon: box(0, 0, 1, 1), ogr.wkbPoint: "POINT (0.5 0.5)",
              ogr.wkbLineString: "LINESTRING (0 0, 1 1)"}
    layer = make_layer(tmp_path / "in.gpkg", "things", wrong, [(shapes[wrong], {"code": 1})])
    out = tmp_path / "out.tif"
    result = run(tool, "--in-features", layer, "--value-field", "code", "--out-raster-dataset", out, "--cellsize", "1")
    assert result.returncode == 2, result.stderr
    assert f"--in-features: \"{layer}\" holds" in result.stderr
    assert "Executing" not in result.stdout
    assert not out.exists()
