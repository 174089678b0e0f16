"""One meaning per exit status, for every tool: 0 success, 2 a value refused before the run changes anything (an
unknown keyword or number, a field the input lacks or cannot serve, an output that exists without --overwrite, an
input or output that cannot serve at all), 1 a run that failed on the way (here: a file that cannot grow), 130 cancelled (Ctrl-C)."""

import fcntl
import os
import resource
import shutil
import signal
import subprocess
import time

import pytest
from conftest import COMMAND, run_mondrabex
from osgeo import ogr, osr

ogr.UseExceptions()

SUCCESS, FAILED, REFUSED, CANCELLED = 0, 1, 2, 130

# Per tool: the words of a run that succeeds, and the words that replace some of them for each other case (None
# where the case has no meaning for the tool: it has no field to name, or writes into its input). "unusable" is
# given only where a tool has such a value of its own: an output in a folder that is not there, no input drawing.
TOOLS = {
    "export-cad": (["--in-features", "city.gpkg/lines", "--output-type", "DXF_R2000", "--output-file", "out.dxf"],
                   {"refused": ["--output-type", "DXF_R9"], "field": None, "exists": ["--output-file", "town.dxf"],
                    "unusable": ["--output-file", "nodir/out.dxf"]}),
    "import-cad": (["--input-files", "town.dxf", "--out-personal-gdb", "staging.gpkg"],
                   {"refused": ["--spatial-reference", "EPSG:99999999"], "field": None,
                    "exists": ["--out-personal-gdb", "city.gpkg"], "unusable": ["--input-files", "city.gpkg"]}),
    "add-cad-fields": (["--input-table", "city.gpkg/polys"],
                       {"refused": ["--entities", "SOME_PROPERTIES"], "field": None, "exists": None}),
    "assign-cad-alias": (["--input-table", "city.gpkg/polys", "--field-info", "T=Layer"],
                         {"refused": ["--field-info", "T=Nothing"], "field": ["--field-info", "NOPE=Layer"],
                          "exists": None}),
    "create-cad-xdata": (["--in-table", "city.gpkg/polys", "--fields", "T"],
                         {"refused": ["--output-type", "ANY"], "field": ["--fields", "NOPE"], "exists": None}),
    "import-cad-annotation": (["--input-features", "town.dxf/Annotation", "--output-featureclass", "new.gpkg/texts",
                               "--reference-scale", "1000"],
                              {"refused": ["--reference-scale", "large"], "field": None,
                               "exists": ["--output-featureclass", "anno.gpkg/labels"]}),
    "import-coverage-annotation": (["--input-features", "cover/annotation.labels", "--output-featureclass",
                                    "new.gpkg/texts", "--reference-scale", "1000"],
                                   {"refused": ["--reference-scale", "large"], "field": None,
                                    "exists": ["--output-featureclass", "anno.gpkg/labels"]}),
    "copy-features": (["--in-features", "city.gpkg/pts", "--out-path", "new.gpkg", "--out-name", "pts"],
                      {"refused": ["--out-name", "a/b"], "field": ["--where-clause", "NOPE = 1"],
                       "exists": ["--out-path", "city.gpkg", "--out-name", "lines"]}),
    "copy-table": (["--in-rows", "city.gpkg/rows", "--out-path", "new.gpkg", "--out-name", "rows"],
                   {"refused": ["--out-name", "a/b"], "field": ["--where-clause", "NOPE = 1"],
                    "exists": ["--out-path", "city.gpkg", "--out-name", "pts"]}),
    "build-coverage": (["--in-features", "city.gpkg/polys|type=POLYGON", "--out-cover", "parcels"],
                       {"refused": ["--in-features", "city.gpkg/polys|type=BLOB"], "field": None,
                        "exists": ["--out-cover", "cover"]}),
}
for tool, layer in (("point-to-raster", "pts"), ("polyline-to-raster", "lines"), ("polygon-to-raster", "polys")):
    TOOLS[tool] = (["--in-features", f"city.gpkg/{layer}", "--value-field", "V", "--out-raster-dataset", "v.tif",
                    "--cellsize", "0.01"],
                   {"refused": ["--cell-assignment", "ANY"], "field": ["--value-field", "NOPE"],
                    "exists": ["--out-raster-dataset", "town.dxf"]})
