"""The paths between formats, kind by kind: a drawing of one entity of every kind that the import reads, made with
ezdxf (with a height, a turn, a colour and a line weight where the kind has them), is imported, and each staged shape
is compared with ezdxf's own geometry of its entity; the staged rows are then exported to DXF, DWG and DGN and read
back by readers that we did not write. Every difference is one that a warning names."""

import math
import re

import pytest
from conftest import run_mondrabex as run
from osgeo import gdal, ogr

ezdxf = pytest.importorskip("ezdxf")
from ezdxf import path as ezpath  # noqa: E402
from ezdxf.math import Vec3  # noqa: E402

gdal.UseExceptions()
ogr.UseExceptions()

Z = 5.0  # the height of every entity that has one


@pytest.fixture(autouse=True)
def cad_built(tools):
    if "import-cad" not in tools or "export-cad" not in tools:
        pytest.skip("import-cad and export-cad are not in this build")


def ole_frame(msp, upper_left, lower_right):
    from ezdxf.lldxf.tags import Tags
    from ezdxf.lldxf.types import DXFBinaryTag, DXFVertex, dxftag

    frame = msp.new_entity("OLE2FRAME", {"color": 6})
    frame.acdb_ole2frame = Tags([dxftag(100, "AcDbOle2Frame"), dxftag(70, 2), dxftag(3, "Picture"),
                                 DXFVertex(10, upper_left), DXFVertex(11, lower_right), dxftag(71, 2), dxftag(72, 0),
                                 dxftag(90, 4), DXFBinaryTag(310, b"\x00\x01\x02\x03"), dxftag(1, "OLE")])
    return frame


def make_drawing(path):
    """One entity of each kind, each on a layer named after its kind; {layer: ezdxf entity}."""
    doc = ezdxf.new("R2000", setup=True)
    msp = doc.modelspace()
    block = doc.blocks.new("MARK")
    block.add_circle((0, 0), 1)
    block.add_line((-1, 0), (1, 0))
    made = {}

    def put(kind, entity, colour=3, weight=35):
        entity.dxf.layer = kind
        entity.dxf.color = colour
        entity.dxf.lineweight = weight
        made[kind] = entity

    put("LINE", msp.add_line((0, 0, Z), (10, 5, Z + 2)))
    put("POINT", msp.add_point((3, 4, Z)))
    put("CIRCLE", msp.add_circle((20, 0, Z), 3))
    put("ARC", msp.add_arc((30, 0, Z), 4, 30, 250))
    put("ELLIPSE", msp.add_ellipse((40, 0, Z), major_axis=(5, 2, 0), ratio=0.5, start_param=0.5, end_param=4.0))
    put("SPLINE", msp.add_open_spline([(50, 0, Z), (52, 3, Z), (55, -1, Z + 1), (57, 2, Z), (59, 0, Z)], degree=3))
    put("TEXT", msp.add_text("label", dxfattribs={"insert": (60, 0, Z), "height": 2, "rotation": 30}))
    put("MTEXT", msp.add_mtext("one\\Ptwo", dxfattribs={"insert": (70, 0, Z), "char_height": 2, "rotation": 45}))
    put("INSERT", msp.add_blockref("MARK", (80, 0, Z), dxfattribs={"rotation": 15}))
    put("LWPOLYLINE", msp.add_lwpolyline([(90, 0, 0, 0, 0.5), (95, 0), (95, 5)], format="xyseb",
                                         dxfattribs={"elevation": Z}))
    put("POLYLINE2D", msp.add_polyline2d([(100, 0), (105, 0), (105, 5)], dxfattribs={"elevation": (0, 0, Z)}))
    put("POLYLINE3D", msp.add_polyline3d([(110, 0, Z), (115, 0, Z + 1), (115, 5, Z + 3)]))
    hatch = msp.add_hatch(color=4)
    hatch.dxf.elevation = (0, 0, Z)
    hatch.paths.add_polyline_path([(120, 0), (125, 0), (125, 5), (120, 5)], is_closed=True)
    put("HATCH", hatch, colour=4)
    put("3DFACE", msp.add_3dface([(130, 0, Z), (135, 0, Z), (135, 5, Z + 1), (130, 5, Z + 1)]))
    put("SOLID", msp.add_solid([(140, 0), (145, 0), (140, 5), (145, 5)], dxfattribs={"elevation": Z}))
    put("TRACE", msp.add_trace([(150, 0), (155, 0), (150, 5), (155, 5)], dxfattribs={"elevation": Z}))
    put("RAY", msp.add_ray((160, 0, Z), (1, 1, 0)))
    put("XLINE", msp.add_xline((170, 0, Z), (0, 1, 0)))
    put("LEADER", msp.add_leader([(180, 0, Z), (185, 5, Z), (190, 5, Z)]))
    put("ATTDEF", msp.add_attdef("TAG", (200, 0, Z), dxfattribs={"height": 1.5, "rotation": 60}))
    put("OLE2FRAME", ole_frame(msp, (210, 5, Z), (215, 0, Z)), colour=6)
    put("3DSOLID", msp.add_3dsolid())
    doc.saveas(path)
    return made


