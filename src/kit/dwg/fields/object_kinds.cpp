#include "kit/dwg/fields/object_kinds.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "base/byte_cursor.h"
#include "base/code_page.h"
#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/fields/annotation_fields.h"
#include "kit/dwg/fields/application_object_fields.h"
#include "kit/dwg/fields/assoc_fields.h"
#include "kit/dwg/fields/carried_entity_fields.h"
#include "kit/dwg/fields/clip_fields.h"
#include "kit/dwg/fields/colour_object.h"
#include "kit/dwg/fields/field_object_fields.h"
#include "kit/dwg/fields/history_step_fields.h"
#include "kit/dwg/fields/multileader_fields.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/plain_object_fields.h"
#include "kit/dwg/fields/solid_fields.h"
#include "kit/dwg/fields/solid_history_fields.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/fields/surface_fields.h"
#include "kit/dwg/fields/table_content_fields.h"
#include "kit/dwg/fields/table_entity_fields.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/dwg/fields/wipeout_fields.h"

namespace mbx::kit::dwg {
namespace {

template <class F>
std::vector<std::uint8_t> TranslateWith(OpenObject& object, const ObjectFrame& frame, const KindTranslation& t) {
  F fields{};
  const std::uint64_t left = object.Read(fields);
  if (left != 0 || object.HandleBitsLeft() >= 8) {
    throw RunsPastFields(fmt::format("{} {:X} holds more than its field list reads ({} data bits, {} handle bits)",
                                     object.TypeName(), object.Head().handle, left, object.HandleBitsLeft()));
  }
  if constexpr (requires(ObjectFrame & f) { fields.Translate(t, f); }) {
    ObjectFrame translated = frame;
    fields.Translate(t, translated);
    return BuildObject(t.to, t.codePage, translated, fields);
  } else {
    if constexpr (requires { fields.Translate(t); }) fields.Translate(t);
    return BuildObject(t.to, t.codePage, frame, fields);
  }
}

// A field list that says so is written only beside the objects it names.
template <class F>
concept NeedsWhatItNames = requires {
  F::kNeedsWhatItNames;
};

template <class F>
constexpr ObjectKind Listed(std::string_view name, Version since, std::optional<Version> readsFrom = std::nullopt,
                            std::optional<Version> readsUpTo = std::nullopt) {
  return {name, since, &TranslateWith<F>, readsFrom, readsUpTo, NeedsWhatItNames<F>};
}

constexpr ObjectKind Newer(std::string_view name, std::optional<Version> since) { return {name, since, nullptr}; }

constexpr std::optional<Version> kAfterAll = std::nullopt;  // came after 2007

// Sorted by nothing but reading: FindObjectKind searches it whole.
constexpr std::array kKinds = {
    Listed<CarriedDictionaryFields>("DICTIONARY", Version::R14),
    // R14 files that hold this class lay it out otherwise.
    Listed<CarriedDictionaryWithDefaultFields>("ACDBDICTIONARYWDFLT", Version::R2000, Version::R2000),
    Listed<DictionaryVarFields>("DICTIONARYVAR", Version::R14),
    Listed<XrecordFields>("XRECORD", Version::R14),
    Listed<GroupFields>("GROUP", Version::R14),
    Listed<SortEntsTableFields>("SORTENTSTABLE", Version::R14),
    Listed<RasterVariablesFields>("RASTERVARIABLES", Version::R14),
    Listed<WipeoutVariablesFields>("WIPEOUTVARIABLES", Version::R14),
    Listed<BareObjectFields>("ACDBPLACEHOLDER", Version::R2000),
    Listed<LayoutFields>("LAYOUT", Version::R2000),
    Listed<MLineStyleFields>("MLINESTYLE", Version::R14),
    // Materials came with 2004, but later programs save them into R14 and 2000 files, laid out alike.
    Listed<MaterialFields>("MATERIAL", Version::R14),
    // Styles. They came with 2004 and 2007, but later programs save them into R14 files and on, and a save in any of
    // those versions carries them.
    Listed<TableStyleFields>("TABLESTYLE", Version::R14),
    Listed<VisualStyleFields>("VISUALSTYLE", Version::R14),
    Listed<MLeaderStyleFields>("MLEADERSTYLE", Version::R14),
    Listed<ScaleFields>("SCALE", Version::R14),
    Listed<CellStyleMapFields>("CELLSTYLEMAP", Version::R14),
    // A table's content and geometry, which later programs save into files of every version.
    Listed<TableContentFields>("TABLECONTENT", Version::R14),
    Listed<TableGeometryFields>("TABLEGEOMETRY", Version::R14),
    Newer("ACDBSECTIONVIEWSTYLE", kAfterAll),
    Newer("ACDBDETAILVIEWSTYLE", kAfterAll),
    // Entities that the model does not hold: it writes their common part, and their lists the rest.
    Listed<ToleranceFields>("TOLERANCE", Version::R14),
    Listed<WipeoutFields>("WIPEOUT", Version::R14),
    Listed<Solid3dFields>("3DSOLID", Version::R14),
    Listed<ModelerEntityFields>("REGION", Version::R14),
    Listed<TableEntityFields>("ACAD_TABLE", Version::R14),
    // The history of solids. It came with 2007, but later programs save it into R14 files and on.
    Listed<SolidHistoryFields>("ACSH_HISTORY_CLASS", Version::R14),
    Listed<EvaluationGraphFields>("ACAD_EVALUATION_GRAPH", Version::R14),
    Listed<HistoryConeFields>("ACSH_CONE_CLASS", Version::R14),
    Listed<HistorySweepFields>("ACSH_SWEEP_CLASS", Version::R14),
    Listed<HistorySweepFields>("ACSH_EXTRUSION_CLASS", Version::R14),
    Listed<HistoryBoxFields>("ACSH_BOX_CLASS", Version::R14),
    Listed<HistoryBoxFields>("ACSH_WEDGE_CLASS", Version::R14),
    Listed<HistorySphereFields>("ACSH_SPHERE_CLASS", Version::R14),
    Listed<HistoryCylinderFields>("ACSH_CYLINDER_CLASS", Version::R14),
    Listed<HistoryTorusFields>("ACSH_TORUS_CLASS", Version::R14),
    Listed<HistoryPyramidFields>("ACSH_PYRAMID_CLASS", Version::R14),
    Listed<HistoryBrepFields>("ACSH_BREP_CLASS", Version::R14),
    Listed<HistoryRevolveFields>("ACSH_REVOLVE_CLASS", Version::R14),
    Listed<HistoryLoftFields>("ACSH_LOFT_CLASS", Version::R14),
    Listed<HistoryFilletFields>("ACSH_FILLET_CLASS", Version::R14),
    Listed<HistoryChamferFields>("ACSH_CHAMFER_CLASS", Version::R14),
    Listed<HistoryBooleanFields>("ACSH_BOOLEAN_CLASS", Version::R14),
    Listed<PersistentSubentityManagerFields>("ACDBPERSSUBENTMANAGER", Version::R14),
    // Before 2000 a viewport keeps its view in its extended data, where its translation finds and puts it.
    Listed<ViewportFields>("VIEWPORT", Version::R14),
    // The sun came with 2007; later programs save it into R14 files and on.
    Listed<SunFields>("SUN", Version::R14),
    // Named views: the model holds no views, so the save writes the file's, and their table lists them.
    Listed<ViewFields>("VIEW", Version::R14),
    // Surfaces came with 2007; their modeler data says which older versions hold them, and only their 2004 layout
    // is borne out by a drawing.
    Listed<PlaneSurfaceFields>("PLANESURFACE", Version::R14, Version::R2004, Version::R2004),
    Listed<ExtrudedSurfaceFields>("EXTRUDEDSURFACE", Version::R14, Version::R2004, Version::R2004),
    Listed<SweptSurfaceFields>("SWEPTSURFACE", Version::R14, Version::R2004, Version::R2004),
    Listed<RevolvedSurfaceFields>("REVOLVEDSURFACE", Version::R14, Version::R2004, Version::R2004),
    Listed<LoftedSurfaceFields>("LOFTEDSURFACE", Version::R14, Version::R2004, Version::R2004),
    // Entities and what annotative scaling keeps beside them. Multileaders and helixes came with 2007, but later
    // programs save multileaders into R14 files and on, and helixes into 2000 files and on; a multileader's colours
    // are an index alone before 2004.
    Listed<MultiLeaderFields>("MULTILEADER", Version::R14),
    Listed<HelixFields>("HELIX", Version::R2000),
    // A leader's context for a scale came with 2007 too, but later programs save it beside the leader into R14
    // files and on, and it is laid out alike in all of them.
    Listed<LeaderContextFields>("ACDB_LEADEROBJECTCONTEXTDATA_CLASS", Version::R14),
    Newer("ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_TEXTOBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_RADIMOBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_DMDIMOBJECTCONTEXTDATA_CLASS", Version::R2007),
    Newer("ACDB_HATCHSCALECONTEXTDATA_CLASS", Version::R2007),
    // Associative networks, actions and their dependencies.
    Newer("ACDBASSOCNETWORK", kAfterAll),
    Newer("ACDBASSOCACTION", kAfterAll),
    Newer("ACDBASSOCDEPENDENCY", kAfterAll),
    Newer("ACDBASSOCGEOMDEPENDENCY", kAfterAll),
    Newer("ACDBASSOC2DCONSTRAINTGROUP", kAfterAll),
    Newer("ACDBASSOCPERSSUBENTMANAGER", kAfterAll),
    // Subdivision meshes and PDF underlays came with 2010; later programs save them into older files, but no
    // version written here holds them.
    Newer("MESH", kAfterAll),
    Newer("PDFUNDERLAY", kAfterAll),
    Newer("PDFDEFINITION", kAfterAll),
    // Annotation: arc dimensions and lights (entities the model does not hold), a dimension's link to its geometry,
    // and tables of values.
    Listed<CarriedArcDimensionFields>("ARC_DIMENSION", Version::R14),
    // The jogged radius dimension came with 2004.
    Listed<CarriedLargeRadialDimensionFields>("LARGE_RADIAL_DIMENSION", Version::R2004),
    Listed<LightFields>("LIGHT", Version::R14),
    Listed<DimAssocFields>("DIMASSOC", Version::R14),
    Listed<DataTableFields>("DATATABLE", Version::R14),
    // What add-on applications keep through classes of their own, laid out alike in every version since classes
    // came: a document's options, and a layout's print configuration (an entity that no block holds).
    Listed<DocumentOptionsFields>("CSACDOCUMENTOPTIONS", Version::R14),
    Listed<LayoutPrintConfigFields>("LAYOUTPRINTCONFIG", Version::R14),
    // Texts with fields: the fields, and the drawing's list of them. They came with 2004, but later programs save
    // them into older files.
    Listed<FieldFields>("FIELD", Version::R14),
    Listed<FieldListFields>("FIELDLIST", Version::R14),
    // The colour objects that entities of colour books name, which the entity frame names only from 2004 on.
    Listed<ColourObjectFields>("DBCOLOR", Version::R2004),
    // The boundary that clips a block reference, which hangs from the reference's extension dictionary.
    Listed<SpatialFilterFields>("SPATIAL_FILTER", Version::R14),
};

}  // namespace

const ObjectKind* FindObjectKind(std::string_view dxfName) {
  const auto found =
      std::find_if(kKinds.begin(), kKinds.end(), [&](const ObjectKind& k) { return k.dxfName == dxfName; });
  return found != kKinds.end() ? &*found : nullptr;
}

std::span<const ObjectKind> ObjectKinds() { return kKinds; }

XrecordItem::Form XrecordItem::FormOf(int code) {
  auto in = [&](int low, int high) { return code >= low && code <= high; };
  if (in(10, 19) || in(110, 112) || code == 210 || in(1010, 1013)) return Form::Point;
  if (in(0, 4) || in(6, 9) || in(100, 102) || in(300, 309) || in(410, 419) || in(430, 439) || in(470, 479) ||
      code == 999 || in(1000, 1003) || in(1005, 1009)) {
    return Form::Text;
  }
  if (in(20, 59) || in(113, 149) || in(211, 239) || in(460, 469) || in(1014, 1059)) return Form::Real;
  if (in(60, 79) || in(170, 179) || in(270, 279) || in(370, 389) || in(400, 409) || in(1060, 1070)) {
    return Form::Int16;
  }
  if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071) return Form::Int32;
  if (in(280, 299)) return Form::Int8;
  if (in(160, 169)) return Form::Int64;
  if (code == 5 || code == 105 || in(320, 369) || in(390, 399) || in(480, 481)) return Form::Handle;
  if (in(310, 319) || code == 1004) return Form::Binary;
  throw FormatError(fmt::format("group code {} is not one an extension record holds", code));
}

