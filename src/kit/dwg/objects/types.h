#pragma once

// The fixed object type numbers and their names; numbers from 500 on name a class of the file.

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/dwg/container/container.h"

namespace mbx::kit::dwg {

enum class ObjectType : std::uint16_t {
  Text = 1,
  Attrib = 2,
  AttDef = 3,
  Block = 4,
  EndBlk = 5,
  SeqEnd = 6,
  Insert = 7,
  MInsert = 8,
  Vertex2d = 10,
  Vertex3d = 11,
  VertexMesh = 12,
  VertexPface = 13,
  VertexPfaceFace = 14,
  Polyline2d = 15,
  Polyline3d = 16,
  Arc = 17,
  Circle = 18,
  Line = 19,
  DimensionOrdinate = 20,
  DimensionLinear = 21,
  DimensionAligned = 22,
  DimensionAngular3Pt = 23,
  DimensionAngular2Ln = 24,
  DimensionRadius = 25,
  DimensionDiameter = 26,
  Point = 27,
  Face3d = 28,
  PolylinePface = 29,
  PolylineMesh = 30,
  Solid = 31,
  Trace = 32,
  Shape = 33,
  Viewport = 34,
  Ellipse = 35,
  Spline = 36,
  Region = 37,
  Solid3d = 38,
  Body = 39,
  Ray = 40,
  XLine = 41,
  Dictionary = 42,
  OleFrame = 43,
  MText = 44,
  Leader = 45,
  Tolerance = 46,
  MLine = 47,
  BlockControl = 48,
  BlockHeader = 49,
  LayerControl = 50,
  Layer = 51,
  StyleControl = 52,
  Style = 53,
  LinetypeControl = 56,
  Linetype = 57,
  ViewControl = 60,
  View = 61,
  UcsControl = 62,
  Ucs = 63,
  VportControl = 64,
  Vport = 65,
  AppIdControl = 66,
  AppId = 67,
  DimStyleControl = 68,
  DimStyle = 69,
  VpEntHdrControl = 70,
  VpEntHdr = 71,
  Group = 72,
  MLineStyle = 73,
  Ole2Frame = 74,
  LongTransaction = 76,
  LwPolyline = 77,
  Hatch = 78,
  XRecord = 79,
  PlaceHolder = 80,
  VbaProject = 81,
  Layout = 82,
  ProxyEntity = 498,  ///< An entity of an absent application; its class number comes in its own data.
  ProxyObject = 499,
};

/// The DXF name of an object type: "LINE", or the class's name for numbers from 500 on; empty when unknown.
std::string_view TypeName(std::uint16_t type, const std::vector<ClassDef>& classes);
/// True when objects of the type are entities, which carry the common entity data.
bool IsEntityType(std::uint16_t type, const std::vector<ClassDef>& classes);

/// Whether the drawing model holds objects of a type whole, so that a save in another version writes them anew from
/// the model; objects of other types live only as their bits in their own version.
bool RewrittenFromModel(std::uint16_t type, std::string_view name);

/// A class that a written drawing declares when it holds objects of it.
struct KnownClass {
  const char* dxfName;
  const char* cppName;
  const char* application;
  bool entity;
  int flags;
};
/// The class of a DXF name among those the writer declares itself, or null.
const KnownClass* FindKnownClass(std::string_view dxfName);

}  // namespace mbx::kit::dwg
