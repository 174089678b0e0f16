"""End-to-end harness: runs the mondrabex command of a build.

The command is $MBX_BUILD_DIR/bin/mondrabex (default build/release). Tests that need the real drawings ask for
the `drawings` fixture, which skips visibly when the folder is absent.
"""

import contextlib
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("MBX_BUILD_DIR", ROOT / "build" / "release"))
COMMAND = BUILD_DIR / "bin" / "mondrabex"
DRAWINGS = ROOT.parent / "shared" / "drawings"


def run_mondrabex(*args, timeout=600, **kwargs):
    """Runs the command with the given words; returns the CompletedProcess (text output)."""
    if not COMMAND.exists():
        pytest.skip(f"the command is not built: {COMMAND}")
    return subprocess.run([str(COMMAND), *map(str, args)], capture_output=True, text=True, timeout=timeout, **kwargs)


@pytest.fixture
def mondrabex():
    """The runner, as a fixture."""
    return run_mondrabex


@pytest.fixture
def tools():
    """Command names of the tools this build registers."""
    listing = run_mondrabex()
    assert listing.returncode == 0, listing.stderr
    names = []
    in_tools = False
    for line in listing.stdout.splitlines():
        if line.startswith("Tools:"):
            in_tools = True
        elif in_tools and line.startswith("  "):
            names.append(line.split()[0])
        elif in_tools and not line.strip():
            in_tools = False
    return names


@pytest.fixture
def drawings():
    """The folder of real drawings; read in place, never copied into the project."""
    if not DRAWINGS.is_dir():
        pytest.skip(f"real drawings not available at {DRAWINGS}")
    return DRAWINGS


@contextlib.contextmanager
def small_disk_at(folder, size):
    """A tmpfs of `size` ("64k", "1m") mounted on a new `folder` while the block runs; skips where mounting is not
    permitted, so that a full disk can be met without filling the machine's."""
    folder.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                      capture_output=True).returncode != 0:
        pytest.skip("mounting a small tmpfs is not permitted here")
    try:
        yield folder
    finally:
        subprocess.run(["umount", str(folder)], check=False)


def add_layer(dataset, name, kind, fields, rows):
    """A layer of `kind` in an open OGR `dataset`, with `fields` as (name, OGR type) and `rows` as (WKT, values);
    a value of None leaves its field unset."""
    from osgeo import ogr

    layer = dataset.CreateLayer(name, None, kind)
    for field, field_type in fields:
        layer.CreateField(ogr.FieldDefn(field, field_type))
    for wkt, values in rows:
        feature = ogr.Feature(layer.GetLayerDefn())
        for (field, _), value in zip(fields, values):
            if value is not None:
                feature[field] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
