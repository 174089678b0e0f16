"""The settings of a drawing, its header variables, across every change of DWG version, compared with libredwg's
reading of the seed: the current layer, text style, line type and dimension style stay the drawing's own records, the
units, limits and text size its own values, and a variable that the version written has no place for is named in a
warning."""

import json
import math
import os
import subprocess

import pytest
from conftest import ROOT
from conftest import run_mondrabex as run
from test_dwg_readers import VERSIONS, export, features, integrity, read_dwg_files, readers_installed  # noqa: F401

HEADER = ROOT / "tests" / "checkers" / "dwg-header.mjs"
# What a save sets anew, whatever the seed held: the next handle, the extents of what it draws (the features added
# grow them), the edit time and the plot style mode, written by layer.
REWRITTEN = {"HANDSEED", "EXTMIN", "EXTMAX", "TDUPDATE", "TDUUPDATE", "TDINDWG", "CEPSNTYPE"}
# The variables that came with a version: a file of an older one does not hold them, and the reader gives them as 0.
CAME_WITH = {
    "R2000": {"PSVPSCALE", "PUCSORTHOREF", "PUCSORTHOVIEW", "PUCSBASE", "PUCSORGTOP", "PUCSORGBOTTOM", "PUCSORGLEFT",
              "PUCSORGRIGHT", "PUCSORGFRONT", "PUCSORGBACK", "UCSORTHOREF", "UCSORTHOVIEW", "UCSBASE", "UCSORGTOP",
              "UCSORGBOTTOM", "UCSORGLEFT", "UCSORGRIGHT", "UCSORGFRONT", "UCSORGBACK", "DIMAZIN", "DIMALTRND",
              "DIMADEC", "DIMFRAC", "DIMLUNIT", "DIMDSEP", "DIMTMOVE", "DIMATFIT", "DIMLDRBLK", "DIMLWD", "DIMLWE",
              "TSTACKALIGN", "TSTACKSIZE", "HYPERLINKBASE", "STYLESHEET", "INSUNITS", "CEPSNTYPE", "CPSNID",
              "FINGERPRINTGUID", "VERSIONGUID", "CELWEIGHT", "ENDCAPS", "JOINSTYLE", "LWDISPLAY", "XEDIT", "EXTNAMES",
              "PSTYLEMODE", "OLESTARTUP"},
    "R2004": {"SORTENTS", "INDEXCTL", "HIDETEXT", "XCLIPFRAME", "DIMASSOC", "HALOGAP", "OBSCOLOR",
              "INTERSECTIONCOLOR", "OBSLTYPE", "INTERSECTIONDISPLAY", "PROJECTNAME"},
    "R2007": {"CMATERIAL", "DIMFXL", "DIMJOGANG", "DIMTFILL", "DIMTFILLCLR", "DIMARCSYM", "DIMFXLON", "DIMLTYPE",
              "DIMLTEX1", "DIMLTEX2", "CAMERADISPLAY", "STEPSPERSEC", "STEPSIZE", "3DDWFPREC", "LENSLENGTH",
              "CAMERAHEIGHT", "SOLIDHIST", "SHOWHIST", "PSOLWIDTH", "PSOLHEIGHT", "LOFTANG1", "LOFTANG2", "LOFTMAG1",
              "LOFTMAG2", "LOFTPARAM", "LOFTNORMALS", "LATITUDE", "LONGITUDE", "NORTHDIRECTION", "TIMEZONE",
              "LIGHTGLYPHDISPLAY", "TILEMODELIGHTSYNCH", "DWFFRAME", "DGNFRAME", "INTERFERECOLOR", "INTERFEREOBJVS",
              "INTERFEREVPVS", "DRAGVS", "CSHADOW", "SHADOWPLANELOCATION"},
}
ORDER = list(VERSIONS)
# The saves that are refused, naming what they would lose.
REFUSED = {("libredwg_2004_Surface.dwg", "R2007")}
# The settings that 2000 keeps in one field of flags, which a warning names as FLAGS; and the plot style of new
# objects, which a save does not set.
# The dimension variables that 2000 renamed, carried into R14 under their R14 names (DIMUNIT, DIMFIT) and back.
RENAMED = {"DIMLUNIT", "DIMATFIT"}
FLAG_PARTS = {"CELWEIGHT", "ENDCAPS", "JOINSTYLE", "LWDISPLAY", "XEDIT", "EXTNAMES", "PSTYLEMODE", "OLESTARTUP"}


