#include "cad/dgn/cad_dgn_entity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "base/code_page.h"
#include "base/number_text.h"
#include "cad/cad_drawing.h"
#include "cad/color_tables.h"
#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/dgn/dgn_export.h"
#include "cad/dgn/dgn_shape_sink.h"
#include "cad/dgn/v7_text_node.h"
#include "cad/type_names.h"
#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/linkage.h"
#include "dgn/core/rotation.h"
#include "dgn/core/text_layout.h"
#include "dgn/elements/cell_header.h"
#include "dgn/elements/reference_attachment.h"
#include "dgn/elements/shared_cell.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/text_element.h"
#include "dgn/elements/text_node.h"
#include "kit/model/text_layout.h"

namespace mbx::cad {

namespace {

using dgn::ElementCast;
namespace el = dgn::elements;

constexpr std::uint16_t kTextNodeType = 7;
constexpr std::uint16_t kComplexStringType = 12;
constexpr std::uint16_t kComplexShapeType = 14;
constexpr std::int32_t kDgnTextCode = 17 + kDgnTypeBase;

// The string of a text element; empty for every other kind.
std::string TextOf(const dgn::DgnElement& element) {
  if (const auto* t = ElementCast<el::DgnText2d>(&element)) return t->Utf8();
  if (const auto* t = ElementCast<el::DgnText3d>(&element)) return t->Utf8();
  return {};
}

double SnappedZAngle(dgn::Quaternion q) {
  for (double* v : {&q.w, &q.x, &q.y, &q.z}) {
    if (std::isnan(*v) || std::fabs(*v) < 1e-12) *v = 0.0;
  }
  return dgn::QuaternionToAngles(q).a0;
}

// The turn of a matrix whose rows are the images of the X, Y and Z axes. Cells may be scaled, even unevenly, and
// mirrored: each axis is normalised first, and a mirrored Z axis is turned back, so that the quaternion has unit
// length and the angle is that of the X axis.
dgn::Quaternion TurnOfAxes(dgn::Point3d xAxis, dgn::Point3d yAxis, dgn::Point3d zAxis) {
  auto unit = [](dgn::Point3d& v, const dgn::Point3d& fallback) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!std::isfinite(length) || length < 1e-12) {
      v = fallback;
    } else {
      v = {v.x / length, v.y / length, v.z / length};
    }
  };
  unit(xAxis, {1, 0, 0});
  unit(yAxis, {0, 1, 0});
  unit(zAxis, {0, 0, 1});
  // A right-handed frame: Z from X and Y, so a mirror does not give a quaternion of a reflection.
  const dgn::Point3d z{xAxis.y * yAxis.z - xAxis.z * yAxis.y, xAxis.z * yAxis.x - xAxis.x * yAxis.z,
                       xAxis.x * yAxis.y - xAxis.y * yAxis.x};
  const double zLength = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
  if (zLength > 1e-12) zAxis = {z.x / zLength, z.y / zLength, z.z / zLength};
  dgn::Matrix4 m;
  const dgn::Point3d axes[3] = {xAxis, yAxis, zAxis};
  for (int row = 0; row < 3; ++row) {
    m(row, 0) = axes[row].x;
    m(row, 1) = axes[row].y;
    m(row, 2) = axes[row].z;
  }
  dgn::Quaternion q = dgn::MatrixToQuaternion(m);
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (n > 1e-12) q = {q.w / n, q.x / n, q.y / n, q.z / n};
  return q;
}

// The orientation of a cell header or a shared cell instance; none for other kinds. A cell header stores its
// matrix column after column, the images of the axes one after the other; a shared cell instance stores the matrix
// that turns column vectors row by row, so there the images of the axes are its columns.
std::optional<dgn::Quaternion> CellRotation(const dgn::DgnElement& element) {
  auto stored = [](const auto& m, std::size_t n, std::size_t axis) {
    dgn::Point3d v{m[axis * n], m[axis * n + 1], 0.0};
    if (n == 3) v.z = m[axis * n + 2];
    return v;
  };
  if (const auto* cell = ElementCast<el::DgnCellHeader2d>(&element)) {
    const auto& m = cell->GetBody().matrix;
    return TurnOfAxes(stored(m, 2, 0), stored(m, 2, 1), {0, 0, 1});
  }
  if (const auto* cell = ElementCast<el::DgnCellHeader3d>(&element)) {
    const auto& m = cell->GetBody().matrix;
    return TurnOfAxes(stored(m, 3, 0), stored(m, 3, 1), stored(m, 3, 2));
  }
  if (const auto* instance = ElementCast<el::DgnSharedCellInstance>(&element)) {
    const auto& m = instance->GetBody().transform;
    auto column = [&m](std::size_t c) { return dgn::Point3d{m[c], m[3 + c], m[6 + c]}; };
    return TurnOfAxes(column(0), column(1), column(2));
  }
  return std::nullopt;
}

std::string HexId(std::uint64_t id) { return fmt::format("{:x}", id); }

using NodeBody2d = el::TextNodeBody<el::Dim2>;
using NodeBody3d = el::TextNodeBody<el::Dim3>;

