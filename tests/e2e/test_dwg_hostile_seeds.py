"""Seeds that users receive from others: a drawing that cannot be read, or that holds what no field list can take,
is refused with the reader's own reason, once, naming the object and what is wrong with it; a drawing that is
written is one that every reader opens."""

import os
import random
import subprocess
from collections import Counter

import pytest
from conftest import COMMAND, add_layer
from conftest import run_mondrabex as run
from osgeo import ogr
from test_dwg_object_past_fields import Bits, crc16, object_offset
from test_dwg_readers import census, integrity, readers_installed  # noqa: F401

FIELDS = [("Layer", ogr.OFTString)]


@pytest.fixture(scope="module")
def points(tmp_path_factory):
    """Two classes of one point each, so that a run exports twice into the same drawing."""
    path = tmp_path_factory.mktemp("points") / "points.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    for name, wkt in (("first", "POINT(1 2)"), ("second", "POINT(3 4)")):
        add_layer(dataset, name, ogr.wkbPoint, FIELDS, [(wkt, [name])])
    dataset = None
    return [f"{path}/first", f"{path}/second"]


def errors(done):
    return [line for line in done.stderr.splitlines() if line.startswith("error:")]


@pytest.mark.parametrize("name, code, release", [("libredwg_2010_Line.dwg", "AC1024", "2010"),
                                                 ("libredwg_2013_Line.dwg", "AC1027", "2013"),
                                                 ("acadsharp_empty.dwg", "AC1032", "2018")])
def test_a_seed_of_a_later_version_says_its_version_as_the_import_does(tmp_path, drawings, points, name, code,
                                                                        release):
    seed = drawings / "dwg" / name
    out = tmp_path / "out.dwg"
    done = run("export-cad", "--in-features", points[0], "--output-type", "DWG_R2000", "--output-file", out,
               "--seed-file", seed)
    assert done.returncode != 0 and not out.exists()
    said = f"DWG version {code} ({release}) is not supported; we read AC1014"
    assert f"Unable to open {seed} as a seed. It cannot be read as a drawing: " in done.stderr, done.stderr
    assert said in done.stderr, done.stderr
    imported = run("import-cad", "--input-files", seed, "--out-personal-gdb", tmp_path / "staged.gpkg")
    assert said in imported.stderr, imported.stderr


def refusals(tmp_path, drawings):
    """Each way an export is refused before a row is written: (output type, output, extra words, what is said)."""
    unreadable = tmp_path / "unreadable.dwg"
    unreadable.write_bytes(b"AC1015" + bytes(200))
    garbage = tmp_path / "garbage.dwg"
    garbage.write_text("hello\n")
    existing = tmp_path / "existing.dwg"
    existing.write_text("hello\n")
    dgn_seed = tmp_path / "garbage.dgn"
    dgn_seed.write_text("hello\n")
    return {
        "seed unreadable": ("DWG_R2000", tmp_path / "a.dwg", ["--seed-file", unreadable], "cannot be read as a drawing: "),
        "seed of no format": ("DWG_R2000", tmp_path / "b.dwg", ["--seed-file", garbage],
                              "cannot be read as a drawing: it is neither a DXF, a DWG nor a DGN drawing"),
        "seed save refused": ("DWG_R14", tmp_path / "c.dwg",
                              ["--seed-file", drawings / "dxf" / "ezdxf_acad_table_with_blk_ref.dxf"],
                              "holds a cell of a block"),
        "append": ("DWG_R2000", existing, ["--append-to-existing", "true"], "cannot be read as a drawing"),
        "DGN seed": ("DGN_V8", tmp_path / "d.dgn", ["--seed-file", dgn_seed], "cannot be read as a drawing"),
        "folder": ("DWG_R2000", tmp_path / "none" / "e.dwg", [], "does not exist"),
        "validation": ("DWG_R2000", tmp_path / "f.dxf", [], "must have the extension .dwg"),
    }


