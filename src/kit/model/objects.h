/*
 * Gives non-graphical objects one polymorphic base with a kind tag, which each concrete type's
 * constructor sets from its own kKind. Code that holds a DbObject pointer calls As() to get the
 * concrete type back: it compares the tag and then casts statically. The constructors also set the
 * DXF name, except for unknown objects, where it starts empty.
 */
#pragma once
// Non-graphical objects: dictionaries, layouts, multiline styles, image definitions, and every other object carried
// through as tags.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/model/entity.h"

namespace mbx::kit {

enum class ObjectKind : std::uint8_t { Dictionary, Layout, MLineStyle, ImageDef, Unknown };

// ObjectBase has no virtual destructor, so an object on the heap must be deleted through DbObject
// or its own type, not through ObjectBase.
struct DbObject : ObjectBase {
  explicit DbObject(ObjectKind k) : kind(k) {}
  virtual ~DbObject() = default;
  // With this and the destructor declared there is no implicit move constructor, so moving an
  // object still copies this base part, extras included.
  DbObject(const DbObject&) = default;
  ObjectKind kind;
  std::string dxfName;  // "DICTIONARY", "XRECORD", ...
};

struct Dictionary : DbObject {
  static constexpr ObjectKind kKind = ObjectKind::Dictionary;
  Dictionary() : DbObject(kKind) { dxfName = "DICTIONARY"; }
  struct Entry {
    std::string name;
    Handle object;
  };
  bool hardOwner = false;  // entries written with 360, else 350
  std::int16_t cloning = 1;
  // Set adds no second entry for a name, but a direct push_back can; Find then returns the first.
  std::vector<Entry> entries;  // in file order
  Handle Find(std::string_view name) const;
  void Set(std::string name, Handle object);
};

/// A layout (model or a paper sheet). Plot settings are kept as read in extras.
struct Layout : DbObject {
  static constexpr ObjectKind kKind = ObjectKind::Layout;
  Layout() : DbObject(kKind) { dxfName = "LAYOUT"; }
  std::string name;
  std::int16_t flags = 1;
  std::int16_t tabOrder = 0;
  Handle blockRecord;
  Handle lastViewport;
  Point2 limitsMin{0, 0}, limitsMax{420, 297};
  // Minimum above maximum marks an empty box: extending it by a first point with x = 5 gives 5 for
  // both ends.
  Point3 extentsMin{1e20, 1e20, 1e20}, extentsMax{-1e20, -1e20, -1e20};
};

struct MLineStyle : DbObject {
  static constexpr ObjectKind kKind = ObjectKind::MLineStyle;
  MLineStyle() : DbObject(kKind) { dxfName = "MLINESTYLE"; }
  struct Element {
    double offset = 0;
    std::int16_t color = 256;
    std::string linetype = "BYLAYER";
  };
  std::string name = "STANDARD";
  std::int16_t flags = 0;
  std::string description;
  std::int16_t fillColor = 256;
  // Both are a quarter turn, 90 degrees.
  double startAngle = 1.5707963267948966, endAngle = 1.5707963267948966;  // radians
  // Two lines, half a unit either side of the axis and so one unit apart before scaling.
  std::vector<Element> elements{{0.5, 256, "BYLAYER"}, {-0.5, 256, "BYLAYER"}};
};

struct ImageDef : DbObject {
  static constexpr ObjectKind kKind = ObjectKind::ImageDef;
  ImageDef() : DbObject(kKind) { dxfName = "IMAGEDEF"; }
  std::int32_t classVersion = 0;
  std::string fileName;
  Point2 sizePixels{1, 1};
  Point2 pixelSize{1, 1};
  std::int16_t loaded = 1;
  std::int16_t resolutionUnits = 0;
  template <class A>
  void Fields(A& a) {
    a.Subclass("AcDbRasterImageDef");
    // Each number is the DXF group code of the field beside it, so the pairs must stay together.
    a(90, classVersion), a(1, fileName), a(10, sizePixels), a(11, pixelSize), a(280, loaded);
    a(281, resolutionUnits);
  }
};

/// Any other object; everything after its common part is in extras.
struct UnknownObject : DbObject {
  static constexpr ObjectKind kKind = ObjectKind::Unknown;
  UnknownObject() : DbObject(kKind) {}
};

// Null or another kind gives null: a Layout asked for as a Dictionary does. The cast relies on
// kind matching the real type, so kind must not be changed after construction.
template <class T>
T* As(DbObject* o) {
  return o && o->kind == T::kKind ? static_cast<T*>(o) : nullptr;
}
template <class T>
const T* As(const DbObject* o) {
  return o && o->kind == T::kKind ? static_cast<const T*>(o) : nullptr;
}

}  // namespace mbx::kit
