"""Drawings with dynamic blocks and clipped block references, as CAD programs save them, seeding a DWG output of
another version: each block's evaluation graph with its parameters, actions and grips, and the representation data
of its references, are left out by kind; the blocks, the references (with the anonymous blocks of the states they
show), the clip boundary and an embedded object's frame are read back by the three open readers, by value. No shared
drawing holds a dynamic block, so the seeds are framed bit for bit by the DWG kit's own test (dynamic_block_test.cpp),
which keeps them where MBX_DWG_KEEP says."""

import json
import os
import subprocess

import ezdxf
import pytest
from conftest import BUILD_DIR
from test_dwg_readers import (CHECKERS, VERSIONS, census, check_new_features, export, features,  # noqa: F401
                              integrity, readers_installed)

BLOCKS = CHECKERS / "dwg-blocks.mjs"

# What the seeds hold, as the readers give it.
LINE = {"type": "LINE", "start": [0, 0, 0]}
CIRCLE = {"type": "CIRCLE", "center": [1, 1, 0], "radius": 0.5}
EXPECTED_BLOCKS = {"Door": [{**LINE, "end": [2, 0, 0]}, CIRCLE], "*U2": [{**LINE, "end": [3, 0, 0]}, CIRCLE]}
EXPECTED_INSERTS = [{"block": "*U2", "at": [10, 20, 0], "scale": [1, 1, 1]},
                    {"block": "Door", "at": [50, 10, 0], "scale": [2, 2, 2]}]
EXPECTED_CLIP = {"points": [[-1.5, -0.75], [2.25, -0.75], [2.25, 1.5], [0.5, 2.75], [-1.5, 1.5]],
                 "origin": [0.5, 0.25, 0], "normal": [0, 0, 1], "front": 4.5, "back": None}
LEFT_OUT = ["1 ACAD_EVALUATION_GRAPH object left out of the DWG {}: it owns objects of kinds not known here"] + [
    f"1 {kind} object of an application left out of the DWG {{}}: the kind is not known here"
    for kind in ("BLOCKVISIBILITYPARAMETER", "BLOCKMOVEACTION", "BLOCKVISIBILITYGRIP", "ACDB_BLOCKREPRESENTATION_DATA")]
NAMES = {"R14": "R14", "R2000": "2000", "R2004": "2004", "R2007": "2007"}


@pytest.fixture(scope="module")
def seeds(tmp_path_factory):
    """The framed drawings, one per version, by version."""
    folder = tmp_path_factory.mktemp("dynamic")
    test = BUILD_DIR / "bin" / "mbx_kit_dwg_tests"
    if not test.exists():
        pytest.skip(f"the DWG kit's tests are not built: {test}")
    done = subprocess.run([str(test), "--gtest_filter=DynamicBlocks.ADrawing*"], capture_output=True, text=True,
                          timeout=600, env={**os.environ, "MBX_DWG_KEEP": str(folder)})
    assert done.returncode == 0, done.stdout[-3000:]
    found = {}
    for version, code in VERSIONS.items():
        [path] = folder.glob(f"*_dynamic_blocks_{code}.dwg")
        found[version] = path
    return found


