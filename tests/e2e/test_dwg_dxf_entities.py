"""A DXF seed made by another program holds entities that the model keeps as their tags: a wipeout, a tolerance, a
multileader, an arc dimension, a jogged radius dimension, a light and a helix. Each goes into a DWG of every version through its field list,
with the values that ezdxf reads in the seed, as libredwg (and acad-ts, for the kinds it reads) reads them in the
result; a version that lacks a kind leaves it out and says so."""

import math

import pytest
from conftest import add_layer
from osgeo import ogr
from test_dwg_readers import VERSIONS, annotation, census, close, export, integrity, objects, run
from test_dwg_readers import readers_installed  # noqa: F401 (the readers must be there, as for every DWG test)


@pytest.fixture(scope="module")
def features(tmp_path_factory):
    path = tmp_path_factory.mktemp("features") / "one.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    add_layer(dataset, "pts", ogr.wkbUnknown, [("Layer", ogr.OFTString)], [("LINESTRING(0 0,5 5)", ["pts"])])
    dataset = None
    return [f"{path}/pts"]


@pytest.fixture(scope="module")
def seed(tmp_path_factory):
    """The seed, with one entity of each kind of known values, and ezdxf's reading of it."""
    import ezdxf
    from ezdxf.math import Vec2
    from ezdxf.render import mleader
    path = tmp_path_factory.mktemp("seed") / "entities.dxf"
    doc = ezdxf.new("R2018", setup=True)
    space = doc.modelspace()
    space.add_wipeout([(1, 2), (11, 2), (9, 8), (2, 7)])
    space.new_entity("TOLERANCE", {"dimstyle": "Standard", "insert": (5, 6, 0), "x_axis_vector": (0.6, 0.8, 0),
                                   "content": "{\\Fgdt;j}%%v0.5%%vA"})
    leader = space.add_multileader_mtext("Standard")
    leader.set_content("Hallo", char_height=1.2)
    leader.set_arrow_properties(name=ezdxf.ARROWS.closed_blank, size=0.75)
    leader.add_leader_line(mleader.ConnectionSide.left, [Vec2(-5, -3), Vec2(-2, -1)])
    leader.build(insert=Vec2(10, 4))
    override = space.add_arc_dim_3p(base=(0, 7), p1=(5, 0), p2=(0, 5), center=(0, 0))
    override.render()
    arc = override.dimension
    arc.dxf.start_angle, arc.dxf.end_angle = 0.25, 1.5
    space.new_entity("LIGHT", {"name": "Lampe", "type": 3, "status": 1, "intensity": 2.5, "location": (3, 4, 5),
                               "target": (1, 1, 0), "hotspot_angle": 40, "falloff_angle": 55, "attenuation_type": 2,
                               "use_attenuation_limits": 1, "attenuation_start_limits": 2,
                               "attenuation_end_limits": 20, "cast_shadows": 1, "shadow_type": 1,
                               "shadow_map_size": 512, "shadow_map_softness": 3})
    helix = space.new_entity("HELIX", {"axis_base_point": (1, 2, 0), "start_point": (4, 2, 0), "axis_vector": (0, 0, 1),
                                       "radius": 3, "turns": 2, "turn_height": 1.5, "handedness": 1, "constrain": 1,
                                       "degree": 3})
    helix.control_points = [(4, 2, 0), (4, 5, 0.4), (1, 5, 0.8), (-2, 5, 1.1), (-2, 2, 1.5), (-2, -1, 1.9),
                            (1, -1, 2.2), (4, -1, 2.6), (4, 2, 3)]
    helix.knots = [0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 6, 6, 6]
    doc.saveas(path)
    read = ezdxf.readfile(path)
    return path, {e.dxftype(): e for e in read.modelspace() if e.dxftype() != "INSERT"}, read


def xyz(v):
    return [v[0], v[1], v[2]]


def point(v):
    return {"x": v[0], "y": v[1], "z": v[2]}


