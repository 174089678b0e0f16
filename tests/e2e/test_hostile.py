"""Hostile conditions at the command: damaged drawings, a run killed midway, a disk that fills up, and files or
rows made to harm: a library planted in the current folder, a row that names where to write, an output that is the
input under another name, a small file that asks for gigabytes or for hours.

Whatever happens, a run ends with an error or a result (never a crash, a hang or gigabytes), its inputs and a
drawing being appended to stay as they were, and no half-written drawing, raster or coverage stands under the
output's name. Damaged drawings are a sample of the real ones (every twelfth); MBX_HOSTILE_ALL=1 takes them all.
"""

import hashlib
import os
import random
import resource
import signal
import struct
import subprocess
import time
import zlib
import pytest
from osgeo import ogr, osr

from conftest import COMMAND, DRAWINGS, need_shared, small_disk_at
from drawing_checks import compound_file, compound_tree

SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "Segmentation fault")
MEMORY_LIMIT_KB = 3 * 1024 * 1024


def digest(path):
    if path.is_dir():
        return {p.name: digest(p) for p in sorted(path.iterdir())}
    return hashlib.sha256(path.read_bytes()).hexdigest()


def real_drawings():
    if not DRAWINGS.is_dir():
        return [None]  # the test says that it misses them
    files = sorted(p for folder in ("dxf", "dwg", "dgn7", "dgn8") if (DRAWINGS / folder).is_dir()
                   for p in (DRAWINGS / folder).iterdir() if p.is_file())
    return files if os.environ.get("MBX_HOSTILE_ALL") else files[::12]


def damaged(original, how, folder):
    data = bytearray(original.read_bytes())
    if how == "cut":
        data = data[: len(data) // 2]
    else:
        rng = random.Random(original.name)
        for _ in range(32):
            if data:
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    target = folder / f"{how}_{original.name}"
    target.write_bytes(bytes(data))
    return target


@pytest.mark.parametrize("how", ["cut", "flipped"])
@pytest.mark.parametrize("original", [pytest.param(p, id=f"{p.parent.name}/{p.name}" if p else "no-drawings")
                                      for p in real_drawings()])
def test_damaged_drawing_gives_an_error_or_a_result(original, how, tmp_path):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    if original is None:
        need_shared(DRAWINGS)
    drawing = damaged(original, how, tmp_path)
    before = digest(drawing)
    run = subprocess.run([str(COMMAND), "import-cad", "--input-files", str(drawing), "--out-personal-gdb",
                          str(tmp_path / "out.gpkg"), "--quiet"], capture_output=True, text=True, timeout=300)
    # 1: a drawing that cannot be read; 2 is for inputs that are not there or are no drawings by name.
    assert run.returncode in (0, 1), run.stderr[-2000:]
    assert not any(mark in run.stderr for mark in SANITIZER_MARKS), run.stderr[-4000:]
    if run.returncode == 1:
        assert "error" in run.stderr
    assert resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss < MEMORY_LIMIT_KB
    assert digest(drawing) == before


@pytest.fixture(scope="module")
def many_lines(tmp_path_factory):
    """A GeoPackage of 150,000 short lines: enough work that a run can be stopped midway."""
    path = tmp_path_factory.mktemp("lines") / "lines.gpkg"
    source = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    reference = osr.SpatialReference()
    reference.ImportFromEPSG(25832)
    layer = source.CreateLayer("lines", reference, ogr.wkbLineString)
    layer.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    layer.StartTransaction()
    for i in range(150_000):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("code", i % 50)
        x, y = (i % 400) * 10.0, (i // 400) * 10.0
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"LINESTRING ({x} {y}, {x + 7} {y + 3}, {x + 9} {y + 8})"))
        layer.CreateFeature(feature)
    layer.CommitTransaction()
    source = None
    return path