// The settings of a text node: the library's own node, or a V7 node read from the record the library keeps raw.
// Nothing for other elements.
std::variant<std::monostate, NodeBody2d, NodeBody3d> TextNodeOf(const dgn::DgnElement& element) {
  if (element.GetType() != kTextNodeType) return std::monostate{};
  if (const auto* node = ElementCast<el::DgnTextNode2d>(&element)) return node->GetBody();
  if (const auto* node = ElementCast<el::DgnTextNode3d>(&element)) return node->GetBody();
  const dgn::DgnDocument* document = element.GetDocument();
  if (document != nullptr && document->Is3d()) {
    if (auto node = ReadV7TextNode<el::Dim3>(element)) return *node;
  } else if (auto node = ReadV7TextNode<el::Dim2>(element)) {
    return *node;
  }
  return std::monostate{};
}

}  // namespace

std::string DgnClassName(std::uint32_t elementClass) {
  static constexpr std::string_view kNames[] = {"Primary",      "Component",        "Construction",     "Dimension",
                                                "Primary Rule", "Linear Patterned", "Construction Rule"};
  if (elementClass < std::size(kNames)) return std::string(kNames[elementClass]);
  return fmt::format("Unknown Class_{}", elementClass);
}

std::string DgnLineStyleName(std::int32_t style) {
  static constexpr std::string_view kNames[] = {
      "Solid",      "Dotted",       "Medium-Dashed",   "LongDashed",
      "Dot-dashed", "Short-dashed", "Dash Double-dot", "Long dash-short dash"};
  if (style >= 0 && style < static_cast<std::int32_t>(std::size(kNames))) return std::string(kNames[style]);
  return fmt::format("{}", style);
}

CadDgnEntity::CadDgnEntity(CadDrawing* drawing, dgn::DgnElement* element) : element_(element) {
  SetDrawing(drawing);
  scale_[0] = scale_[1] = scale_[2] = 1.0;
  extrusion_[2] = 1.0;
  if (element_ != nullptr) LoadProperties();
}

CadDgnEntity::~CadDgnEntity() {
  // What the entity made is finished once it goes: the drawing keeps it as records until it is saved.
  if (!made_.empty() && !madeInLife_.expired()) madeIn_->Seal(made_);
}

std::string CadDgnEntity::GetTypeName() const { return DgnTypeName(type_); }

bool CadDgnEntity::IsComplex() const { return element_ != nullptr && (element_->HasComponents() || hasAttributes_); }

bool CadDgnEntity::LoadProperties() {
  if (element_ == nullptr) return false;
  const dgn::DgnDocument* document = element_->GetDocument();
  type_ = element_->GetType() + kDgnTypeBase;
  modelIndex_ = static_cast<std::int32_t>(element_->GetModel());
  if (document != nullptr) modelName_ = FirstChars(document->GetModelName(element_->GetModel()), 256);
  level_ = static_cast<std::int32_t>(element_->GetLevel());
  elevation_ = 0.0;
  elementId_ = element_->GetElementId();
  handle_ = HexId(elementId_);

  // The layer is the level number, or the level's name when it has one.
  layer_ = fmt::format("{}", level_);
  if (document != nullptr) {
    if (const dgn::DgnLevelEntry* entry = document->GetLevelEntry(element_->GetLevel());
        entry != nullptr && !entry->GetName().empty()) {
      layer_ = Trimmed(entry->GetName());
    }
  }

  // A reference attachment names the file it attaches and has no symbology of its own.
  if (element_->GetType() == dgn::element_type::kReferenceAttachment) {
    class_ = "Reference";
    graphicGroup_ = 0;
    width_ = 0.0;
    lineWeight_ = 0;
    if (const auto* attachment = dynamic_cast<const el::DgnReferenceAttachmentInterface*>(element_->GetCompanion())) {
      refName_ = attachment->GetFileName();
    }
    return true;
  }

  if (auto* graphic = ElementCast<dgn::DgnGraphicElement>(element_)) {
    graphicGroup_ = static_cast<std::int16_t>(graphic->GetGraphicGroup());
    color_ = static_cast<std::int16_t>(graphic->GetColor());
    // The fill colour is the colour index of the solid fill linkage. A true colour (24 bits above the 256 indexes)
    // takes the nearest index of the drawing's colour table; the linkage's text keeps the colour itself.
    for (const dgn::DgnLinkage* l = element_->GetLinkages().Next(nullptr); l != nullptr;
         l = element_->GetLinkages().Next(l)) {
      if (const auto* fill = l->As<dgn::DgnSolidFillLinkage>()) {
        const std::uint32_t colour = fill->GetColor();
        const bool trueColour = colour > 0xFF && colour <= 0xFFFFFF && document != nullptr;
        fillColor_ = trueColour ? NearestDgnColorIndex(*document, colour) : static_cast<std::int16_t>(colour);
      }
    }
    lineWeight_ = static_cast<std::int16_t>(graphic->GetWeight());
    width_ = 0.0;
    class_ = DgnClassName(graphic->GetClass());
    const auto style = static_cast<std::int32_t>(graphic->GetLineStyle());
    linetype_ = DgnLineStyleName(style);
    linetypeScale_ = style >= 0 ? static_cast<double>(graphic->GetWeight()) : 1.0;
  }

  refName_.clear();
  if (element_->GetType() == kTextNodeType) {
    auto walk = element_->CreateComponentIterator(nullptr);
    std::string joined;
    while (walk != nullptr && walk->GetDepth() >= 0) {
      const dgn::DgnElement* component = walk->Next();
      if (component == nullptr) break;
      joined += TextOf(*component);
    }
    refName_ = joined;
  } else if (const std::string text = TextOf(*element_); !text.empty()) {
    refName_ = text;
  } else if (const auto* instance = ElementCast<el::DgnSharedCellInstance>(element_)) {
    refName_ = FirstChars(instance->Name(), 254);
  }

  const auto node = TextNodeOf(*element_);
  if (const auto cellTurn = CellRotation(*element_)) {
    rotation_ = {cellTurn->w, cellTurn->x, cellTurn->y, cellTurn->z};
    angle_ = SnappedZAngle(*cellTurn);
  } else if (const auto* t = ElementCast<el::DgnText2d>(element_)) {
    angle_ = t->Params().rotation;
    scale_[0] = t->Params().lengthMultiplier;
    scale_[1] = t->Params().heightMultiplier;
  } else if (const auto* n = std::get_if<NodeBody2d>(&node)) {
    angle_ = n->rotation;
    scale_[0] = n->lengthMultiplier;
    scale_[1] = n->heightMultiplier;
  } else if (const auto* n3 = std::get_if<NodeBody3d>(&node)) {
    const auto& q = n3->rotation;
    rotation_ = {q.w, q.x, q.y, q.z};
    angle_ = SnappedZAngle(q);
    scale_[0] = n3->lengthMultiplier;
    scale_[1] = n3->heightMultiplier;
  } else if (const auto* t3 = ElementCast<el::DgnText3d>(element_)) {
    const auto& q = t3->Params().orientation;
    rotation_ = {q.w, q.x, q.y, q.z};
    angle_ = SnappedZAngle(q);
    scale_[0] = t3->Params().lengthMultiplier;
    scale_[1] = t3->Params().heightMultiplier;
  }
  return true;
}

