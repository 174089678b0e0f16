"""import-cad-annotation on drawings: texts become annotation with classes per layer and sizes in points."""

import json
import sqlite3

import ezdxf
import pytest
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()


def _annotation_rows(gpkg, table):
    with sqlite3.connect(gpkg) as db:
        return db.execute(
            f'SELECT AnnotationClassID, TextString, FontSize, Angle, Layer FROM "{table}" ORDER BY OBJECTID'
        ).fetchall()


def _import(mondrabex, drawing, output, *options):
    """Imports the drawing's texts into `output` at a reference scale of 1:1000; the run must succeed."""
    run = mondrabex("import-cad-annotation", "--input-features", f"{drawing}/Annotation",
                    "--output-featureclass", output, "--reference-scale", "1000", *options)
    assert run.returncode == 0, run.stderr
    return run


def test_layers_become_classes_at_the_reference_scale(mondrabex, tmp_path):
    doc = ezdxf.new("R2010")
    msp = doc.modelspace()
    for i, layer in enumerate("ABAC"):
        msp.add_text(f"t{i}", dxfattribs={"layer": layer, "height": 2.5, "rotation": 30 * i, "insert": (i * 10, 5)})
    drawing = tmp_path / "plan.dxf"
    doc.saveas(drawing)
    out = tmp_path / "anno.gpkg"

    _import(mondrabex, drawing, f"{out}/labels")
    rows = _annotation_rows(out, "labels")
    assert [r[0] for r in rows] == [0, 1, 0, 2]
    assert [r[1] for r in rows] == ["t0", "t1", "t2", "t3"]
    assert [r[4] for r in rows] == list("ABAC")
    for i, row in enumerate(rows):
        assert row[2] == pytest.approx(9.8425, abs=1e-4)
        assert row[3] == pytest.approx(30 * i)

    _import(mondrabex, drawing, f"{out}/single", "--use-levels", "ONE_CLASS_ONLY")
    assert {r[0] for r in _annotation_rows(out, "single")} == {0}


def test_text_colours_keep_their_red_green_and_blue(mondrabex, tmp_path):
    doc = ezdxf.new("R2010")
    for i, index in enumerate((1, 3, 5)):  # red, green, blue in the drawing palette
        doc.modelspace().add_text(f"c{index}", dxfattribs={"color": index, "height": 1, "insert": (i * 5, 0)})
    drawing = tmp_path / "colours.dxf"
    doc.saveas(drawing)
    out = tmp_path / "anno.gpkg"
    _import(mondrabex, drawing, f"{out}/labels")
    with sqlite3.connect(out) as db:
        colours = [json.loads(e)["color"] for (e,) in db.execute('SELECT Element FROM "labels" ORDER BY OBJECTID')]
    assert colours == [[255, 0, 0], [0, 255, 0], [0, 0, 255]]


def test_real_drawings_import(mondrabex, drawings, tmp_path):
    imported = 0
    with_texts = set()
    for folder, pattern in (("dxf", "*.dxf"), ("dwg", "*.dwg"), ("dgn7", "*.dgn"), ("dgn8", "*.dgn")):
        for drawing in sorted((drawings / folder).glob(pattern))[:15]:
            out = tmp_path / f"{drawing.stem}.gpkg"
            run = mondrabex("import-cad-annotation", "--input-features", f"{drawing}/Annotation",
                            "--output-featureclass", f"{out}/labels", "--reference-scale", "500", "--quiet")
            if run.returncode == 0:
                imported += 1
                with sqlite3.connect(out) as db:
                    empty = db.execute('SELECT COUNT(*) FROM "labels" WHERE TextString = \'\'').fetchone()[0]
                    if db.execute('SELECT COUNT(*) FROM "labels"').fetchone()[0] > 0:
                        with_texts.add(folder[:3])
                assert empty == 0
            else:
                assert run.returncode in (1, 2) and run.stderr
    assert imported >= 20
    assert with_texts == {"dxf", "dwg", "dgn"}


