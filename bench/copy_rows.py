"""Rows of the copy tools into a folder geodatabase, for bench/run: each a dict of the fields of its Row.

A quarter of the seeded points (code <= 25), then all of them without a where clause, go into a new .gdb, where
GDAL's writer does most of the work for both.
"""

ROWS = [
    {
        "name": "copy-features code <= 25, 1e6 points into a .gdb",
        "ours": ["copy-features", "--in-features", "{inputs}/points", "--out-path", "{out}/copy.gdb",
                 "--out-name", "points", "--where-clause", "code <= 25", "--quiet"],
        "peer": ["ogr2ogr", "-f", "OpenFileGDB", "{out}/copy.gdb", "{inputs}", "points", "-where", "code <= 25",
                 "-nln", "points"],
        "max_ratio": 1.0,
        "max_mib": 200.0,
    },
    {
        "name": "copy-features all 1e6 points into a .gdb",
        "ours": ["copy-features", "--in-features", "{inputs}/points", "--out-path", "{out}/copy.gdb",
                 "--out-name", "points", "--quiet"],
        "peer": ["ogr2ogr", "-f", "OpenFileGDB", "{out}/copy.gdb", "{inputs}", "points", "-nln", "points"],
        "max_ratio": 0.9,
        "max_mib": 200.0,
    },
]
