"""The command line itself: listing, help, version, usage errors and their exit codes."""

import re
import signal
import subprocess

import pytest

from conftest import BUILD_DIR, COMMAND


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