def _staging(mondrabex, tmp_path):
    """A staging GeoPackage whose CADStaging dataset is in UTM 33N, with a parcels class of named features in it,
    and a drawing of two texts without a coordinate system."""
    doc = ezdxf.new("R2010")
    for i, layer in enumerate("AB"):
        doc.modelspace().add_text(f"t{i}", dxfattribs={"layer": layer, "height": 2.0, "insert": (i * 10, 5)})
    drawing = tmp_path / "plan.dxf"
    doc.saveas(drawing)
    staging = tmp_path / "stg.gpkg"
    run = mondrabex("import-cad", "--input-files", drawing, "--out-personal-gdb", staging, "--output-crs",
                    "EPSG:32633")
    assert run.returncode == 0, run.stderr
    parcels = tmp_path / "parcels.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(parcels))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    layer = dataset.CreateLayer("parcels", srs, ogr.wkbPoint)
    for name in ("CODE", "PARCEL_NAME"):
        layer.CreateField(ogr.FieldDefn(name, ogr.OFTString))
    dataset = layer = None
    run = mondrabex("copy-features", "--in-features", f"{parcels}/parcels", "--out-path", f"{staging}/CADStaging",
                    "--out-name", "parcels")
    assert run.returncode == 0, run.stderr
    return drawing, staging


def _assert_labelled_by_parcel_name(dataset, layer):
    """Both classes of a feature-linked import label with the parcels' display field, and Status is coded."""
    properties = json.loads(layer.GetMetadataItem("MBX_ANNOTATION"))
    assert [c["expression"] for c in properties["classes"]] == ["[PARCEL_NAME]"] * 2
    definition = layer.GetLayerDefn()
    status = definition.GetFieldDefn(definition.GetFieldIndex("Status"))
    assert dataset.GetFieldDomain(status.GetDomainName()).GetEnumeration() == {"0": "Placed", "1": "Unplaced"}


def test_annotation_goes_into_the_feature_dataset_it_names(mondrabex, tmp_path):
    drawing, staging = _staging(mondrabex, tmp_path)
    _import(mondrabex, drawing, f"{staging}/CADStaging/labels", "--feature-linked", "FEATURE_LINKED",
            "--linked-feature-class", f"{staging}/CADStaging/parcels")
    # Only a class of the dataset opens under the dataset's path.
    run = mondrabex("copy-features", "--in-features", f"{staging}/CADStaging/labels", "--out-path",
                    tmp_path / "check.gpkg", "--out-name", "labels")
    assert run.returncode == 0, run.stderr
    dataset = gdal.OpenEx(str(staging), gdal.OF_VECTOR)
    layer = dataset.GetLayerByName("labels")
    # The dataset's coordinates win over the drawing's, which has none.
    assert layer.GetSpatialRef().GetAuthorityCode(None) == "32633"
    _assert_labelled_by_parcel_name(dataset, layer)


def test_linked_annotation_labels_with_the_display_field_and_codes_its_status(mondrabex, tmp_path):
    drawing, staging = _staging(mondrabex, tmp_path)
    run = mondrabex("copy-features", "--in-features", f"{staging}/CADStaging/parcels", "--out-path", staging,
                    "--out-name", "owners")
    assert run.returncode == 0, run.stderr
    _import(mondrabex, drawing, f"{staging}/labels", "--feature-linked", "FEATURE_LINKED", "--linked-feature-class",
            f"{staging}/owners")
    dataset = gdal.OpenEx(str(staging), gdal.OF_VECTOR)
    _assert_labelled_by_parcel_name(dataset, dataset.GetLayerByName("labels"))


def test_annotation_into_a_missing_feature_dataset_is_refused(mondrabex, tmp_path):
    drawing, staging = _staging(mondrabex, tmp_path)
    run = mondrabex("import-cad-annotation", "--input-features", f"{drawing}/Annotation",
                    "--output-featureclass", f"{staging}/Nowhere/labels", "--reference-scale", "1000")
    assert run.returncode != 0
    assert "Nowhere" in run.stderr
    assert ogr.Open(str(staging)).GetLayerByName("labels") is None