def writing_runs(lines, out):
    """Each writing tool with an output of its own kind under `out`: (name, words, the output's path)."""
    return [
        ("export-cad DXF", ["export-cad", "--in-features", f"{lines}/lines", "--output-type", "DXF_R2000",
                            "--output-file", out / "plan.dxf"], out / "plan.dxf"),
        ("export-cad DWG", ["export-cad", "--in-features", f"{lines}/lines", "--output-file", out / "plan.dwg"],
         out / "plan.dwg"),
        ("polyline-to-raster", ["polyline-to-raster", "--in-features", f"{lines}/lines", "--value-field", "code",
                                "--out-raster-dataset", out / "code.tif", "--cellsize", "1"], out / "code.tif"),
        ("build-coverage", ["build-coverage", "--in-features", f"{lines}/lines|type=ARC", "--out-cover",
                            out / "cover"], out / "cover"),
    ]


def kill_midway(words, begun=None):
    """Runs the command and kills it once its work is under way: a tenth of a second after it says "Executing:",
    where each run here has more than half a second of work left, or as soon as `begun()` holds. Fails where the run
    has ended before the kill, since then nothing was tested (the input would need to be larger)."""
    process = subprocess.Popen([str(COMMAND), *map(str, words)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    try:
        for line in process.stdout:
            if line.startswith("Executing:"):
                break
        if begun is None:
            time.sleep(0.1)
        else:
            while process.poll() is None and not begun():
                time.sleep(0.005)
        running = process.poll() is None
        process.send_signal(signal.SIGKILL)
        process.wait(timeout=60)
    finally:
        process.stdout.close()
        if process.poll() is None:
            process.kill()
    if not running or process.returncode != -signal.SIGKILL:
        pytest.fail(f"{words[0]} ended (status {process.returncode}) before it could be killed")


@pytest.mark.parametrize("index", range(4), ids=["export-cad-dxf", "export-cad-dwg", "polyline-to-raster",
                                                  "build-coverage"])
def test_killed_run_leaves_no_output_and_the_input_intact(index, many_lines, tmp_path):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    before = digest(many_lines)
    name, words, output = writing_runs(many_lines, tmp_path)[index]
    kill_midway(words)
    assert not output.exists(), f"{name}: a half-written output stands under the output's name"
    assert digest(many_lines) == before


@pytest.mark.parametrize("index", [0, 1], ids=["export-cad-dgn", "build-coverage"])
def test_the_next_run_removes_what_a_killed_run_left(index, many_lines, tmp_path):
    """A killed run leaves its hidden file (or folder) beside the output; the next run to that output removes it."""
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    output = tmp_path / ("plan.dgn" if index == 0 else "cover")
    words = [["export-cad", "--in-features", f"{many_lines}/lines", "--output-type", "DGN_V8", "--output-file", output],
             ["build-coverage", "--in-features", f"{many_lines}/lines|type=ARC", "--out-cover", output]][index]
    kill_midway(words, begun=lambda: any(tmp_path.iterdir()))  # killed while it writes its hidden file
    assert [p.name for p in tmp_path.iterdir()] != [output.name]
    run = subprocess.run([str(COMMAND), *map(str, words), "--quiet"], capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert [p.name for p in tmp_path.iterdir()] == [output.name]


def test_killed_append_leaves_the_drawing_as_it_was(many_lines, tmp_path, drawings):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    original = min((p for p in (drawings / "dxf").iterdir() if p.suffix.lower() == ".dxf"),
                   key=lambda p: p.stat().st_size)
    target = tmp_path / "plan.dxf"
    target.write_bytes(original.read_bytes())
    before = digest(target)
    kill_midway(["export-cad", "--in-features", f"{many_lines}/lines", "--output-type", "DXF_R2000", "--output-file",
                 target, "--append-to-existing", "true"])
    assert digest(target) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["plan.dxf"], "a temporary file was left beside it"


@pytest.fixture
def small_disk(tmp_path):
    with small_disk_at(tmp_path / "small", "64k") as mount:
        yield mount


@pytest.mark.parametrize("index", range(4), ids=["export-cad-dxf", "export-cad-dwg", "polyline-to-raster",
                                                  "build-coverage"])
def test_full_disk_is_an_error_and_leaves_nothing(index, many_lines, small_disk):
    before = digest(many_lines)
    name, words, output = writing_runs(many_lines, small_disk)[index]
    run = subprocess.run([str(COMMAND), *map(str, words), "--quiet"], capture_output=True, text=True, timeout=600)
    assert run.returncode == 1, f"{name}: {run.stderr}"
    assert "error" in run.stderr, run.stderr
    if name.startswith("export-cad"):
        assert "No space left on device" in run.stderr, run.stderr
    assert list(small_disk.iterdir()) == [], f"{name} left {list(small_disk.iterdir())}"
    assert digest(many_lines) == before


def limited_to(kib):
    """Files of the child may not grow past `kib` KiB. The signal that the system sends at the limit keeps its
    default action, which ends a process unless the process ignores it itself."""
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (kib * 1024, kib * 1024))


@pytest.mark.parametrize("kind", ["DXF_R2000", "DWG_R2000", "DGN_V8", "append DXF"])
def test_a_file_size_limit_is_an_error_and_leaves_the_drawing_as_it_was(kind, many_lines, tmp_path):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    target = tmp_path / ("plan." + kind[:3].lower() if kind != "append DXF" else "plan.dxf")
    words = ["export-cad", "--in-features", f"{many_lines}/lines", "--output-file", target, "--quiet"]
    if kind == "append DXF":
        document = pytest.importorskip("ezdxf").new("R2000")
        document.modelspace().add_line((0, 0), (1, 1))
        document.saveas(target)
        words += ["--output-type", "DXF_R2000", "--append-to-existing", "true"]
    else:
        words += ["--output-type", kind]
    before = digest(target) if target.exists() else None
    run = subprocess.run([str(COMMAND), *map(str, words)], capture_output=True, text=True, timeout=600,
                         preexec_fn=limited_to(512))
    assert run.returncode == 1, f"status {run.returncode}: {run.stderr}"
    assert "the file is too large for this system's limit" in run.stderr, run.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ([target.name] if before else []), "a file was left"
    if before:
        assert digest(target) == before


# --- Hostile paths and inputs made to cost ---------------------------------------------------------------------


def elf_files(folder):
    for path in sorted(folder.rglob("*")):
        if path.is_file() and not path.is_symlink():
            with path.open("rb") as f:
                if f.read(4) == b"\x7fELF":
                    yield path


def search_paths(elf):
    """The entries of an ELF file's RPATH and RUNPATH, empty entries included."""
    dynamic = subprocess.run(["readelf", "-d", str(elf)], capture_output=True, text=True, check=True).stdout
    entries = []
    for line in dynamic.splitlines():
        if "(RPATH)" in line or "(RUNPATH)" in line:
            entries += line.split("[", 1)[1].rsplit("]", 1)[0].split(":")
    return entries


def assert_no_relative_search_path(folder):
    checked = 0
    for elf in elf_files(folder):
        checked += 1
        for entry in search_paths(elf):
            assert entry.startswith(("/", "$ORIGIN", "${ORIGIN}")), f"{elf} searches {entry!r} (the current folder)"
    assert checked > 0, f"no ELF file under {folder}"


def test_no_library_is_looked_for_in_the_current_folder(tmp_path):
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    build = COMMAND.parent.parent
    assert_no_relative_search_path(build / "bin")
    assert_no_relative_search_path(build / "lib")
    installed = tmp_path / "installed"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(installed)], capture_output=True, check=True)
    assert_no_relative_search_path(installed)
    # Every library the command needs, planted as a broken file in the folder it runs in: none may be loaded.
    needed = subprocess.run(["readelf", "-d", str(COMMAND)], capture_output=True, text=True, check=True).stdout
    planted = tmp_path / "planted"
    planted.mkdir()
    for line in needed.splitlines():
        if "(NEEDED)" in line:
            (planted / line.split("[", 1)[1].rstrip("]")).write_bytes(b"not a library")
    for command in (COMMAND, installed / "bin" / "mondrabex"):
        run = subprocess.run([str(command), "--version"], cwd=planted, capture_output=True, text=True, timeout=60)
        assert run.returncode == 0, run.stderr


