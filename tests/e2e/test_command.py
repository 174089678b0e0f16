"""The command line itself: listing, help, version, usage errors and their exit codes."""

import re
import signal
import subprocess

import pytest

from conftest import BUILD_DIR, COMMAND, run_mondrabex


def test_lists_tools_and_options(mondrabex):
    result = mondrabex()
    assert result.returncode == 0
    assert result.stdout.startswith("Usage: mondrabex TOOL --option VALUE...")
    assert "--version" in result.stdout
    assert mondrabex("--help").stdout == result.stdout


def test_version(mondrabex):
    result = mondrabex("--version")
    assert result.returncode == 0
    assert re.fullmatch(r"mondrabex \d+\.\d+\.\d+\n", result.stdout)


def test_unknown_tool_is_bad_usage(mondrabex):
    result = mondrabex("copy-everything", "--in-features", "a.gpkg/roads")
    assert result.returncode == 2
    assert 'unknown tool "copy-everything"' in result.stderr
    assert result.stdout == ""


@pytest.fixture
def copy_features(tools):
    if "copy-features" not in tools:
        pytest.skip("copy-features is not in this build")
    return "copy-features"


def test_tool_help_lists_options_from_its_parameters(mondrabex, copy_features):
    result = mondrabex(copy_features, "--help")
    assert result.returncode == 0
    for option in ("--in-features", "--out-path", "--out-name", "--where-clause", "--overwrite", "--quiet"):
        assert option in result.stdout
    assert "--out-feature-class" not in result.stdout  # a derived output is not an option
    assert mondrabex("GPFC2FC", "--help").stdout == result.stdout


def test_every_tool_has_help(mondrabex, tools):
    """Each tool's help names it and lists its options with their forms and defaults, and nothing else runs."""
    assert len(tools) == 13
    for tool in tools:
        result = mondrabex(tool, "--help")
        assert result.returncode == 0, (tool, result.stderr)
        assert result.stdout.startswith(f"Usage: mondrabex {tool} --option VALUE..."), tool
        options = re.findall(r"^  (--[a-z0-9-]+) .*\((required|optional)", result.stdout, re.M)
        assert any(kind == "required" for _, kind in options), (tool, result.stdout)
        assert "Executing:" not in result.stdout


def test_bad_values_are_refused_with_the_option_named(mondrabex, copy_features, tmp_path):
    cases = [
        (["--in-features", "a", "b"], "--in-features: takes one value"),
        (["--colour", "red"], "unknown option --colour"),
        (["--extent", "1,2,3"], "--extent expects XMIN,YMIN,XMAX,YMAX"),
        (["--in-features", str(tmp_path / "missing.gpkg/roads"), "--out-path", str(tmp_path), "--out-name", "x"],
         "--in-features:"),
    ]
    for words, message in cases:
        result = mondrabex(copy_features, *words)
        assert result.returncode == 2, (words, result.stderr)
        assert message in result.stderr, (words, result.stderr)