# A text field cannot be summed: the points tool refuses it as a value.
TEXT_SUMMED = ["--value-field", "T", "--cell-assignment", "SUM"]


def with_words(words, replacing):
    """`words` with each option of `replacing` given its new values (or added)."""
    result = list(words)
    i = 0
    while i < len(replacing):
        option, values = replacing[i], []
        i += 1
        while i < len(replacing) and not replacing[i].startswith("--"):
            values.append(replacing[i])
            i += 1
        if option in result:
            start = result.index(option)
            end = start + 1
            while end < len(result) and not result[end].startswith("--"):
                end += 1
            result[start:end] = [option, *values]
        else:
            result += [option, *values]
    return result


@pytest.fixture(scope="module")
def store(tmp_path_factory):
    """Points, lines, polygons and a table with an integer V and a text T; a drawing with a text; an annotation
    class and a coverage of it."""
    import ezdxf

    folder = tmp_path_factory.mktemp("store")
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(folder / "city.gpkg"))
    reference = osr.SpatialReference()
    reference.ImportFromEPSG(25832)
    for name, kind, shapes in (("pts", ogr.wkbPoint, ["POINT(1 1)", "POINT(5 5)"]),
                               ("lines", ogr.wkbLineString, ["LINESTRING(0 0,10 5)", "LINESTRING(0 5,10 0)"]),
                               ("polys", ogr.wkbPolygon, ["POLYGON((0 0,10 0,10 10,0 10,0 0))",
                                                          "POLYGON((10 0,20 0,20 10,10 10,10 0))"]),
                               ("rows", ogr.wkbNone, [None, None])):
        layer = dataset.CreateLayer(name, None if kind == ogr.wkbNone else reference, kind)
        layer.CreateField(ogr.FieldDefn("V", ogr.OFTInteger))
        layer.CreateField(ogr.FieldDefn("T", ogr.OFTString))
        for i, shape in enumerate(shapes):
            feature = ogr.Feature(layer.GetLayerDefn())
            feature["V"], feature["T"] = i + 1, f"t{i}"
            if shape:
                feature.SetGeometry(ogr.CreateGeometryFromWkt(shape))
            layer.CreateFeature(feature)
    dataset = None
    doc = ezdxf.new("R2000")
    doc.modelspace().add_text("Main Street", dxfattribs={"height": 2, "insert": (1, 1)})
    doc.saveas(folder / "town.dxf")
    for words in (["import-cad-annotation", "--input-features", "town.dxf/Annotation", "--output-featureclass",
                   "anno.gpkg/labels", "--reference-scale", "1000"],
                  ["build-coverage", "--in-features", "anno.gpkg/labels|type=ANNO", "--out-cover", "cover"]):
        made = run_mondrabex(*words, cwd=folder)
        assert made.returncode == 0, made.stderr
    return folder