@pytest.mark.parametrize("version", VERSIONS)
def test_the_entities_of_a_dxf_seed_keep_their_values_in_a_dwg(tmp_path, features, seed, version):
    path, theirs, doc = seed
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", path)
    integrity(out)
    kept = objects(out)
    seen = census(out)
    for name, reading in seen.items():
        assert reading["ok"], (name, reading["errors"])
    acad = {e["type"]: e for e in seen["acad-ts"]["entities"]}

    wipeout = theirs["WIPEOUT"]
    clip = [[p.x, p.y] for p in wipeout.boundary_path]
    assert len(clip) == 5
    close(kept["wipeouts"][wipeout.dxf.handle],
          {"pt0": point(wipeout.dxf.insert), "uvec": point(wipeout.dxf.u_pixel), "vvec": point(wipeout.dxf.v_pixel),
           "clip_boundary_type": 2, "clip": [{"x": x, "y": y} for x, y in clip]}, "wipeout")
    close(acad["WIPEOUT"], {"at": xyz(wipeout.dxf.insert), "u": xyz(wipeout.dxf.u_pixel),
                            "v": xyz(wipeout.dxf.v_pixel), "clip": clip}, "acad-ts wipeout")

    tolerance = theirs["TOLERANCE"]
    close(kept["tolerances"][tolerance.dxf.handle],
          {"ins_pt": point(tolerance.dxf.insert), "x_direction": point(tolerance.dxf.x_axis_vector),
           "text_value": tolerance.dxf.content}, "tolerance")
    close(acad["TOLERANCE"], {"at": xyz(tolerance.dxf.insert), "direction": xyz(tolerance.dxf.x_axis_vector),
                              "text": tolerance.dxf.content}, "acad-ts tolerance")

    leader = theirs["MULTILEADER"]
    context = leader.context
    vertices = [xyz(v) for v in context.leaders[0].lines[0].vertices]
    assert len(vertices) == 2
    arrow = doc.entitydb[leader.dxf.arrow_head_handle].dxf.name  # the block record of the arrowhead
    found = kept["multileaders"][leader.dxf.handle]
    close(found, {"textContent": context.mtext.default_content, "textAnchor": point(context.mtext.insert),
                  "arrowheadId": leader.dxf.arrow_head_handle, "arrowheadSize": leader.dxf.arrow_head_size,
                  "leaderStyleId": leader.dxf.style_handle}, "multileader")
    assert [[p["x"], p["y"], p["z"]] for p in found["leaderSections"][0]["leaderLines"][0]["vertices"]] == vertices
    close(acad["MULTILEADER"], {"text": context.mtext.default_content, "at": xyz(context.mtext.insert),
                                "arrow": arrow, "arrowSize": leader.dxf.arrow_head_size, "lines": [vertices]},
          "acad-ts multileader")

    arc = theirs["ARC_DIMENSION"]
    close(kept["arcDimensions"][arc.dxf.handle],
          {"def_pt": point(arc.dxf.defpoint), "xline1_pt": point(arc.dxf.defpoint2),
           "xline2_pt": point(arc.dxf.defpoint3), "center_pt": point(arc.dxf.defpoint4),
           "text_midpt": {"x": arc.dxf.text_midpoint[0], "y": arc.dxf.text_midpoint[1]},
           "arc_start_param": 0.25, "arc_end_param": 1.5, "user_text": "<>"}, "arc dimension")
    close(annotation(out)["arcs"][arc.dxf.handle],
          {"center": xyz(arc.dxf.defpoint4), "ends": [xyz(arc.dxf.defpoint2), xyz(arc.dxf.defpoint3)],
           "line": xyz(arc.dxf.defpoint), "text": xyz(arc.dxf.text_midpoint)}, "acad-ts arc dimension")

    light = theirs["LIGHT"]
    close(kept["lights"][light.dxf.handle],
          {"name": "Lampe", "type": 3, "status": 1, "intensity": 2.5, "position": point(light.dxf.location),
           "target": point(light.dxf.target), "attenuation_type": 2, "use_attenuation_limits": 1,
           "attenuation_start_limit": 2, "attenuation_end_limit": 20, "cast_shadows": 1, "shadow_type": 1,
           "shadow_map_size": 512, "shadow_map_softness": 3,
           # the file's angles are degrees; a DWG holds radians
           "hotspot_angle": math.radians(light.dxf.hotspot_angle),
           "falloff_angle": math.radians(light.dxf.falloff_angle)}, "light")

    helix = theirs["HELIX"]
    if version == "R14":  # helixes came with 2000 at the earliest
        assert helix.dxf.handle not in kept["helices"]
        said = "1 HELIX entity left out of the DWG R14 drawing: the kind is written only from DWG 2000 on"
        assert said in made.stderr, made.stderr
        assert "HELIX" not in {e["type"] for e in seen["acad-ts"]["entities"]}
    else:
        found = kept["helices"][helix.dxf.handle]
        close(found, {"radius": 3, "turns": 2, "turn_height": 1.5, "axis_base_pt": point(helix.dxf.axis_base_point),
                      "start_pt": point(helix.dxf.start_point), "axis_vector": point(helix.dxf.axis_vector),
                      "handedness": 1, "constraint_type": 1, "degree": 3, "knots": list(helix.knots)}, "helix")
        assert [[p["x"], p["y"], p["z"]] for p in found["controlPoints"]] == [xyz(p) for p in helix.control_points]
        assert "HELIX" in acad
    # Every entity that the seed holds and the version can, each reader lists.
    kinds = {"WIPEOUT", "TOLERANCE", "MULTILEADER", "ARC_DIMENSION", "LIGHT"}
    kinds |= {"HELIX"} if version != "R14" else set()
    assert kinds <= set(acad)
    assert "cannot be written" not in made.stderr and "would lose" not in made.stderr, made.stderr