@pytest.fixture(scope="module")
def staged(tmp_path_factory):
    """The drawing, its entities by layer, the staging store and the import's words on stderr."""
    folder = tmp_path_factory.mktemp("paths")
    drawing = folder / "kinds.dxf"
    made = make_drawing(drawing)
    staging = folder / "staging.gpkg"
    result = run("import-cad", "--input-files", drawing, "--out-personal-gdb", staging)
    assert result.returncode == 0, result.stdout + result.stderr
    return drawing, made, staging, result.stderr


def table(staging, name):
    """{EntID: (row, OGR geometry or None)} of a staging class or table."""
    dataset = ogr.Open(str(staging))
    found = {}
    for feature in dataset.GetLayerByName(name):
        geometry = feature.GetGeometryRef()
        found[feature["EntID"]] = (feature.items(), geometry.Clone() if geometry is not None else None)
    dataset = None
    return found


def by_layer(staging):
    """{layer: EntID} of the top-level entities."""
    return {row["Layer"]: i for i, (row, _) in table(staging, "Entity").items() if row["OwnerID"] == -1}


def vertices(geometry):
    """Every vertex of an OGR geometry, in order, as 3D tuples."""
    if geometry.GetGeometryCount() == 0:
        return [geometry.GetPoint(i) for i in range(geometry.GetPointCount())]
    return [v for i in range(geometry.GetGeometryCount()) for v in vertices(geometry.GetGeometryRef(i))]


def distance_to_polyline(point, line):
    best = math.inf
    p = Vec3(point)
    for a, b in zip(line, line[1:]):
        ab = b - a
        t = 0.0 if ab.magnitude == 0 else max(0.0, min(1.0, (p - a).dot(ab) / ab.magnitude_square))
        best = min(best, (a + ab * t - p).magnitude)
    return best


def straight_path(entity):
    """ezdxf's own path of an entity of straight edges, in world coordinates."""
    paths = list(ezpath.from_hatch(entity)) if entity.dxftype() == "HATCH" else [ezpath.make_path(entity)]
    return [list(p.flattening(1e-9)) for p in paths]


def off_curve(point, entity):
    """How far `point` lies from ezdxf's geometry of a line, circle, arc or ellipse, or of the lines and arcs that
    ezdxf makes of a polyline; None for another kind."""
    p = Vec3(point)
    kind = entity.dxftype()
    if kind == "LINE":
        return distance_to_polyline(p, [Vec3(entity.dxf.start), Vec3(entity.dxf.end)])
    if kind in ("CIRCLE", "ARC"):
        centre = Vec3(entity.dxf.center)
        return math.hypot(abs(math.dist(p.vec2, centre.vec2) - entity.dxf.radius), p.z - centre.z)
    if kind == "ELLIPSE":
        curve = entity.construction_tool()
        (back,) = curve.vertices(curve.params_from_vertices([p]))
        return (back - p).magnitude
    if kind in ("LWPOLYLINE", "POLYLINE"):
        return min(off_curve(p, piece) for piece in entity.virtual_entities())
    return None