def test_a_refused_export_says_each_of_its_errors_once(tmp_path, drawings, points):
    for case, (kind, out, extra, said) in refusals(tmp_path, drawings).items():
        before = out.read_bytes() if out.exists() else None
        done = run("export-cad", "--in-features", *points, "--output-type", kind, "--output-file", out, *extra)
        assert done.returncode != 0, case
        lines = errors(done)
        assert any(said in line for line in lines), (case, done.stderr)
        assert [line for line, n in Counter(lines).items() if n > 1] == [], (case, done.stderr)
        assert (out.read_bytes() if out.exists() else None) == before, case


def garbage(text):
    """Hexadecimal digits of the length of `text`, the same on every run: binary data that means nothing."""
    rng = random.Random(text)
    return "".join(rng.choice("0123456789ABCDEF") for _ in text)


# Hostile seeds, each a shared drawing with one fault: (name, shared file, object, its nth of the kind, group code,
# its nth in the object (none: every one), the value set or what makes it of the value read), the words that tell the
# fault, in the refusal or in a warning of the drawing written, and the first version that holds the object at fault
# (none: every version), or the list of the versions whose drawing must say it (where the data of an absent
# application's class is garbage that only a version storing it as that class can tell).
HOSTILE = [
    ("cell style borders 40000000", "ezdxf_3dface.dxf", "CELLSTYLEMAP", 0, "94", 1, "40000000",
     "CELLSTYLEMAP 4B6: its 40000000 borders exceed the", None),
    ("cell styles -1", "ezdxf_3dface.dxf", "CELLSTYLEMAP", 0, "90", 0, "-1",
     "CELLSTYLEMAP 4B6: it counts -1 cell styles", None),
    ("cell styles -2^31", "ezdxf_3dface.dxf", "CELLSTYLEMAP", 0, "90", 0, "-2147483648",
     "CELLSTYLEMAP 4B6: it counts -2147483648 cell styles", None),
    ("duplicate handle", "ezdxf_3dface.dxf", "3DFACE", 1, "5", 0, "481",
     "1 object shares its handle with one before it and is given a new one: 3DFACE 481 as", None),
    ("dictionary naming itself", "ezdxf_3dface.dxf", "DICTIONARY", 0, "350", 3, "C",
     "the DICTIONARY C owns itself (DICTIONARY C owns DICTIONARY C by its entry \"ACAD_GROUP\")", None),
    ("layout tab order 256", "ezdxf_3dface.dxf", "LAYOUT", 1, "71", 0, "256", "their tab order brought into 0 to 255",
     "R2000"),
    ("image brightness 101", "libredwg_2000_Leader.dxf", "IMAGE", 0, "281", 0, "101",
     "their brightness, contrast or fade brought into 0 to 100", None),
    ("image fade -1", "libredwg_2000_Leader.dxf", "IMAGE", 0, "283", 0, "-1",
     "their brightness, contrast or fade brought into 0 to 100", None),
    ("wipeout contrast 101", "ezdxf_wipeout_door.dxf", "WIPEOUT", 0, "282", 0, "101",
     "has the contrast 101, outside 0 to 100", None),
    ("NaN coordinate", "ezdxf_3dface.dxf", "3DFACE", 0, "20", 0, "nan", "3DFACE 481 holds NaN where a DWG holds", None),
    ("infinite coordinate", "ezdxf_3dface.dxf", "3DFACE", 2, "11", 0, "-inf", "holds an infinite number where", None),
    ("ellipse ratio above 1", "libredwg_2007_Ellipse.dxf", "ELLIPSE", 0, "40", 0, "1.25",
     "1 ELLIPSE object written in the DWG", None),
    # Proxies of the classes of an absent application, their binary groups garbage of the length they had and their
    # counts intact: the data of a class this program reads (a scale) and of one it does not (a detail view style),
    # and an entity's picture and data (a multileader's). R14 stores each as an object or entity of its class.
    ("proxy scale data garbage", "libredwg_r14_Leader.dxf", "ACAD_PROXY_OBJECT", 3, "310", None, garbage,
     "the ACAD_PROXY_OBJECT B7 stands for a SCALE", ["R14"]),
    ("proxy of an unknown class, data garbage", "libredwg_r14_Leader.dxf", "ACAD_PROXY_OBJECT", 0, "310", None,
     garbage, "the ACAD_PROXY_OBJECT 1AC", []),
    ("proxy entity data garbage", "libredwg_r14_Leader.dxf", "ACAD_PROXY_ENTITY", 0, "310", None, garbage,
     "the ACAD_PROXY_ENTITY 732 stands for a MULTILEADER", ["R14"]),
]
VERSIONS = ["R14", "R2000", "R2004", "R2007"]
MEMORY_LIMIT_KB = 1024 * 1024


