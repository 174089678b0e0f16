/*
 * Turns the field lists of surfaces into tags and reads such tags back. A surface's tags fall into
 * two parts at the AcDbSurface marker: the modeler data before it is left to the functions for
 * solids, and the rest is handled here, kind by kind, through a visit of the variant. `Writer` and
 * `Reader` hold the pieces that several kinds share. Group codes recur with different meanings
 * within one surface, so the order of the calls decides what a value is, and the two directions
 * must be changed together.
 */
#include "kit/dwg/tags/surface_tags.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/entity_tags.h"
#include "kit/dwg/tags/solids.h"
#include "kit/dwg/tags/tag_cursor.h"

namespace mbx::kit::dwg {
namespace {

// The bytes that one tag of binary data holds, as DXF files give them.
constexpr std::size_t kChunkBytes = 127;

// Appends to a list that the caller owns and goes on filling itself, so the tags stand in the
// order of the calls. The list must outlive the writer.
class Writer {
 public:
  explicit Writer(kit::TagList& tags) : tags_(tags) {}

  void Real(int code, double v) { tags_.emplace_back(code, v); }
  void Int(int code, std::int64_t v) { tags_.emplace_back(code, v); }
  void Flag(int code, bool v) { tags_.emplace_back(code, v ? 1 : 0); }
  // The coordinates lie ten codes apart: a point of code 11 goes as 11, 21 and 31.
  void Point(int code, const Point3& p) { Real(code, p.x), Real(code + 10, p.y), Real(code + 20, p.z); }
  // All values go under the one code, so only their order tells a reader which element each one
  // is.
  void Matrix(int code, const SurfaceMatrix& m) {
    for (double v : m) Real(code, v);
  }
  // Both numbers go under code 90, the type first. The bytes follow in pieces of at most 127, so
  // 300 bytes make tags of 127, 127 and 46, and an entity without bits makes no 310 at all.
  void Source(const SourceEntity& e) {
    Int(90, e.type), Int(90, e.bitCount);
    for (std::size_t at = 0; at < e.bits.size(); at += kChunkBytes) {
      const auto from = e.bits.begin() + static_cast<std::ptrdiff_t>(at);
      const auto to = e.bits.begin() + static_cast<std::ptrdiff_t>(std::min(e.bits.size(), at + kChunkBytes));
      tags_.emplace_back(310, std::string(from, to), kit::Tag::Kind::Binary);
    }
  }
  // The options that extruded and swept surfaces share, but for their matrices of the sweep and the path.
  void Options(const SweepOptions& o) {
    // The codes do not rise steadily: 48 and 49 come before the matrices of 46 and 47.
    // `Reader::Options` asks for them in this same order.
    Real(42, o.draftAngle), Real(43, o.draftStartDistance), Real(44, o.draftEndDistance), Real(45, o.twistAngle);
    Real(48, o.scaleFactor), Real(49, o.alignAngle);
    Matrix(46, o.sweepTransform), Matrix(47, o.pathTransform);
    Flag(290, o.solid), Int(70, o.alignment), Int(71, o.alignmentMode);
    Flag(292, o.alignStart), Flag(293, o.bank), Flag(294, o.basePointSet);
    Flag(295, o.sweepTransformComputed), Flag(296, o.pathTransformComputed);
    Point(11, o.twistReference);
  }

 private:
  kit::TagList& tags_;
};

// Shares its cursor with `SurfaceOfTags`, which takes single values from it between these calls.
// Each call moves the common position on, so none can be reordered on its own.
class Reader {
 public:
  explicit Reader(TagCursor& c) : c_(c) {}