bool CadDgnEntity::GetFirstLinkage(CadLinkageInfo& info) {
  linkageWalk_ = false;
  linkageCursor_ = nullptr;
  if (element_ == nullptr || element_->GetLinkages().Empty()) return false;
  linkageWalk_ = true;
  return GetNextLinkage(info);
}

bool CadDgnEntity::GetNextLinkage(CadLinkageInfo& info) {
  if (element_ == nullptr || !linkageWalk_) return false;
  const dgn::DgnLinkage* next = element_->GetLinkages().Next(linkageCursor_);
  if (next == nullptr) {
    linkageWalk_ = false;  // the walk is over; a further call stays false
    return false;
  }
  linkageCursor_ = next;
  FillLinkageInfo(*next, info);
  return true;
}

bool CadDgnEntity::GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) {
  children_.reset();
  if (element_ == nullptr) return false;
  children_ = element_->CreateComponentIterator(nullptr);
  return GetNextChild(child, offset);
}

bool CadDgnEntity::GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset*) {
  if (children_ == nullptr) return false;
  while (dgn::DgnElement* component = children_->Next()) {
    if (children_->GetDepth() != 0 || !component->IsGraphic()) continue;
    child = std::make_unique<CadDgnEntity>(drawing_, component);
    return true;
  }
  children_.reset();
  return false;
}

namespace {

bool Meets(const geo::Point& a, const geo::Point& b) {
  const double slack = 1e-9 * std::max({1.0, std::fabs(a.x), std::fabs(a.y)});
  return std::fabs(a.x - b.x) <= slack && std::fabs(a.y - b.y) <= slack;
}

// A complex chain's components, drawn one path each, make one path wherever one ends where the next starts, their arcs
// kept; the components of a complex shape make one ring. A joint that misses by rounding is closed on the vertex
// already there, not bridged by a line a billionth long.
void JoinChain(std::vector<geo::Path>& paths, bool ring) {
  std::vector<geo::Path> joined;
  for (geo::Path& path : paths) {
    if (path.IsEmpty()) continue;
    if (joined.empty() || !Meets(joined.back().End(), path.Start())) {
      joined.push_back(std::move(path));
      continue;
    }
    geo::Point& start = path.MutableVertices().front();
    const geo::Point& end = joined.back().End();
    start.x = end.x;
    start.y = end.y;
    joined.back().Append(path);
  }
  if (ring && joined.size() == 1) {
    geo::Path& only = joined.front();
    if (only.VertexCount() > 2 && Meets(only.End(), only.Start())) {
      geo::Point& last = only.MutableVertices().back();
      last.x = only.Start().x;
      last.y = only.Start().y;
    }
    only.Close();
  }
  paths = std::move(joined);
}

}  // namespace

bool CadDgnEntity::ToGeometry(geo::Geometry& g, const ShapeOffset* offset) {
  auto* graphic = ElementCast<dgn::DgnGraphicElement>(element_);
  if (graphic == nullptr || element_->GetDocument() == nullptr) return false;
  DgnShapeSink sink(*element_->GetDocument(), element_->GetModel());
  graphic->Draw(nullptr, sink);
  if (sink.Paths().empty()) return false;
  const std::uint16_t type = element_->GetType();
  if (type == kComplexStringType || type == kComplexShapeType) JoinChain(sink.Paths(), type == kComplexShapeType);
  for (geo::Path& path : sink.Paths()) {
    if (offset != nullptr) {
      for (geo::Point& p : path.MutableVertices()) {
        p.x += offset->x;
        p.y += offset->y;
        if (p.HasZValue()) p.z += offset->z;
      }
    }
    g.MutableParts().push_back(std::move(path));
  }
  return true;
}

