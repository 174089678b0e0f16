#pragma once
// Multilines, leaders, images, embedded objects, proxies and entities the model does not know.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/model/entity.h"

namespace mbx::kit {

/// A multiline: vertices in world coordinates and, per vertex and style element, the parameters along the miter.
struct MLine : EntityOf<MLine, EntityKind::MLine> {
  struct Segment {
    Point3 position;
    Vector3 direction{1, 0, 0};
    Vector3 miter{0, 1, 0};
    std::vector<std::vector<double>> elementParams;  // per element: distances along the miter, then breaks
    std::vector<std::vector<double>> fillParams;     // per element
  };
  std::string styleName = "STANDARD";
  Handle style;
  double scale = 1;
  std::int16_t justification = 0;  // 0 top, 1 zero, 2 bottom
  std::int16_t flags = 1;          // 1 has vertices, 2 closed, 4 start caps off, 8 end caps off
  std::int16_t elementCount = 2;
  Point3 start;
  Vector3 normal = kZAxis;
  std::vector<Segment> segments;

  bool IsClosed() const { return flags & 2; }
};

struct Leader : EntityOf<Leader, EntityKind::Leader> {
  std::string dimStyle = "Standard";
  std::int16_t arrowhead = 1, pathType = 0, creation = 3, hooklineDirection = 1, hookline = 0;
  double textHeight = 0, textWidth = 0;
  std::vector<Point3> vertices;
  std::int16_t color = 256;
  Handle annotation;
  Vector3 normal = kZAxis;
  Vector3 horizontalDirection{1, 0, 0};
  Vector3 blockOffset, annotationOffset;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbLeader");
    a(3, dimStyle), a(71, arrowhead), a(72, pathType), a(73, creation), a(74, hooklineDirection), a(75, hookline);
    a(40, textHeight), a(41, textWidth), a.Count(76, vertices.size()), a.Points(10, vertices);
    a(77, color), a(340, annotation), a(210, normal), a(211, horizontalDirection), a(212, blockOffset);
    a(213, annotationOffset);
  }
};

/// A raster image placed by its corner and the world vectors of one pixel along u and v.
struct Image : EntityOf<Image, EntityKind::Image> {
  std::int32_t classVersion = 0;
  Point3 insertion;
  Vector3 uVector{1, 0, 0}, vVector{0, 1, 0};
  Point2 size{1, 1};  // pixels
  Handle imageDef, imageDefReactor;
  std::int16_t display = 7, clipping = 0, clipType = 1;
  std::int16_t brightness = 50, contrast = 50, fade = 0;
  std::vector<Point2> clipBoundary;  // pixel coordinates
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbRasterImage");
    a(90, classVersion), a(10, insertion), a(11, uVector), a(12, vVector), a(13, size), a(340, imageDef);
    a(70, display), a(280, clipping), a(281, brightness), a(282, contrast), a(283, fade), a(360, imageDefReactor);
    a(71, clipType), a.Count(91, clipBoundary.size()), a.Points(14, clipBoundary);
  }
};

/// An embedded object, its data kept as bytes.
struct Ole2Frame : EntityOf<Ole2Frame, EntityKind::Ole2Frame> {
  std::int16_t version = 2;
  std::string description;
  Point3 upperLeft, lowerRight;
  std::int16_t oleType = 2, tileMode = 0;
  Bytes data;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbOle2Frame");
    a(70, version), a(3, description), a(10, upperLeft), a(11, lowerRight), a(71, oleType), a(72, tileMode);
    a.Count(90, data.size()), a.Binary(310, data);
  }
};

/// An entity of an application that is not present: its picture (proxy graphics) and its own data, both as bytes.
struct Proxy : EntityOf<Proxy, EntityKind::Proxy> {
  std::int32_t classId = 498;
  std::int32_t applicationClassId = 500;
  Bytes graphics;
  Bytes data;
  std::int32_t dataBits = 0;
  TagList objectIds;  // 330-360 references and the terminating 94, as read
  std::int32_t drawingFormat = 0;
  std::int16_t originalFormat = 0;
  std::string dxfName;  // the original entity's DXF name, when known
};

/// An entity of a kind the model does not know (3DSOLID, REGION, WIPEOUT...): its common properties are read like
/// any other's and the rest is carried in extras as tags.
struct UnknownEntity : EntityOf<UnknownEntity, EntityKind::Unknown> {
  std::string dxfName;
};

}  // namespace mbx::kit