def test_ctrl_c_cancels_the_run(copy_features, tmp_path):
    """Ctrl-C reaches the tool through the cancel tracker; the command ends with 130."""
    csv = tmp_path / "points.csv"
    with csv.open("w") as out:
        out.write("X,Y,V\n")
        out.writelines(f"{i % 1000},{i // 1000},{i}\n" for i in range(200_000))
    source = tmp_path / "points.gpkg"
    subprocess.run(["ogr2ogr", "-f", "GPKG", str(source), str(csv), "-nln", "points", "-oo", "X_POSSIBLE_NAMES=X",
                    "-oo", "Y_POSSIBLE_NAMES=Y", "-lco", "SPATIAL_INDEX=NO"], check=True, capture_output=True)
    process = subprocess.Popen([str(COMMAND), copy_features, "--in-features", f"{source}/points", "--out-path",
                                str(tmp_path / "out.gpkg"), "--out-name", "copy"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline().startswith("Executing:")  # the run has started
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=120)
    finally:
        if process.poll() is None:
            process.kill()
    assert process.returncode == 130, stderr
    assert "cancelled" in stderr


def test_an_installed_tree_runs(tmp_path):
    """cmake --install gives a tree whose command finds its library beside it."""
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    prefix = tmp_path / "prefix"
    install = subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix)], capture_output=True,
                             text=True)
    assert install.returncode == 0, install.stderr
    installed = prefix / "bin" / "mondrabex"
    # Stripped: the library carries no debugging symbols and is smaller than the build tree's (by far in an
    # optimised build; a sanitizer build's code is most of its size).
    library = prefix / "lib" / "libmondrabex.so"
    assert library.stat().st_size < (BUILD_DIR / "lib" / "libmondrabex.so").stat().st_size
    assert ".debug_info" not in subprocess.run(["readelf", "-S", str(library)], capture_output=True, text=True).stdout
    listing = subprocess.run([str(installed)], capture_output=True, text=True, cwd=tmp_path)
    built = subprocess.run([str(COMMAND)], capture_output=True, text=True)
    assert listing.returncode == 0, listing.stderr
    assert listing.stdout == built.stdout

    # A DGN export without --seed-file starts from the seed installed under share/, the only one such a tree has,
    # and the drawing imports again.
    assert (prefix / "share" / "mondrabex" / "templates" / "template2d.dgn").is_file()
    work = tmp_path / "work"
    work.mkdir()
    (work / "lines.geojson").write_text('{"type": "FeatureCollection", "features": [{"type": "Feature", '
                                        '"properties": {"Layer": "Roads"}, "geometry": {"type": "LineString", '
                                        '"coordinates": [[0, 0], [10, 5], [20, 0]]}}]}')
    for words in (["copy-features", "--in-features", "lines.geojson", "--out-path", "in.gpkg", "--out-name", "lines"],
                  ["export-cad", "--in-features", "in.gpkg/lines", "--output-type", "DGN_V8", "--output-file",
                   "lines.dgn"],
                  ["import-cad", "--input-files", "lines.dgn", "--out-personal-gdb", "staging.gpkg"]):
        run = subprocess.run([str(installed), *words], capture_output=True, text=True, cwd=work)
        assert run.returncode == 0, (words, run.stderr)
    count = subprocess.run(["ogrinfo", "-ro", "-q", "-sql", "SELECT COUNT(*) AS n FROM Line", "staging.gpkg"],
                           capture_output=True, text=True, cwd=work)
    assert "n (Integer) = 1" in count.stdout, count.stdout


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    """Points, a polygon, a class of any geometry, a drawing with one text, and a raster and a coverage that exist."""
    import ezdxf

    folder = tmp_path_factory.mktemp("messages")
    points = ('{"type": "FeatureCollection", "features": ['
              '{"type": "Feature", "properties": {"V": 1}, "geometry": {"type": "Point", "coordinates": [0, 0]}},'
              '{"type": "Feature", "properties": {"V": 2}, "geometry": {"type": "Point", "coordinates": [10, 10]}}]}')
    (folder / "points.geojson").write_text(points)
    square = "POLYGON((0 0,10 0,10 10,0 10,0 0))"
    for args in (["city.gpkg", "points.geojson", "-nln", "pts"],
                 ["-update", "city.gpkg", "points.geojson", "-nln", "polys", "-nlt", "POLYGON", "-dialect", "sqlite",
                  "-sql", f"SELECT 1 AS V, GeomFromText('{square}') AS geom"],
                 ["curves.gpkg", "points.geojson", "-nln", "any", "-nlt", "GEOMETRY", "-dialect", "sqlite", "-sql",
                  f"SELECT 1 AS V, GeomFromText('{square}') AS geom"]):
        subprocess.run(["ogr2ogr", "-f", "GPKG", *args], check=True, capture_output=True, cwd=folder)
    doc = ezdxf.new("R2000")
    doc.modelspace().add_text("Main Street", dxfattribs={"height": 2}).set_placement((1, 1))
    doc.saveas(folder / "town.dxf")
    for words in (["point-to-raster", "--in-features", "city.gpkg/pts", "--value-field", "V", "--out-raster-dataset",
                   "pop.tif"],
                  ["build-coverage", "--in-features", "city.gpkg/polys", "--out-cover", "parcels"]):
        made = run_mondrabex(*words, cwd=folder)
        assert made.returncode == 0, (words, made.stderr)
    return folder


