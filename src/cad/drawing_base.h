#pragma once
// What drawings of every format answer alike, each over its own format's tables and extent.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "cad/cad_drawing.h"
#include "cad/color_tables.h"

namespace mbx::cad {

/// The tables a drawing format brings to the translations: its colour palette, the codes of its entity type names,
/// and the entity type that its export gives each kind of host geometry.
struct DrawingFormatTables {
  const std::array<Rgb, 256>* palette;
  std::int32_t (*typeNameToCode)(std::string_view name);
  std::int32_t (*entityTypeOfGeometry)(const host::geometry::Geometry* g);
};

/// A drawing of one format that answers the queries every format answers the same way. Both extent queries take
/// the extent the format computes, anew on every call: an export keeps adding to the drawing, so an extent kept
/// from the open would leave out what was added since. The colour and type translations look in the format's own
/// tables, never in another format's.
class CadDrawingBase : public CadDrawing {
 public:
  bool GetExtent(host::WKSEnvelope& envelope, double& zMin, double& zMax) final;
  bool GetExtent(DrawingExtent& extent) final { return ComputeExtent(extent); }
  bool GetDrawingExtent(host::geometry::Geometry& g) final;
  bool ColorIndexToRgb(std::int16_t index, std::uint32_t& rgb) const final;
  std::int32_t TypeNameToCode(std::string_view name) const final;
  std::int32_t GeometryTypeToEntityType(const host::geometry::Geometry* g) const final;

 protected:
  explicit CadDrawingBase(const DrawingFormatTables& tables) : tables_(tables) {}

  /// The extent of what the entity walk hands out, one entity at a time (DrawingExtent::AddEntity); false when the
  /// drawing is closed or nothing in it has one.
  virtual bool ComputeExtent(DrawingExtent& extent) = 0;

  /// Reads `source` into a temporary drawing of the kind and writes it to `target`; the calling drawing is untouched.
  template <class Drawing>
  static bool OpenAndSaveThrough(const std::filesystem::path& target, const std::filesystem::path& source) {
    Drawing temporary;
    return temporary.Open(source, false) && temporary.SaveDrawingAs(target);
  }

 private:
  DrawingFormatTables tables_;
};

}  // namespace mbx::cad