# A multileader names its style: one whose style is not written would be drawn by no reader, and the save refuses it
# by name, writing nothing.
def test_a_multileader_whose_style_is_not_written_refuses_the_save(tmp_path, features):
    import ezdxf
    from ezdxf.math import Vec2
    from ezdxf.render import mleader
    path = tmp_path / "dangling.dxf"
    doc = ezdxf.new("R2018", setup=True)
    leader = doc.modelspace().add_multileader_mtext("Standard")
    leader.set_content("Hallo")
    leader.add_leader_line(mleader.ConnectionSide.left, [Vec2(-5, -3)])
    leader.build(insert=Vec2(10, 4))
    leader.multileader.dxf.style_handle = "FFFF0"
    doc.saveas(path)
    out = tmp_path / "seeded.dwg"
    made = run("export-cad", "--in-features", *features, "--output-type", "DWG_R2000", "--output-file", out,
               "--seed-file", path)
    assert made.returncode != 0
    assert "(MULTILEADER" in made.stderr and "multileader style FFFF0, which is not written" in made.stderr
    assert not out.exists()


# An arc dimension with a flipped arrow, which only 2007 can say, is left out of an older version and counted there.
@pytest.mark.parametrize("version", ["R2000", "R2007"])
def test_an_arc_dimension_with_a_flipped_arrow_is_left_out_of_a_version_before_2007(tmp_path, features, seed,
                                                                                    version):
    import ezdxf
    path, theirs, _ = seed
    doc = ezdxf.readfile(path)
    arc = doc.entitydb[theirs["ARC_DIMENSION"].dxf.handle]
    arc.dxf.flip_arrow_1 = 1
    flipped = tmp_path / "flipped.dxf"
    doc.saveas(flipped)
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", flipped)
    integrity(out)
    said = f"1 ARC_DIMENSION entity left out of the DWG 2000 drawing: the arc dimension {arc.dxf.handle} has a flipped"
    assert (said in made.stderr) == (version == "R2000"), made.stderr
    assert (arc.dxf.handle in objects(out)["arcDimensions"]) == (version == "R2007")


# A helix left out of R14 is left out of the group that holds it too, which would otherwise name an entity the file
# does not hold; in 2000 the group keeps both its entities.
@pytest.mark.parametrize("version", ["R14", "R2000"])
def test_a_group_names_no_entity_left_out(tmp_path, features, seed, version):
    import ezdxf
    path, theirs, _ = seed
    doc = ezdxf.readfile(path)
    line = doc.modelspace().add_line((0, 0), (1, 1))
    helix = doc.entitydb[theirs["HELIX"].dxf.handle]
    group = doc.groups.new("BOTH")
    group.extend([line, helix])
    grouped = tmp_path / "grouped.dxf"
    doc.saveas(grouped)
    out = tmp_path / "seeded.dwg"
    export(features, out, version, "--seed-file", grouped)
    integrity(out)
    held = [line.dxf.handle] + ([helix.dxf.handle] if version == "R2000" else [])
    assert objects(out)["groups"][group.dxf.handle] == held


def ezdxf_values(entity):
    """What libredwg must read of one of the kinds, in dwg-objects' terms, from ezdxf's reading of the DXF."""
    kind = entity.dxftype()
    if kind == "WIPEOUT":
        clip = [{"x": p.x, "y": p.y} for p in entity.boundary_path]
        return "wipeouts", {"pt0": point(entity.dxf.insert), "clip": clip}
    if kind == "TOLERANCE":
        return "tolerances", {"ins_pt": point(entity.dxf.insert), "text_value": entity.dxf.content}
    if kind == "HELIX":
        return "helices", {"controlPoints": [dict(point(p), w=0) for p in entity.control_points],
                           "knots": list(entity.knots), "radius": entity.dxf.radius, "turns": entity.dxf.turns}
    lines = [[point(v) for v in line.vertices] for root in entity.context.leaders for line in root.lines]
    return "multileaders", {"textContent": entity.context.mtext.default_content if entity.context.mtext else None,
                            "lines": lines}


