"""Rows of the feature-to-raster tools, for bench/run: each a dict of the fields of its Row.

Each tool rasterizes the seeded inputs at 5 m (4,000 x 4,000 cells at scale 1) against gdal_rasterize writing the
same cell type, tiling and compression; the last rows take the parcels to 1 m and 0.5 m (20,000 and 40,000 cells a
side), where memory must stay what it is at 5 m.
"""

PEER_TIFF = ["-co", "TILED=YES", "-co", "BLOCKXSIZE=256", "-co", "BLOCKYSIZE=256", "-co", "COMPRESS=DEFLATE",
             "-co", "BIGTIFF=IF_SAFER"]


def _row(name, tool, layer, cell, cell_type, nodata, limit_ratio=2.0, limit_mib=150.0, extra=()):
    return {
        "name": name,
        "ours": [tool, "--in-features", "{inputs}/" + layer, "--value-field", "code",
                 "--out-raster-dataset", "{out}/ours.tif", "--cellsize", str(cell), *extra, "--quiet"],
        "peer": ["gdal_rasterize", "-q", "-a", "code", "-tr", str(cell), str(cell), "-ot", cell_type,
                 "-a_nodata", nodata, *PEER_TIFF, "-l", layer, "{inputs}", "{out}/peer.tif"],
        "max_ratio": limit_ratio,
        "max_mib": limit_mib,
    }


ROWS = [
    _row("polygon-to-raster CELL_CENTER, 2e5 parcels at 4,000 x 4,000", "polygon-to-raster", "parcels", 5,
         "Byte", "255"),
    _row("polyline-to-raster MAXIMUM_LENGTH, 2e5 lines at 4,000 x 4,000", "polyline-to-raster", "lines", 5,
         "Byte", "255"),
    _row("point-to-raster MOST_FREQUENT, 1e6 points at 4,000 x 4,000", "point-to-raster", "points", 5,
         "Int32", "-2147483648"),
    _row("polygon-to-raster CELL_CENTER, 2e5 parcels at 20,000 x 20,000", "polygon-to-raster", "parcels", 1,
         "Byte", "255", limit_ratio=0.9),
    _row("polygon-to-raster CELL_CENTER, 2e5 parcels at 40,000 x 40,000", "polygon-to-raster", "parcels", 0.5,
         "Byte", "255", limit_ratio=0.9),
]
