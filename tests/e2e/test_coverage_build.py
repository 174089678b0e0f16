"""build-coverage on GeoPackages, with the coverage read back through GDAL's own bindings and checked with GEOS
(through shapely): arcs that meet only at nodes, valid faces, areas and perimeters."""

import math
import random
import struct

import pytest
from conftest import run_mondrabex as run
from osgeo import ogr, osr
from shapely import wkb, wkt
from shapely.strtree import STRtree
from shapely.validation import explain_validity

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
    assert again.returncode == 2 and "already exists" in again.stderr

    inside = run("build-coverage", "--in-features", f"{lines}|type=ARC", "--out-cover", tmp_path / "in.gpkg",
                 "--overwrite")
    assert inside.returncode != 0 and "contains the input" in inside.stderr
    assert (tmp_path / "in.gpkg").is_file()

    missing = run("build-coverage", "--in-features", f"{tmp_path}/in.gpkg/nothing|type=ARC", "--out-cover",
                  tmp_path / "none")
    assert missing.returncode != 0 and "nothing" in missing.stderr
    assert not (tmp_path / "none").exists()


def ends(arc):
    lines = getattr(arc, "geoms", [arc])
    return {lines[0].coords[0], lines[-1].coords[-1]}


def crossing_arcs(arcs):
    """Pairs of arcs that share more than end nodes: a crossing, a touch inside an arc, or an overlap. GEOS gives a
    closed arc no boundary, so two loops on one node are told apart from a crossing by their shared ends."""
    tree = STRtree(arcs)
    index = {id(arc): i for i, arc in enumerate(arcs)}
    pairs = []
    for i, arc in enumerate(arcs):
        for other in tree.query(arc):
            j = index[id(other)]
            if j <= i or arc.relate_pattern(other, "F********"):
                continue
            meeting = arc.intersection(other)
            shared = ends(arc) & ends(other)
            if not all(p.geom_type == "Point" and (p.x, p.y) in shared for p in getattr(meeting, "geoms", [meeting])):
                pairs.append((i, j))
    return pairs


def shapes(layer):
    return [(wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())), f) for f in layer]


def random_lines(count, side, seed):
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        x, y = rng.uniform(0, side), rng.uniform(0, side)
        points = [(x, y)]
        for _ in range(2):
            x, y = x + rng.uniform(-side / 5, side / 5), y + rng.uniform(-side / 5, side / 5)
            points.append((x, y))
        lines.append(("LINESTRING(" + ",".join(f"{px!r} {py!r}" for px, py in points) + ")", {"k": len(lines)}))
    return lines


def random_polygons(count, side, seed, size=60):
    """Polygons of 3 to 9 vertices in angular order about a point, many overlapping; GEOS keeps the valid ones."""
    rng = random.Random(seed)
    polygons = []
    while len(polygons) < count:
        cx, cy = rng.uniform(0, side), rng.uniform(0, side)
        angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(rng.randint(3, 9)))
        ring = [(cx + rng.uniform(size / 4, size) * math.cos(a), cy + rng.uniform(size / 4, size) * math.sin(a))
                for a in angles]
        ring.append(ring[0])
        text = "POLYGON((" + ",".join(f"{x!r} {y!r}" for x, y in ring) + "))"
        if wkt.loads(text).is_valid:
            polygons.append((text, {"k": len(polygons)}))
    return polygons


def build_random(tmp_path, keyword, geometry_type, features, tolerance):
    source = make_layer(tmp_path / "in.gpkg", "random", geometry_type, features)
    out = tmp_path / "random"
    result = run("build-coverage", "--in-features", f"{source}|type={keyword}", "--out-cover", out,
                 "--cluster-tolerance", tolerance)
    assert result.returncode == 0, result.stderr
    return layers(out)


@pytest.mark.parametrize("tolerance", ["0.001", "1", "10"])
def test_random_lines_node_into_arcs_that_never_cross(tmp_path, tolerance):
    found, keep = build_random(tmp_path, "ARC", ogr.wkbLineString, random_lines(900, 1000, 7), tolerance)
    arcs = [arc for arc, _ in shapes(found["arc"])]
    assert len(arcs) > 900
    assert crossing_arcs(arcs) == []