def sample_parameters(curve):
    """Where the import samples a spline: ten parameters per span by their index, and the end knot."""
    knots, found, end = curve.knots(), [], None
    for i in range(curve.degree, curve.count):
        if knots[i] < knots[i + 1]:
            found += [knots[i] + j * (knots[i + 1] - knots[i]) / 10 for j in range(10)]
            end = knots[i + 1]
    return found + [end]


def linear(geometry):
    """The geometry with its arcs as points along them (every one on the arc)."""
    return geometry.GetLinearGeometry(0.5) if geometry.HasCurveGeometry() else geometry


# The kinds with line work: every staged vertex lies on ezdxf's geometry of the entity (curves within 1e-6), and
# the staged part runs from one of its ends over its whole length.
PATH_KINDS = ["LINE", "CIRCLE", "ARC", "ELLIPSE", "SPLINE", "LWPOLYLINE", "POLYLINE2D", "POLYLINE3D", "HATCH",
              "3DFACE", "SOLID", "TRACE"]


@pytest.mark.parametrize("kind", PATH_KINDS)
def test_staged_line_work_lies_on_ezdxfs_geometry(staged, kind):
    _, made, staging, _ = staged
    entity = made[kind]
    ent_id = by_layer(staging)[kind]
    shapes = [linear(g) for name in ("Line", "Area") for i, (_, g) in table(staging, name).items() if i == ent_id]
    assert shapes, f"{kind} has no shape"
    for shape in shapes:
        ours = vertices(shape)
        if kind == "SPLINE":
            curve = entity.construction_tool()
            theirs = [curve.point(t) for t in sample_parameters(curve)]
            assert len(ours) == len(theirs)
            assert max(math.dist(a, b) for a, b in zip(ours, theirs)) < 1e-6
            continue
        if off_curve(ours[0], entity) is not None:
            assert max(off_curve(v, entity) for v in ours) < 1e-6, kind
        else:
            edges = straight_path(entity)
            assert max(min(distance_to_polyline(v, e) for e in edges) for v in ours) < 1e-9, kind
        if kind in ("ARC", "ELLIPSE"):
            ends = [entity.start_point, entity.end_point]
            assert {tuple(round(c, 6) for c in v) for v in (ours[0], ours[-1])} == {
                tuple(round(c, 6) for c in v) for v in ends}, kind
        if kind in ("CIRCLE", "ARC", "ELLIPSE", "LWPOLYLINE") and shape.GetGeometryType() in (
                ogr.wkbMultiLineString25D, ogr.wkbLineString25D):
            # The whole curve, not a part of it.
            length = sum(map(math.dist, ours, ours[1:]))
            expected = {"CIRCLE": 2 * math.pi * 3, "ARC": 4 * math.radians(220)}.get(kind)
            if expected:
                assert length == pytest.approx(expected, rel=1e-4), kind


def test_every_row_has_its_entitys_colour_and_line_weight(staged):
    _, made, staging, _ = staged
    rows = {row["Layer"]: row for row, _ in table(staging, "Entity").values() if row["OwnerID"] == -1}
    assert set(rows) == set(made)
    for kind, entity in made.items():
        assert (rows[kind]["Color"], rows[kind]["LineWt"]) == (entity.dxf.color, entity.dxf.lineweight), kind


def test_every_entity_row_has_a_shape_or_is_counted_by_kind(staged):
    drawing, _, staging, said = staged
    shaped = {i for name in ("Point", "Line", "Area") for i in table(staging, name)}
    shapeless = {}
    for i, (row, _) in table(staging, "Entity").items():
        if i not in shaped:
            kind = row["Class"] or row["CadType"]
            shapeless[kind] = shapeless.get(kind, 0) + 1
    counted = re.search(rf"\.\.\.\.\.\.(\d+) entity geometries failed to load from {re.escape(str(drawing))}: (.*)",
                        said)
    assert counted, said
    kinds = dict((k, int(n)) for n, k in (part.split(" ", 1) for part in counted.group(2).split(", ")))
    assert kinds == shapeless
    assert int(counted.group(1)) == sum(shapeless.values())
    assert "3DSOLID" in kinds


