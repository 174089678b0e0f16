"""Rows of export-cad, for bench/run: each a dict of the fields of its Row.

The 200,000 seeded lines go to one drawing; the peer is ogr2ogr writing DXF, the only drawing format it writes.
The import reads the same lines from lines.dxf beside the inputs (made by make_inputs.py) into a folder
geodatabase; the peer is ogr2ogr copying that drawing's one layer into one.
"""

ROWS = [
    {
        "name": "export-cad 2e5 lines to DXF_R2000",
        "ours": ["export-cad", "--in-features", "{inputs}/lines", "--output-type", "DXF_R2000", "--output-file",
                 "{out}/lines.dxf", "--quiet"],
        "peer": ["ogr2ogr", "-f", "DXF", "{out}/lines.dxf", "{inputs}", "lines"],
        "max_ratio": 0.33,
        "max_mib": 350.0,
    },
    {
        "name": "export-cad 2e5 lines to DWG_R2000",
        "ours": ["export-cad", "--in-features", "{inputs}/lines", "--output-type", "DWG_R2000", "--output-file",
                 "{out}/lines.dwg", "--quiet"],
        "peer": ["ogr2ogr", "-f", "DXF", "{out}/lines.dxf", "{inputs}", "lines"],
        "max_ratio": 0.33,
        "max_mib": 350.0,
    },
    {
        "name": "import-cad 2e5 lines from DXF into .gdb",
        "ours": ["import-cad", "--input-files", "{inputs.parent}/lines.dxf", "--out-personal-gdb",
                 "{out}/staging.gdb", "--quiet"],
        "peer": ["ogr2ogr", "-f", "OpenFileGDB", "{out}/peer.gdb", "{inputs.parent}/lines.dxf", "-nlt",
                 "LINESTRING25D"],
        "max_ratio": 1.0,
        "max_mib": 350.0,
    },
    {
        "name": "export-cad 2e5 lines into 1,000 DocPath drawings",
        "ours": ["export-cad", "--in-features", "{inputs}/cad_lines", "--output-type", "DXF_R2000", "--output-file",
                 "{out}/rest.dxf", "--ignore-filenames", "false", "--quiet"],
        "peer": ["ogr2ogr", "-f", "DXF", "{out}/lines.dxf", "{inputs}", "lines"],
        "max_ratio": 0.33,
        "max_mib": 350.0,
    },
    {
        "name": "export-cad 2e5 lines on 10,000 layers",
        "ours": ["export-cad", "--in-features", "{inputs}/cad_lines", "--output-type", "DXF_R2000", "--output-file",
                 "{out}/layers.dxf", "--ignore-filenames", "true", "--quiet"],
        "peer": ["ogr2ogr", "-f", "DXF", "{out}/lines.dxf", "{inputs}", "lines"],
        "max_ratio": 0.33,
        "max_mib": 350.0,
    },
]