@pytest.mark.parametrize("tolerance", ["0.001", "1", "10"])
def test_random_polygons_become_valid_faces_that_tile_without_overlap(tmp_path, tolerance):
    found, keep = build_random(tmp_path, "POLYGON", ogr.wkbPolygon, random_polygons(800, 1000, 11), tolerance)
    arcs = [arc for arc, _ in shapes(found["arc"])]
    assert crossing_arcs(arcs) == []
    faces = shapes(found["polygon"])
    invalid = [(f["POLY#"], explain_validity(face)) for face, f in faces if not face.is_valid]
    assert invalid == []
    for face, f in faces:
        assert f["AREA"] == pytest.approx(face.area, rel=1e-9), f["POLY#"]
        assert f["PERIMETER"] == pytest.approx(face.length, rel=1e-9), f["POLY#"]
    # The faces tile what they cover: no two share interior points, and each input is made of the faces inside it.
    polygons = [face for face, _ in faces]
    tree = STRtree(polygons)
    overlapping = [(a, b) for a in polygons for b in tree.query(a) if a is not b and not a.relate_pattern(b, "F********")]
    assert overlapping == []
    if tolerance == "0.001":
        points = [face.representative_point() for face in polygons]
        by_point = {id(point): face for point, face in zip(points, polygons)}
        point_tree = STRtree(points)
        for w, _ in random_polygons(800, 1000, 11):
            given = wkt.loads(w)
            inside = [by_point[id(p)].area for p in point_tree.query(given) if given.contains(p)]
            assert sum(inside) == pytest.approx(given.area, rel=1e-6)


def test_every_input_arrives_in_the_coverage_coordinate_system(tmp_path):
    """Squares in ETRS89 / UTM 32N and a line in WGS 84 that crosses them: the line is fetched in the squares' system."""
    utm, wgs84 = osr.SpatialReference(), osr.SpatialReference()
    utm.ImportFromEPSG(25832)
    wgs84.ImportFromEPSG(4326)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    to_wgs84 = osr.CoordinateTransformation(utm, wgs84)
    (x0, y0), (x1, y1) = (500000, 5500000), (500100, 5500100)
    squares = make_layer(tmp_path / "in.gpkg", "squares", ogr.wkbPolygon,
                         [(f"POLYGON(({x0} {y0},{x1} {y0},{x1} {y1},{x0} {y1},{x0} {y0}))", {"name": "square"})],
                         epsg=25832)
    ends = [to_wgs84.TransformPoint(x, 5500050)[:2] for x in (x0 - 50, x1 + 50)]
    line = make_layer(tmp_path / "in.gpkg", "road", ogr.wkbLineString,
                      [("LINESTRING(" + ",".join(f"{lon!r} {lat!r}" for lon, lat in ends) + ")", {"code": 1})],
                      epsg=4326)
    out = tmp_path / "mixed"
    result = run("build-coverage", "--in-features", f"{squares}|type=POLYGON", f"{line}|type=ARC", "--out-cover", out)
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    arcs = [arc for arc, _ in shapes(found["arc"])]
    assert crossing_arcs(arcs) == []
    for arc in arcs:
        for x, y in [c for part in getattr(arc, "geoms", [arc]) for c in part.coords]:
            assert x0 - 51 < x < x1 + 51 and y0 - 1 < y < y1 + 1
    assert found["node"].GetFeatureCount() == 4  # the line's ends and where it crosses the square's sides
    faces = [face for face, _ in shapes(found["polygon"])]
    assert sorted(round(face.area) for face in faces) == [5000, 5000]

    projected = tmp_path / "mercator"
    result = run("build-coverage", "--in-features", f"{squares}|type=POLYGON", "--out-cover", projected,
                 "--output-crs", "EPSG:3857")
    assert result.returncode == 0, result.stderr
    assert "Pseudo-Mercator" in (projected / "prj.adf").read_text()
    mercator = osr.SpatialReference()
    mercator.ImportFromEPSG(3857)
    mercator.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    expected = osr.CoordinateTransformation(utm, mercator).TransformPoint(x0, y0)[:2]
    found, keep = layers(projected)
    (face, _), = shapes(found["polygon"])
    corners = [c for part in getattr(face, "geoms", [face]) for c in part.exterior.coords]
    assert min(abs(x - expected[0]) + abs(y - expected[1]) for x, y in corners) < 1e-6


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0] == value


