/*
 * Each struct lists its values once, in stored order: the same Fields or Handles call reads or
 * writes them, depending on the archive it is given. The order of the calls is therefore the
 * layout, and moving one shifts everything after it for both directions. Where a list has a count,
 * the count starts from the vector, passes through the archive and, on reading, sizes the vector
 * before its elements are visited.
 */
#pragma once

// The own fields of shapes, multilines, raster images with their definition objects, embedded objects and proxies.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dwg/fields/entity_fields.h"

namespace mbx::kit::dwg {

struct ShapeFields {
  Point3 insertion;
  double scale = 1, rotation = 0, widthFactor = 1, oblique = 0, thickness = 0;
  std::uint16_t number = 0;
  Point3 normal = kNormalZ;
  std::uint64_t style = 0;
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(insertion), a.BD(scale), a.BD(rotation), a.BD(widthFactor), a.BD(oblique), a.BD(thickness);
    a.BS(number), a.ThreeBD(normal);
  }
  template <class A>
  void Handles(A& a) {
    a.H(style, RefCode::HardPointer);
  }
};

struct MLineFields {
  struct Vertex {
    Point3 position, direction{1, 0, 0}, miter{0, 1, 0};
    std::vector<std::vector<double>> elementParams, fillParams;  // per element of the style
  };
  double scale = 1;
  std::uint8_t justification = 0;
  Point3 base, normal = kNormalZ;
  std::uint16_t flags = 1;  ///< 1 has vertices, 2 closed, 4 and 8 without start or end caps.
  std::uint8_t lineCount = 2;
  std::vector<Vertex> vertices;
  std::uint64_t style = 0;

  template <class A>
  void Fields(A& a) {
    a.BD(scale), a.RC(justification), a.ThreeBD(base), a.ThreeBD(normal), a.BS(flags), a.RC(lineCount);
    std::uint16_t n = static_cast<std::uint16_t>(vertices.size());
    // The second argument is the fewest bits one vertex can take: three points of three doubles,
    // at two bits each at the least.
    a.ShortCount(n, 18);
    if (a.Reading()) vertices.resize(n);
    for (Vertex& v : vertices) {
      a.ThreeBD(v.position), a.ThreeBD(v.direction), a.ThreeBD(v.miter);
      // lineCount has to be known before the first vertex, as it sizes both lists. With lineCount
      // 2, a vertex reads element, fill, element, fill.
      if (a.Reading()) v.elementParams.resize(lineCount), v.fillParams.resize(lineCount);
      for (std::size_t line = 0; line < lineCount; ++line) {
        Params(a, line < v.elementParams.size() ? &v.elementParams[line] : nullptr);
        Params(a, line < v.fillParams.size() ? &v.fillParams[line] : nullptr);
      }
    }
  }
  template <class A>
  void Handles(A& a) {
    a.H(style, RefCode::HardPointer);
  }

 private:
  // A list of distances; a writer without one for an element writes it empty.
  template <class A>
  static void Params(A& a, std::vector<double>* list) {
    std::uint16_t n = list != nullptr ? static_cast<std::uint16_t>(list->size()) : 0;
    a.ShortCount(n, 2);
    // Null comes only from a writer, since reading has sized both lists to lineCount by then. The
    // count of 0 is already out, so nothing more belongs to this list.
    if (list == nullptr) return;
    if (a.Reading()) list->resize(n);
    for (double& d : *list) a.BD(d);
  }
};

struct ImageFields {
  std::uint32_t classVersion = 0;
  Point3 insertion, uVector{1, 0, 0}, vVector{0, 1, 0};
  Point2 size{1, 1};
  std::uint16_t display = 7;
  bool clipping = false;
  std::uint8_t brightness = 50, contrast = 50, fade = 0;
  std::uint16_t clipType = 1;  ///< 1 a rectangle of two corners, 2 a polygon.
  std::vector<Point2> clip;
  std::uint64_t imageDef = 0, reactor = 0;