namespace {

// The placement point of a cell, a shared cell instance or a text node, in design coordinates; none for other kinds.
std::optional<std::pair<dgn::Point3d, bool>> PlacementPoint(const dgn::DgnElement& element) {
  if (const auto* cell = ElementCast<el::DgnCellHeader2d>(&element)) {
    return std::pair{dgn::Point3d{cell->GetBody().origin.x, cell->GetBody().origin.y, 0.0}, false};
  }
  if (const auto* cell = ElementCast<el::DgnCellHeader3d>(&element)) return std::pair{cell->GetBody().origin, true};
  if (const auto* instance = ElementCast<el::DgnSharedCellInstance>(&element)) {
    return std::pair{instance->GetBody().origin, element.GetDocument() != nullptr && element.GetDocument()->Is3d()};
  }
  // A text is placed at the point of its justification, where the export puts a row's point (its origin is the lower
  // left of the text); a blank one too, though it draws nothing. Without its font the origin stands.
  auto font = [&](std::uint32_t number) {
    dgn::DgnDocument* document = element.GetDocument();
    return document != nullptr ? document->Fonts().GetFont(number) : dgn::DgnFontRef{};
  };
  if (const auto* t = ElementCast<el::DgnText2d>(&element)) {
    dgn::Point2d at{t->Params().origin.x, t->Params().origin.y};
    if (dgn::DgnFontRef f = font(t->Params().fontNumber)) at = f->JustPoint2d(nullptr, t->Params(), t->StoredText());
    return std::pair{dgn::Point3d{at.x, at.y, 0.0}, false};
  }
  if (const auto* t = ElementCast<el::DgnText3d>(&element)) {
    dgn::Point3d at = t->Params().origin;
    if (dgn::DgnFontRef f = font(t->Params().fontNumber)) at = f->JustPoint3d(nullptr, t->Params(), t->StoredText());
    return std::pair{at, true};
  }
  const auto node = TextNodeOf(element);
  if (const auto* n = std::get_if<NodeBody2d>(&node))
    return std::pair{dgn::Point3d{n->origin.x, n->origin.y, 0.0}, false};
  if (const auto* n = std::get_if<NodeBody3d>(&node)) return std::pair{n->origin, true};
  auto tagPoint = [](const auto& tag) {
    const el::DgnTagData& data = tag.GetBody().data;
    return dgn::Point3d{data.origin.x + data.offset.x, data.origin.y + data.offset.y, data.origin.z + data.offset.z};
  };
  if (const auto* tag = ElementCast<el::DgnAttributeTag2d>(&element)) return std::pair{tagPoint(*tag), false};
  if (const auto* tag = ElementCast<el::DgnAttributeTag3d>(&element)) return std::pair{tagPoint(*tag), true};
  return std::nullopt;
}

}  // namespace

bool CadDgnEntity::GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) {
  auto* graphic = ElementCast<dgn::DgnGraphicElement>(element_);
  if (graphic == nullptr || element_->GetDocument() == nullptr) return false;
  geo::Point p;
  if (auto placement = PlacementPoint(*element_)) {
    dgn::Point3d at = placement->first;
    element_->GetDocument()->ModelToMasterUnits3d(element_->GetModel(), at);
    p.x = at.x;
    p.y = at.y;
    if (placement->second) p.z = at.z;
  } else {
    DgnShapeSink sink(*element_->GetDocument(), element_->GetModel());
    graphic->Draw(nullptr, sink);
    if (sink.Points().empty()) return false;
    p = sink.Points().front();
  }
  if (offset != nullptr) {
    p.x += offset->x;
    p.y += offset->y;
    if (p.HasZValue()) p.z += offset->z;
  }
  point.MutablePoints().assign(1, p);
  return true;
}

namespace {

// The justification of a text box's grid point, bottom row first: horizontal and vertical text, then their codes.
struct GridJustification {
  std::string_view horizontal;
  std::string_view vertical;
  std::int32_t horizontalCode;
  std::int32_t verticalCode;
};
constexpr GridJustification kGridJustifications[] = {
    {"Left", "Bottom", 0, 3},   {"Center", "Bottom", 1, 3},   {"Right", "Bottom", 2, 3},   {"Left", "Middle", 0, 1},
    {"Center", "Middle", 1, 1}, {"Right", "Middle", 2, 1},    {"Left", "Top", 0, 0},       {"Center", "Top", 1, 0},
    {"Right", "Top", 2, 0},     {"Left", "Middle", 0, 1},     {"Right", "Middle", 2, 1},   {"Left", "Baseline", 0, 2},
    {"Left", "Baseline", 0, 2}, {"Center", "Baseline", 1, 2}, {"Right", "Baseline", 2, 2}, {"Right", "Baseline", 2, 2},
    {"Left", "Top", 0, 0},
};

}  // namespace

void SetTextJustification(CadTextProperties& text, std::int32_t code) {
  // The table is one row per grid point; the code is mapped to its point first, as export maps it back.
  const int row = dgn::JustificationToGridIndex(code);
  const GridJustification& j =
      kGridJustifications[static_cast<std::size_t>(row) < std::size(kGridJustifications) ? row : 0];
  text[CadTextProperties::Justification] = host::Variant(j.horizontal);
  text[CadTextProperties::HostHorizontalAlignment] = host::Variant(j.horizontalCode);
  text[CadTextProperties::VerticalAlignment] = host::Variant(j.vertical);
  text[CadTextProperties::HostVerticalAlignment] = host::Variant(j.verticalCode);
}

