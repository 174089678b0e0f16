#pragma once

// Shared cells: a definition (type 34) holds a group of elements once; instances (type 35) place it by name.
//
// An instance finds its definition through the document's index of definition names. Drawing nests: a definition may
// contain instances of other definitions, so the nesting depth is bounded and a cycle of definitions ends there.

#include <array>
#include <string>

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
};

template <bool kDefinition>
class DgnSharedCellCompanion final
    : public GraphicCompanion<DgnSharedCell<kDefinition>, DgnSharedCellInterface<kDefinition>> {
 public:
  using GraphicCompanion<DgnSharedCell<kDefinition>, DgnSharedCellInterface<kDefinition>>::GraphicCompanion;
  std::string& GetName() override { return this->Element().MutableName(); }
  SharedCellBody& GetTransform() override { return this->Element().MutableBody(); }
};

template <bool kDefinition>
class DgnSharedCell final : public RecordKind<DgnSharedCell<kDefinition>, DgnGraphicElement,
                                              DgnSharedCellCompanion<kDefinition>, SharedCellBody> {
 public:
  static constexpr std::uint16_t kType = kDefinition ? 34 : 35;
  /// How deep instances may nest inside definitions before drawing stops.
  static constexpr int kMaxNesting = 16;
  DgnSharedCell();
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  void ReadV7Header(ByteCursor& element) override;
  void AfterRead();
  void BeforeSizing();
  void CopyOwnFields(const DgnSharedCell& source);
  const std::string& Name() const { return name_; }
  std::string& MutableName() {
    this->DropReadRecord();
    return name_;
  }

 private:
  std::string name_;
  std::string description_;
};

using DgnSharedCellDefinition = DgnSharedCell<true>;
using DgnSharedCellInstance = DgnSharedCell<false>;

}  // namespace mbx::dgn::elements