def test_single_precision_rounds_every_class(tmp_path):
    gpkg = tmp_path / "in.gpkg"
    parcels = make_layer(gpkg, "parcels", ogr.wkbPolygon, [
        ("POLYGON((500000.123 4000000.123,500100.321 4000000.123,500100.321 4000100.777,500000.123 4000100.777,"
         "500000.123 4000000.123))", {"name": "one"})])
    roads = make_layer(gpkg, "roads", ogr.wkbLineString,
                       [("LINESTRING(499950.111 4000050.333,500150.999 4000050.777)", {"code": 1})])
    marks = make_layer(gpkg, "marks", ogr.wkbPoint, [("POINT(500050.123 4000020.123)", {"code": 2})])
    out = tmp_path / "single"
    result = run("build-coverage", "--in-features", f"{parcels}|type=POLYGON", f"{parcels}|type=REGION",
                 f"{roads}|type=ROUTE", f"{marks}|type=LABEL", "--out-cover", out, "--precision", "SINGLE")
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    assert {"arc", "polygon", "label", "route.roads", "region.parcels0"} <= set(found)
    for name, layer in found.items():
        for shape, _ in shapes(layer):
            for x, y in mapping_coordinates(shape):
                assert single(x) and single(y), f"{name}: {x!r} {y!r}"

    points = make_layer(gpkg, "points", ogr.wkbPoint, [("POINT(500000.123 4000000.123)", {"code": 3})])
    out = tmp_path / "points"
    result = run("build-coverage", "--in-features", f"{points}|type=POINT", "--out-cover", out, "--precision", "SINGLE")
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    (point, _), = shapes(found["point"])
    assert (point.x, point.y) == (500000.125, 4000000.0)


def mapping_coordinates(shape):
    if shape.geom_type == "Point":
        return [(shape.x, shape.y)]
    parts = getattr(shape, "geoms", [shape])
    if parts[0].geom_type == "Polygon":
        return [c for p in parts for ring in [p.exterior, *p.interiors] for c in ring.coords]
    return [c for p in parts for c in p.coords]


@pytest.mark.parametrize("tolerance, nodes", [("1 Centimeters", 3), ("0.01", 3), ("2 Millimeters", 4),
                                              ("0.02 feet", 3)])
def test_a_cluster_tolerance_with_a_unit_is_a_distance(tmp_path, tolerance, nodes):
    """Two lines whose ends lie 5 mm apart, in metres: they join once the tolerance reaches them."""
    lines = make_layer(tmp_path / "in.gpkg", "lines", ogr.wkbLineString,
                       [("LINESTRING(500000 5000000,500010 5000000)", {"code": 1}),
                        ("LINESTRING(500010.005 5000000,500020 5000000)", {"code": 2})])
    out = tmp_path / "net"
    result = run("build-coverage", "--in-features", f"{lines}|type=ARC", "--out-cover", out,
                 "--cluster-tolerance", tolerance)
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    assert found["node"].GetFeatureCount() == nodes


def test_a_cluster_tolerance_in_an_unknown_unit_is_refused(tmp_path):
    lines = make_layer(tmp_path / "in.gpkg", "lines", ogr.wkbLineString,
                       [("LINESTRING(500000 5000000,500010 5000000)", {"code": 1})])
    result = run("build-coverage", "--in-features", f"{lines}|type=ARC", "--out-cover", tmp_path / "net",
                 "--cluster-tolerance", "1 Furlongs")
    assert result.returncode == 2 and "Centimeters" in result.stderr
    assert not (tmp_path / "net").exists()


def test_a_coverage_class_as_input_carries_its_attributes_not_what_the_build_computed(tmp_path):
    squares = make_layer(tmp_path / "in.gpkg", "squares", ogr.wkbPolygon,
                         [("POLYGON((0 0,10 0,10 10,0 10,0 0))", {"name": "west", "use": 1}),
                          ("POLYGON((10 0,20 0,20 10,10 10,10 0))", {"name": "east", "use": 2})])
    first = tmp_path / "first"
    assert run("build-coverage", "--in-features", f"{squares}|type=POLYGON", "--out-cover", first).returncode == 0
    again = tmp_path / "again"
    result = run("build-coverage", "--in-features", f"{first}/polygon|type=POLYGON", "--out-cover", again)
    assert result.returncode == 0, result.stderr
    found, keep = layers(again)
    definition = found["polygon"].GetLayerDefn()
    names = [definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())]
    assert names == ["AREA", "PERIMETER", "POLY#", "$ID", "use"]
    assert sorted((f["$ID"], f["use"]) for f in found["polygon"]) == [("east", 2), ("west", 1)]