def eight_points(path, geometry=True):
    """A class of eight points with a code (or a table of eight codes), in the GeoPackage or shapefile `path`."""
    driver = "GPKG" if path.suffix == ".gpkg" else "ESRI Shapefile"
    source = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    layer = source.CreateLayer("points" if driver == "GPKG" else path.stem, None,
                               ogr.wkbPoint if geometry else ogr.wkbNone)
    layer.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    for i in range(8):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("code", i)
        if geometry:
            feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POINT ({i} {i})"))
        layer.CreateFeature(feature)
    source = None


def row_count(path, layer=0):
    source = ogr.Open(str(path))
    return source.GetLayer(layer).GetFeatureCount()


@pytest.mark.parametrize("case", ["copy-table gpkg", "copy-features gpkg", "copy-features shp", "point-to-raster"])
def test_an_output_that_is_the_input_by_another_name_is_refused(case, tmp_path, mondrabex):
    (tmp_path / "in").mkdir()
    (tmp_path / "out").mkdir()
    if case.endswith("shp"):
        data = tmp_path / "in" / "points.shp"
        eight_points(data)
        for suffix in (".shp", ".shx", ".dbf"):
            os.link(data.with_suffix(suffix), (tmp_path / "out" / "points").with_suffix(suffix))
        words = ["copy-features", "--in-features", data, "--out-path", tmp_path / "out", "--out-name", "points"]
    elif case == "point-to-raster":
        data = tmp_path / "in" / "cells.tif"
        source = tmp_path / "in" / "zones.gpkg"
        eight_points(source)
        run = mondrabex("point-to-raster", "--in-features", f"{source}/points", "--value-field", "code",
                        "--out-raster-dataset", data, "--cellsize", "1")
        assert run.returncode == 0, run.stderr
        os.link(data, tmp_path / "out" / "cells.tif")
        words = ["point-to-raster", "--in-features", f"{source}/points", "--value-field", "code",
                 "--out-raster-dataset", tmp_path / "out" / "cells.tif", "--cellsize", data]
    else:
        data = tmp_path / "in" / "data.gpkg"
        eight_points(data, geometry=case.startswith("copy-features"))
        os.link(data, tmp_path / "out" / "link.gpkg")
        tool, option = case.split()[0], "--in-rows" if case.startswith("copy-table") else "--in-features"
        words = [tool, option, f"{data}/points", "--out-path", tmp_path / "out" / "link.gpkg", "--out-name", "POINTS"]
    before = digest(data)
    run = mondrabex(*words, "--overwrite")
    assert run.returncode in (1, 2), run.stdout + run.stderr
    assert "is also an input" in run.stderr or "is the input" in run.stderr, run.stderr
    assert digest(data) == before
    if data.suffix != ".tif":
        assert row_count(data) == 8


