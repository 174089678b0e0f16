/*
 * Reads, draws, measures, moves and prints shared cells, with one template for definitions and
 * instances and the kDefinition switch choosing between them. Reading or sizing a definition
 * enters it in the document's name index, where an instance looks it up and then holds the
 * pointer, checked again at every ResolveDefinition. Drawing an instance puts its placement on the
 * sink's transform stack and draws the definition's components, which may be instances again.
 * Measuring is the same drawing into a range collector, so a change to Draw also changes the
 * ranges that BeforeSizing stores.
 */
#include "dgn/elements/shared_cell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dgn/core/element_iterator.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/transform_stack.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn::elements {

namespace {

// The stored transform is kept row by row and its rows act on points as columns (x' = row 0 . p); the placement
// matrices here act on points as rows, so each holds the stored transform transposed: placement(i, j) is the stored
// entry at row j, column i.
std::size_t StoredIndex(int row, int column) {
  return static_cast<std::size_t>(3 * row) + static_cast<std::size_t>(column);
}

// One counter serves all instances, because a nested Draw receives only the filter and the sink
// and could not otherwise know how deep it is.
int& NestingDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

template <bool kDefinition>
DgnSharedCell<kDefinition>::DgnSharedCell() : DgnSharedCell::RecordKind(kType) {
  this->SetFlagBits(element_flag::kGraphics);
  if (kDefinition) this->SetFlagBits(element_flag::kNonModel);
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::AfterRead() {
  // The record holds six range numbers but no mark for an empty range, so a range that was read
  // counts as measured.
  rangeHasPoints_ = true;
  if constexpr (kDefinition) this->SetComponentCount(this->body_.count);
  this->GetStringLinkage(1, name_);
  if constexpr (kDefinition) {
    this->GetStringLinkage(2, description_);
    // The name has to be read from its linkage before this call, since it is the key under which
    // instances find the definition.
    if (this->GetDocument() != nullptr) this->GetDocument()->IndexSharedCell(name_, *this);
  }
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::ReadV7Header(ByteCursor& element) {
  this->ReadV7Attributes(element);
  // This copy keeps the position before the graphic header, where CountV7Run starts, while the
  // original cursor moves on.
  ByteCursor header(element);
  // The records of both dimensions share this class; in a V7 file the element's own 3D bit decides the matrix.
  this->SetProperties(static_cast<std::uint16_t>(this->GetProperties() & ~property_bit::k3d));
  DgnGraphicElement::ReadV7Header(element);
  const bool is3d = this->Is3d();
  auto& body = this->body_;
  body = SharedCellBody{};
  body.count = CountV7Run(*this, header, kV7GraphicHeaderSize);
  this->SetComponentCount(kDefinition ? body.count : 0);
  element.Skip(2 + 14);  // the total length, then seven words of no use here
  // Ranges and origins are 32-bit integers stored low word first, unlike the other V7 integers.
  auto lowWordFirst = [&element] { return static_cast<double>(static_cast<std::int32_t>(element.U32())); };
  for (double& v : body.range) v = lowWordFirst();
  rangeHasPoints_ = true;
  if (is3d) {
    for (double& v : body.transform) v = ReadVaxDouble(element);
  } else {
    // A braced list is evaluated left to right, so the four stored doubles land in file order as
    // the upper left 2 by 2 part, with z left unchanged. They take 32 bytes; the 40 skipped after
    // them make 72, the size of the nine doubles of a 3D matrix, so the origin follows at the same
    // place in both.
    body.transform = {
        ReadVaxDouble(element), ReadVaxDouble(element), 0, ReadVaxDouble(element), ReadVaxDouble(element), 0, 0, 0, 1};
    element.Skip(40);
  }
  body.origin.x = lowWordFirst();
  body.origin.y = lowWordFirst();
  body.origin.z = lowWordFirst();
  element.Skip(4);  // a 32-bit value that the instance's id does not need: ids come from the linkages
  // The name ends at the first zero byte or, without one, at the end of the data.
  std::string name;
  while (element.Remaining() > 0) {
    const auto c = static_cast<char>(element.U8());
    if (c == '\0') break;
    name.push_back(c);
  }
  name_ = std::move(name);
  description_.clear();
  this->SetStringLinkage(1, name_);
  if constexpr (kDefinition) {
    if (this->GetDocument() != nullptr) this->GetDocument()->IndexSharedCell(name_, *this);
  }
}

// Brings everything derived up to date before the record is sized: range, component count and
// linkages. The definition is indexed again because its name may have changed through MutableName.
template <bool kDefinition>
void DgnSharedCell<kDefinition>::BeforeSizing() {
  ComputeCellRange();
  if constexpr (kDefinition) this->body_.count = this->GetComponentCount();
  this->SetStringLinkage(1, name_);
  if constexpr (kDefinition) {
    if (!description_.empty()) this->SetStringLinkage(2, description_);
    if (this->GetDocument() != nullptr) this->GetDocument()->IndexSharedCell(name_, *this);
  }
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::CopyOwnFields(const DgnSharedCell& source) {
  DgnSharedCell::RecordKind::CopyOwnFields(source);
  name_ = source.name_;
  description_ = source.description_;
  rangeHasPoints_ = source.rangeHasPoints_;
  // An instance's copy finds its own definition, by name, in its own document.
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  if constexpr (kDefinition) {
    // A definition's components belong to no model and to list 0, which a walk over a model would skip.
    DgnElementIterator settings(filter);
    settings.Filter().skipList0 = false;
    settings.Filter().model = 0x7FFFFFFF;
    this->DrawComponents(&settings, sink);
  } else {
    int& depth = NestingDepth();
    // Depths 0 to 15 draw and depth 16 returns, so a definition that contains an instance of
    // itself stops after 16 levels.
    if (!ResolveDefinition() || depth >= kMaxNesting) return;
    // Components coloured by cell take the colour of the outermost instance.
    if (depth == 0) SetByCellColourIndex(static_cast<std::int32_t>(this->GetColor()));
    // Push and Pop, like the two depth changes, enclose the nested drawing, so the next component
    // of an outer cell starts from the same transform and depth as this one did.
    TransformStack& stack = sink.GetTransformStack();
    stack.Push();
    stack.PreMultiply(Placement());
    ++depth;
    definition_->Draw(filter, sink);
    --depth;
    stack.Pop();
  }
}

template <bool kDefinition>
DgnSharedCellCompanion<kDefinition>* DgnSharedCell<kDefinition>::Create(DgnDocument& document, std::uint32_t list,
                                                                        std::uint32_t model) {
  auto* companion = DgnSharedCell::RecordKind::Create(document, list, model);
  auto& cell = companion->Element();
  // The bits are added to those the base create has set, not put in their place.
  std::uint16_t properties = static_cast<std::uint16_t>(cell.GetProperties() | property_bit::kNew);
  if (document.Is3d()) properties = static_cast<std::uint16_t>(properties | property_bit::k3d);
  cell.SetProperties(properties);
  return companion;
}

template <bool kDefinition>
Matrix4 DgnSharedCell<kDefinition>::Placement() const {
  const auto& b = this->body_;
  Matrix4 placement = MatrixSetIdentity();
  // A stored quarter turn {0,-1,0, 1,0,0, 0,0,1} gives placement row 0 as entries 0, 3 and 6, that
  // is (0,1,0), so the row point (1,0,0) goes to (0,1,0), just as the stored rows would send it.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) placement(i, j) = b.transform[StoredIndex(j, i)];
  }
  placement(3, 0) = b.origin.x;
  placement(3, 1) = b.origin.y;
  placement(3, 2) = b.origin.z;
  return placement;
}

template <bool kDefinition>
DgnRange DgnSharedCell<kDefinition>::DefinitionRange() const {
  const auto& r = this->body_.range;
  return DgnRange{{r[0], r[1], r[2]}, {r[3], r[4], r[5]}, rangeHasPoints_};
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::SetDefinitionRange(const DgnRange& range) {
  this->body_.range = {range.low.x, range.low.y, range.low.z, range.high.x, range.high.y, range.high.z};
  rangeHasPoints_ = range.hasPoints;
}

template <bool kDefinition>
DgnSharedCellCompanion<true>* DgnSharedCell<kDefinition>::HeldDefinition() const {
  return definition_ != nullptr ? &definition_->TypedCompanion() : nullptr;
}

// The held pointer is only compared, not followed, until a lookup returns the same address,
// because its element may be gone.
template <bool kDefinition>
bool DgnSharedCell<kDefinition>::ResolveDefinition() {
  if constexpr (kDefinition) {
    return false;
  } else {
    DgnDocument* document = this->GetDocument();
    if (definition_ != nullptr) {
      // Still the element the id index holds: it has not died since.
      if (document != nullptr && document->FindElementById(definitionId_) == definition_) return true;
      // A definition that no longer answers to the remembered id is still accepted if the name
      // leads to it.
      if (document != nullptr && document->FindSharedCellDefinition(name_) == definition_) return true;
      definition_ = nullptr;
    }
    if (document == nullptr) return false;
    auto* found = ElementCast<DgnSharedCellDefinition>(document->FindSharedCellDefinition(name_));
    if (found == nullptr) return false;
    definition_ = found;
    definitionId_ = found->GetElementId();
    // The instance takes over the range only when a definition is newly found; the early returns
    // above leave its range alone.
    SetDefinitionRange(found->DefinitionRange());
    return true;
  }
}

namespace {

// The display range holds the low corner and then the size, not the high corner: x from -5 to 5 is
// kept as -5 and 10.
void SetDisplayRange(DgnGraphicElement& element, const Point3d& low, const Point3d& extent) {
  auto& range = element.RangeStorage();
  range = {RangeWord(low.x),    RangeWord(low.y),    RangeWord(low.z),
           RangeWord(extent.x), RangeWord(extent.y), RangeWord(extent.z)};
}

std::unique_ptr<DgnRangeCollector> MakeCollector(const DgnElement& element) {
  auto collector = DgnRangeCollector::Create();
  if (DgnDocument* document = element.GetDocument()) collector->SetDocument(&document->Fonts());
  return collector;
}

/// The radius of a box about the origin that the specified range sets: the largest magnitude among its corners.
double CellRadius(const DgnRange& range) {
  // Only the smallest low needs its magnitude taken: a negative high has a low of larger magnitude
  // beneath it. Low (-7,1,0) with high (-2,5,0) gives 7.
  const double m = std::min({range.low.x, range.low.y, range.low.z});
  return std::max({std::fabs(m), range.high.x, range.high.y, range.high.z});
}

constexpr double kFlatZ = 0.0001;
// Reference attachments inside a definition are measured whatever their flags.
constexpr std::uint16_t kReferenceAttachment = 100;

}  // namespace

template <bool kDefinition>
const DgnRange* DgnSharedCell<kDefinition>::ComputeCellRange() {
  if constexpr (kDefinition) {
    auto collector = MakeCollector(*this);
    auto components = this->CreateComponentIterator(nullptr);
    // A missing iterator counts as no components and leaves the collector empty.
    while (DgnElement* e = components ? components->Next() : nullptr) {
      if (auto* nested = ElementCast<DgnSharedCellInstance>(e)) {
        // A nested instance counts as its placeholder: measuring its drawing could follow a cycle of definitions.
        nested->DrawPlaceholder(nullptr, *collector);
        continue;
      }
      auto* graphic = ElementCast<DgnGraphicElement>(e);
      if (graphic == nullptr) continue;
      if (e->GetType() == kReferenceAttachment || (e->GetFlags() & element_flag::kGraphics) != 0) {
        graphic->Draw(nullptr, *collector);
      }
    }
    const DgnRange& box = collector->GetRange();
    // When nothing was measured, the old six numbers and the display range stay and only the flag
    // tells that the range is empty.
    if (box.hasPoints) {
      SetDefinitionRange(box);
      SetDisplayRange(*this, box.low, {box.high.x - box.low.x, box.high.y - box.low.y, box.high.z - box.low.z});
    } else {
      rangeHasPoints_ = false;
    }
    // The answer points into this object, so the next call overwrites what an earlier caller still
    // holds.
    rangeRecord_ = DefinitionRange();
    return &rangeRecord_;
  } else {
    if (!ResolveDefinition()) return nullptr;
    auto collector = MakeCollector(*this);
    // Draw applies the placement itself, so the collected box is already in model coordinates.
    Draw(nullptr, *collector);
    const DgnRange box = collector->GetRange();
    if (!box.hasPoints) {
      drawnRange_.hasPoints = false;
      return &drawnRange_;
    }
    drawnRange_ = box;
    const double r = CellRadius(drawnRange_);
    const Point3d& o = this->body_.origin;
    const bool flat = drawnRange_.high.z - drawnRange_.low.z < kFlatZ;
    SetDisplayRange(*this, {o.x - r, o.y - r, o.z - r}, {2 * r, 2 * r, flat ? 0.0 : 2 * r});
    return &drawnRange_;
  }
}

// One diagonal is enough for a collector to find the whole box: origin (10,0,0) and radius 8 give
// x from 2 to 18 and y from -8 to 8. No component is visited, which is what keeps a cycle of
// definitions from recursing here.
template <bool kDefinition>
void DgnSharedCell<kDefinition>::DrawPlaceholder(const DgnElementIterator*, DgnGeometrySink& sink) {
  if (!ResolveDefinition()) return;
  const double r = CellRadius(DefinitionRange());
  const Point3d& o = this->body_.origin;
  const bool flat = drawnRange_.high.z - drawnRange_.low.z < kFlatZ;
  sink.Line3d({{o.x - r, o.y - r, flat ? o.z : o.z - r}, {o.x + r, o.y + r, flat ? o.z : o.z + r}});
}

// A definition passes the matrix on to its components, while an instance changes only its own body
// and leaves the shared definition as it is.
template <bool kDefinition>
bool DgnSharedCell<kDefinition>::Transform(const Matrix4& matrix) {
  if constexpr (kDefinition) {
    this->TransformComponents(matrix);
  } else {
    // Points are rows, so the left factor acts first: the cell is placed, then moved by the
    // matrix.
    const Matrix4 placement = MatrixMultiply(Placement(), matrix);
    auto& b = this->MutableBody();
    for (int i = 0; i < 3; ++i) {
      // The indices are swapped as in Placement, so reading the placement back gives this same
      // matrix.
      for (int j = 0; j < 3; ++j) b.transform[StoredIndex(j, i)] = placement(i, j);
    }
    b.origin = {placement(3, 0), placement(3, 1), placement(3, 2)};
    Point3d low{b.range[0], b.range[1], b.range[2]};
    Point3d high{b.range[3], b.range[4], b.range[5]};
    MatrixTransformPoint3d(matrix, low);
    MatrixTransformPoint3d(matrix, high);
    b.range = {low.x, low.y, low.z, high.x, high.y, high.z};
  }
  return true;
}

// The point is left untouched when false is returned.
template <bool kDefinition>
bool DgnSharedCell<kDefinition>::GetKeyPoint(std::uint32_t index, std::uint32_t, Point3d& point) const {
  if (index != 0) return false;
  point = this->body_.origin;
  return true;
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::Dump(const LineCallback& line) const {
  line(kDefinition ? "Shared cell definition" : "Shared cell instance");
  DgnGraphicElement::Dump(line);
  // snprintf cuts a longer name or description to 255 characters and still ends it with a zero.
  char text[256];
  if constexpr (kDefinition) {
    std::snprintf(text, sizeof text, "Nr. elements: %u", this->GetComponentCount());
    line(text);
  }
  std::snprintf(text, sizeof text, "Name: %s", name_.c_str());
  line(text);
  if constexpr (kDefinition) {
    std::snprintf(text, sizeof text, "Description: %s", description_.c_str());
    line(text);
  } else {
    line(this->FormatPoint3d(this->body_.origin, "at: ").c_str());
  }
  // Origin and extents are stored in units of resolution: at 10,000 per master unit, 25,000 prints
  // as 2.5. The matrix entries have no unit and are printed unscaled.
  const double scale = 1.0 / this->GetUorPerMaster();
  const auto& b = this->body_;
  const std::array<double, 3> origin{b.origin.x, b.origin.y, b.origin.z};
  for (std::size_t k = 0; k < 3; ++k) {
    std::snprintf(text, sizeof text, " [ %8.4f %8.4f %8.4f %12.4f ]", b.transform[3 * k], b.transform[3 * k + 1],
                  b.transform[3 * k + 2], scale * origin[k]);
    line(text);
  }
  static constexpr std::array<const char*, 3> kExtents{
      " extents x low=%12.4f  hi=%12.4f", " extents y low=%12.4f  hi=%12.4f", " extents z low=%12.4f  hi=%12.4f"};
  for (std::size_t k = 0; k < 3; ++k) {
    // The lows are entries 0 to 2 and the highs 3 to 5, so k + 3 is the high of the same axis.
    std::snprintf(text, sizeof text, kExtents[k], scale * b.range[k], scale * b.range[k + 3]);
    line(text);
  }
  line(nullptr);
}

// The member bodies are in this source file, so both kinds must be instantiated here for other
// sources to link.
template class DgnSharedCell<true>;
template class DgnSharedCell<false>;

}  // namespace mbx::dgn::elements
