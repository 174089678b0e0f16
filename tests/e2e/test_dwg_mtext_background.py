"""A text with something behind it: a DXF seed's MTEXT with a background mask (in the drawing's background colour)
and one with a fill of its own colour goes into DWG 2004 and 2007 with its background, and from either into every
other version: 2004 and 2007 hold the background, 2000 and R14 do not, and a warning counts the texts written
without it. Three readers read the texts; acad-ts reads the background's flags, margin and colour."""

import json
import os
import subprocess

import ezdxf
import pytest
from test_dwg_readers import CHECKERS, export, features, integrity, readers_installed  # noqa: F401

MTEXTS = CHECKERS / "dwg-mtexts.mjs"
HELD = ("R2004", "R2007")
TEXTS = [  # text, insertion, height, width; the background's flags, margin and colour index
    ("Quota 12.50 mascherata", [10.0, 20.0, 0.0], 2.5, 30.0, (3, 1.5, 0)),
    ("Fill rosso", [10.0, 40.0, 0.0], 3.0, 0.0, (1, 2.0, 1)),
]


def mtexts(path):
    """The texts of the seed's layer as each reader reads them; libdxfrw talks on its way, before the last line."""
    done = subprocess.run(["node", str(MTEXTS), str(path)], capture_output=True, text=True, timeout=300,
                          env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.returncode == 0, done.stderr
    read = json.loads(done.stdout.splitlines()[-1])
    read["libdxfrw"]["mtexts"] = [m for m in read["libdxfrw"]["mtexts"] if m["layer"] == "QUOTE"]
    return {k: v if k == "libdxfrw" else [m for m in v if m["layer"] == "QUOTE"] for k, v in read.items()}


@pytest.fixture(scope="module")
def seed(tmp_path_factory):
    doc = ezdxf.new("R2007")
    msp = doc.modelspace()
    for text, at, height, width, (flags, scale, colour) in TEXTS:
        m = msp.add_mtext(text, dxfattribs={"insert": at, "char_height": height, "width": width, "layer": "QUOTE"})
        m.set_bg_color("canvas" if flags & 2 else colour, scale=scale)
    path = tmp_path_factory.mktemp("seed") / "masked.dxf"
    doc.saveas(path)
    return path


def check(path, version):
    read = mtexts(path)
    shown = sorted((t, at, height) for t, at, height, _, _ in TEXTS)
    for reader in ("libredwg", "acad-ts"):
        assert sorted((m["text"], m["at"], m["height"]) for m in read[reader]) == shown, (reader, version)
        assert sorted(m["width"] for m in read[reader]) == sorted(w for *_, w, _ in TEXTS), (reader, version)
    behind = sorted((m["text"], m["background"]) for m in read["acad-ts"])
    if version in HELD:
        expected = sorted((t, {"flags": f, "scale": s, "colour": c}) for t, *_, (f, s, c) in TEXTS)
        assert behind == expected, version
        assert sorted(m["background"] for m in read["libredwg"]) == [1, 3]
    else:
        assert [b["flags"] for _, b in behind] == [0, 0], version
        # libdxfrw reads the texts of a version without backgrounds as the others do.
        assert read["libdxfrw"]["ok"], read["libdxfrw"]
        assert sorted((m["text"], m["at"], m["height"]) for m in read["libdxfrw"]["mtexts"]) == shown


@pytest.mark.parametrize("first", HELD)
def test_a_text_with_a_background_goes_into_every_version_with_what_that_version_holds(tmp_path, features, seed,
                                                                                         first):
    written = tmp_path / f"{first}.dwg"
    said = export(features, written, first, "--seed-file", seed)
    assert "MTEXT" not in said.stdout + said.stderr
    integrity(written)
    check(written, first)
    for version in ("R14", "R2000", "R2004", "R2007"):
        if version == first:
            continue
        out = tmp_path / f"{first}-{version}.dwg"
        said = export(features, out, version, "--seed-file", written)
        said = said.stdout + said.stderr
        name = {"R14": "R14", "R2000": "2000"}.get(version)
        warning = f"2 MTEXT objects written in the DWG {name} drawing without their background fill"
        assert (warning in said) == (version not in HELD), (version, said)
        assert "MTEXT" in said or version in HELD, said
        integrity(out)
        check(out, version)