def header(path):
    """libredwg's reading of the file's header variables, by name."""
    done = subprocess.run(["node", str(HEADER), str(path)], capture_output=True, text=True, timeout=300,
                          env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.stdout, done.stderr
    return json.loads(done.stdout)


def colour(c):
    """A colour as it is meant, whichever form the version stores it in: by layer, by block, an index or a true
    colour."""
    method = c.get("method", 0)
    if method == 0xC0:
        return 256
    if method == 0xC1:
        return 0
    if method == 0xC3:
        return c["rgb"] & 0xFF
    if method == 0xC2:
        return ("rgb", c["rgb"] & 0xFFFFFF)
    return c["index"]


def same(a, b):
    if isinstance(a, dict) and "method" in a and isinstance(b, dict) and "method" in b:
        return colour(a) == colour(b)
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and math.isclose(a, b, rel_tol=1e-9,
                                                                                             abs_tol=1e-9)
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return a == b


def held_by(version):
    """The names of the variables that a version has no place for."""
    return set().union(*(CAME_WITH[v] for v in ORDER[ORDER.index(version) + 1:]))


def differing(before, after, versions):
    lacking = set().union(*(held_by(v) for v in versions))
    return {name: (value, after.get(name)) for name, value in before.items()
            if name not in REWRITTEN | lacking and name in after and not same(value, after[name])}


def named_in(name, said):
    return f" {name}," in said or f" {name}\n" in said or said.rstrip().endswith(f" {name}")


def version_of(path):
    return next(v for v, code in VERSIONS.items() if path.read_bytes()[:6] == code.encode())


# The seed table: every shared drawing of R14 to 2007 as the seed of every other version.
@pytest.mark.parametrize("target", list(VERSIONS))
@pytest.mark.parametrize("name", read_dwg_files())
def test_every_setting_of_a_real_seed_crosses_into_another_version_or_is_named(tmp_path, features, drawings, name,
                                                                                 target):
    seed = drawings / "dwg" / name
    if version_of(seed) == target:
        pytest.skip("a save in the seed's own version keeps its header variables as they are")
    out = tmp_path / "seeded.dwg"
    if (name, target) in REFUSED:
        made = run("export-cad", "--in-features", *features, "--output-type", f"DWG_{target}", "--output-file", out,
                   "--seed-file", seed)
        assert made.returncode != 0 and not out.exists(), made.stderr
        return
    made = export(features, out, target, "--seed-file", seed)
    said = "\n".join(line for line in made.stderr.splitlines() if "header variable" in line)
    for name in held_by(target) - held_by(version_of(seed)) - {"CPSNID"} - RENAMED:
        assert named_in("FLAGS" if name in FLAG_PARTS else name, said), (name, said)
    changed = differing(header(seed), header(out), [version_of(seed), target])
    assert {n: v for n, v in changed.items() if not named_in(n, said)} == {}, made.stderr


# A drawing whose settings are all other than a new drawing's: imperial, in inches, with limits of 12 x 9, its own
# current layer and dimension style.
SETTINGS = {"CLAYER": "Tavolo 3", "DIMSTYLE": "ISO-25", "TEXTSTYLE": "Titoli", "INSUNITS": 1, "MEASUREMENT": 0,
            "LIMMIN": (0.0, 0.0), "LIMMAX": (12.0, 9.0), "TEXTSIZE": 0.2, "LTSCALE": 0.5, "PDMODE": 3,
            "CELTSCALE": 2.0, "ANGBASE": 0.25}


@pytest.fixture(scope="module")
def settings_dxf(tmp_path_factory):
    import ezdxf

    doc = ezdxf.new("R2000", setup=True)
    doc.layers.add("Tavolo 3")
    doc.styles.add("Titoli", font="txt")
    if "ISO-25" not in doc.dimstyles:
        doc.dimstyles.new("ISO-25")
    for name, value in SETTINGS.items():
        doc.header[f"${name}"] = value
    model = doc.modelspace()
    model.dxf_layout.dxf.limmin, model.dxf_layout.dxf.limmax = SETTINGS["LIMMIN"], SETTINGS["LIMMAX"]
    model.add_line((0, 0), (10, 8), dxfattribs={"layer": "Tavolo 3"})
    path = tmp_path_factory.mktemp("settings") / "settings.dxf"
    doc.saveas(path)
    return path


def check_settings(read, where, version, said, lost_before=False):
    """The settings as they were made, but for those the version has no place for, which a warning names (or named,
    where a seed of that version lost them before)."""
    for name, value in SETTINGS.items():
        if name in held_by(version):
            assert lost_before or named_in(name, "\n".join(line for line in said.splitlines() if "header variable" in line)), (
                where, name, said)
            continue
        got = read[name]
        if isinstance(value, tuple):
            got = (got["x"], got["y"]) if isinstance(got, dict) else tuple(got)[:2]
            assert all(math.isclose(a, b) for a, b in zip(got, value)), (where, name, got)
        elif isinstance(value, float):
            assert math.isclose(got, value), (where, name, got)
        else:
            assert got == value, (where, name, got)


def dxf_header(path):
    import ezdxf

    doc = ezdxf.readfile(str(path))
    return {name: doc.header.get(f"${name}") for name in SETTINGS}


# Through every path a setting takes: from a DXF into a DWG of each version, from that DWG into each other version,
# and from the DWG into a DXF of its own version and of 2000, which seeds a DWG of the version again.
@pytest.mark.parametrize("version", list(VERSIONS))
def test_the_settings_of_a_drawing_cross_every_change_of_version_and_format(tmp_path, features, settings_dxf,
                                                                            version):
    dwg = tmp_path / "from_dxf.dwg"
    made = export(features, dwg, version, "--seed-file", settings_dxf)
    check_settings(header(dwg), f"DXF into DWG {version}", version, made.stderr)
    for target in VERSIONS:
        if target != version:
            out = tmp_path / f"to_{target}.dwg"
            made = export(features, out, target, "--seed-file", dwg)
            check_settings(header(out), f"DWG {version} into {target}", target if version != "R14" else "R14",
                           made.stderr, lost_before=version == "R14")
    for dxf_version in sorted({version, "R2000"}):
        dxf = tmp_path / f"as_{dxf_version}.dxf"
        made = run("export-cad", "--in-features", *features, "--seed-file", dwg, "--output-type",
                   f"DXF_{dxf_version}", "--output-file", dxf)
        assert made.returncode == 0, made.stderr
        check_settings(dxf_header(dxf), f"DWG {version} into DXF {dxf_version}", version, made.stderr, True)
        again = tmp_path / f"again_{dxf_version}.dwg"
        made = export(features, again, version, "--seed-file", dxf)
        check_settings(header(again), f"DXF {dxf_version} of DWG {version} into DWG {version}", version,
                       made.stderr, True)


# What libredwg gives among the header variables that is not a setting of the header section: the file's own version
# and code page, which a DXF gives otherwise, the universal creation time it works out from the local one, and the
# visual style of dragging, which it gives as 2 where none is set.
NOT_SETTINGS = {"ACADMAINTVER", "DWGCODEPAGE", "TDUCREATE", "TDUUPDATE", "DRAGVS"}
# The dates and times, which libredwg gives as the days and then the milliseconds as digits after the point.
TIMES = {"TDCREATE", "TDUPDATE", "TDINDWG", "TDUSRTIMER"}


def days(value):
    whole = math.floor(value)
    return whole + round((value - whole) * 1e8) / 86400000


def dxf_header_section(path):
    """ezdxf's reading of a DXF's HEADER section alone, by variable name: one value, or a point as a tuple."""
    from ezdxf.lldxf.tagger import ascii_tags_loader, tag_compiler

    with open(path, encoding="utf-8", errors="replace") as text:
        tags = tag_compiler(iter(ascii_tags_loader(text)))
        found, name = {}, None
        for tag in tags:
            if tag.code == 0 and tag.value == "ENDSEC":
                break
            if tag.code == 9:
                name = tag.value[1:]
            elif name is not None and name not in found:
                found[name] = tag.value
        return found


def as_read(value):
    """A value of ezdxf's header in the form libredwg gives it."""
    if isinstance(value, tuple) or hasattr(value, "x"):
        return dict(zip("xyz", tuple(value)))
    return value


def same_setting(ours, theirs):
    if isinstance(theirs, dict) and "method" in theirs:
        return ours == colour(theirs)
    if isinstance(theirs, dict) and isinstance(ours, dict):
        return all(math.isclose(ours.get(k, 0.0), v, rel_tol=1e-9, abs_tol=1e-9) for k, v in theirs.items())
    return same(ours, theirs)


# Every shared drawing as the seed of a DXF of its own version and of 2000: each setting that libredwg reads in the
# seed and that the DXF version has, ezdxf reads in the DXF with the same value.
@pytest.mark.parametrize("dxf_version", ["own", "R2000"])
@pytest.mark.parametrize("name", read_dwg_files())
def test_every_setting_of_a_real_drawing_is_in_the_dxf_written_from_it(tmp_path, features, drawings, name,
                                                                         dxf_version):
    seed = drawings / "dwg" / name
    version = version_of(seed) if dxf_version == "own" else dxf_version
    out = tmp_path / "seeded.dxf"
    made = run("export-cad", "--in-features", *features, "--seed-file", seed, "--output-type", f"DXF_{version}",
               "--output-file", out)
    assert made.returncode == 0, made.stderr
    held = dxf_header_section(out)
    said = "\n".join(line for line in made.stderr.splitlines() if "header variable" in line)
    lacking = held_by(version) | held_by(version_of(seed))
    wrong = {}
    read = header(seed)
    for variable, value in read.items():
        if variable in REWRITTEN | lacking or (isinstance(value, dict) and "handle" in value):
            continue
        if variable in NOT_SETTINGS:
            continue
        ours = as_read(held.get(variable))
        if variable in TIMES:
            value = days(value)
        if not same_setting(ours, value) and not named_in(variable, said):
            wrong[variable] = (ours, value)
    assert wrong == {}, said
    for variable in held_by(version) - held_by(version_of(seed)) - {"CPSNID"} - NOT_SETTINGS:
        if isinstance(read.get(variable), dict) and not read[variable].get("handle", True):
            continue  # a reference to nothing, which is not written
        if variable in held:
            assert False, (variable, "written in a version that has no place for it")
        assert named_in("FLAGS" if variable in FLAG_PARTS else variable, said), (variable, said)


# The variables that name an object by handle: a DXF seed's current material, which the DWG holds under the same
# handle, and the visual styles of interference and of dragging, naming handles that the drawing does not hold.
DANGLING = {"INTERFEREOBJVS": ("345", "FFFFD"), "INTERFEREVPVS": ("346", "FFFFE"), "DRAGVS": ("349", "FFFFF")}


@pytest.fixture(scope="module")
def handle_settings_dxf(tmp_path_factory):
    import ezdxf

    doc = ezdxf.new("R2007")
    material = doc.materials.new("Pietra serena")
    doc.header["$CMATERIAL"] = material.dxf.handle
    doc.modelspace().add_line((0, 0), (10, 8))
    path = tmp_path_factory.mktemp("handles") / "handles.dxf"
    doc.saveas(path)
    seed = path.read_text().split("\n")
    end = seed.index("ENDSEC")
    given = [v for name, (code, h) in DANGLING.items() for v in ("9", f"${name}", code, h)]
    path.write_text("\n".join(seed[:end - 1] + given + seed[end - 1:]))
    return path, {"CMATERIAL": material.dxf.handle}


def test_the_objects_that_a_dxf_seeds_header_names_by_handle_are_the_ones_it_names_in_the_dwg(tmp_path, features,
                                                                                              handle_settings_dxf):
    seed, named = handle_settings_dxf
    out = tmp_path / "seeded.dwg"
    made = export(features, out, "R2007", "--seed-file", seed)
    assert ("3 header variables of the DXF left out of the DWG 2007 drawing, naming objects that it does not hold: "
            "DRAGVS, INTERFEREOBJVS, INTERFEREVPVS") in made.stderr, made.stderr
    integrity(out)
    read = header(out)
    assert {name: read[name] for name in named} == {name: {"handle": int(h, 16)} for name, h in named.items()}
    # libredwg gives a reference to nothing as no handle, and DRAGVS, where none is set, as 2.
    assert {name: read[name] for name in DANGLING} == {"INTERFEREOBJVS": {"handle": None},
                                                       "INTERFEREVPVS": {"handle": None}, "DRAGVS": 2}
    # A version before 2007 has no place for them, and says so.
    older = tmp_path / "older.dwg"
    made = export(features, older, "R2004", "--seed-file", seed)
    said = "\n".join(line for line in made.stderr.splitlines() if "header variable" in line)
    for name in (*named, *DANGLING):
        assert named_in(name, said), (name, said)