# Each problem names the file or option, the cause, and what to do next.
MESSAGE_CASES = [
    (["point-to-raster", "--in-features", "city.gpkg/pts", "--value-field", "V", "--out-raster-dataset", "pop.tif"],
     2, "err", "Output pop.tif already exists; give --overwrite to replace it"),
    (["build-coverage", "--in-features", "city.gpkg/polys", "--out-cover", "parcels"],
     2, "err", "parcels already exists; give --overwrite to replace it"),
    (["export-cad", "--in-features", "city.gpkg/pts", "--output-type", "DXF_R2000", "--output-file", "town.dxf"],
     2, "err", "Cannot overwrite output; give --overwrite to replace it, or --append-to-existing true to add to it"),
    (["import-cad", "--input-files", "town.dxf", "--out-personal-gdb", "x.mdb"],
     2, "err", "Unable to create x.mdb: .mdb geodatabases cannot be written here; name a .gdb or .gpkg"),
    (["export-cad", "--in-features", "city.gpkg/pts", "--output-type", "DGN_V8", "--output-file", "a.dgn",
      "--seed-file", "nope.dgn"], 2, "err", "Unable to open nope.dgn as a seed. No such file exists."),
    (["import-cad-annotation", "--input-features", "town.dxf", "--output-featureclass", "anno.gpkg/t",
      "--reference-scale", "1000"], 2, "err", "a drawing's texts are town.dxf/Annotation"),
    (["import-cad-annotation", "--input-features", "town.dxf/Annotation", "--output-featureclass", "anno.gdb/t",
      "--reference-scale", "1000"], 2, "err", "workspace for annotations: annotation is written to a .gpkg only"),
    (["build-coverage", "--in-features", "city.gpkg/polys|type=BLOB", "--out-cover", "blob"],
     2, "err", "takes type POLYGON or REGION; BLOB is none of ANNO, ARC, LABEL"),
    (["build-coverage", "--in-features", "curves.gpkg/any|type=POLYGON", "--out-cover", "curves"],
     1, "err", "no single geometry type; a coverage input needs a class of points, lines or polygons"),
    (["import-cad", "--input-files", "town.dxf", "--out-personal-gdb", "s.gpkg", "--spatial-reference", "EPSG:99999999"],
     2, "err", "--spatial-reference: "),
    (["copy-features", "--in-features", "city.gpkg/pts", "--out-path", "o.gpkg", "--out-name", "p", "--output-crs",
      "EPSG:99999"], 2, "err", "the PROJ database here has no EPSG code 99999; give a code it has (such as EPSG:25832)"),
    (["copy-features", "--in-features", "city.gpkg/pts", "--out-path", "new/o.gpkg", "--out-name", "p"], 2, "err",
     '--out-path: the folder "new" does not exist; create it first (a missing database is made, not the folder'),
    (["copy-features", "--in-features", "city.gpkg/roads", "--out-path", "o.gpkg", "--out-name", "p"], 2, "err",
     '--in-features: "city.gpkg" holds no dataset "roads"'),
    (["copy-features", "--in-features", "city.gpkg/pts", "--out-path", "o.gpkg", "--out-name", "p", "-q"],
     2, "err", "unknown option -q"),
    (["point-to-raster"], 2, "err", "no options given; mondrabex point-to-raster --help lists its options"),
    (["import-cad", "--input-files", "town.dxf"],
     0, "out", "--out-personal-gdb was not given; the output goes to ./town_GPImportCAD.gdb"),
    (["build-coverage", "--in-features", "city.gpkg/polys|type=POLYGON"],
     0, "out", "--out-cover was not given; the output goes to ./polys_GPBuildCover"),
    (["import-cad-annotation", "--input-features", "town.dxf/Annotation", "--output-featureclass", "anno.gpkg/t",
      "--reference-scale", "1000"], 0, "out", "1 annotation(s) imported from town"),
]


@pytest.mark.parametrize("words,code,stream,fragment", MESSAGE_CASES)
def test_messages_say_what_to_do_next(mondrabex, work, words, code, stream, fragment):
    result = mondrabex(*words, cwd=work)
    assert result.returncode == code, (result.stdout, result.stderr)
    assert fragment in (result.stderr if stream == "err" else result.stdout), (result.stdout, result.stderr)


def test_help_tells_the_forms_of_values(mondrabex, tools):
    listing = mondrabex().stdout
    assert "  export-cad                  Writes feature classes to a DWG, DXF or DGN drawing (GPExportCAD)" in listing
    cases = [
        ("build-coverage", "type is one of POINT, LABEL, ARC, ROUTE, POLYGON, REGION, NODE, TIC, ANNO, SECTION, LINK"),
        ("import-cad", "--spatial-reference CRS"),
        ("copy-table", "JSON such as [{\"name\": \"LABEL\", \"inputs\": [\"NAME\"]}]"),
        ("copy-table", "Also an output: Output Table (worked out, not an option)"),
        ("polygon-to-raster", "--cellsize NUMBER|RASTER"),
        ("point-to-raster", "0 works one out from the extent; a raster lends its cell size"),
        ("export-cad", "DGN_V8 starts from the built-in seed when none is named"),
        ("copy-features", "  city.gpkg/roads, city.gpkg/dataset/roads"),
        ("assign-cad-alias", "each VALUE one of CadType, Level, Color, LineWt, Layer,"),
        # "required" only where a value must be given; a keyword list too long for its column stands apart.
        ("create-cad-xdata", "Registered Application Name (optional; default Brevin)"),
        ("export-cad", "Output File (optional; left out, one named after the first input, beside it)"),
        ("export-cad", "--ignore-filenames true|false|Ignore_Filenames_in_Tables|Use_Filenames_in_Tables\n" + " " * 46
         + "Ignore Paths in Tables (optional; default true)"),
    ]
    for tool, fragment in cases:
        result = mondrabex(tool, "--help")
        assert fragment in result.stdout, (tool, result.stdout)
    assert "Reads DWG, DXF and DGN drawings into a staging geodatabase" in mondrabex("import-cad", "--help").stdout
    for tool in tools:
        assert "required; default" not in mondrabex(tool, "--help").stdout, tool