@pytest.mark.parametrize("kind", ["TEXT", "MTEXT", "ATTDEF"])
def test_texts_keep_their_place_height_and_turn(staged, kind):
    _, made, staging, _ = staged
    entity = made[kind]
    ent_id = by_layer(staging)[kind]
    (_, point), = [v for i, v in table(staging, "Point").items() if i == ent_id]
    text, _ = table(staging, "TxtProp")[ent_id]
    row, _ = table(staging, "Entity")[ent_id]
    height = entity.dxf.char_height if kind == "MTEXT" else entity.dxf.height
    assert point.GetPoint() == pytest.approx(tuple(entity.dxf.insert), abs=1e-9)
    assert text["TxtHt"] == pytest.approx(height)
    assert text["TxtRotate"] == pytest.approx(entity.dxf.rotation)
    if kind == "MTEXT":
        assert row["CadAngle"] == pytest.approx(entity.dxf.rotation)


@pytest.mark.parametrize("kind", ["POINT", "INSERT"])
def test_points_keep_their_place_and_turn(staged, kind):
    _, made, staging, _ = staged
    entity = made[kind]
    ent_id = by_layer(staging)[kind]
    (_, point), = [v for i, v in table(staging, "Point").items() if i == ent_id]
    place = entity.dxf.location if kind == "POINT" else entity.dxf.insert
    assert point.GetPoint() == pytest.approx(tuple(place), abs=1e-9)
    if kind == "INSERT":
        assert table(staging, "Entity")[ent_id][0]["CadAngle"] == pytest.approx(entity.dxf.rotation)


def test_rays_leaders_and_frames_are_drawn_where_ezdxf_puts_them(staged):
    _, made, staging, _ = staged
    ids = by_layer(staging)
    lines = {i: vertices(g) for i, (_, g) in table(staging, "Line").items()}
    for kind in ("RAY", "XLINE"):
        start, direction = Vec3(made[kind].dxf.start), Vec3(made[kind].dxf.unit_vector)
        assert lines[ids[kind]] == [pytest.approx(tuple(start)), pytest.approx(tuple(start + direction))], kind
    assert lines[ids["LEADER"]] == [pytest.approx(tuple(v)) for v in made["LEADER"].vertices]
    box = made["OLE2FRAME"].bbox()
    frame = lines[ids["OLE2FRAME"]]
    assert {(round(x, 9), round(y, 9)) for x, y, _ in frame} == {
        (x, y) for x in (box.extmin.x, box.extmax.x) for y in (box.extmin.y, box.extmax.y)}


# --- The staged rows exported, and read back by readers that we did not write ------------------------------------

ROW_FIELDS = [("CadType", ogr.OFTString), ("Layer", ogr.OFTString), ("Color", ogr.OFTInteger),
              ("LineWt", ogr.OFTInteger), ("CadAngle", ogr.OFTReal), ("RefName", ogr.OFTString),
              ("TxtValue", ogr.OFTString), ("TxtMemo", ogr.OFTString), ("TxtHt", ogr.OFTReal),
              ("TxtRotate", ogr.OFTReal), ("TxtJust", ogr.OFTString), ("VertAlign", ogr.OFTString)]


