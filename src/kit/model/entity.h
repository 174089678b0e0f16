#pragma once
// The common properties of every entity and the list of kinds the model knows.
#include <cstdint>
#include <optional>
#include <string>

#include "kit/model/geometry.h"
#include "kit/model/object.h"

namespace mbx::kit {

enum class EntityKind : std::uint8_t {
  Line,
  Point,
  Circle,
  Arc,
  Ellipse,
  Spline,
  Text,
  MText,
  Insert,  ///< also MINSERT: an insert with more than one row or column
  Attrib,
  AttDef,
  LwPolyline,
  Polyline,  ///< 2-D and 3-D polylines, polyface and polygon meshes: the flags tell them apart
  MLine,
  Dimension,
  Hatch,
  Face3d,
  Solid,
  Trace,
  Leader,
  Ray,
  XLine,
  Shape,
  Image,
  Ole2Frame,
  Proxy,
  Unknown,  ///< any other entity, carried through as tags
};

/// The DXF entity name of a kind ("LINE"); Unknown has none of its own.
const char* EntityKindName(EntityKind kind);

/// Colour of an entity or layer: an index (0 by block, 256 by layer, 1-255 palette) and optionally a true colour.
struct Color {
  std::int16_t index = 256;
  std::optional<std::uint32_t> rgb;  ///< 0xRRGGBB
  std::string name;                  ///< a colour-book name, if any
  friend bool operator==(const Color&, const Color&) = default;
  static Color ByLayer() { return {}; }
  static Color ByBlock() { return {0, {}, {}}; }
  static Color Index(std::int16_t i) { return {i, {}, {}}; }
};

enum class LineWeight : std::int16_t { ByLayer = -1, ByBlock = -2, Default = -3 };

/// Base of every entity. Layer and linetype are held by name, case preserved, as drawings name them.
struct Entity : ObjectBase {
  explicit Entity(EntityKind k) : kind(k) {}
  virtual ~Entity() = default;
  Entity(const Entity&) = default;
  Entity& operator=(const Entity&) = default;

  EntityKind kind;
  bool paperSpace = false;
  bool invisible = false;
  std::int16_t lineWeight = static_cast<std::int16_t>(LineWeight::ByLayer);
  Color color;
  double linetypeScale = 1.0;
  std::string layer = "0";
  std::string linetype = "ByLayer";

  /// A deep copy of the entity with its own extras.
  virtual std::unique_ptr<Entity> Clone() const = 0;
};

template <class Derived, EntityKind K>
struct EntityOf : Entity {
  static constexpr EntityKind kKind = K;
  EntityOf() : Entity(K) {}
  std::unique_ptr<Entity> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

/// The entity as its concrete type, or null when it is of another kind.
template <class T>
T* As(Entity* e) {
  return e && e->kind == T::kKind ? static_cast<T*>(e) : nullptr;
}
template <class T>
const T* As(const Entity* e) {
  return e && e->kind == T::kKind ? static_cast<const T*>(e) : nullptr;
}

}  // namespace mbx::kit
