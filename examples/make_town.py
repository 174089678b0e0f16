#!/usr/bin/env python3
"""Writes the demo town, a small place of our own making, into a GeoPackage.

Usage: make_town.py OUTPUT.gpkg

Its one class, "town", carries the CAD fields that export-cad reads: "Layer" and "Color" on every feature,
"CadType", "TxtValue", "TxtHt" and "TxtRotate" on the labels. Roads hold true circular arcs, the park and two buildings have holes.
"""

import re
import sys

from osgeo import ogr, osr

ogr.UseExceptions()

# Local coordinates in metres, moved to a plausible place of a transverse Mercator zone.
X0, Y0 = 500000.0, 5750000.0

ROADS = [  # (layer, colour, name, geometry in local coordinates)
    ("Roads", 1, "Main Street",
     "COMPOUNDCURVE((0 100,120 100),CIRCULARSTRING(120 100,148.2842712 111.7157288,160 140),(160 140,160 250))"),
    ("Roads", 1, "Market Circle",
     "COMPOUNDCURVE(CIRCULARSTRING(220 100,240 120,260 100,240 80,220 100))"),
    ("Roads", 1, "Station Road", "COMPOUNDCURVE((160 100,220 100))"),
    ("Roads", 1, "Station Road", "COMPOUNDCURVE((260 100,320 100))"),
    ("Lanes", 8, "Mill Lane", "COMPOUNDCURVE((0 180,160 180))"),
    ("Lanes", 8, "Church Lane",
     "COMPOUNDCURVE((60 100,60 140),CIRCULARSTRING(60 140,65.8578644 154.1421356,80 160),(80 160,80 180))"),
]

PARCELS = [  # (layer, colour, geometry)
    ("Parcels", 3, "CURVEPOLYGON((10 20,50 20,50 90,10 90,10 20))"),
    ("Parcels", 3, "CURVEPOLYGON((60 20,110 20,110 90,60 90,60 20))"),
    ("Parcels", 3, "CURVEPOLYGON((120 20,200 20,200 90,120 90,120 20))"),
    ("Parcels", 3, "CURVEPOLYGON((10 110,50 110,50 170,10 170,10 110))"),
    ("Parcels", 3, "CURVEPOLYGON((90 110,150 110,150 170,90 170,90 110))"),
    # The park and its round pond, a hole bounded by two arcs.
    ("Park", 94, "CURVEPOLYGON(COMPOUNDCURVE((180 140,300 140,300 240,180 240,180 140)),"
                 "CIRCULARSTRING(225 190,240 205,255 190,240 175,225 190))"),
]

BUILDINGS = [
    ("Buildings", 5, "CURVEPOLYGON((15 30,45 30,45 60,15 60,15 30))"),
    # A block round a courtyard.
    ("Buildings", 5, "CURVEPOLYGON((65 30,105 30,105 80,65 80,65 30),(75 40,95 40,95 70,75 70,75 40))"),
    ("Buildings", 5, "CURVEPOLYGON((130 30,190 30,190 80,130 80,130 30),(145 45,175 45,175 65,145 65,145 45))"),
    ("Buildings", 5, "CURVEPOLYGON((20 120,40 120,40 150,20 150,20 120))"),
    ("Buildings", 5, "CURVEPOLYGON((100 120,140 120,140 150,100 150,100 120))"),
]

LABELS = [  # (text, height, rotation in degrees, x, y)
    ("Main Street", 4.0, 0.0, 20.0, 103.0),
    ("Main Street", 4.0, 90.0, 157.0, 190.0),
    ("Mill Lane", 3.0, 0.0, 10.0, 183.0),
    ("Station Road", 3.0, 0.0, 270.0, 103.0),
    ("Market", 3.5, 0.0, 230.0, 98.0),
    ("Town Park", 5.0, 0.0, 200.0, 225.0),
    ("Pond", 2.5, 0.0, 234.0, 189.0),
    ("Town Hall", 3.0, 0.0, 135.0, 55.0),
]

TREES = [(190, 150), (195, 165), (205, 150), (280, 160), (290, 175), (285, 225), (195, 205), (270, 215)]


def offset(wkt):
    """The local text moved by (X0, Y0); every coordinate pair is "x y", so curves stay curves."""
    pair = re.compile(r"(-?\d+(?:\.\d+)?) (-?\d+(?:\.\d+)?)")
    return pair.sub(lambda m: f"{float(m.group(1)) + X0!r} {float(m.group(2)) + Y0!r}", wkt)


def main(path):
    reference = osr.SpatialReference()
    reference.ImportFromEPSG(25832)
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    # One class of any geometry, as a drawing holds its entities: lines with arcs, areas, points and texts.
    town = dataset.CreateLayer("town", reference, ogr.wkbUnknown)
    S, I, R = ogr.OFTString, ogr.OFTInteger, ogr.OFTReal
    for field, field_type in (("Layer", S), ("Color", I), ("CadType", S), ("Name", S), ("TxtValue", S), ("TxtHt", R),
                              ("TxtRotate", R)):
        town.CreateField(ogr.FieldDefn(field, field_type))

    def add(wkt, **values):
        feature = ogr.Feature(town.GetLayerDefn())
        for field, value in values.items():
            feature[field] = value
        feature.SetGeometry(ogr.CreateGeometryFromWkt(offset(wkt)))
        town.CreateFeature(feature)

    for layer, colour, name, wkt in ROADS:
        add(wkt, Layer=layer, Color=colour, Name=name)
    for layer, colour, wkt in PARCELS + BUILDINGS:
        add(wkt, Layer=layer, Color=colour)
    for text, height, rotation, x, y in LABELS:
        add(f"POINT({x} {y})", Layer="Labels", Color=7, CadType="Text", TxtValue=text, TxtHt=height,
            TxtRotate=rotation)
    for x, y in TREES:
        add(f"POINT({x} {y})", Layer="Trees", Color=3)
    dataset = None


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