@pytest.fixture(scope="module")
def rows_store(staged, tmp_path_factory):
    """The staged rows as three feature classes of a GeoPackage, each shape with the fields of its Entity and
    TxtProp rows: points, lines, and the areas of entities without line work."""
    _, _, staging, _ = staged
    entities = {i: row for i, (row, _) in table(staging, "Entity").items() if row["OwnerID"] == -1}
    texts = {i: row for i, (row, _) in table(staging, "TxtProp").items()}
    lines = table(staging, "Line")
    store = tmp_path_factory.mktemp("rows") / "rows.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(store))
    for name, source, kind in (("points", "Point", ogr.wkbPoint25D), ("lines", "Line", ogr.wkbMultiCurveZ),
                               ("areas", "Area", ogr.wkbMultiSurfaceZ)):
        layer = dataset.CreateLayer(name, None, kind)
        for field, field_type in ROW_FIELDS:
            layer.CreateField(ogr.FieldDefn(field, field_type))
        for ent_id, (_, shape) in table(staging, source).items():
            if ent_id not in entities or (source == "Area" and ent_id in lines):
                continue
            feature = ogr.Feature(layer.GetLayerDefn())
            values = {**entities[ent_id], **texts.get(ent_id, {})}
            for field, _ in ROW_FIELDS:
                if values.get(field) is not None:
                    feature[field] = values[field]
            feature.SetGeometry(shape)
            layer.CreateFeature(feature)
    dataset = None
    return store


def export(store, output, output_type, *extra):
    result = run("export-cad", "--in-features", f"{store}/points", f"{store}/lines", f"{store}/areas",
                 "--output-type", output_type, "--output-file", output, *extra)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stderr


def staged_types(staging):
    return {row["Layer"]: row["CadType"] for row, _ in table(staging, "Entity").values() if row["OwnerID"] == -1}


def named_in_a_warning(said, cad_type):
    """Whether a warning of the export counts rows of this CadType with a cause: "1 Ole Frame (...)"."""
    return re.search(rf"\b\d+ {re.escape(cad_type)} \(", said) is not None


# What the DXF reader finds for each kind as ezdxf made it: the same kind, compared by these values.
DXF_VALUES = {
    "LINE": lambda e: (e.dxf.start, e.dxf.end),
    "POINT": lambda e: e.dxf.location,
    "CIRCLE": lambda e: (e.dxf.center, e.dxf.radius),
    "ARC": lambda e: (e.dxf.center, e.dxf.radius, e.dxf.start_angle % 360, e.dxf.end_angle % 360),
    "ELLIPSE": lambda e: (e.dxf.center, e.dxf.major_axis, e.dxf.ratio, e.dxf.start_param, e.dxf.end_param),
    "TEXT": lambda e: (e.dxf.insert, e.dxf.height, e.dxf.rotation, e.dxf.text),
    "MTEXT": lambda e: (e.dxf.insert, e.dxf.char_height, e.get_rotation(), e.text),
    "INSERT": lambda e: (e.dxf.insert, e.dxf.rotation, e.dxf.name),
    "LWPOLYLINE": lambda e: (e.dxf.elevation, [tuple(p) for p in e.get_points("xyb")], e.closed),
    "POLYLINE": lambda e: ([tuple(v.dxf.location) for v in e.vertices], e.is_closed),
    "RAY": lambda e: (e.dxf.start, e.dxf.unit_vector),
    "XLINE": lambda e: (e.dxf.start, e.dxf.unit_vector),
    "3DFACE": lambda e: [e.dxf.get(f"vtx{i}") for i in range(4)],
    "SOLID": lambda e: [e.dxf.get(f"vtx{i}") for i in range(4)],
    "TRACE": lambda e: [e.dxf.get(f"vtx{i}") for i in range(4)],
}