def test_multiline_text_keeps_what_is_not_a_format_code(mondrabex, tmp_path):
    doc = ezdxf.new("R2010")
    contents = [r"\: abc^\def", r"{\fArial|b0;Hello}\Pworld", r"50\%", r"a\Xb"]
    for i, text in enumerate(contents):
        doc.modelspace().add_mtext(text, dxfattribs={"insert": (0, i * 5), "char_height": 1})
    drawing = tmp_path / "codes.dxf"
    doc.saveas(drawing)
    out = tmp_path / "anno.gpkg"
    run = _import(mondrabex, drawing, f"{out}/labels")
    assert "rejected" not in run.stdout
    # ezdxf's own reading of the contents, where a caret's control character shows as a blank.
    assert [r[1] for r in _annotation_rows(out, "labels")] == ["\\: abc def", "Hello\nworld", "50\\%", "ab"]


def _plain_class(path, name):
    """A GeoPackage class of one point, without annotation."""
    dataset = ogr.Open(str(path), 1) if path.exists() else ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    layer = dataset.CreateLayer(name, None, ogr.wkbPoint)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 1)"))
    layer.CreateFeature(feature)
    dataset = layer = feature = None
    return f"{path}/{name}"


def test_inputs_without_annotation_are_told_once_each(mondrabex, tmp_path):
    doc = ezdxf.new("R2010")
    doc.modelspace().add_text("kept", dxfattribs={"height": 2, "insert": (1, 1)})
    drawing = tmp_path / "plan.dxf"
    doc.saveas(drawing)
    wells, roads = _plain_class(tmp_path / "in.gpkg", "wells"), _plain_class(tmp_path / "in.gpkg", "roads")
    out = tmp_path / "anno.gpkg"

    run = mondrabex("import-cad-annotation", "--input-features", f"{drawing}/Annotation", wells,
                    "--output-featureclass", f"{out}/labels", "--reference-scale", "1000")
    assert run.returncode == 0, run.stderr
    said = run.stdout + run.stderr
    assert said.count(f"{wells} holds no annotation and is skipped") == 1, said
    assert [r[1] for r in _annotation_rows(out, "labels")] == ["kept"]

    refused = mondrabex("import-cad-annotation", "--input-features", wells, roads, "--output-featureclass",
                        f"{out}/none", "--reference-scale", "1000")
    assert refused.returncode == 2, refused.stderr
    assert "No input holds annotation" in refused.stderr
    assert f"{wells} holds no annotation" in refused.stderr and f"{roads} holds no annotation" in refused.stderr
    assert "none" not in [layer.GetName() for layer in ogr.Open(str(out))]


def test_annotation_links_only_to_features(mondrabex, tmp_path):
    doc = ezdxf.new("R2010")
    doc.modelspace().add_text("t", dxfattribs={"height": 2, "insert": (1, 1)})
    drawing = tmp_path / "plan.dxf"
    doc.saveas(drawing)
    out = tmp_path / "anno.gpkg"
    _import(mondrabex, drawing, f"{out}/labels")
    table = tmp_path / "in.gpkg"
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(str(table))
    dataset.CreateLayer("codes", None, ogr.wkbNone)
    dataset = None
    for linked, reason in [(f"{out}/labels", "holds annotation"), (f"{table}/codes", "without shapes")]:
        run = mondrabex("import-cad-annotation", "--input-features", f"{drawing}/Annotation", "--output-featureclass",
                        f"{out}/linked", "--reference-scale", "1000", "--feature-linked", "FEATURE_LINKED",
                        "--linked-feature-class", linked)
        assert run.returncode == 2, run.stderr
        assert f"--linked-feature-class: The linked feature class {linked}" in run.stderr and reason in run.stderr
        assert "Executing" not in run.stdout
        assert "linked" not in [layer.GetName() for layer in ogr.Open(str(out))]