# Shared drawings that other programs wrote, refused before for these kinds alone: written as the seed of a DWG, where
# libredwg reads each of their entities of these kinds with ezdxf's values of the DXF; a multileader, with every field
# that libredwg reads of the same multileader in the drawing's DWG twin of a version written here.
@pytest.mark.parametrize("version", ["R2000", "R2007"])
@pytest.mark.parametrize("name", ["ezdxf_wipeout_door", "ezdxf_wipeout_random", "libredwg_2007_Leader",
                                  "libredwg_2010_Leader", "libredwg_2007_Helix"])
def test_shared_dxf_seeds_with_these_entities_are_written_with_their_values(tmp_path, features, drawings, name,
                                                                           version):
    import ezdxf
    seed = drawings / "dxf" / f"{name}.dxf"
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    integrity(out)
    kept = objects(out)
    entities = [e for e in ezdxf.readfile(seed).modelspace()
                if e.dxftype() in ("WIPEOUT", "TOLERANCE", "HELIX", "MULTILEADER")]
    assert entities
    for entity in entities:
        group, expected = ezdxf_values(entity)
        found = dict(kept[group][entity.dxf.handle])
        if group == "multileaders":
            found["lines"] = [line["vertices"] for root in found["leaderSections"] for line in root["leaderLines"]]
        close(found, expected, f"{name} {entity.dxftype()} {entity.dxf.handle}")
    # A twin of a later version holds what the versions written hold nowhere.
    twin = drawings / "dwg" / f"{name}.dwg"
    if twin.exists() and twin.read_bytes()[:6].decode() in VERSIONS.values():
        close(kept["multileaders"], objects(twin)["multileaders"], f"{name} multileaders")
    assert "would lose" not in made.stderr and "cannot be written" not in made.stderr, made.stderr


# The jogged radius dimensions of a drawing another program wrote (without its subdivision mesh, which no version
# written here holds): from 2004 on libredwg reads each with ezdxf's values of the DXF, and that DWG as the seed of
# the other version keeps them; 2000, which has no such kind, leaves them out and says so. ezdxf names the points by
# their order in the reference; what they are shows in their values: the point measured lies at the measurement from
# the centre, and the dimension's block draws its line from the centre it is drawn from (13) to the jog (14).
@pytest.mark.parametrize("version", ["R2000", "R2004", "R2007"])
def test_the_jogged_radius_dimensions_of_a_dxf_seed_keep_their_values(tmp_path, features, drawings, version):
    import ezdxf
    doc = ezdxf.readfile(drawings / "dxf" / "ezdxf_uncommon.dxf")
    for mesh in doc.modelspace().query("MESH"):
        doc.modelspace().delete_entity(mesh)
    seed = tmp_path / "uncommon.dxf"
    doc.saveas(seed)
    read = ezdxf.readfile(seed)
    expected = {}
    for e in read.modelspace().query("LARGE_RADIAL_DIMENSION"):
        centre, drawn_from, jog, measured = (e.dxf.defpoint, e.dxf.chord_point, e.dxf.override_center,
                                             e.dxf.jog_point)
        assert math.isclose(centre.distance(measured), e.dxf.actual_measurement, rel_tol=1e-9)
        assert read.blocks[e.dxf.geometry].query("LINE")[0].dxf.start.isclose(drawn_from, abs_tol=1e-9)
        expected[e.dxf.handle] = {"def_pt": point(centre), "chord_pt": point(measured), "jog_angle": e.dxf.unknown2,
                                  "ovr_center": point(drawn_from), "jog_pt": point(jog),
                                  "text_midpt": {"x": e.dxf.text_midpoint.x, "y": e.dxf.text_midpoint.y},
                                  "act_measurement": e.dxf.actual_measurement}
    assert len(expected) == 2
    out = tmp_path / "seeded.dwg"
    made = export(features, out, version, "--seed-file", seed)
    integrity(out)
    found = objects(out)["largeRadialDimensions"]
    if version == "R2000":
        assert found == {}
        said = ("2 LARGE_RADIAL_DIMENSION entities left out of the DWG 2000 drawing: the kind is written only from "
                "DWG 2004 on")
        assert said in made.stderr, made.stderr
        return
    close(found, expected, f"{version} jogged radius dimensions")
    # That DWG as the seed of the other version.
    other = tmp_path / "other.dwg"
    export(features, other, "R2007" if version == "R2004" else "R2004", "--seed-file", out)
    integrity(other)
    close(objects(other)["largeRadialDimensions"], expected, f"{version} as a seed")