def blocks(path):
    done = subprocess.run(["node", str(BLOCKS), str(path)], capture_output=True, text=True, timeout=300,
                          env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def check_blocks(report):
    for reader in ("libredwg", "acad-ts"):
        seen = report[reader]
        assert seen["blocks"] == EXPECTED_BLOCKS, (reader, seen["blocks"])
        assert seen["inserts"] == EXPECTED_INSERTS, (reader, seen["inserts"])
        assert seen["clips"] == [EXPECTED_CLIP], (reader, seen["clips"])
    assert report["acad-ts"]["frames"] == [{"upperLeft": [0, 10, 0], "lowerRight": [4, 7, 0]}], report["acad-ts"]
    seen = report["libdxfrw"]
    assert seen["blocks"] == sorted(EXPECTED_BLOCKS), seen
    assert sorted(seen["inserts"], key=lambda i: i["block"]) == [
        {k: v for k, v in i.items() if k != "scale"} for i in EXPECTED_INSERTS], seen


def test_the_framed_seeds_hold_what_the_readers_are_asked_for(seeds):
    for path in seeds.values():
        check_blocks(blocks(path))


@pytest.mark.parametrize("seed_version, target", [
    ("R2004", "R2000"), ("R2007", "R14"), ("R2000", "R2007"), ("R14", "R2004"), ("R2007", "R2004"),
])
def test_a_seed_with_dynamic_blocks_and_clips_changes_version(tmp_path, features, seeds, seed_version, target):
    seed = seeds[seed_version]
    out = tmp_path / "out.dwg"
    made = export(features, out, target, "--seed-file", seed)
    for said in LEFT_OUT:
        assert said.format(f"{NAMES[target]} drawing") in made.stderr, made.stderr
    integrity(out)
    check_new_features(census(out), before=census(seed))
    check_blocks(blocks(out))


def clipped_dxf(path):
    """An ezdxf drawing whose reference of "Door" is clipped: this ezdxf writes no clip boundary, so its reference
    gets "ACAD_FILTER" with an extension record, which is then given the boundary's tags in place of its own. Gives
    the boundary as ezdxf reads it back."""
    doc = ezdxf.new("R2000")
    block = doc.blocks.new("Door")
    block.add_line((0, 0), (2, 0))
    block.add_circle((1, 1), 0.5)
    insert = doc.modelspace().add_blockref("Door", (50, 10), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2})
    filters = insert.new_extension_dict().dictionary.add_new_dict("ACAD_FILTER", hard_owned=True)
    handle = filters.add_xrecord("SPATIAL").dxf.handle
    doc.saveas(path)
    text = path.read_text()
    start = text.index(f"  0\nXRECORD\n  5\n{handle}\n")
    own = text.index("100\nAcDbXrecord\n", start)
    end = text.index("  0\n", own)
    tags = ["100", "AcDbFilter", "100", "AcDbSpatialFilter", " 70", str(len(EXPECTED_CLIP["points"]))]
    for x, y in EXPECTED_CLIP["points"]:
        tags += [" 10", repr(x), " 20", repr(y)]
    tags += ["210", "0.0", "220", "0.0", "230", "1.0", " 11", "0.5", " 21", "0.25", " 31", "0.0", " 71", "1",
             " 72", "1", " 40", "4.5", " 73", "0"]
    for value in [0.5, 0, 0, -25, 0, 0.5, 0, -5, 0, 0, 0.5, 0] + [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]:
        tags += [" 40", repr(float(value))]
    head = text[start:own].replace("XRECORD", "SPATIAL_FILTER", 1)
    path.write_text(text[:start] + head + "\n".join(tags) + "\n" + text[end:])
    tags = ezdxf.readfile(path).entitydb[handle].xtags.subclasses[2]
    return {"points": [list(t.value)[:2] for t in tags if t.code == 10],
            "origin": list(next(t.value for t in tags if t.code == 11)),
            "normal": list(next(t.value for t in tags if t.code == 210)),
            "front": next(t.value for t in tags if t.code == 40), "back": None}


# A clipped reference of a DXF seed keeps its boundary in every version, as ezdxf reads it in the DXF and libredwg
# and acad-ts read it in the DWG.
@pytest.mark.parametrize("target", ["R14", "R2000", "R2004", "R2007"])
def test_a_clipped_reference_of_a_dxf_seed_keeps_its_boundary(tmp_path, features, target):
    seed = tmp_path / "clipped.dxf"
    clip = clipped_dxf(seed)
    assert clip == EXPECTED_CLIP
    out = tmp_path / "out.dwg"
    made = export(features, out, target, "--seed-file", seed)
    assert "SPATIAL_FILTER" not in made.stderr, made.stderr
    integrity(out)
    report = blocks(out)
    for reader in ("libredwg", "acad-ts"):
        assert report[reader]["clips"] == [clip], (reader, report[reader]["clips"])
        assert report[reader]["inserts"] == [{"block": "Door", "at": [50, 10, 0], "scale": [2, 2, 2]}], reader
        assert report[reader]["blocks"] == {"Door": EXPECTED_BLOCKS["Door"]}, reader
    assert report["libdxfrw"]["inserts"] == [{"block": "Door", "at": [50, 10, 0]}], report["libdxfrw"]