def with_fault(source, target, kind, nth_object, code, nth_code, value):
    """`source` with the value of the `nth_code`-th tag of `code` of its `nth_object`-th `kind` (of every such tag
    where `nth_code` is none) set to `value`, or to what `value` makes of the value read."""
    lines = source.read_text(errors="surrogateescape").splitlines()
    seen_objects, seen_codes, inside, changed = -1, -1, False, 0
    for i in range(0, len(lines) - 1, 2):
        tag, text = lines[i].strip(), lines[i + 1].strip()
        if tag == "0":
            inside = text == kind and (seen_objects := seen_objects + 1) == nth_object
        elif inside and tag == code and ((seen_codes := seen_codes + 1) == nth_code or nth_code is None):
            lines[i + 1] = value(text) if callable(value) else value
            changed += 1
            if nth_code is not None:
                break
    assert changed, f"no {kind} {nth_object} with a {code} {nth_code} in {source}"
    target.write_text("\n".join(lines) + "\n", errors="surrogateescape")
    return target


def bounded_run(folder, *args):
    """The command's run and its peak memory in kilobytes, measured on its own process."""
    with open(folder / "out.txt", "w+") as out, open(folder / "err.txt", "w+") as err:
        process = subprocess.Popen([str(COMMAND), *map(str, args)], stdout=out, stderr=err, text=True)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0), err.seek(0)
        return subprocess.CompletedProcess(args, process.returncode, out.read(), err.read()), usage.ru_maxrss


def bounded_export(folder, points, seed, out, version):
    """The export of the points into a DWG of `version` seeded by `seed`, after asserting that it stayed within the
    memory limit."""
    done, peak = bounded_run(folder, "export-cad", "--in-features", points[0], "--output-type", f"DWG_{version}",
                             "--output-file", out, "--seed-file", seed)
    assert peak < MEMORY_LIMIT_KB, (peak, done.stderr)
    return done


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("case", HOSTILE, ids=[c[0] for c in HOSTILE])
def test_a_hostile_seed_is_refused_by_name_or_written_so_that_every_reader_opens_it(tmp_path, drawings, points,
                                                                                     case, version):
    _, name, kind, nth_object, code, nth_code, value, said, since = case
    seed = with_fault(drawings / "dxf" / name, tmp_path / "hostile.dxf", kind, nth_object, code, nth_code, value)
    out = tmp_path / "out.dwg"
    done = bounded_export(tmp_path, points, seed, out, version)
    if done.returncode != 0:
        assert not out.exists()
        assert any(said in line for line in errors(done)), done.stderr
        return
    if isinstance(since, list):
        must_say = version in since
    else:
        must_say = since is None or VERSIONS.index(version) >= VERSIONS.index(since)
    if must_say:
        assert any(line.startswith("warning:") and said in line for line in done.stderr.splitlines()), done.stderr
    integrity(out)
    for reader, seen in census(out).items():
        assert seen["ok"] and not seen["errors"], (reader, seen["errors"])


