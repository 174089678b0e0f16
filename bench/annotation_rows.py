"""Rows of the annotation import, for bench/run: each a dict of the fields of its Row.

The import reads texts.dxf beside the inputs, 200,000 single-line texts at scale 1 over the same square as the
seeded features, on 100 layers, half of them in a TrueType font, into an annotation class of a GeoPackage; the peer
is ogr2ogr copying the drawing's one layer into a GeoPackage. The drawing is written once, seeded, by ezdxf, so the
import reads a file that no code of ours made.
"""

import math
import os
import subprocess
import sys
from pathlib import Path

SEED = 20240602
ORIGIN = (500_000.0, 5_000_000.0)
WORDS = ("Main St", "Oak Ave", "Parcel", "Well", "Bridge", "Station", "Survey mark", "Culvert")


def write_texts(path, scale):
    import ezdxf
    import numpy as np

    count, side = round(200_000 * scale), 20_000 * math.sqrt(scale)
    rng = np.random.default_rng(SEED)
    places = rng.uniform(0, side, (count, 2)) + ORIGIN
    layers = rng.integers(0, 100, count)
    words = rng.integers(0, len(WORDS), count)
    numbers = rng.integers(1, 10_000, count)
    heights = rng.uniform(0.5, 5.0, count).round(2)
    angles = rng.uniform(0, 360, count).round(1)
    colours = rng.integers(1, 8, count)
    doc = ezdxf.new("R2010")
    doc.styles.add("Labels", font="DejaVuSans.ttf").set_extended_font_data("DejaVu Sans")
    for layer in range(100):
        doc.layers.add(f"T{layer:02d}", color=layer % 7 + 1)
    space = doc.modelspace()
    for i in range(count):
        space.add_text(f"{WORDS[words[i]]} {numbers[i]}", dxfattribs={
            "layer": f"T{layers[i]:02d}", "style": "Labels" if layers[i] % 2 else "Standard",
            "height": float(heights[i]), "rotation": float(angles[i]), "color": int(colours[i]),
            "insert": (float(places[i, 0]), float(places[i, 1]))})
    partial = path.with_suffix(".part")
    doc.saveas(partial)
    partial.replace(path)


def main():
    """Writes the drawing for the inputs named by the first argument: at their scale, from their points."""
    from osgeo import ogr

    inputs = Path(sys.argv[1])
    dataset = ogr.Open(str(inputs))
    write_texts(inputs.with_name("texts.dxf"), dataset.GetLayerByName("points").GetFeatureCount() / 1_000_000)


_inputs = os.environ.get("MBX_BENCH_INPUTS")
_texts = Path(_inputs).with_name("texts.dxf") if _inputs else None
if __name__ != "__main__" and _texts is not None and not _texts.exists():
    # In a process of its own: bench/run's children would inherit the peak memory of writing it.
    subprocess.run([sys.executable, __file__, _inputs], check=True)

ROWS = []
if _texts is not None:
    ROWS.append({
        "name": "import-cad-annotation 2e5 texts from DXF",
        "ours": ["import-cad-annotation", "--input-features", f"{_texts}/Annotation", "--output-featureclass",
                 "{out}/anno.gpkg/texts", "--reference-scale", "1000", "--quiet"],
        "peer": ["ogr2ogr", "-f", "GPKG", "{out}/peer.gpkg", str(_texts)],
        "max_ratio": 0.7,
        "max_mib": 229.0,
    })

if __name__ == "__main__":
    main()
