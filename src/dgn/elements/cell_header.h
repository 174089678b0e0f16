#pragma once

// Cell headers (type 2, non-shared cells): a named group of the components that follow, with its own range,
// orientation and origin, in a 2D and a 3D twin.

#include <array>
#include <string>

#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

template <class D>
class DgnCellHeader;

/// The cell data block. The matrix is kept in the stored order, column after column.
template <class D>
struct CellBody {
  static constexpr std::size_t kAxes = D::k3d ? 3 : 2;
  std::uint32_t count = 0;
  std::uint16_t cellClass = 0;
  std::uint16_t cellWord = 0;
  std::array<double, 2 * kAxes> range{};  // low, then high
  std::array<double, kAxes* kAxes> matrix = Identity();
  typename D::Point origin{};
  template <class A>
  void Fields(A& a) {
    a(count, cellClass, cellWord, range, matrix, origin);
  }
  static std::array<double, kAxes * kAxes> Identity() {
    std::array<double, kAxes * kAxes> m{};
    for (std::size_t i = 0; i < kAxes; ++i) m[i * kAxes + i] = 1.0;
    return m;
  }
};

template <class D>
class DgnCellHeaderInterface : public GraphicElementInterfaceBase {
 public:
  virtual CellBody<D>& GetCellData() = 0;
  virtual std::string& GetName() = 0;
  virtual typename D::Point GetOrigin() const = 0;
};

template <class D>
class DgnCellHeaderCompanion final : public GraphicCompanion<DgnCellHeader<D>, DgnCellHeaderInterface<D>> {
 public:
  using GraphicCompanion<DgnCellHeader<D>, DgnCellHeaderInterface<D>>::GraphicCompanion;
  CellBody<D>& GetCellData() override { return this->Element().MutableBody(); }
  std::string& GetName() override { return this->Element().MutableName(); }
  typename D::Point GetOrigin() const override { return this->Element().GetBody().origin; }
};

template <class D>
class DgnCellHeader final
    : public RecordKind<DgnCellHeader<D>, DgnGraphicElement, DgnCellHeaderCompanion<D>, CellBody<D>> {
 public:
  static constexpr std::uint16_t kType = 2;
  DgnCellHeader();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4& matrix) override;
  /// Key point 0 is the cell's origin.
  bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const override;
  void AfterRead();
  void BeforeSizing();
  void CopyOwnFields(const DgnCellHeader& source);
  /// A copy takes its range from its copied components.
  void AfterCopy() { this->CountComponents(); }
  const std::string& Name() const { return name_; }
  std::string& MutableName() {
    this->DropReadRecord();
    return name_;
  }

 private:
  std::string name_;
};

using DgnCellHeader2d = DgnCellHeader<Dim2>;
using DgnCellHeader3d = DgnCellHeader<Dim3>;

}  // namespace mbx::dgn::elements
