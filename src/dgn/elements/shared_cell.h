#pragma once

// Shared cells: a definition (type 34) holds a group of elements once; instances (type 35) place it by name.
//
// An instance finds its definition through the document's index of definition names. Drawing nests: a definition may
// contain instances of other definitions, so the nesting depth is bounded and a cycle of definitions ends there.

#include <array>
#include <string>

#include "dgn/core/range_collector.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <bool kDefinition>
class DgnSharedCell;

/// Record bytes 108-259 of both kinds.
struct SharedCellBody {
  std::uint32_t count = 0;
  std::uint16_t word1 = 0;
  std::uint16_t word2 = 0;
  std::array<double, 6> range{};                               // minimum x, y, z, then maximum x, y, z
  std::array<double, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
  Point3d origin;
  template <class A>
  void Fields(A& a) {
    a(count, word1, word2, range, transform, origin);
  }
};

template <bool kDefinition>
class DgnSharedCellInterface : public GraphicElementInterfaceBase {
 public:
  virtual std::string& GetName() = 0;
  virtual SharedCellBody& GetTransform() = 0;
  virtual void GetOrigin(Point3d& point) const = 0;
  /// Measures the cell and sets its display range; for an instance, null when its definition is not found.
  virtual const DgnRange* ComputeCellRange() = 0;
};

template <bool kDefinition>
class DgnSharedCellCompanion final
    : public GraphicCompanion<DgnSharedCell<kDefinition>, DgnSharedCellInterface<kDefinition>> {
 public:
  using GraphicCompanion<DgnSharedCell<kDefinition>, DgnSharedCellInterface<kDefinition>>::GraphicCompanion;
  std::string& GetName() override { return this->Element().MutableName(); }
  SharedCellBody& GetTransform() override { return this->Element().MutableBody(); }
  std::string& GetDescription() requires kDefinition { return this->Element().MutableDescription(); }
  void GetOrigin(Point3d& point) const override { this->Element().GetOrigin(point); }
  const DgnRange* ComputeCellRange() override { return this->Element().ComputeCellRange(); }
  /// The definition an instance has resolved, or null; does not resolve.
  DgnSharedCellCompanion<true>* GetDefinition() const requires(!kDefinition) {
    return this->Element().HeldDefinition();
  }
};

template <bool kDefinition>
class DgnSharedCell final : public RecordKind<DgnSharedCell<kDefinition>, DgnGraphicElement,
                                              DgnSharedCellCompanion<kDefinition>, SharedCellBody> {
 public:
  static constexpr std::uint16_t kType = kDefinition ? 34 : 35;
  /// How deep instances may nest inside definitions before drawing stops.
  static constexpr int kMaxNesting = 16;
  DgnSharedCell();
  /// The create contract, then the 3D bit when the document is 3d, and the new-element bit.
  static DgnSharedCellCompanion<kDefinition>* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model);
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;
  /// Index 0 is the origin; the cell has no other key point.
  bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const override;
  void ReadV7Header(ByteCursor& element) override;
  void AfterRead();
  void BeforeSizing();
  void CopyOwnFields(const DgnSharedCell& source);
  /// A copy measures itself anew: a definition from its copied components, an instance from the definition of its
  /// name in its own document.
  void AfterCopy() { this->CountComponents(); }

  void GetOrigin(Point3d& point) const { point = this->body_.origin; }
  /// The placement for row vectors: the stored matrix transposed, the origin as the last row.
  Matrix4 Placement() const;
  /// The definition range as a range record (its coordinates are the body's).
  DgnRange DefinitionRange() const;
  /// The range of an instance as drawn in model coordinates, from the last ComputeCellRange.
  const DgnRange& DrawnRange() const { return drawnRange_; }
  /// Definition: measures the components in the definition's own coordinates and answers the definition range.
  /// Instance: measures the instance as placed and answers the drawn range, or null when the definition is not found.
  /// Both set the display range when anything was measured.
  const DgnRange* ComputeCellRange();
  /// Instance: true when the definition is known, looking it up by name (without regard to case) the first time.
  bool ResolveDefinition();
  /// Instance: the diagonal line that stands for a nested instance when its definition is measured.
  void DrawPlaceholder(const DgnElementIterator* filter, DgnGeometrySink& sink);
  DgnSharedCellCompanion<true>* HeldDefinition() const;
  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  std::string& MutableDescription() {
    this->DropReadRecord();
    return description_;
  }
  std::string& MutableName() {
    this->DropReadRecord();
    return name_;
  }

 private:
  void SetDefinitionRange(const DgnRange& range);

  std::string name_;
  std::string description_;
  bool rangeHasPoints_ = false;
  DgnRange drawnRange_;
  DgnRange rangeRecord_;  // what a definition's ComputeCellRange answers
  // The resolved definition, with its id: the document's id index forgets an element that dies, so a definition
  // that is gone is noticed and looked up again by name instead of being used.
  DgnSharedCell<true>* definition_ = nullptr;
  std::uint64_t definitionId_ = 0;
};

using DgnSharedCellDefinition = DgnSharedCell<true>;
using DgnSharedCellInstance = DgnSharedCell<false>;

}  // namespace mbx::dgn::elements
