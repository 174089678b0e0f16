"""End-to-end harness: runs the mondrabex command of a build.

The command is $MBX_BUILD_DIR/bin/mondrabex (default build/release). Tests that need the real drawings ask for
the `drawings` fixture, and those that need a checker call `need_shared`: both skip visibly where the file is absent,
and fail under continuous integration (CI=true), which always has the folder `shared/` beside the repository.
"""

import contextlib
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("MBX_BUILD_DIR", ROOT / "build" / "release"))
COMMAND = BUILD_DIR / "bin" / "mondrabex"
SHARED = ROOT.parent / "shared"
DRAWINGS = SHARED / "drawings"
CHECKERS = SHARED / "checkers"
IN_CI = os.environ.get("CI") == "true"


def need_shared(path):
    """`path` (a file or folder of `shared/`) where it exists; otherwise a skip that names it, or a failure under
    CI."""
    if not path.exists():
        if IN_CI:
            pytest.fail(f"CI=true, yet absent: {path}")
        pytest.skip(f"absent: {path} (real drawings and checkers)")
    return path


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
    return need_shared(DRAWINGS)


@contextlib.contextmanager
def small_disk_at(folder, size):
    """A tmpfs of `size` ("64k", "1m") mounted on a new `folder` while the block runs, so that a full disk can be met
    without filling the machine's. Skips where mounting is not permitted (as for a user other than root), but fails
    under CI, which runs as root."""
    folder.mkdir()
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        if IN_CI and os.geteuid() == 0:
            pytest.fail(f"CI runs as root, yet mounting a small tmpfs failed: {mounted.stderr.strip()}")
        pytest.skip("mounting a small tmpfs is not permitted here (it needs root)")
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
