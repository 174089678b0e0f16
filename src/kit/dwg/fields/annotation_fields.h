#pragma once

// The own fields of annotation and scene objects that the model does not hold and that a save in another version
// carries across through their lists: arc dimensions and lights (entities, under the common part the model writes)
// and data tables. Each list is checked against every object of its kind in the real drawings, read and written
// again in its own version.

#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/byte_cursor.h"
#include "kit/dwg/fields/dimension_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// An arc dimension as it crosses a change of version. R14 keeps no measurement, which every later version holds: one
/// moved up takes the length of the arc it measures. Its arrows may be flipped from 2007 on, which no earlier version
/// can say: such a dimension is left out of an earlier one.
struct CarriedArcDimensionFields : ArcDimensionFields {
  void Translate(const KindTranslation& t) {
    DimensionFields& d = dimension;
    if (!AtLeast(t.from, Version::R2000) && AtLeast(t.to, Version::R2000)) d.measurement = ArcLength();
    if (!AtLeast(t.to, Version::R2007) && (d.unknown || d.flipArrow1 || d.flipArrow2)) {
      throw NotHeld(fmt::format("the arc dimension {:X} has a flipped arrow, which a DWG {} drawing cannot hold",
                                t.handle, VersionName(t.to)));
    }
  }
  /// The length of the arc between the start and end parameters, about the centre through the arc's first end.
  double ArcLength() const {
    constexpr double kTurn = 6.283185307179586;
    const double radius = std::hypot(point13.x - point15.x, point13.y - point15.y, point13.z - point15.z);
    double sweep = std::fmod(endParameter - startParameter, kTurn);
    if (sweep < 0) sweep += kTurn;
    return radius * sweep;
  }
};

/// A jogged radius dimension as it crosses a change of version. Its arrows may be flipped from 2007 on, which 2004
/// cannot say: such a dimension is left out of 2004.
struct CarriedLargeRadialDimensionFields : LargeRadialDimensionFields {
  void Translate(const KindTranslation& t) {
    const DimensionFields& d = dimension;
    if (!AtLeast(t.to, Version::R2007) && (d.unknown || d.flipArrow1 || d.flipArrow2)) {
      throw NotHeld(
          fmt::format("the jogged radius dimension {:X} has a flipped arrow, which a DWG {} drawing cannot hold",
                      t.handle, VersionName(t.to)));
    }
  }
};

/// A light of a scene: a distant, point or spot light, where it stands and what it lights, how it fades and the
/// shadows it casts.
struct LightFields {
  std::uint32_t classVersion = 1;
  StoredText name;
  std::uint32_t type = 2;  ///< 1 distant, 2 point, 3 spot
  bool on = true;
  StyleColour colour;  ///< the index alone before 2004, beside a colour word from then on
  bool plotGlyph = false;
  double intensity = 1;
  Point3 position, target;
  std::uint32_t attenuation = 0;  ///< 0 none, 1 inverse linear, 2 inverse square
  bool useLimits = false;
  double limitStart = 1, limitEnd = 10;
  double hotspot = 0, falloff = 0;  ///< the cone of a spot light, in radians
  bool castsShadows = true;
  std::uint32_t shadowType = 0;  ///< 0 ray traced, 1 mapped
  std::uint16_t shadowMapSize = 256;
  std::uint8_t shadowSoftness = 1;

  template <class A>
  void Fields(A& a) {
    a.BL(classVersion), a.T(name), a.BL(type), a.B(on);
    colour.Fields(a);
    a.B(plotGlyph), a.BD(intensity), a.ThreeBD(position), a.ThreeBD(target), a.BL(attenuation), a.B(useLimits);
    a.BD(limitStart), a.BD(limitEnd), a.BD(hotspot), a.BD(falloff), a.B(castsShadows), a.BL(shadowType);
    a.BS(shadowMapSize), a.RC(shadowSoftness);
  }
  void Translate(const KindTranslation& t) { MoveColours({&colour}, t, "light"); }
};

/// A table of typed values, column by column. Each column holds one kind of value for every row: numbers and texts
/// among the data, references to objects among the handles.
struct DataTableFields {
  /// The kinds of value a column holds, as the file numbers them.
  enum class CellType : std::uint32_t {
    Integer = 1,
    Real = 2,
    Text = 3,
    Object = 5,
    HardOwner = 6,
    SoftOwner = 7,
    HardPointer = 8,
    SoftPointer = 9,
  };
  struct Reference {
    std::uint8_t code = 0;
    std::uint64_t handle = 0;
  };
  using Cell = std::variant<std::int32_t, double, StoredText, Reference>;
  struct Column {
    std::uint32_t type = 0;
    StoredText name;
    std::vector<Cell> cells;
  };

  std::uint16_t flags = 0;
  std::uint32_t rows = 0;
  StoredText name;
  std::vector<Column> columns;

  static bool IsReference(std::uint32_t type) {
    return type >= static_cast<std::uint32_t>(CellType::Object) &&
           type <= static_cast<std::uint32_t>(CellType::SoftPointer);
  }

  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(columns.size());
    a.BS(flags), a.Count(count, 2), a.BL(rows), a.T(name);
    if (a.Reading()) columns.assign(count, {});
    std::uint32_t references = 0;
    for (Column& c : columns) {
      a.BL(c.type), a.T(c.name);
      if (IsReference(c.type)) {
        // The references of every column lie among the handles: all of them together must fit there.
        if (references > std::numeric_limits<std::uint32_t>::max() - rows) {
          throw FormatError("a data table names more objects than a file can hold");
        }
        references += rows;
        a.HandleCount(references);
        if (a.Reading()) c.cells.assign(rows, Reference{});
        continue;
      }
      CheckType(c.type);
      // Cells are read one by one, so that a row count that the data cannot bear ends the read at the data's end.
      for (std::uint32_t row = 0; row < rows; ++row) {
        if (a.Reading()) c.cells.push_back(EmptyCell(static_cast<CellType>(c.type)));
        Cell& cell = c.cells.at(row);
        switch (static_cast<CellType>(c.type)) {
          case CellType::Integer:
            a.BL(std::get<std::int32_t>(cell));
            break;
          case CellType::Real:
            a.BD(std::get<double>(cell));
            break;
          case CellType::Text:
            a.T(std::get<StoredText>(cell));
            break;
          default:
            break;
        }
      }
    }
  }
  template <class A>
  void Handles(A& a) {
    for (Column& c : columns) {
      if (!IsReference(c.type)) continue;
      for (Cell& cell : c.cells) {
        Reference& r = std::get<Reference>(cell);
        a.AnyH(r.code, r.handle);
      }
    }
  }
  /// A cell that names an object not written names none.
  void Translate(const KindTranslation& t) {
    for (Column& c : columns) {
      if (!IsReference(c.type)) continue;
      for (Cell& cell : c.cells) {
        Reference& r = std::get<Reference>(cell);
        if (r.handle != 0 && !t.written(r.handle)) r.handle = 0;
      }
    }
  }

 private:
  static void CheckType(std::uint32_t type) {
    if (type < static_cast<std::uint32_t>(CellType::Integer) || type > static_cast<std::uint32_t>(CellType::Text)) {
      throw FormatError(fmt::format("a data table column holds values of kind {}, which its list does not read", type));
    }
  }
  static Cell EmptyCell(CellType type) {
    if (type == CellType::Integer) return std::int32_t{0};
    if (type == CellType::Real) return 0.0;
    return StoredText{};
  }
};

}  // namespace mbx::kit::dwg