def test_rows_write_only_drawings_and_relative_ones_beside_the_output(tmp_path, mondrabex):
    """Rows name their documents: a relative name lies beside --output-file, an absolute one stands, and a name
    without a drawing's extension writes nothing, whatever kind the row names."""
    out, start, elsewhere = tmp_path / "out", tmp_path / "start", tmp_path / "elsewhere"
    for folder in (out, start, elsewhere, start / "victimdir", out / "victimdir"):
        folder.mkdir()
    rows = [("beside.dxf", "DXF", 2), ("sub/../up/../level.dxf", "DXF", 1), ("../parent.dxf", "DXF", 1),
            (str(elsewhere / "absolute.dxf"), "DXF", 1), ("victimdir/evil.sh", "DXF", 2), ("plain", "DWG", 1)]
    source = ogr.GetDriverByName("GPKG").CreateDataSource(str(tmp_path / "rows.gpkg"))
    layer = source.CreateLayer("lines", None, ogr.wkbLineString)
    for name in ("DocPath", "DocType", "Layer"):
        layer.CreateField(ogr.FieldDefn(name, ogr.OFTString))
    for doc, kind, count in rows:
        for i in range(count):
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetField("DocPath", doc)
            feature.SetField("DocType", kind)
            feature.SetField("Layer", "echo owned")
            feature.SetGeometry(ogr.CreateGeometryFromWkt(f"LINESTRING ({i} 0, {i} 1)"))
            layer.CreateFeature(feature)
    source = None
    run = mondrabex("export-cad", "--in-features", f"{tmp_path / 'rows.gpkg'}/lines", "--output-type", "DXF_R2000",
                    "--output-file", out / "named.dxf", "--ignore-filenames", "false", cwd=start)
    assert run.returncode == 1, run.stdout + run.stderr
    written = {out / "beside.dxf": 2, out / "level.dxf": 1, tmp_path / "parent.dxf": 1, elsewhere / "absolute.dxf": 1}
    ezdxf = pytest.importorskip("ezdxf")
    for path, count in written.items():
        assert f"exporting to {path}" in run.stdout, run.stdout
        assert len(ezdxf.readfile(path).modelspace().query("LINE LWPOLYLINE POLYLINE")) == count, path
    assert f"Unable to create {out / 'victimdir' / 'evil.sh'}: it is not a .dwg, .dxf or .dgn drawing, so its 2 rows"\
        in run.stderr, run.stderr
    assert f"Unable to create {out / 'plain'}" in run.stderr, run.stderr
    assert list(start.rglob("*")) == [start / "victimdir"], "a row wrote into the folder the run started in"
    assert not (out / "victimdir" / "evil.sh").exists() and not (out / "plain").exists()
    assert not (out / "named.dxf").exists(), "every row named its own document"