  template <class A>
  void Fields(A& a) {
    a.BL(classVersion), a.ThreeBD(insertion), a.ThreeBD(uVector), a.ThreeBD(vVector), a.TwoRD(size);
    a.BS(display), a.B(clipping), a.RC(brightness), a.RC(contrast), a.RC(fade), a.BS(clipType);
    // clipType must come before the corners, because it picks their layout: 1 stores two points
    // with no count, any other value a count and that many points.
    if (clipType == 1) {
      // Both corners are indexed next, so an empty or one-point clip is grown first, on writing as
      // well as on reading.
      if (clip.size() < 2) clip.resize(2);
      a.TwoRD(clip[0]), a.TwoRD(clip[1]);
    } else {
      std::uint32_t n = static_cast<std::uint32_t>(clip.size());
      // A point here is two raw doubles of 64 bits, hence 128.
      a.Count(n, 128);
      if (a.Reading()) clip.resize(n);
      for (Point2& p : clip) a.TwoRD(p);
    }
  }
  template <class A>
  void Handles(A& a) {
    a.H(imageDef, RefCode::HardPointer), a.H(reactor, RefCode::HardOwner);
  }
};

struct ImageDefFields {
  std::uint32_t classVersion = 0;
  Point2 size{1, 1};
  std::string fileName;
  bool loaded = true;
  std::uint8_t resolutionUnits = 0;
  Point2 pixelSize{1, 1};
  template <class A>
  void Fields(A& a) {
    a.BL(classVersion), a.TwoRD(size), a.T(fileName), a.B(loaded), a.RC(resolutionUnits), a.TwoRD(pixelSize);
  }
};

/// The object by which an image definition knows the image that shows it: the image is its owner.
struct ImageDefReactorFields {
  std::uint32_t classVersion = 2;
  template <class A>
  void Fields(A& a) {
    a.BL(classVersion);
  }
};

struct Ole2FrameFields {
  std::uint16_t oleType = 2, mode = 0;
  std::vector<std::uint8_t> data;
  std::uint8_t unknown = 0;
  template <class A>
  void Fields(A& a) {
    a.BS(oleType);
    // Drawings before R2000 have neither mode nor the closing byte, so reading one leaves both
    // members at their defaults.
    if (AtLeast(a.V(), Version::R2000)) a.BS(mode);
    std::uint32_t n = static_cast<std::uint32_t>(data.size());
    a.Count(n, 8);
    a.Bytes(data, n);
    if (AtLeast(a.V(), Version::R2000)) a.RC(unknown);
  }
  // Takes over that one byte from `file`; oleType, mode and data stay as they are.
  void KeepUnmodelled(const Ole2FrameFields& file) { unknown = file.unknown; }
};

/// An entity of an absent application: its class, and its own data and references carried as they are.
struct ProxyFields {
  struct Reference {
    std::uint8_t code = 4;
    std::uint64_t handle = 0;
  };
  std::uint32_t classId = 500, drawingFormat = 0;
  bool fromDxf = false;
  std::vector<std::uint8_t> data;
  std::uint64_t dataBits = 0;
  std::vector<Reference> references;

  template <class A>
  void Fields(A& a) {
    if (AtLeast(a.V(), Version::R2000)) a.BL(classId), a.BL(drawingFormat), a.B(fromDxf);
    // No count is stored before this data, so its length in bits is kept beside it in dataBits.
    a.TailBits(data, dataBits);
  }
  template <class A>
  void Handles(A& a) {
    if (a.Reading()) {
      // The references have no count either: reading goes on until the archive has no more
      // handles.
      while (a.MoreHandles()) {
        Reference r;
        // The code is kept with each handle so that writing gives back the same kind of reference.
        a.AnyH(r.code, r.handle);
        references.push_back(r);
      }
    } else {
      for (Reference& r : references) a.AnyH(r.code, r.handle);
    }
  }
};

}  // namespace mbx::kit::dwg