namespace {

// The value of a tag as text: the string decoded from the drawing's code page, or the number.
template <class Tag>
std::string TagValueText(const Tag& tag) {
  switch (tag.GetBody().data.valueType) {
    case 1:
      return DecodeToUtf8(tag.StringValue(), CodePage::Windows1252());
    case 2:
      return fmt::format("{}", tag.ShortValue());
    case 3:
      return fmt::format("{}", tag.IntValue());
    case 4:
      return FormatShortest(tag.DoubleValue());
    default:
      return tag.GetValueText();
  }
}

template <class Tag>
void FillAttributeInfo(Tag& tag, const dgn::DgnDocument* document, CadAttributeInfo& info) {
  const el::DgnTagSetDefinition* set = tag.ResolveReferences();
  const el::DgnTagData& data = tag.GetBody().data;
  switch (data.valueType) {
    case 2:  // 16-bit and 32-bit integers alike
    case 3:
      info.SetAttrType(CadAttributeInfo::Long);
      info.SetAttrLong(data.valueType == 2 ? tag.ShortValue() : tag.IntValue());
      break;
    case 4:
      info.SetAttrType(CadAttributeInfo::Double);
      info.SetAttrDbl(tag.DoubleValue());
      break;
    default:
      info.SetAttrType(CadAttributeInfo::Text);
      break;
  }
  info.SetAttrStr(TagValueText(tag));
  const std::uint64_t target = tag.TargetId();
  info.SetAttrHndl(target != 0 && document != nullptr && document->FindElementById(target) != nullptr ? HexId(target)
                                                                                                      : "");
  const el::DgnTagDefinition* definition = set != nullptr ? set->FindTagDefinition(data.tagId) : nullptr;
  info.SetSetName(definition != nullptr ? set->GetSetName() : std::string());
  info.SetAttrTag(definition != nullptr ? definition->name : std::string());
}

}  // namespace

bool CadDgnEntity::GetAttributeInfo(CadAttributeInfo& info) {
  if (element_ == nullptr) return false;
  if (auto* tag = ElementCast<el::DgnAttributeTag2d>(element_)) {
    FillAttributeInfo(*tag, element_->GetDocument(), info);
    return true;
  }
  if (auto* tag = ElementCast<el::DgnAttributeTag3d>(element_)) {
    FillAttributeInfo(*tag, element_->GetDocument(), info);
    return true;
  }
  return false;
}

bool CadDgnEntity::GetTextProperties(CadTextProperties& text) {
  if (element_ == nullptr) return false;
  using E = CadTextProperties;
  const dgn::DgnDocument* document = element_->GetDocument();
  const double u = document != nullptr ? document->GetUorPerMaster(element_->GetModel()) : 1.0;
  const double perMaster = u != 0.0 ? u : 1.0;

  text[E::Memo] = host::Variant(std::string());
  text[E::Value] = host::Variant(std::string());
  for (E::Entry e : {E::Height, E::Oblique, E::Rotation, E::Width}) text[e] = host::Variant(0.0);
  text[E::MirroredX] = host::Variant(false);
  for (std::size_t e = E::BoxHeight; e <= E::SpacingFactor; ++e)
    text.entries[e] = host::Variant(host::Variant::NullValue{});
  text[E::GenerationType] = host::Variant(std::string());
  for (E::Entry e : {E::Bold, E::Italic, E::Unused, E::FaceFont}) text[e] = host::Variant(false);

  auto font = [&](std::uint32_t number) {
    text[E::Font] = host::Variant(fmt::format("{}", number));
    text[E::FaceFont] = host::Variant(number > 1024);
  };
  auto strings = [&](const std::string& whole) {
    text[E::Memo] = host::Variant(whole);
    text[E::Value] = host::Variant(FirstChars(whole, 254));
  };

  auto textKind = [&](const auto& params, double rotation) {
    text[E::Height] = text[E::BoxHeight] = host::Variant(params.height / perMaster);
    text[E::BoxWidth] = text[E::Width] = host::Variant(params.length / perMaster);
    text[E::Rotation] = host::Variant(rotation);
    font(params.fontNumber);
    text[E::Attachment] = host::Variant(host::Variant::NullValue{});
    strings(TextOf(*element_));
    SetTextJustification(text, params.justification);
  };
  // A node's sizes are multipliers: six thousandths of one are units of resolution, converted as a text's are.
  auto nodeKind = [&](const auto& body, double rotation, bool is3d) {
    font(body.font);
    SetTextJustification(text, body.justification);
    if (is3d) text[E::SpacingFactor] = host::Variant(body.lineSpacing);
    text[E::Height] = text[E::BoxHeight] = host::Variant(body.heightMultiplier * 0.006 / perMaster);
    text[E::BoxWidth] = host::Variant(body.lengthMultiplier * 0.006 / perMaster);
    text[E::Rotation] = host::Variant(rotation);
    strings(refName_);
  };

  // A tag's sizes are multipliers too; its text is its value.
  auto tagKind = [&](const auto& tag, double rotation) {
    const el::DgnTagData& data = tag.GetBody().data;
    text[E::Height] = text[E::BoxHeight] = host::Variant(data.heightMultiplier * 0.006 / perMaster);
    text[E::Width] = text[E::BoxWidth] = host::Variant(data.lengthMultiplier * 0.006 / perMaster);
    text[E::Rotation] = host::Variant(rotation);
    font(data.font);
    text[E::Attachment] = host::Variant(host::Variant::NullValue{});
    strings(TagValueText(tag));
    SetTextJustification(text, data.justification);
  };

  if (const auto* t = ElementCast<el::DgnText2d>(element_)) {
    textKind(t->Params(), t->Params().rotation);
  } else if (const auto* t3 = ElementCast<el::DgnText3d>(element_)) {
    textKind(t3->Params(), SnappedZAngle(t3->Params().orientation));
  } else if (const auto node = TextNodeOf(*element_); const auto* n = std::get_if<NodeBody2d>(&node)) {
    nodeKind(*n, n->rotation, false);
  } else if (const auto* n3 = std::get_if<NodeBody3d>(&node)) {
    nodeKind(*n3, SnappedZAngle(n3->rotation), true);
  } else if (const auto* tag = ElementCast<el::DgnAttributeTag2d>(element_)) {
    tagKind(*tag, tag->GetBody().data.rotation[0]);
  } else if (const auto* tag3 = ElementCast<el::DgnAttributeTag3d>(element_)) {
    const auto& r = tag3->GetBody().data.rotation;
    tagKind(*tag3, SnappedZAngle({r[0], r[1], r[2], r[3]}));
  } else {
    return false;
  }
  return true;
}