  void Matrix(int code, SurfaceMatrix& m) {
    for (double& v : m) v = c_.Real(code);
  }
  void Source(SourceEntity& e) {
    e.type = static_cast<std::uint32_t>(c_.Integer(90));
    const std::int64_t bits = c_.Integer(90);
    // Checked while the number is still 64 bits wide, before it is narrowed. The bound is what the
    // remaining tags could hold at 127 bytes each: with 3 tags left, 3 * 127 * 8 = 3048 bits.
    if (bits < 0 || bits > std::int64_t{kChunkBytes} * 8 * static_cast<std::int64_t>(c_.Left())) {
      throw std::runtime_error(
          fmt::format("the {} {:X} gives {} bits of an entity it was made from, which the tags "
                      "that follow cannot hold",
                      c_.Kind(), c_.Handle(), bits));
    }
    e.bitCount = static_cast<std::uint32_t>(bits);
    e.bits.clear();
    // The pieces end at the first tag of another code. They may be shorter than 127 bytes, as only
    // their total is checked below.
    while (c_.At(310)) {
      const kit::Tag& t = c_.Take(310);
      e.bits.insert(e.bits.end(), t.text.begin(), t.text.end());
    }
    // The last byte may be partly filled, so the bits are rounded up to bytes: 20 bits need (20 +
    // 7) / 8 = 3.
    if (e.bits.size() != (e.bitCount + 7) / 8) {
      throw std::runtime_error(fmt::format("the {} {:X} gives {} bytes of an entity it was made from of {} bits",
                                           c_.Kind(), c_.Handle(), e.bits.size(), e.bitCount));
    }
  }
  void Options(SweepOptions& o) {
    o.draftAngle = c_.Real(42), o.draftStartDistance = c_.Real(43), o.draftEndDistance = c_.Real(44);
    o.twistAngle = c_.Real(45), o.scaleFactor = c_.Real(48), o.alignAngle = c_.Real(49);
    Matrix(46, o.sweepTransform), Matrix(47, o.pathTransform);
    o.solid = c_.Flag(290), o.alignment = static_cast<std::uint16_t>(c_.Integer(70));
    o.alignmentMode = static_cast<std::uint16_t>(c_.Integer(71));
    o.alignStart = c_.Flag(292), o.bank = c_.Flag(293), o.basePointSet = c_.Flag(294);
    o.sweepTransformComputed = c_.Flag(295), o.pathTransformComputed = c_.Flag(296);
    o.twistReference = c_.Point(11);
  }

