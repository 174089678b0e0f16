"""export-cad of an annotation class: drawing texts into annotation and back out as the same texts."""

import pytest
from conftest import run_mondrabex as run

ezdxf = pytest.importorskip("ezdxf")
from ezdxf import recover  # noqa: E402
from ezdxf.enums import TextEntityAlignment  # noqa: E402


def test_texts_survive_annotation_and_export(tmp_path):
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    placed = []
    for i, layer in enumerate("ABAC"):
        text = msp.add_text(f"text {i} é", dxfattribs={"layer": layer, "height": 2.5, "rotation": 30.0 * i})
        where = (1000.0 + 10.5 * i, 2000.0 + 3.25 * i)
        # The last one is right-aligned.
        text.set_placement(where, align=TextEntityAlignment.RIGHT if i == 3 else TextEntityAlignment.LEFT)
        placed.append((f"text {i} é", where, 30.0 * i))
    drawing = tmp_path / "plan.dxf"
    doc.saveas(drawing)
    store = tmp_path / "anno.gpkg"
    made = run("import-cad-annotation", "--input-features", f"{drawing}/Annotation", "--output-featureclass",
               f"{store}/labels", "--reference-scale", "1000")
    assert made.returncode == 0, made.stdout + made.stderr

    output = tmp_path / "again.dxf"
    exported = run("export-cad", "--in-features", f"{store}/labels", "--output-type", "DXF_R2000", "--output-file",
                   output)
    assert exported.returncode == 0, exported.stdout + exported.stderr
    again, auditor = recover.readfile(str(output))
    assert not auditor.has_errors, [str(e) for e in auditor.errors]
    texts = [e for e in again.modelspace() if e.dxftype() == "TEXT"]
    assert len(texts) == 4
    for text, (string, where, angle) in zip(texts, placed):
        assert text.dxf.text == string
        assert text.dxf.height == pytest.approx(2.5, abs=1e-9)
        assert text.dxf.rotation == pytest.approx(angle, abs=1e-9)
        _, first, second = text.get_placement()
        point = second or first  # an aligned text is placed by its alignment point where it has one
        assert (point.x, point.y) == pytest.approx(where, abs=1e-9)
    assert texts[3].get_placement()[0] == TextEntityAlignment.RIGHT
