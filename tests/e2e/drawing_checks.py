"""Checks of written drawings by readers that are not ours: ezdxf and its audit for DXF, the DWG census (open DWG
readers run as separate processes) for DWG.

The census readers need their npm packages. Where the shared checkers folder has none installed, the folder is copied once
into the build tree and installed there with `npm ci`; tests skip visibly when that cannot be done.
"""

import fcntl
import json
import shutil
import subprocess

import pytest
from conftest import BUILD_DIR, ROOT

CHECKERS = ROOT.parent / "shared" / "checkers"


def _installed():
    """The census script beside its installed packages, or a reason why there is none."""
    script = CHECKERS / "dwg-census.mjs"
    if not script.exists():
        return None, f"the DWG census is not available at {script}"
    if shutil.which("node") is None:
        return None, "node is not installed"
    if (CHECKERS / "node_modules").is_dir():
        return script, None
    copy = BUILD_DIR / "dwg-census"
    copy.mkdir(parents=True, exist_ok=True)
    with open(copy / ".lock", "w") as lock:  # test processes run side by side: one installs, the others wait
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (copy / "node_modules").is_dir():
            for name in ("dwg-census.mjs", "package.json", "package-lock.json"):
                shutil.copyfile(CHECKERS / name, copy / name)
            if shutil.which("npm") is None:
                return None, "npm is not installed, and the census readers are not"
            made = subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=copy, capture_output=True, text=True,
                                  timeout=600)
            if made.returncode != 0:
                shutil.rmtree(copy / "node_modules", ignore_errors=True)
                return None, "npm ci of the census readers failed: " + made.stderr[-500:]
    return copy / "dwg-census.mjs", None


# The two readers that the README holds our DWG files to; libdxfrw refuses the tables of every file written here.
READERS = ("libredwg", "acad-ts")


def census(path, readers=READERS):
    """What each reader saw in the DWG at `path`: {reader: {ok, errors, layers, counts, entities}}. Asserts that
    every reader read it without error."""
    script, reason = _installed()
    if script is None:
        pytest.skip(reason)
    result = subprocess.run(["node", str(script), "--entities", "--only=" + ",".join(readers), str(path)],
                            capture_output=True, text=True, timeout=300)
    report = json.loads(result.stdout)
    failed = {name: seen["errors"] for name, seen in report.items() if not seen["ok"]}
    assert result.returncode == 0 and not failed, failed or result.stderr
    return report


def audit_dxf(path):
    """The DXF at `path` read by ezdxf, after asserting that its audit finds no error and applies no fix."""
    ezdxf = pytest.importorskip("ezdxf")
    doc = ezdxf.readfile(str(path))
    auditor = doc.audit()
    assert not auditor.has_errors and not auditor.has_fixes, [str(e) for e in auditor.errors + auditor.fixes]
    return doc