 private:
  TagCursor& c_;
};

// Gives the part that all kinds have, whichever one the variant holds. This compiles only while
// each alternative converts to `SurfaceFields`, and the reference points into `f`, so it must not
// outlive it.
const SurfaceFields& Common(const AnySurfaceFields& f) {
  return std::visit([](const auto& s) -> const SurfaceFields& { return s; }, f);
}

// The tags of the surface's modeler data, those before the AcDbSurface marker, and those after it.
std::pair<kit::TagList, kit::TagList> Parted(const kit::TagList& tags) {
  // The marker itself opens the second list. Without a marker all tags count as modeler data and
  // the second list is empty.
  const auto marker = std::find_if(tags.begin(), tags.end(),
                                   [](const kit::Tag& t) { return t.code == 100 && t.text == "AcDbSurface"; });
  return {kit::TagList(tags.begin(), marker), kit::TagList(marker, tags.end())};
}

}  // namespace

// The name must match exactly, in capitals. The list returned has its default values and serves
// `SurfaceOfTags` to choose the alternative that it then fills.
std::optional<AnySurfaceFields> SurfaceFieldsOf(std::string_view dxfName) {
  if (dxfName == "PLANESURFACE") return PlaneSurfaceFields{};
  if (dxfName == "EXTRUDEDSURFACE") return ExtrudedSurfaceFields{};
  if (dxfName == "SWEPTSURFACE") return SweptSurfaceFields{};
  if (dxfName == "REVOLVEDSURFACE") return RevolvedSurfaceFields{};
  if (dxfName == "LOFTEDSURFACE") return LoftedSurfaceFields{};
  return std::nullopt;
}

// Lets a caller find out before writing that `SurfaceTags` will leave something out.
bool HasSecondBody(const AnySurfaceFields& f) { return !Common(f).second.empty; }

kit::TagList SurfaceTags(const AnySurfaceFields& f, Version from, Version to) {
  const SurfaceFields& common = Common(f);
  kit::TagList tags = ShapeTags(common.shape, from, to);
  Writer w(tags);
  // Follows the modeler data at once, since `Parted` splits the tags at this marker when they are
  // read back.
  tags.emplace_back(100, "AcDbSurface");
  w.Int(71, common.uIsolines), w.Int(72, common.vIsolines);
  std::visit(
      [&](const auto& s) {
        using F = std::decay_t<decltype(s)>;
        // The branch is chosen at compile time for each alternative, so it can name fields that
        // the other kinds lack. A kind without a branch of its own would fall to the last one and
        // be marked as a plane surface.
        if constexpr (std::is_same_v<F, ExtrudedSurfaceFields>) {
          tags.emplace_back(100, "AcDbExtrudedSurface");
          w.Source(s.profile);
          w.Point(10, s.sweepVector);
          w.Matrix(40, s.transform);
          w.Options(s.options);
        } else if constexpr (std::is_same_v<F, SweptSurfaceFields>) {
          tags.emplace_back(100, "AcDbSweptSurface");
          // The two entities stand one after the other with no count or name, so the first is the
          // profile by position alone.
          w.Source(s.profile), w.Source(s.path);
          w.Matrix(40, s.profileTransform), w.Matrix(41, s.pathTransform);
          w.Options(s.options);
        } else if constexpr (std::is_same_v<F, RevolvedSurfaceFields>) {
          tags.emplace_back(100, "AcDbRevolvedSurface");
          w.Source(s.profile);
          w.Point(10, s.axisPoint), w.Point(11, s.axisDirection);
          w.Real(40, s.revolveAngle), w.Real(41, s.startAngle);
          w.Matrix(42, s.profileTransform);
          // Here 43 is the draft angle, while in `Options` 42 is the angle and 43 the start
          // distance, so the shared method cannot serve this kind.
          w.Real(43, s.draftAngle), w.Real(44, s.draftStartDistance), w.Real(45, s.draftEndDistance);
          w.Real(46, s.twistAngle);
          w.Flag(290, s.solid), w.Flag(291, s.closeToAxis);
        } else if constexpr (std::is_same_v<F, LoftedSurfaceFields>) {
          tags.emplace_back(100, "AcDbLoftedSurface");
          w.Matrix(40, s.transform);
          // These counts come before the first entity, because the entities do not say which of
          // the two lists they belong to.
          w.Int(90, static_cast<std::int64_t>(s.crossSections.size()));
          w.Int(91, static_cast<std::int64_t>(s.guides.size()));
          for (const SourceEntity& e : s.crossSections) w.Source(e);
          for (const SourceEntity& e : s.guides) w.Source(e);
          w.Flag(298, s.hasPath);
          if (s.hasPath) w.Source(s.path);
          w.Int(70, s.normals);
          w.Real(41, s.startDraftAngle), w.Real(42, s.endDraftAngle);
          w.Real(43, s.startDraftMagnitude), w.Real(44, s.endDraftMagnitude);
          w.Flag(290, s.arcLengthParameters), w.Flag(291, s.noTwist), w.Flag(292, s.alignDirection);
          w.Flag(293, s.simpleSurfaces), w.Flag(294, s.closedSurfaces), w.Flag(295, s.solid);
          w.Flag(296, s.ruledSurface), w.Flag(297, s.virtualGuide);
        } else {
          // A plane surface has no values of its own and ends with its marker.
          tags.emplace_back(100, "AcDbPlaneSurface");
        }
      },
      f);
  return tags;
}

AnySurfaceFields SurfaceOfTags(const kit::UnknownEntity& surface, const kit::Database& db, Version v) {
  std::optional<AnySurfaceFields> found = SurfaceFieldsOf(surface.dxfName);
  // The kind is taken from the entity's name and not from its subclass markers.
  if (!found) throw std::runtime_error(fmt::format("the {} {:X} is no surface", surface.dxfName, surface.handle.value));
  AnySurfaceFields f = std::move(*found);
  auto [modeler, own] = Parted(surface.extras ? surface.extras->unknownTags : kit::TagList{});
  // The modeler data, read as a region's: a surface names no history.
  kit::UnknownEntity shape;
  // The handle goes along because `ShapeOfTags` may have to look up binary modeler data under it.
  shape.dxfName = surface.dxfName, shape.handle = surface.handle;
  shape.Extras().unknownTags = std::move(modeler);
  const ModelerData data = ShapeOfTags(shape, db, v).shape;
  kit::UnknownEntity rest;
  rest.dxfName = surface.dxfName, rest.handle = surface.handle;
  rest.Extras().unknownTags = std::move(own);
  TagCursor c(rest, surface.dxfName);
  Reader r(c);
  std::visit(
      [&](auto& s) {
        using F = std::decay_t<decltype(s)>;
        s.shape = data;
        // The tags carry one body only, so the second is set to its default.
        s.second = ModelerData{};
        s.uIsolines = static_cast<std::uint16_t>(c.Integer(71)),
        s.vIsolines = static_cast<std::uint16_t>(c.Integer(72));
        if constexpr (std::is_same_v<F, ExtrudedSurfaceFields>) {
          r.Source(s.profile);
          s.sweepVector = c.Point(10);
          r.Matrix(40, s.transform);
          r.Options(s.options);
        } else if constexpr (std::is_same_v<F, SweptSurfaceFields>) {
          r.Source(s.profile), r.Source(s.path);
          r.Matrix(40, s.profileTransform), r.Matrix(41, s.pathTransform);
          r.Options(s.options);
        } else if constexpr (std::is_same_v<F, RevolvedSurfaceFields>) {
          r.Source(s.profile);
          s.axisPoint = c.Point(10), s.axisDirection = c.Point(11);
          s.revolveAngle = c.Real(40), s.startAngle = c.Real(41);
          r.Matrix(42, s.profileTransform);
          s.draftAngle = c.Real(43), s.draftStartDistance = c.Real(44), s.draftEndDistance = c.Real(45);
          s.twistAngle = c.Real(46);
          s.solid = c.Flag(290), s.closeToAxis = c.Flag(291);
        } else if constexpr (std::is_same_v<F, LoftedSurfaceFields>) {
          r.Matrix(40, s.transform);
          // Each entity takes at least its two counts.
          s.crossSections.resize(CountWithin(c.Kind(), c.Handle(), c.Integer(90), c.Left(), "cross sections", 2));
          s.guides.resize(CountWithin(c.Kind(), c.Handle(), c.Integer(91), c.Left(), "guides", 2));
          // The sizes set above are all that separates the cross sections from the guides.
          for (SourceEntity& e : s.crossSections) r.Source(e);
          for (SourceEntity& e : s.guides) r.Source(e);
          s.hasPath = c.Flag(298);
          if (s.hasPath) r.Source(s.path);
          s.normals = static_cast<std::uint16_t>(c.Integer(70));
          s.startDraftAngle = c.Real(41), s.endDraftAngle = c.Real(42);
          s.startDraftMagnitude = c.Real(43), s.endDraftMagnitude = c.Real(44);
          s.arcLengthParameters = c.Flag(290), s.noTwist = c.Flag(291), s.alignDirection = c.Flag(292);
          s.simpleSurfaces = c.Flag(293), s.closedSurfaces = c.Flag(294), s.solid = c.Flag(295);
          s.ruledSurface = c.Flag(296), s.virtualGuide = c.Flag(297);
        }
      },
      f);
  // Comes after the last field of every kind, since a tag still left at this point has no field to
  // go to.
  c.End();
  return f;
}

}  // namespace mbx::kit::dwg
