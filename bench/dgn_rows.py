"""Rows of DGN export and import, for bench/run: each a dict of the fields of its Row.

The 200,000 seeded lines go to one V8 drawing from the built-in seed; the peer is ogr2ogr writing an uncompressed
V7 design file, the only DGN it writes. The import reads that V7 file into the staging geodatabase; the peer reads
it into a GeoPackage. The V7 file is made once beside the inputs.
"""

import os
import subprocess
from pathlib import Path

_build = Path(os.environ.get("MBX_BUILD_DIR", Path(__file__).resolve().parent.parent / "build" / "release"))
_inputs = os.environ.get("MBX_BENCH_INPUTS")
_v7 = Path(_inputs).with_name("lines_v7.dgn") if _inputs else None
if _v7 is not None and not _v7.exists():
    subprocess.run(["ogr2ogr", "-f", "DGN", str(_v7), _inputs, "lines"], check=True)

ROWS = [
    {
        "name": "export-cad 2e5 lines to DGN_V8",
        "ours": ["export-cad", "--in-features", "{inputs}/lines", "--output-type", "DGN_V8", "--output-file",
                 "{out}/lines.dgn", "--seed-file", str(_build / "templates" / "template2d.dgn"), "--quiet"],
        "peer": ["ogr2ogr", "-f", "DGN", "{out}/lines.dgn", "{inputs}", "lines"],
        "max_ratio": 1.0,
        "max_mib": 175.0,
    },
]
if _v7 is not None:
    ROWS.append({
        "name": "import-cad 2e5 lines of a V7 DGN drawing",
        "ours": ["import-cad", "--input-files", str(_v7), "--out-personal-gdb", "{out}/staging.gpkg", "--quiet"],
        "peer": ["ogr2ogr", "-f", "GPKG", "{out}/peer.gpkg", str(_v7)],
        "max_ratio": 1.0,
        "max_mib": 500.0,
    })
