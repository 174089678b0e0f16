"""add-cad-fields, assign-cad-alias and create-cad-xdata on real stores, read back with GDAL's own bindings."""

import sqlite3
import xml.etree.ElementTree as ElementTree

import pytest
from conftest import run_mondrabex as run
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

@pytest.fixture(autouse=True)
def table_tools_built(tools):
    """The tests need the three CAD table tools in the build."""
    missing = {"add-cad-fields", "assign-cad-alias", "create-cad-xdata"} - set(tools)
    if missing:
        pytest.skip(f"not in this build: {', '.join(sorted(missing))}")


ROWS = [("town hall", "civic", 17, 2.5), (None, None, None, None)]


def make_parcels(folder, store):
    """Points with OWNER, ZONE, UNITS and AREA; returns the catalog path the command takes."""
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    if store == "shp":
        dataset = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(str(folder))
        path = folder / "parcels.shp"
    else:
        driver = "GPKG" if store == "gpkg" else "OpenFileGDB"
        dataset = ogr.GetDriverByName(driver).CreateDataSource(str(folder / f"data.{store}"))
        path = folder / f"data.{store}" / "parcels"
    layer = dataset.CreateLayer("parcels", srs, ogr.wkbPoint)
    for name, kind in (("OWNER", ogr.OFTString), ("ZONE", ogr.OFTString), ("UNITS", ogr.OFTInteger),
                       ("AREA", ogr.OFTReal)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    for i, values in enumerate(ROWS):
        feature = ogr.Feature(layer.GetLayerDefn())
        for name, value in zip(("OWNER", "ZONE", "UNITS", "AREA"), values):
            if value is not None:
                feature[name] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f"POINT ({i} {i})"))
        layer.CreateFeature(feature)
    dataset = None
    return path


def gdal_path(path):
    """The file or database GDAL opens for a catalog path."""
    return str(path) if path.suffix == ".shp" else str(path.parent)


def field_widths(path):
    """The fields of the parcels class in their order, each with its width, read while the dataset is open (a
    field definition does not keep its dataset alive)."""
    dataset = ogr.Open(gdal_path(path))
    definition = dataset.GetLayerByName("parcels").GetLayerDefn()
    fields = [definition.GetFieldDefn(i) for i in range(definition.GetFieldCount())]
    return {field.GetName(): field.GetWidth() for field in fields}


def values_of(path, field):
    dataset = ogr.Open(gdal_path(path))
    return [feature[field] for feature in dataset.GetLayerByName("parcels")]


@pytest.mark.parametrize("store", ["gpkg", "gdb", "shp"])
def test_add_cad_fields_adds_each_chosen_group(tmp_path, store):
    parcels = make_parcels(tmp_path, store)
    result = run("add-cad-fields", "--input-table", parcels, "--entities", "NO_ENTITY_PROPERTIES", "--layerprops",
                 "false", "--textprops", "false", "--docprops", "true", "--xdataprops", "false")
    assert result.returncode == 0, result.stderr
    fields = field_widths(parcels)
    assert [name for name in fields if name.startswith("Doc")] == ["DocName", "DocPath", "DocType", "DocVer"]
    assert fields["DocPath"] == (254 if store == "shp" else 1025)
    assert "Layer" not in fields

    # Every group: the document fields already there are warned about, once each, and left alone.
    result = run("add-cad-fields", "--input-table", parcels)
    assert result.returncode == 0, result.stderr
    assert result.stderr.count("already in") == 4
    fields = field_widths(parcels)
    for name in ("Layer", "Color", "GGroup", "LyrName", "LyrHandle", "TxtValue", "SpaceFact", "XDList"):
        assert name in fields, name
    assert "EntID" not in fields
    assert len(fields) == 4 + 29 + 12 + 18 + 4 + 1


def test_add_cad_fields_with_no_group_and_on_a_missing_table_fail(tmp_path):
    parcels = make_parcels(tmp_path, "gpkg")
    words = ["--entities", "false", "--layerprops", "false", "--textprops", "false", "--docprops", "false",
             "--xdataprops", "false"]
    result = run("add-cad-fields", "--input-table", parcels, *words)
    assert result.returncode == 2
    assert "At least one field group must be selected" in result.stderr
    result = run("add-cad-fields", "--input-table", tmp_path / "data.gpkg" / "nothing")
    assert result.returncode != 0
    assert "nothing" in result.stderr


