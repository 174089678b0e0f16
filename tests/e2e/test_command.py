"""The command line itself: listing, help, version, usage errors and their exit codes."""

import re

import pytest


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