def _environment_options(help_text):
    section = help_text.split("\nEnvironment:\n", 1)[1]
    return re.findall(r"^  (--[a-z-]+)", section, re.M)


def test_help_lists_only_the_environment_that_the_tool_reads(mondrabex):
    cases = [
        ("point-to-raster", ["--overwrite", "--extent", "--output-crs", "--workspace", "--quiet"]),
        ("build-coverage", ["--overwrite", "--output-crs", "--xy-tolerance", "--workspace", "--quiet"]),
        ("import-cad-annotation", ["--overwrite", "--workspace", "--scratch-workspace", "--quiet"]),
        ("add-cad-fields", ["--quiet"]),  # it changes its table in place: no output to replace or place
    ]
    for tool, options in cases:
        result = mondrabex(tool, "--help")
        assert sorted(_environment_options(result.stdout)) == sorted(options), (tool, result.stdout)


def _layer(path, name):
    from osgeo import ogr

    dataset = ogr.Open(str(path))
    layer = dataset.GetLayerByName(name)
    assert layer is not None, (path, name)
    return dataset, layer


def _rows(path, name):
    _, layer = _layer(path, name)
    return layer.GetFeatureCount()


def _points_in_drawing(path):
    import ezdxf

    return len(ezdxf.readfile(path).modelspace().query("POINT"))


def _srs_code(path, name):
    _, layer = _layer(path, name)
    reference = layer.GetSpatialRef()
    return reference.GetAuthorityCode(None) if reference is not None else None


def _raster_size(path):
    from osgeo import gdal

    raster = gdal.Open(str(path))
    return raster.RasterXSize, raster.RasterYSize


def _has_m(path, name):
    from osgeo import ogr

    _, layer = _layer(path, name)
    return ogr.GT_HasM(layer.GetGeomType())


# A setting that a tool reads, given, changes its result; the help of that tool must then offer it.
HONOURED_CASES = [
    ("copy-table", "--extent", "-1,-1,1,1",
     ["--in-rows", "city.gpkg/pts", "--out-path", "env.gpkg", "--out-name", "{run}"],
     lambda folder, run: _rows(folder / "env.gpkg", run), 2, 1),
    ("copy-features", "--output-m", "Enabled",
     ["--in-features", "city.gpkg/pts", "--out-path", "env.gpkg", "--out-name", "{run}"],
     lambda folder, run: _has_m(folder / "env.gpkg", run), False, True),
    ("export-cad", "--extent", "-1,-1,1,1",
     ["--in-features", "city.gpkg/pts", "--output-type", "DXF_R2000", "--output-file", "{run}.dxf"],
     lambda folder, run: _points_in_drawing(folder / f"{run}.dxf"), 2, 1),
    ("import-cad", "--output-crs", "EPSG:32633",
     ["--input-files", "town.dxf", "--out-personal-gdb", "{run}.gpkg"],
     lambda folder, run: _srs_code(folder / f"{run}.gpkg", "Point"), None, "32633"),
    ("point-to-raster", "--extent", "0,0,2,1",
     ["--in-features", "city.gpkg/pts", "--value-field", "V", "--cellsize", "1", "--out-raster-dataset", "{run}.tif"],
     lambda folder, run: _raster_size(folder / f"{run}.tif"), (11, 11), (2, 1)),
]


@pytest.mark.parametrize("tool,option,value,words,measure,without,given", HONOURED_CASES,
                         ids=[f"{case[0]}{case[1]}" for case in HONOURED_CASES])
def test_a_setting_that_a_tool_honours_is_in_its_help(mondrabex, work, tool, option, value, words, measure, without,
                                                      given):
    stem = f"{tool}{option}".replace("-", "_")
    for run, extra, expected in ((stem + "_without", [], without), (stem + "_given", [option, value], given)):
        result = mondrabex(tool, *[word.format(run=run) for word in words], *extra, "--quiet", cwd=work)
        assert result.returncode == 0, (run, result.stderr)
        assert measure(work, run) == expected, run
    assert option in _environment_options(mondrabex(tool, "--help").stdout)