def same(a, b, tolerance=1e-6):
    if isinstance(a, (list, tuple, Vec3)) and isinstance(b, (list, tuple, Vec3)):
        return len(a) == len(b) and all(same(x, y, tolerance) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return abs(a - b) <= tolerance
    return a == b


def test_the_staged_rows_in_dxf_are_the_drawing_as_ezdxf_reads_it(staged, rows_store, tmp_path):
    _, made, staging, _ = staged
    output = tmp_path / "back.dxf"
    said = export(rows_store, output, "DXF_R2000")
    doc = ezdxf.readfile(str(output))
    auditor = doc.audit()
    assert not auditor.has_errors, [str(e) for e in auditor.errors]
    written = {}
    for e in doc.modelspace():
        written.setdefault(e.dxf.layer, []).append(e)
    types = staged_types(staging)
    ids = by_layer(staging)
    shaped = {kind for kind in types if ids[kind] in {i for name in ("Point", "Line", "Area") for i in table(staging, name)}}
    differences = []
    for kind, entity in made.items():
        if kind not in shaped:
            continue  # no row to export: the import counted it
        out = written.get(kind, [])
        if len(out) != 1 or out[0].dxftype() != entity.dxftype():
            differences.append((kind, [e.dxftype() for e in out]))
            continue
        (e,) = out
        if (e.dxf.color, e.dxf.lineweight) != (entity.dxf.color, entity.dxf.lineweight):
            differences.append((kind, "colour or line weight"))
        values = DXF_VALUES.get(entity.dxftype())
        if values and not same(values(e), values(entity)):
            differences.append((kind, values(e), values(entity)))
    # Every difference is one that a warning names, by the staged row's kind.
    unnamed = [d for d in differences if not named_in_a_warning(said, types[d[0]])]
    assert not unnamed, (unnamed, said)


# The values that acad-ts gives of each kind, as the original entity gives them.
DWG_VALUES = {
    "LINE": lambda e: (list(e.dxf.start), list(e.dxf.end)),
    "POINT": lambda e: list(e.dxf.location),
    "CIRCLE": lambda e: (list(e.dxf.center), e.dxf.radius),
    "ARC": lambda e: (list(e.dxf.center), e.dxf.radius, math.radians(e.dxf.start_angle),
                      math.radians(e.dxf.end_angle)),
    "TEXT": lambda e: ([e.dxf.insert.x, e.dxf.insert.y], e.dxf.height, math.radians(e.dxf.rotation), e.dxf.text),
    "LWPOLYLINE": lambda e: (e.closed, e.dxf.elevation, [{"x": x, "y": y, "bulge": b} for x, y, b in e.get_points("xyb")]),
    "MTEXT": lambda e: (list(e.dxf.insert), e.dxf.char_height, math.radians(e.get_rotation()), e.text),
    "POLYLINE": lambda e: (e.is_closed, [list(v.dxf.location) for v in e.vertices]),
}
ACAD_TS_VALUES = {
    "LINE": lambda e: (e["start"], e["end"]),
    "POINT": lambda e: e["at"],
    "CIRCLE": lambda e: (e["center"], e["radius"]),
    "ARC": lambda e: (e["center"], e["radius"], e["startAngle"], e["endAngle"]),
    "TEXT": lambda e: (e["at"], e["height"], e["rotation"], e["text"]),
    "LWPOLYLINE": lambda e: (e["closed"], e["elevation"], e["vertices"]),
    "MTEXT": lambda e: (e["at"], e["height"], e["rotation"], e["text"]),
    "POLYLINE": lambda e: (e["closed"], e["points"]),
}


def same_values(a, b, tolerance=1e-6):
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_values(a[k], b[k], tolerance) for k in a)
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return len(a) == len(b) and all(same_values(x, y, tolerance) for x, y in zip(a, b))
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool):
        return abs(a - b) <= tolerance
    return a == b


def test_the_staged_rows_in_dwg_are_the_drawing_as_acad_ts_and_libredwg_read_it(staged, rows_store, tmp_path):
    from drawing_checks import census

    _, made, staging, _ = staged
    output = tmp_path / "back.dwg"
    said = export(rows_store, output, "DWG_R2000")
    report = census(output)  # every reader reads it without error
    written = {}
    for e in report["acad-ts"]["entities"]:
        written.setdefault(e["layer"], []).append(e)
    # libredwg sees the same entities, kind by kind.
    assert report["libredwg"]["counts"] == report["acad-ts"]["counts"]
    types = staged_types(staging)
    ids = by_layer(staging)
    shaped = {i for name in ("Point", "Line", "Area") for i in table(staging, name)}
    differences = []
    for kind, entity in made.items():
        if ids[kind] not in shaped:
            continue
        out = written.get(kind, [])
        if len(out) != 1 or out[0]["type"] != entity.dxftype():
            differences.append((kind, [e["type"] for e in out]))
            continue
        values = DWG_VALUES.get(entity.dxftype())
        if values and not same_values(ACAD_TS_VALUES[entity.dxftype()](out[0]), values(entity)):
            differences.append((kind, ACAD_TS_VALUES[entity.dxftype()](out[0]), values(entity)))
    unnamed = [d for d in differences if not named_in_a_warning(said, types[d[0]])]
    assert not unnamed, (unnamed, said)


