#!/usr/bin/env python3
"""Renders the model space of a DXF drawing to a PNG with ezdxf's drawing add-on, an independent reader.

Usage: render_drawing.py DRAWING.dxf OUTPUT.png
"""

import logging
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf import recover  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402


def main(drawing, output):
    # Fonts that a drawing names and this machine lacks fall back to a default face; that is no news.
    logging.getLogger("matplotlib.font_manager").setLevel(logging.ERROR)
    doc, auditor = recover.readfile(drawing)
    if auditor.has_errors:
        sys.exit(f"{drawing}: the reader's audit found errors")
    figure = plt.figure(figsize=(8, 6.4))
    axes = figure.add_axes([0, 0, 1, 1])
    Frontend(RenderContext(doc), MatplotlibBackend(axes)).draw_layout(doc.modelspace(), finalize=True)
    figure.savefig(output, dpi=120)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