namespace {

// The stored width of a fixed-size value.
std::size_t WidthOf(XrecordItem::Form form) {
  using enum XrecordItem::Form;
  switch (form) {
    case Point:
      return 24;
    case Real:
    case Int64:
    case Handle:
      return 8;
    case Int32:
      return 4;
    case Int16:
      return 2;
    case Int8:
      return 1;
    default:
      return 0;
  }
}

class Bytes {
 public:
  explicit Bytes(const std::vector<std::uint8_t>& data) : data_(data) {}
  bool AtEnd() const { return at_ == data_.size(); }
  std::span<const std::uint8_t> Take(std::size_t n) {
    if (n > data_.size() - at_) {
      throw FormatError(at_, fmt::format("an extension record's values overrun their {} bytes", data_.size()));
    }
    const std::span<const std::uint8_t> taken(data_.data() + at_, n);
    at_ += n;
    return taken;
  }
  std::uint16_t RS() {
    const auto b = Take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t at_ = 0;
};

void PutRS(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF)), out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint64_t HandleValue(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
  return v;
}

}  // namespace

std::vector<XrecordItem> DecodeXrecord(const std::vector<std::uint8_t>& data, bool wideTexts) {
  std::vector<XrecordItem> items;
  Bytes in(data);
  while (!in.AtEnd()) {
    XrecordItem item;
    item.code = static_cast<std::int16_t>(in.RS());
    item.form = XrecordItem::FormOf(item.code);
    if (item.form == XrecordItem::Form::Text) {
      const std::uint16_t length = in.RS();
      if (wideTexts) {
        const auto units = in.Take(std::size_t{length} * 2);
        item.isWide = true;
        for (std::size_t i = 0; i < length; ++i) {
          item.wide.push_back(static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8)));
        }
      } else {
        item.codePage = in.Take(1)[0];
        const auto text = in.Take(length);
        item.bytes.assign(text.begin(), text.end());
      }
    } else if (item.form == XrecordItem::Form::Binary) {
      const auto bytes = in.Take(in.Take(1)[0]);
      item.bytes.assign(bytes.begin(), bytes.end());
    } else {
      const auto bytes = in.Take(WidthOf(item.form));
      item.bytes.assign(bytes.begin(), bytes.end());
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::uint8_t> EncodeXrecord(const std::vector<XrecordItem>& items, bool wideTexts, int windowsCodePage,
                                        std::uint8_t dwgCodePage) {
  std::vector<std::uint8_t> out;
  for (const XrecordItem& item : items) {
    PutRS(out, static_cast<std::uint16_t>(item.code));
    if (item.form == XrecordItem::Form::Text) {
      if (wideTexts) {
        const std::u16string wide =
            item.isWide
                ? item.wide
                : Utf8ToUtf16(DecodeToUtf8(std::span<const std::uint8_t>(item.bytes), CodePage{windowsCodePage}));
        if (wide.size() > 0xFFFF) throw std::length_error("an extension record's text is longer than 65535 units");
        PutRS(out, static_cast<std::uint16_t>(wide.size()));
        for (char16_t u : wide) PutRS(out, static_cast<std::uint16_t>(u));
      } else {
        const std::string narrow = item.isWide ? EncodeNarrow(Utf16ToUtf8(item.wide), windowsCodePage)
                                               : std::string(item.bytes.begin(), item.bytes.end());
        if (narrow.size() > 0xFFFF) throw std::length_error("an extension record's text is longer than 65535 bytes");
        PutRS(out, static_cast<std::uint16_t>(narrow.size()));
        out.push_back(item.isWide ? dwgCodePage : item.codePage);
        out.insert(out.end(), narrow.begin(), narrow.end());
      }
    } else if (item.form == XrecordItem::Form::Binary) {
      out.push_back(static_cast<std::uint8_t>(item.bytes.size()));
      out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    } else {
      out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    }
  }
  return out;
}

void XrecordFields::Translate(const KindTranslation& t) {
  std::vector<XrecordItem> items = DecodeXrecord(data, AtLeast(t.from, Version::R2007));
  // A value that names an object left out names none, as does a reference to it.
  for (XrecordItem& item : items) {
    if (item.form == XrecordItem::Form::Handle && HandleValue(item.bytes) != 0 && !t.written(HandleValue(item.bytes))) {
      std::fill(item.bytes.begin(), item.bytes.end(), 0);
    }
  }
  std::erase_if(refs, [&](const Ref& r) { return r.handle != 0 && !t.written(r.handle); });
  data = EncodeXrecord(items, AtLeast(t.to, Version::R2007), t.codePage, t.dwgCodePage);
}

}  // namespace mbx::kit::dwg