def dgn_records(path):
    """The records of every model of a DGN V8 drawing, with the reader of `dgn8.py`."""
    import sys

    from conftest import CHECKERS, need_shared

    need_shared(CHECKERS / "dgn8.py")
    sys.path.insert(0, str(CHECKERS))
    import dgn8

    return dgn8, dgn8.read_models(path)


def vertices_3d(dgn8, model, record):
    """The (x, y, z) master-unit vertices of a line, line string or shape of a 3D model (its global origin at 0 in
    z, as in the built-in seed); (x, y) of a 2D one."""
    import struct

    points = model.vertices(record)
    if points is None or not struct.unpack_from("<H", record, 44)[0] & 0x0800:
        return points
    count, start = (2, 108) if dgn8.element_type(record) == dgn8.LINE else (
        struct.unpack_from("<I", record, 108)[0], 116)
    heights = [struct.unpack_from("<d", record, start + i * 24 + 16)[0] / model.units_per_master for i in range(count)]
    return [(x, y, z) for (x, y), z in zip(points, heights)]


@pytest.mark.parametrize("seed", ["template2d.dgn", "template3d.dgn"])
def test_the_staged_rows_in_dgn_are_the_drawing_as_dgn8_reads_it(staged, rows_store, tmp_path, seed):
    from conftest import BUILD_DIR

    _, made, staging, _ = staged
    output = tmp_path / "back.dgn"
    said = export(rows_store, output, "DGN_V8", "--seed-file", BUILD_DIR / "templates" / seed)
    dgn8, models = dgn_records(output)
    is3d = seed == "template3d.dgn"
    found = [v for m in models for r in m.records if (v := vertices_3d(dgn8, m, r))]
    types = staged_types(staging)
    # The straight line work, vertex by vertex (with its heights in 3D); in 2D a warning says that heights go.
    expected = {
        "LINE": [made["LINE"].dxf.start, made["LINE"].dxf.end],
        "POLYLINE3D": [v.dxf.location for v in made["POLYLINE3D"].vertices],
        "POLYLINE2D": [v.dxf.location.replace(z=Z) for v in made["POLYLINE2D"].vertices],
    }
    for kind, points in expected.items():
        want = [tuple(p) if is3d else tuple(p)[:2] for p in points]
        assert any(same(list(v), want) or same(list(v), want[::-1]) for v in found), (kind, want)
        if not is3d:
            assert named_in_a_warning(said, types[kind]) and "template3d.dgn" in said, said
    # Arcs and ellipses are elements of their own (an arc or a part of an ellipse, type 16; whole ones, 15).
    kinds = [dgn8.element_type(r) for m in models for r in m.records if not dgn8.is_component(r)]
    assert kinds.count(15) + kinds.count(16) >= 2, kinds
    # Every staged row with a shape is an element, or a warning names its kind.
    ids = by_layer(staging)
    shaped = {i for name in ("Point", "Line", "Area") for i in table(staging, name)}
    graphic = [k for k in kinds if k not in (0, 9, 10, 66) and k < 100]
    rows = [kind for kind in made if ids[kind] in shaped]
    unwritten = [kind for kind in rows if named_in_a_warning(said, types[kind]) and
                 re.search(rf"could not be written to .*\b\d+ {re.escape(types[kind])} \(", said)]
    assert len(graphic) >= len(rows) - len(unwritten), (graphic, rows, unwritten, said)