def limit_file_size():
    """Files of the child may not grow past 1 KiB: a write fails with EFBIG, the run on its way, since the command
    ignores the signal that the limit would otherwise end it with."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))


def blocked_writing(pid):
    with open(f"/proc/{pid}/wchan") as wchan:
        if "pipe_write" in wchan.read():
            return True
    with open(f"/proc/{pid}/syscall") as syscall:
        return syscall.read().split(" ", 1)[0] == "1"  # write(2), on x86-64


def cancel(words, cwd):
    """Runs the command with a standard output that is full, so that it waits at its first message with its run
    not yet begun; Ctrl-C then reaches it for certain, and the pipe is drained. Returns (status, standard error)."""
    read, write = os.pipe()
    os.write(write, b"\0" * fcntl.fcntl(write, 1032))  # F_GETPIPE_SZ: fill the pipe to its size
    process = subprocess.Popen([str(COMMAND), *words], stdout=write, stderr=subprocess.PIPE, text=True, cwd=cwd)
    os.close(write)
    try:
        deadline = time.monotonic() + 60
        while process.poll() is None and not blocked_writing(process.pid):
            assert time.monotonic() < deadline, "the command never wrote a message"
            time.sleep(0.01)
        assert process.poll() is None, "the command ended without waiting for its message to be read"
        process.send_signal(signal.SIGINT)
        with os.fdopen(read, "rb") as pipe:
            pipe.read()
        _, stderr = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
    return process.returncode, stderr


CASES = ["success", "refused", "field", "exists", "unusable", "failed", "cancel"]


@pytest.mark.parametrize("case", CASES)
@pytest.mark.parametrize("tool", sorted(TOOLS))
def test_every_tool_answers_each_case_with_its_status(tool, case, store, tmp_path, tools):
    assert tool in tools
    words, others = TOOLS[tool]
    if case not in ("success", "failed", "cancel") and others.get(case) is None:
        pytest.skip(f"{tool} has no such case")
    work = tmp_path / "work"
    shutil.copytree(store, work)
    if case == "cancel":
        code, stderr = cancel([tool, *words], work)
        assert (code, "cancelled" in stderr) == (CANCELLED, True), stderr
        return
    run = run_mondrabex(tool, *with_words(words, others.get(case, [])), cwd=work,
                        preexec_fn=limit_file_size if case == "failed" else None)
    expected = {"success": SUCCESS, "failed": FAILED}.get(case, REFUSED)
    assert run.returncode == expected, run.stderr
    if case != "success":
        assert run.stderr.strip(), "no word of the cause"
    if case == "unusable":
        assert sorted(p.name for p in work.iterdir()) == sorted(p.name for p in store.iterdir()), "a file was made"


def test_a_text_field_to_sum_is_a_refused_value(store, tmp_path):
    work = tmp_path / "work"
    shutil.copytree(store, work)
    run = run_mondrabex("point-to-raster", *with_words(TOOLS["point-to-raster"][0], TEXT_SUMMED), cwd=work)
    assert run.returncode == REFUSED, run.stderr
    assert "the text field T cannot be summed" in run.stderr
    assert not (work / "v.tif").exists()


# Values found unusable before anything changes: one status (2) and each message once, with the cause it names.
@pytest.mark.parametrize("words,said", [
    (["create-cad-xdata", "--in-table", "city.gpkg/polys", "--fields", "geom"],
     "No input fields found. (geom is the shape, which extended data cannot hold)"),
    (["import-cad", "--input-files", "town.dxf", "--out-personal-gdb", "out.txt", "--overwrite"],
     "Unable to create out.txt: a staging geodatabase is a .gdb or a .gpkg"),
    (["import-cad", "--input-files", "town.dxf", "--out-personal-gdb", "out.mdb", "--overwrite"],
     "Unable to create out.mdb: .mdb geodatabases cannot be written here"),
], ids=["shape field as extended data", "text file as staging output", "mdb staging output"])
def test_a_value_refused_before_the_run_is_told_once_and_changes_nothing(words, said, store, tmp_path):
    work = tmp_path / "work"
    shutil.copytree(store, work)
    for name in ("out.txt", "out.mdb"):
        (work / name).write_text("old")
    before = {p.name: p.read_bytes() for p in work.iterdir() if p.is_file()}
    run = run_mondrabex(*words, cwd=work)
    assert run.returncode == REFUSED, run.stderr
    assert run.stderr.count(said) == 1, run.stderr
    output = words[words.index("--out-personal-gdb") + 1] if "--out-personal-gdb" in words else None
    if output:
        assert run.stderr.count(f"Output {output} already exists") <= 1, run.stderr
    assert {p.name: p.read_bytes() for p in work.iterdir() if p.is_file()} == before