@pytest.fixture(scope="module")
def annotation(tmp_path_factory):
    """An annotation class of one text, imported from a drawing."""
    import ezdxf

    folder = tmp_path_factory.mktemp("annotation")
    doc = ezdxf.new("R2000")
    doc.modelspace().add_text("Main Street", dxfattribs={"height": 2, "insert": (1, 1)})
    doc.saveas(folder / "town.dxf")
    made = run("import-cad-annotation", "--input-features", folder / "town.dxf/Annotation", "--output-featureclass",
               folder / "anno.gpkg/street_names", "--reference-scale", "1000")
    assert made.returncode == 0, made.stderr
    return folder / "anno.gpkg/street_names"


@pytest.mark.parametrize("keyword", ["REGION", "POLYGON", "POINT"])
def test_annotation_takes_only_the_annotation_type(tmp_path, annotation, keyword):
    out = tmp_path / "cover"
    result = run("build-coverage", "--in-features", f"{annotation}|type={keyword}", "--out-cover", out)
    assert result.returncode == 2, result.stderr
    assert "Mismatch between the geometry type and the feature type" in result.stderr
    assert "takes type ANNO" in result.stderr and "POLYGON or REGION" not in result.stderr
    assert not out.exists()
    built = run("build-coverage", "--in-features", f"{annotation}|type=ANNO", "--out-cover", out)
    assert built.returncode == 0, built.stderr
    assert "annotation.street_names" in layers(out)[0]


@pytest.mark.parametrize("epsg, nodes", [(None, {(0, 0), (10, 0), (20, 5)}),  # 0.001 in unknown units
                                         (4326, {(0, 0), (10, 0), (10.0005, 0), (20, 5)})])  # a mm of a degree
def test_a_class_without_a_coordinate_system_is_not_geographic(tmp_path, epsg, nodes):
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(tmp_path / "in.gpkg"))
    srs = None
    if epsg:
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(epsg)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    layer = dataset.CreateLayer("lines", srs, ogr.wkbLineString)
    layer.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    for code, line in enumerate(("LINESTRING(0 0,10 0)", "LINESTRING(10.0005 0,20 5)")):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature["code"] = code
        feature.SetGeometry(ogr.CreateGeometryFromWkt(line))
        layer.CreateFeature(feature)
    dataset = layer = None
    lines = f"{tmp_path / 'in.gpkg'}/lines|type=ARC"
    out = tmp_path / "net"
    result = run("build-coverage", "--in-features", lines, "--out-cover", out)
    assert result.returncode == 0, result.stderr
    found, keep = layers(out)
    assert {(f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY()) for f in found["node"]} == nodes
    arcs = [wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())) for f in found["arc"]]
    assert {point for arc in arcs for point in ends(arc)} == nodes  # the arcs end on the nodes, merged or not
    projection = (out / "prj.adf").read_text()
    if epsg:
        assert "WGS 84" in projection
    else:
        assert projection == ""  # no system, and surely not "Undefined geographic SRS"
        projected = run("build-coverage", "--in-features", lines, "--out-cover", tmp_path / "utm", "--output-crs",
                        "EPSG:32633")
        assert projected.returncode == 2 and "no coordinate system and cannot be projected" in projected.stderr