namespace {

// How a text record places its text: height, turn, width factor, font and justification. A justification that is
// not left moves the text's x to the record's second point, and only when the record has one.
DgnTextPlacement PlacementOf(const CadTextProperties& text, std::int32_t typeCode, const CadDgnDrawing& drawing) {
  using E = CadTextProperties;
  DgnTextPlacement placement;
  if (!text[E::Height].IsNull()) placement.height = text.Number(E::Height);
  placement.rotation = text.Number(E::Rotation);
  if (!text[E::Width].IsNull()) placement.widthFactor = text.Number(E::Width, 1.0);
  const std::string font = Trimmed(text.Text(E::Font));
  if (const auto number = host::Variant(font).AsInt32(); number && *number > 0) {
    placement.font = static_cast<std::uint32_t>(*number);
  } else if (!font.empty() && font != "0") {
    placement.font = drawing.FindFontNumber(font);
  }
  // A plain text is always placed from its left.
  const std::string horizontal = typeCode == kDgnTextCode ? std::string("Left") : text.Text(E::Justification);
  placement.justification = DgnJustificationCode(horizontal, text.Text(E::VerticalAlignment));
  return placement;
}

}  // namespace

namespace {

constexpr std::string_view kNoText = "it has no text: TxtValue and TxtMemo are empty";

// Why a shape gave no line work of the kind asked for.
std::string_view NoLineworkCause(const geo::Geometry& g) {
  switch (g.Type()) {
    case geo::GeometryType::Point:
    case geo::GeometryType::Multipoint:
      return g.Points().empty() ? "its shape has no point" : "its shape is a point, which only a line can hold";
    case geo::GeometryType::Polyline:
    case geo::GeometryType::Polygon:
      return "its shape has no line work";
    default:
      return "it has no shape";
  }
}

bool HasLevelNamed(const dgn::DgnDocument& document, std::string_view name) {
  std::int32_t index = 0;
  while (const dgn::DgnLevelEntry* entry = document.NextLevelEntry(index)) {
    if (entry->GetName() == name) return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint32_t> DefaultDgnModel(const dgn::DgnDocument& document) {
  if (document.GetModelInfo(0) != nullptr) return 0;
  std::int32_t index = 0;
  if (document.NextModel(index) == nullptr) return std::nullopt;
  return static_cast<std::uint32_t>(index - 1);
}

dgn::DgnDocument* CadDgnEntity::TargetDocument() {
  made_.clear();
  auto* drawing = dynamic_cast<CadDgnDrawing*>(drawing_);
  dgn::DgnDocument* document = drawing != nullptr ? drawing->Document() : nullptr;
  if (document == nullptr || !document->IsWritable()) {
    Refuse("the drawing is not open for writing");
    return nullptr;
  }
  // The model named, else the drawing's default one: model 0, or the first model of a seed that has none numbered 0.
  // A drawing without any model takes nothing, rather than elements that no model holds.
  std::optional<std::uint32_t> model;
  if (!modelName_.empty()) {
    const std::int32_t found = document->FindModelByName(modelName_);
    if (found >= 0 && document->GetModelInfo(static_cast<std::uint32_t>(found)) != nullptr) {
      model = static_cast<std::uint32_t>(found);
    }
  }
  if (!model) model = DefaultDgnModel(*document);
  if (!model) {
    Refuse("the drawing has no model to hold it");
    return nullptr;
  }
  // A layer that no level of the drawing is named after (every level number was taken when the layers were made)
  // would put the entity on another level.
  if (!layer_.empty() && !HasLevelNamed(*document, layer_)) {
    Refuse("no level of its layer's name could be made in the drawing");
    return nullptr;
  }
  modelIndex_ = static_cast<std::int32_t>(*model);
  return document;
}

bool CadDgnEntity::Adopt(std::string_view whyNone) {
  if (made_.empty()) return Refuse(whyNone);
  element_ = made_.front();
  madeIn_ = element_->GetDocument();
  if (madeIn_ != nullptr) madeInLife_ = madeIn_->Life();
  StoreProperties(type_, false);
  return true;
}

namespace {

/// Whether a shape has a height other than 0 anywhere, which a 2D drawing cannot hold.
bool HasHeights(const geo::Geometry& g) {
  auto high = [](const geo::Point& p) { return std::isfinite(p.z) && p.z != 0.0; };
  if (!g.HasZ()) return false;
  if (std::ranges::any_of(g.Points(), high)) return true;
  return std::ranges::any_of(g.Parts(),
                             [&](const geo::Path& part) { return std::ranges::any_of(part.Vertices(), high); });
}

constexpr const char* kHeightsDropped =
    "the drawing is 2D, as its seed is, so the heights of its shape are dropped; a 3D seed (template3d.dgn) keeps them";

}  // namespace

bool CadDgnEntity::SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow*) {
  dgn::DgnDocument* document = TargetDocument();
  if (document == nullptr) return false;
  if (!document->Is3d() && HasHeights(g)) Notice(kHeightsDropped);
  constexpr std::int32_t kSharedCellInstanceCode = 35 + kDgnTypeBase;
  if (type_ == kSharedCellInstanceCode) {
    if (g.Points().empty()) return Refuse("its shape is not a point");
    if (refName_.empty()) return Refuse("it names no shared cell: RefName is empty");
    if (document->FindSharedCellDefinition(refName_) == nullptr) {
      Notice("the drawing has no shared cell " + refName_ + ", so a symbol of a half circle and a line is made for it");
    }
    if (dgn::DgnElement* e = WriteDgnSharedCell(*document, static_cast<std::uint32_t>(modelIndex_), g.Points().front(),
                                                refName_, angle_)) {
      made_.push_back(e);
    }
    return Adopt("its point has no coordinates");
  }
  return CreateElementForType(g, text, type_);
}

bool CadDgnEntity::CreateElementForType(const geo::Geometry& g, const CadTextProperties* text, std::int32_t typeCode) {
  using Form = DgnLineworkForm;
  // The creator of each entity type: a form of line work, or a text where no form is given.
  struct Creator {
    std::int32_t elementType;
    std::optional<Form> form;
  };
  static constexpr Creator kCreators[] = {{3, Form::Lines},   {4, Form::LineStrings}, {6, Form::Shapes},
                                          {7, std::nullopt},  {11, Form::Curves},     {12, Form::Chains},
                                          {14, Form::Chains}, {15, Form::Ellipses},   {16, Form::Arcs},
                                          {17, std::nullopt}, {27, Form::Curves}};
  // Kinds that cannot be made from a feature's geometry.
  static constexpr std::int32_t kRefused[] = {33, 36, 37};
  const std::int32_t elementType = typeCode - kDgnTypeBase;
  if (std::find(std::begin(kRefused), std::end(kRefused), elementType) != std::end(kRefused)) {
    return Refuse("the export makes no " + DgnTypeName(typeCode) + " from a feature's shape");
  }
  const auto* creator = std::find_if(std::begin(kCreators), std::end(kCreators),
                                     [elementType](const Creator& c) { return c.elementType == elementType; });
  if (creator == std::end(kCreators)) {
    // A kind read from a drawing that no creator makes (a cell, a point string): the feature's line work is kept in
    // the form its geometry asks for rather than dropped.
    const std::int32_t fallback = DgnEntityTypeOfGeometry(&g);
    if (fallback == 0 || fallback == typeCode) return Refuse(NoLineworkCause(g));
    return CreateElementForType(g, nullptr, fallback);
  }
  if (!creator->form) {
    if (text == nullptr) return Refuse(kNoText);
    return CreateTextElement(g, *text, typeCode);
  }
  auto* drawing = dynamic_cast<CadDgnDrawing*>(drawing_);
  if (drawing == nullptr || drawing->Document() == nullptr) return Refuse("the drawing is not open for writing");
  made_ = WriteDgnLinework(*drawing->Document(), static_cast<std::uint32_t>(modelIndex_), g, *creator->form);
  const bool lines = g.Type() == geo::GeometryType::Polyline || g.Type() == geo::GeometryType::Polygon;
  return Adopt(*creator->form == Form::Ellipses && lines ? "its shape holds no elliptic arc" : NoLineworkCause(g));
}

bool CadDgnEntity::CreateTextElement(const geo::Geometry& g, const CadTextProperties& text, std::int32_t typeCode) {
  if (g.Type() != geo::GeometryType::Point || g.Points().empty()) return Refuse("its shape is not a point");
  std::string value = text.Text(CadTextProperties::Memo);
  if (value.empty()) value = text.Text(CadTextProperties::Value);
  // An MText row holds its text with the inline codes of a DXF or DWG drawing, its line breaks as \P: a DGN text
  // holds what they show.
  if (EqualsNoCase(rowKind_, "MText")) value = kit::PlainMTextContents(value);
  if (value.empty()) return Refuse(kNoText);
  auto& drawing = dynamic_cast<CadDgnDrawing&>(*drawing_);
  DgnTextPlacement placement = PlacementOf(text, typeCode, drawing);
  const geo::Point at = g.Points().front();
  if (text.hasAlignmentPoint && text.Text(CadTextProperties::Justification) != "Left" && typeCode != kDgnTextCode) {
    geo::Point second = at;
    second.x = text.alignmentX;
    placement.justificationPoint = second;
  }
  made_ = WriteDgnText(*drawing.Document(), static_cast<std::uint32_t>(modelIndex_), at, value, placement);
  return Adopt("its point has no coordinates");
}

bool CadDgnEntity::StoreNewEntity(const geo::Geometry& point, const CadTextProperties& text) {
  if (point.IsEmpty()) return Refuse("it has no shape");
  const dgn::DgnDocument* document = TargetDocument();
  if (document == nullptr) return false;
  if (!CreateTextElement(point, text, type_)) return false;
  if (!document->Is3d() && HasHeights(point)) Notice(kHeightsDropped);
  if (text[CadTextProperties::EntityColor].IsNull()) {
    // The texts of a node of lines first, then the node.
    for (auto e = made_.rbegin(); e != made_.rend(); ++e) {
      if (auto* graphic = ElementCast<dgn::DgnGraphicElement>(*e)) {
        graphic->SetColor(NearestDgnColorIndex(text.color));
        (*e)->CountComponents();
      }
    }
  }
  return true;
}

namespace {

// The index 0 to 254 nearest to the RGB value among the colours that `colourOf` gives each index (red in bits 16 to
// 23): an exact match from 1 up wins at once; otherwise ties keep the lower index.
template <class ColourOf>
std::uint8_t NearestIndex(std::uint32_t rgb, ColourOf&& colourOf) {
  const double red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  auto distance = [&](std::size_t i) {
    const std::uint32_t c = colourOf(i);
    const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return std::sqrt((r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue));
  };
  std::size_t best = 0;
  double bestDistance = distance(0);
  for (std::size_t i = 1; i < 255; ++i) {
    const double d = distance(i);
    if (d == 0.0) return static_cast<std::uint8_t>(i);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

std::uint8_t NearestDgnColorIndex(std::uint32_t rgb) {
  const auto& table = CadDgnColorTable();
  return NearestIndex(rgb, [&table](std::size_t i) {
    return static_cast<std::uint32_t>(table[i].red) << 16 | static_cast<std::uint32_t>(table[i].green) << 8 |
           table[i].blue;
  });
}

std::uint8_t NearestDgnColorIndex(const dgn::DgnDocument& document, std::uint32_t colour) {
  // A drawing's colours keep red in their low byte, as the colour does; the order of the three does not change a
  // distance.
  return NearestIndex(colour & 0xFFFFFF, [&document](std::size_t i) {
    return document.ColorIndexToRgb(static_cast<std::int32_t>(i)) & 0xFFFFFF;
  });
}

void CadDgnEntity::StoreProperties(std::int32_t, bool) {
  if (made_.empty()) return;
  dgn::DgnDocument* document = made_.front()->GetDocument();
  if (document == nullptr) return;
  // The level named as the layer, else the record's level number.
  std::uint32_t level = static_cast<std::uint32_t>(level_);
  if (!layer_.empty()) {
    std::int32_t index = 0;
    while (const dgn::DgnLevelEntry* entry = document->NextLevelEntry(index)) {
      if (entry->GetName() == layer_) {
        level = entry->LevelData().levelNumber;
        level_ = static_cast<std::int32_t>(level);
        break;
      }
    }
  }
  std::string lowerClass = class_;
  std::transform(lowerClass.begin(), lowerClass.end(), lowerClass.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  class_ = lowerClass;
  static constexpr std::pair<std::string_view, std::uint32_t> kClasses[] = {
      {"construction", 2},     {"component", 1},         {"dimension", 3}, {"primary rule", 4},
      {"linear patterned", 5}, {"construction rule", 6}, {"primary", 0}};
  std::optional<std::uint32_t> elementClass;
  for (const auto& [name, number] : kClasses) {
    if (lowerClass == name) {
      elementClass = number;
      break;
    }
  }
  const auto style = host::Variant(linetype_).AsInt32();
  for (dgn::DgnElement* element : made_) {
    element->SetLevel(level);
    auto* graphic = ElementCast<dgn::DgnGraphicElement>(element);
    if (graphic == nullptr) continue;
    if (elementClass) graphic->SetClass(*elementClass);
    if (style && *style > 0) graphic->SetLineStyle(static_cast<std::uint32_t>(*style));
    if (color_ > 0) graphic->SetColor(static_cast<std::uint32_t>(color_));
    if (linetypeScale_ > 0.0) graphic->SetWeight(static_cast<std::uint32_t>(linetypeScale_));
    graphic->SetGraphicGroup(static_cast<std::uint32_t>(static_cast<std::uint16_t>(graphicGroup_)));
    // The fill belongs to the element that is filled, never to the components of a complex shape. Only its linkage
    // changes the size of an element made complete; symbology changes neither size nor range.
    if (fillColor_ > 0 && (element->GetFlags() & dgn::element_flag::kComplex) == 0 &&
        element->GetLinkages().FindByUserDataId(dgn::linkage_id::kSolidFill) == nullptr) {
      element->MutableLinkages().Append(
          std::make_unique<dgn::DgnSolidFillLinkage>(static_cast<std::uint32_t>(fillColor_)));
      element->CountComponents();
    }
  }
}

}  // namespace mbx::cad
