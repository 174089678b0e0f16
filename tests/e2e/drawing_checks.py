"""Checks of written drawings by readers that are not ours: ezdxf and its audit for DXF, the three open DWG readers
of tests/checkers (installed by scripts/install-deps, run as separate processes) for DWG, and olefile and libgsf for
the compound files that hold a DGN V8 drawing."""

import json
import os
import shutil
import subprocess

import pytest
from conftest import ROOT

CENSUS = ROOT / "tests" / "checkers" / "dwg-census.mjs"
ENTITIES = ROOT / "tests" / "checkers" / "dwg-entities.mjs"


def census(path):
    """What each reader saw in the DWG at `path`: {reader: {ok, errors, layers, counts, entities}}, after asserting
    that every reader read it without error."""
    assert shutil.which("node"), "node is missing; scripts/install-deps installs it"
    assert (CENSUS.parent / "node_modules").is_dir(), "the DWG readers are missing; scripts/install-deps installs them"
    done = subprocess.run(["node", str(CENSUS), "--entities", str(path)], capture_output=True, text=True,
                          timeout=300, env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.stdout, done.stderr
    report = json.loads(done.stdout)
    failed = {name: seen["errors"] for name, seen in report.items() if not seen["ok"]}
    assert not failed, failed
    return report


def dwg_entities(path):
    """libredwg's reading of every entity of every block of the DWG at `path`, field by field: {handle: fields}."""
    assert shutil.which("node"), "node is missing; scripts/install-deps installs it"
    assert (ENTITIES.parent / "node_modules").is_dir(), "the DWG readers are missing; scripts/install-deps installs them"
    done = subprocess.run(["node", str(ENTITIES), str(path)], capture_output=True, text=True, timeout=300,
                          env={**os.environ, "NODE_NO_WARNINGS": "1"})
    assert done.returncode == 0 and done.stdout, done.stderr
    return json.loads(done.stdout)


def audit_dxf(path):
    """The DXF at `path` read by ezdxf, after asserting that its audit finds no error and applies no fix."""
    ezdxf = pytest.importorskip("ezdxf")
    doc = ezdxf.readfile(str(path))
    auditor = doc.audit()
    assert not auditor.has_errors and not auditor.has_fixes, [str(e) for e in auditor.errors + auditor.fixes]
    return doc


def compound_file(path, tree):
    """Writes `tree` (names to bytes, or to trees for storages) as a compound file, through libgsf."""
    gi = pytest.importorskip("gi")
    gi.require_version("Gsf", "1")
    from gi.repository import Gsf

    def write(folder, entries):
        for name, value in entries.items():
            child = folder.new_child(name, isinstance(value, dict))
            if isinstance(value, dict):
                write(child, value)
            else:
                child.write(value)
            child.close()

    root = Gsf.OutfileMSOle.new(Gsf.OutputStdio.new(str(path)))
    write(root, tree)
    root.close()


def compound_tree(path):
    """The compound file at `path` as a tree of names to bytes, or to trees for storages, read by olefile."""
    olefile = pytest.importorskip("olefile")
    with olefile.OleFileIO(str(path)) as ole:
        tree = {}
        for parts in ole.listdir(streams=True, storages=True):
            node = tree
            for part in parts[:-1]:
                node = node.setdefault(part, {})
            if ole.get_type("/".join(parts)) == olefile.STGTY_STORAGE:
                node.setdefault(parts[-1], {})
            else:
                node[parts[-1]] = ole.openstream(parts).read()
    return tree