def test_wide_integers_and_long_texts_reach_the_coverage_and_what_is_cut_is_told(tmp_path):
    path = tmp_path / "in.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    layer = dataset.CreateLayer("lots", srs, ogr.wkbPolygon)
    fields = [("fits", ogr.OFTInteger64, 0), ("wide", ogr.OFTInteger64, 0), ("note", ogr.OFTString, 0),
              ("label", ogr.OFTString, 321)]
    for name, kind, width in fields:
        field = ogr.FieldDefn(name, kind)
        field.SetWidth(width)
        layer.CreateField(field)
    rows = [(5, 3_000_000_000, "x" * 1000, "y" * 321), (-7, 2**53 + 1, "short", "z"), (0, 2**63 - 1, "", "")]
    for i, values in enumerate(rows):
        feature = ogr.Feature(layer.GetLayerDefn())
        for (name, _, _), value in zip(fields, values):
            feature[name] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POLYGON(({i * 10} 0,{i * 10 + 10} 0,{i * 10 + 10} 10,"
                                                      f"{i * 10} 10,{i * 10} 0))"))
        layer.CreateFeature(feature)
    dataset = layer = None
    out = tmp_path / "lots"
    result = run("build-coverage", "--in-features", f"{path}/lots|type=POLYGON", "--out-cover", out, "--quiet")
    assert result.returncode == 0, result.stderr
    # Each cut is told, naming its field: the unlimited text by its longest value, the wide one by its width, the
    # integer beyond what a double holds exactly by its value.
    warnings = result.stderr.splitlines()
    assert any("Field note of input lots" in w and "1000 characters" in w and "320" in w for w in warnings), warnings
    assert any("Field label of input lots will be truncated from 321 to 320" in w for w in warnings), warnings
    assert any("Field wide of input lots holds 2 integers" in w and str(2**53 + 1) in w for w in warnings), warnings
    assert not any("Field fits" in w for w in warnings), warnings

    found, keep = layers(out)
    definition = found["polygon"].GetLayerDefn()
    kinds = {definition.GetFieldDefn(i).GetName(): definition.GetFieldDefn(i).GetType()
             for i in range(definition.GetFieldCount())}
    assert kinds["fits"] == ogr.OFTInteger and kinds["wide"] == ogr.OFTReal
    source = ogr.Open(str(path))
    expected = sorted((f["fits"], float(f["wide"]), f["note"][:320], f["label"][:320])
                      for f in source.GetLayerByName("lots"))
    assert sorted((f["fits"], f["wide"], f["note"], f["label"]) for f in found["polygon"]) == expected


def square_layer(tmp_path, name, count):
    """The path of `count` squares of 10 numbered n, with the keyword POLYGON."""
    return f"{square_path(tmp_path, name, count)}|type=POLYGON"


def square_path(tmp_path, name, count):
    return make_layer(tmp_path / "in.gpkg", name, ogr.wkbPolygon,
                      [(f"POLYGON(({i * 10} 0,{i * 10 + 10} 0,{i * 10 + 10} 10,{i * 10} 10,{i * 10} 0))", {"n": i})
                       for i in range(count)]) if count else empty_layer(tmp_path / "in.gpkg", name)


def empty_layer(path, name):
    dataset = ogr.Open(str(path), 1) if path.exists() else ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    dataset.CreateLayer(name, srs, ogr.wkbPolygon).CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    dataset = None
    return f"{path}/{name}"


def test_an_empty_build_leaves_no_coverage_where_it_may_replace_one(tmp_path):
    squares, nothing = square_layer(tmp_path, "squares", 2), square_layer(tmp_path, "nothing", 0)
    out = tmp_path / "cover"
    assert run("build-coverage", "--in-features", squares, "--out-cover", out).returncode == 0
    found, keep = layers(out)
    assert len(found["polygon"]) == 2
    found = keep = None
    result = run("build-coverage", "--in-features", nothing, "--out-cover", out, "--overwrite")
    assert result.returncode == 0, result.stderr
    assert "Warning empty output generated" in result.stderr
    assert not out.exists()


@pytest.mark.parametrize("case", ["exists", "is-the-input"])
def test_outputs_are_refused_before_the_run(tmp_path, case):
    squares = square_layer(tmp_path, "squares", 2)
    out = tmp_path / "cover"
    assert run("build-coverage", "--in-features", squares, "--out-cover", out, "--quiet").returncode == 0

    def polygons():
        coverage = ogr.Open(str(out / "coverage.gpkg"))
        return sorted((f["n"], f.GetGeometryRef().ExportToWkt()) for f in coverage.GetLayerByName("polygon"))

    before = polygons()
    assert len(before) == 2
    if case == "exists":
        result = run("build-coverage", "--in-features", squares, "--out-cover", out)
        expected = f"--out-cover: Output {out} already exists; give --overwrite"
    else:  # the coverage that is read would be gone before it is read
        result = run("build-coverage", "--in-features", f"{out}/polygon|type=POLYGON", "--out-cover", out,
                     "--overwrite")
        expected = f"--out-cover: The output {out} contains the input {out}/polygon"
    assert result.returncode == 2, result.stderr
    assert expected in result.stderr
    assert "Executing" not in result.stdout
    assert polygons() == before