@pytest.mark.parametrize("clause, selected", [
    ("[code] > 5", 2),
    ("code > 5 OR [x'] = 1; DELETE FROM points WHERE [y'] = 1", None),
    ("code > 5 /* a comment */", None),
    ("code > 5 -- a comment", None),
])
def test_the_where_clause_is_one_expression_as_sqlite_reads_it(clause, selected, tmp_path, mondrabex):
    data = tmp_path / "data.gpkg"
    eight_points(data)
    run = mondrabex("copy-features", "--in-features", f"{data}/points", "--out-path", tmp_path / "out.gpkg",
                    "--out-name", "copy", "--where-clause", clause)
    if selected is None:
        assert run.returncode == 2 and "single expression" in run.stderr, run.stdout + run.stderr
        assert not (tmp_path / "out.gpkg").exists()
    else:
        assert run.returncode == 0, run.stderr
        assert row_count(tmp_path / "out.gpkg") == selected
    assert row_count(data) == 8


def nested_blocks(path, levels=10, inserts=10):
    """A small DXF of `levels` blocks that each insert the next `inserts` times: inserts^levels lines if walked."""
    ezdxf = pytest.importorskip("ezdxf")
    doc = ezdxf.new("R2000")
    doc.blocks.new(f"L{levels}").add_line((0, 0), (1, 1))
    for level in reversed(range(levels)):
        block = doc.blocks.new(f"L{level}")
        for i in range(inserts):
            block.add_blockref(f"L{level + 1}", (i, 0))
    doc.modelspace().add_blockref("L0", (0, 0))
    doc.saveas(path)