def test_assign_cad_alias_names_a_field_layer(tmp_path):
    parcels = make_parcels(tmp_path, "gpkg")
    result = run("assign-cad-alias", "--input-table", parcels, "--field-info", "ZONE=layer", "UNITS=UNITS")
    assert result.returncode == 0, result.stderr
    with sqlite3.connect(tmp_path / "data.gpkg") as connection:
        titles = dict(connection.execute(
            "SELECT column_name, title FROM gpkg_data_columns WHERE table_name = 'parcels'").fetchall())
    assert titles == {"ZONE": "Layer"}


@pytest.mark.parametrize("words, message", [
    (["ZONE=Colour"], "is not one of"),
    (["NOTHING=Layer"], "There is no field NOTHING"),
])
def test_assign_cad_alias_refuses_what_the_vocabulary_or_table_lacks(tmp_path, words, message):
    parcels = make_parcels(tmp_path, "gpkg")
    result = run("assign-cad-alias", "--input-table", parcels, "--field-info", *words)
    assert result.returncode == 2
    assert message in result.stderr


def test_assign_cad_alias_fails_where_the_store_keeps_no_alias(tmp_path):
    parcels = make_parcels(tmp_path, "shp")
    result = run("assign-cad-alias", "--input-table", parcels, "--field-info", "ZONE=Layer")
    assert result.returncode == 1
    assert "Error in editing class schema" in result.stderr


def read_document(text):
    """(application, ADE flag, [(code, column, value)]) of one XDList text."""
    root = ElementTree.fromstring(text)
    assert root.tag == "CADXData"
    application = root.find("CADRegApp")
    items, current = [], None
    for child in application:
        if child.tag == "DXFCode":
            current = [int(child.text), None, None]
            items.append(current)
        elif child.tag == "ColName":
            current[1] = child.text or ""
        elif child.tag == "Value":
            current[2] = child.text or ""
    return application.get("CADRegApp"), application.find("ADE").text, [tuple(item) for item in items]


@pytest.mark.parametrize("store", ["gpkg", "gdb"])
def test_create_cad_xdata_writes_every_row(tmp_path, store):
    parcels = make_parcels(tmp_path, store)
    result = run("create-cad-xdata", "--in-table", parcels, "--fields", "OWNER", "UNITS", "AREA", "--regapp",
                 "PARCELS", "--output-type", "Traditional")
    assert result.returncode == 0, result.stderr
    assert field_widths(parcels)["XDList"] == 2049
    documents = [read_document(text) for text in values_of(parcels, "XDList")]
    assert documents[0] == ("PARCELS", "0", [(1000, "OWNER", "town hall"), (1071, "UNITS", "17"),
                                             (1040, "AREA", "2.5")])
    assert documents[1][2] == [(1000, "OWNER", "0"), (1071, "UNITS", "0"), (1040, "AREA", "0")]

    # The ADE style: every value as text, nulls empty, the default application.
    result = run("create-cad-xdata", "--in-table", parcels, "--fields", "AREA")
    assert result.returncode == 0, result.stderr
    documents = [read_document(text) for text in values_of(parcels, "XDList")]
    assert documents[0] == ("Brevin", "1", [(1000, "AREA", "2.5")])
    assert documents[1][2] == [(1000, "AREA", "")]


def test_create_cad_xdata_that_overruns_the_field_fails_and_changes_no_row(tmp_path):
    parcels = make_parcels(tmp_path, "shp")  # a .dbf text holds 254 characters
    result = run("create-cad-xdata", "--in-table", parcels, "--fields", "OWNER", "ZONE", "UNITS", "AREA",
                 "--output-type", "Traditional")
    assert result.returncode == 1
    assert "Output exceeds field length." in result.stderr
    assert all(value in (None, "") for value in values_of(parcels, "XDList"))