# Hostile DWG seeds, each a shared 2000 drawing with one object changed and its check value taken anew, so that only
# reading the object finds the fault: (name, shared file, the object's handle, the change), the words (or each of
# several) that tell the fault in the refusal, or in a warning of the drawing written, and whether a drawing written
# need not say (where the object is of a class that only its application could tell garbage in).
def frame(data, handle):
    """Where the R2000 object `handle` lies: its size field, its body's start and size, and its bits."""
    at = object_offset(data, handle)
    size, start = data[at] | data[at + 1] << 8, at + 2
    assert size < 0x8000
    return at, start, size, Bits(data[start:start + size])


def rewritten(data, at, start, size, text):
    """The drawing with the body at `start` made of the bit string `text`, and its check value taken anew."""
    body = int(text, 2).to_bytes(size, "big")
    out = bytearray(data)
    out[start:start + size] = body
    out[start + size:start + size + 2] = crc16(data[at:start] + body).to_bytes(2, "little")
    return bytes(out)


def under_handle(other):
    """The object giving `other` as its own handle, of as many bytes as its own, where the map files it."""
    def change(data, handle):
        at, start, size, bits = frame(data, handle)
        bits.coded({0: 16, 1: 8, 2: 0, 3: 0})  # the type
        bits.raw_long()  # where the handles start
        bits.take(4)
        length = bits.take(4)
        assert bits.take(8 * length) == handle and other < 1 << 8 * length
        text = bits.bits[:bits.at - 8 * length] + f"{other:0{8 * length}b}" + bits.bits[bits.at:]
        return rewritten(data, at, start, size, text)
    return change


def data_garbage(data, handle):
    """The object, which is no entity, with each bit of its own data, between its reactors and its handles, drawn
    at random."""
    at, start, size, bits = frame(data, handle)
    bits.coded({0: 16, 1: 8, 2: 0, 3: 0})  # the type
    handles_at = bits.raw_long()
    bits.take(8 * (bits.take(8) & 0x0F))  # its handle
    assert bits.coded({0: 16, 1: 8, 2: 0, 3: 0}) == 0  # no extended data
    bits.coded({0: 32, 1: 8, 2: 0, 3: 0})  # the reactors
    rng = random.Random(handle)
    noise = "".join(rng.choice("01") for _ in range(handles_at - bits.at))
    return rewritten(data, at, start, size, bits.bits[:bits.at] + noise + bits.bits[handles_at:])


HOSTILE_DWG = [
    ("object under another handle", "libredwg_sample_2000.dwg", 0x91, under_handle(0x92),
     "the LINE filed under the handle 91 in the drawing's object map gives 92 as its own handle", False),
    ("image definition data garbage", "libredwg_2000_Leader.dwg", 0x80F, data_garbage,
     "the IMAGEDEF 80F does not decode as its kind", False),
    ("scale data garbage", "libredwg_2000_Leader.dwg", 0xB7, data_garbage, ("SCALE", "B7", "read of"), False),
    ("object of an unknown class, data garbage", "libredwg_2000_Leader.dwg", 0x1AC, data_garbage,
     "ACDBDETAILVIEWSTYLE", True),
]


@pytest.mark.parametrize("version", ["R2000", "R2004"])
@pytest.mark.parametrize("case", HOSTILE_DWG, ids=[c[0] for c in HOSTILE_DWG])
def test_a_hostile_dwg_seed_is_refused_by_name_or_written_so_that_every_reader_opens_it(tmp_path, drawings, points,
                                                                                         case, version):
    _, name, handle, change, said, quiet = case
    words = said if isinstance(said, tuple) else (said,)
    seed = tmp_path / "hostile.dwg"
    seed.write_bytes(change((drawings / "dwg" / name).read_bytes(), handle))
    out = tmp_path / "out.dwg"
    done = bounded_export(tmp_path, points, seed, out, version)
    if done.returncode != 0:
        assert not out.exists()
        assert any(all(word in line for word in words) for line in errors(done)), done.stderr
        return
    assert quiet or any(line.startswith("warning:") and all(word in line for word in words)
                        for line in done.stderr.splitlines()), done.stderr
    integrity(out)
    for reader, seen in census(out).items():
        assert seen["ok"] and not seen["errors"], (reader, seen["errors"])