@pytest.mark.parametrize("tool", ["import-cad", "export-cad"])
def test_nested_blocks_take_seconds_not_forever(tool, tmp_path, mondrabex):
    drawing = tmp_path / "nested.dxf"
    nested_blocks(drawing)
    assert drawing.stat().st_size < 64 * 1024
    staging = tmp_path / "staging.gpkg"
    words = ["import-cad", "--input-files", drawing, "--out-personal-gdb", staging]
    if tool == "export-cad":  # appended to, the drawing is measured again when it is saved
        data = tmp_path / "data.gpkg"
        eight_points(data)
        words = ["export-cad", "--in-features", f"{data}/points", "--output-type", "DXF_R2000", "--output-file",
                 drawing, "--append-to-existing", "true"]
    start = time.monotonic()
    try:
        run = mondrabex(*words, "--quiet", timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{tool} of ten levels of ten nested inserts did not finish within a minute")
    assert run.returncode == 0, run.stderr
    assert time.monotonic() - start < 20


def system_page(tag, data):
    """A DWG 2004 system page stored plain, with its check value."""
    head = struct.pack("<IIIII", tag, len(data), len(data), 1, 0)
    return struct.pack("<IIIII", tag, len(data), len(data), 1, zlib.adler32(data, zlib.adler32(head, 0))) + data


def dwg2004_asking(path, sections, size=69 * 1024):
    """A DWG 2004 of `size` bytes whose section map lists `sections` sections without pages, each claiming the most
    that a section of so large a file may (1,024 times its size)."""
    listed = struct.pack("<5I", sections, 0, 0, 0, 0)
    for i in range(sections):
        listed += struct.pack("<QIIIIII", size * 1024, 0, 0x7400, 0, 2, i + 1, 0) + f"S{i}".encode().ljust(64, b"\0")
    section_map = system_page(0x4163003B, listed)
    page_map_size = len(system_page(0x41630E3B, bytes(16)))
    page_map = system_page(0x41630E3B, struct.pack("<iiii", 1, page_map_size, 2, len(section_map)))
    header = bytearray(b"AcFssFcAJMB\0".ljust(0x6C, b"\0"))
    struct.pack_into("<IQI", header, 0x50, 1, 0, 2)  # page map number and place, section map number
    struct.pack_into("<I", header, 0x68, zlib.crc32(bytes(header)))
    seed = 1
    for i in range(len(header)):  # the header's mask
        seed = (seed * 0x343FD + 0x269EC3) & 0xFFFFFFFF
        header[i] ^= (seed >> 16) & 0xFF
    start = bytearray(b"AC1018".ljust(0x80, b"\0"))
    struct.pack_into("<H", start, 0x13, 30)
    body = bytes(start) + bytes(header) + bytes(0x100 - 0x80 - len(header)) + page_map + section_map
    path.write_bytes(body + bytes(max(0, size - len(body))))


def dgn8_asking(path, models, mib):
    """The built-in seed with `models` models, whose model-header streams each inflate to `mib` MiB: each within
    what one stream may, all of them far past what the file may."""
    seed = COMMAND.parent.parent / "templates" / "template2d.dgn"
    if not seed.exists():
        pytest.skip(f"the seed drawing is not built: {seed}")
    tree = compound_tree(seed)
    model = tree["Dgn-Md"].pop(next(iter(tree["Dgn-Md"])))
    packer = zlib.compressobj(9)
    inflating = packer.compress(zlib.decompress(model["Dgn~Mh"]))
    zeros = bytes(1 << 20)
    for _ in range(mib):
        inflating += packer.compress(zeros)
    inflating += packer.flush()
    for i in range(models):
        tree["Dgn-Md"][f"#{i:06d}"] = dict(model, **{"Dgn~Mh": inflating})
    compound_file(path, tree)


def sanitized(binary):
    """Sanitizer builds reserve terabytes of address space: a limit on it says nothing there."""
    dynamic = subprocess.run(["readelf", "-d", str(binary)], capture_output=True, text=True).stdout
    return "libasan" in dynamic or "libtsan" in dynamic


@pytest.mark.parametrize("case", ["dwg-40-sections", "dwg-1000-sections", "dgn-16-models"])
def test_a_small_file_that_asks_for_gigabytes_is_refused_within_a_memory_limit(case, tmp_path, mondrabex):
    if sanitized(COMMAND):
        pytest.skip("a limit on address space does not hold under the sanitizers")
    drawing = tmp_path / ("asking.dgn" if case.startswith("dgn") else "asking.dwg")
    if case.startswith("dgn"):
        dgn8_asking(drawing, models=16, mib=100)  # 1.6 GB unpacked from 1.6 MB
    else:
        dwg2004_asking(drawing, sections=int(case.split("-")[1]))  # 2.8 GB or 70 GB claimed by 69 KB
    run = subprocess.run(["prlimit", f"--as={1 << 30}", str(COMMAND), "import-cad", "--input-files", drawing,
                          "--out-personal-gdb", tmp_path / "staging.gpkg"], capture_output=True, text=True, timeout=120)
    assert run.returncode == 1, run.stdout + run.stderr  # the one drawing cannot be read
    assert f"Unable to open {drawing}: " in run.stderr and "may unpack in all" in run.stderr, run.stderr
    if case.startswith("dgn"):  # a compressed stream's content has no place in the file to name
        assert "byte offset" not in run.stderr, run.stderr


def test_the_drawing_fuzz_target_takes_refused_memory_as_an_error(tmp_path):
    replayer = COMMAND.parent / "mbx_fuzz_dwg"
    if not replayer.exists() or sanitized(replayer):
        pytest.skip("the plain replayer of the drawing fuzz target is not built")
    drawing = tmp_path / "asking.dwg"
    dwg2004_asking(drawing, sections=40)
    # Less than the budget lets the first sections have: the allocation itself is refused.
    run = subprocess.run(["prlimit", f"--as={160 << 20}", str(replayer), str(drawing)], capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stderr
