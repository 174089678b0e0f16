"""Drawing texts through annotation, a coverage's annotation subclass and back into annotation keep what they say,
where they stand, their angle and their size."""

import json
import sqlite3

import ezdxf
import pytest

TEXTS = [("north", "A", 2.5, 0.0, (100.0, 200.0)), ("south", "B", 4.0, 45.0, (150.5, 210.25)),
         ("east", "A", 1.0, 90.0, (-20.0, 5.0))]


def _rows(gpkg, table, extra=""):
    with sqlite3.connect(gpkg) as db:
        return db.execute(f'SELECT TextString, FontSize, Angle, Element{extra} FROM "{table}" ORDER BY OBJECTID'
                          ).fetchall()


def _drawing(tmp_path):
    doc = ezdxf.new("R2010")
    for text, layer, height, rotation, insert in TEXTS:
        doc.modelspace().add_text(text, dxfattribs={"layer": layer, "height": height, "rotation": rotation,
                                                    "insert": insert})
    path = tmp_path / "plan.dxf"
    doc.saveas(path)
    return path


def test_cad_text_to_annotation_to_coverage_and_back(mondrabex, tmp_path):
    drawing = _drawing(tmp_path)
    first = tmp_path / "first.gpkg"
    run = mondrabex("import-cad-annotation", "--input-features", f"{drawing}/Annotation",
                    "--output-featureclass", f"{first}/labels", "--reference-scale", "1000")
    assert run.returncode == 0, run.stderr

    cover = tmp_path / "cover"
    run = mondrabex("build-coverage", "--in-features", f"{first}/labels|type=ANNO", "--out-cover", cover)
    assert run.returncode == 0, run.stderr
    subclass = _rows(cover / "coverage.gpkg", "annotation.labels", ', "$TEXT", "$SIZE", "$LEVEL", Layer')
    assert [r[4] for r in subclass] == [t[0] for t in TEXTS]
    # The subclass keeps heights in map units, as coverage annotation does; its levels are the annotation classes.
    assert [r[5] for r in subclass] == pytest.approx([t[2] for t in TEXTS])
    assert [r[6] for r in subclass] == [0, 1, 0]
    assert [r[7] for r in subclass] == [t[1] for t in TEXTS]

    second = tmp_path / "second.gpkg"
    run = mondrabex("import-coverage-annotation", "--input-features", f"{cover}/annotation.labels",
                    "--output-featureclass", f"{second}/labels", "--reference-scale", "1000")
    assert run.returncode == 0, run.stderr
    before, after = _rows(first, "labels"), _rows(second, "labels")
    assert len(after) == len(TEXTS)
    for (text, size, angle, element), (text2, size2, angle2, element2), source in zip(before, after, TEXTS):
        assert text2 == text == source[0]
        assert size2 == pytest.approx(size) and size == pytest.approx(source[2] / 1000 * 2834.6457 / 0.72)
        assert angle2 == pytest.approx(angle) and angle == pytest.approx(source[3])
        place, place2 = json.loads(element), json.loads(element2)
        assert (place2["x"], place2["y"]) == pytest.approx((place["x"], place["y"]))
        assert (place["x"], place["y"]) == pytest.approx(source[4])


def test_annotation_alone_makes_a_coverage_and_clashing_names_fail(mondrabex, tmp_path):
    drawing = _drawing(tmp_path)
    cover = tmp_path / "texts"
    run = mondrabex("build-coverage", "--in-features", f"{drawing}/Annotation|type=ANNO", "--out-cover", cover)
    assert run.returncode == 0, run.stderr
    rows = _rows(cover / "coverage.gpkg", "annotation.Annotation", ', "$SIZE"')
    assert [r[0] for r in rows] == [t[0] for t in TEXTS]
    assert [r[4] for r in rows] == pytest.approx([t[2] for t in TEXTS])

    # Two inputs that agree in their first 13 characters would share one subclass: the build fails and leaves nothing.
    failed = tmp_path / "clash"
    run = mondrabex("build-coverage", "--in-features", f"{drawing}/Annotation|type=ANNO",
                    f"{drawing}/Annotation|type=ANNO", "--out-cover", failed)
    assert run.returncode == 1 and "annotation.Annotation" in run.stderr
    assert not failed.exists()


def test_the_round_trip_ends_in_a_drawing_with_the_same_texts(mondrabex, tmp_path):
    drawing = _drawing(tmp_path)
    cover = tmp_path / "cover"
    run = mondrabex("build-coverage", "--in-features", f"{drawing}/Annotation|type=ANNO", "--out-cover", cover)
    assert run.returncode == 0, run.stderr
    back = tmp_path / "back.gpkg"
    run = mondrabex("import-coverage-annotation", "--input-features", f"{cover}/annotation.Annotation",
                    "--output-featureclass", f"{back}/labels", "--reference-scale", "500")
    assert run.returncode == 0, run.stderr
    output = tmp_path / "again.dxf"
    run = mondrabex("export-cad", "--in-features", f"{back}/labels", "--output-type", "DXF_R2000", "--output-file",
                    output)
    assert run.returncode == 0, run.stdout + run.stderr
    texts = [e for e in ezdxf.readfile(output).modelspace() if e.dxftype() == "TEXT"]
    assert len(texts) == len(TEXTS)
    for entity, (text, _, height, rotation, insert) in zip(texts, TEXTS):
        assert entity.dxf.text == text
        assert entity.dxf.height == pytest.approx(height, abs=1e-9)
        assert entity.dxf.rotation == pytest.approx(rotation, abs=1e-9)
        assert (entity.dxf.insert.x, entity.dxf.insert.y) == pytest.approx(insert, abs=1e-9)
