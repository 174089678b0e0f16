"""Rows of build-coverage, for bench/run: each a dict of the fields of its Row.

The 200,000 seeded parcels (scale 1) become a polygon coverage of 400,896 arcs and 200,000 polygons, against
GRASS's v.in.ogr, which builds the same topology into a temporary location. The limits hold us to at most 0.15 of
its time and within the 470 MiB that it takes.
"""

ROWS = [
    {
        "name": "build-coverage POLYGON, 2e5 parcels into arcs, nodes and polygons",
        "ours": ["build-coverage", "--in-features", "{inputs}/parcels|type=POLYGON", "--out-cover", "{out}/parcels",
                 "--quiet"],
        "peer": ["grass", "--tmp-location", "EPSG:32633", "--exec", "v.in.ogr", "input={inputs}", "layer=parcels",
                 "output=parcels", "--quiet"],
        "max_ratio": 0.15,
        "max_mib": 470.0,
    },
]
