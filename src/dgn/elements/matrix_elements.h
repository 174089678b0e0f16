#pragma once

// Matrix elements: a header (type 101) over blocks of 32-bit integers (102) or doubles (103), the index list and
// the coordinates of a mesh.

#include <array>
#include <vector>

#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnMatrixHeader;
template <class Value>
class DgnMatrixData;

struct DgnMatrixHeaderFields {
  std::uint16_t headWord = 0;
  std::array<std::uint16_t, 35> headWords{};
  std::uint32_t numPerStruct = 0;
  std::uint32_t numPerRow = 0;
  std::uint32_t tag = 0;  // bit 0 tells a mesh which header this is
  std::uint32_t ixtype = 0;
  std::uint32_t ixby = 0;
};

struct MatrixHeaderBody {
  std::uint32_t count = 0;
  DgnMatrixHeaderFields fields;
  template <class Archive>
  void Fields(Archive& a) {
    a(count, fields.headWord, fields.headWords, fields.numPerStruct, fields.numPerRow, fields.tag, fields.ixtype,
      fields.ixby);
  }
};

/// The fixed fields of either data block; `matrixFlags` packs the integer or double layout.
struct DgnMatrixDataFields {
  std::uint16_t headWord = 0;
  std::array<std::uint16_t, 35> headWords{};
  std::uint32_t alloc = 0;
  std::uint32_t used = 0;
  std::uint32_t matrixFlags = 0;
  std::uint32_t matrixSpare = 0;
};
using DgnMatrixIntFields = DgnMatrixDataFields;
using DgnMatrixDoubleFields = DgnMatrixDataFields;

template <class Value>
struct MatrixDataBody {
  DgnMatrixDataFields fields;
  std::vector<Value> values;  // as many as the record holds up to its linkages
  template <class Archive>
  void Fields(Archive& a) {
    a(fields.headWord, fields.headWords, fields.alloc, fields.used, fields.matrixFlags, fields.matrixSpare);
    a(Sized<Value>{values, values.size()});
  }
};

class DgnMatrixHeaderInterface : public ElementInterfaceBase {
 public:
  virtual DgnMatrixHeaderFields& GetMatrixHeaderFields() = 0;
};

class DgnMatrixHeaderCompanion final : public ElementCompanion<DgnMatrixHeader, DgnMatrixHeaderInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  DgnMatrixHeaderFields& GetMatrixHeaderFields() override;
};

template <class Value>
class DgnMatrixDataInterface : public ElementInterfaceBase {
 public:
  virtual DgnMatrixDataFields& GetMatrixFields() = 0;
  virtual std::vector<Value>& GetValues() = 0;
};

template <class Value>
class DgnMatrixDataCompanion final : public ElementCompanion<DgnMatrixData<Value>, DgnMatrixDataInterface<Value>> {
 public:
  using ElementCompanion<DgnMatrixData<Value>, DgnMatrixDataInterface<Value>>::ElementCompanion;
  DgnMatrixDataFields& GetMatrixFields() override { return this->Element().MutableBody().fields; }
  std::vector<Value>& GetValues() override { return this->Element().MutableBody().values; }
};

/// Type 101, 3D only; its components are the data blocks.
class DgnMatrixHeader final
    : public RecordKind<DgnMatrixHeader, DgnElement, DgnMatrixHeaderCompanion, MatrixHeaderBody> {
 public:
  static constexpr std::uint16_t kType = 101;
  DgnMatrixHeader() : RecordKind(kType) {}
  void Dump(const LineCallback& line) const override;
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() { body_.count = GetComponentCount(); }
};

/// Types 102 (32-bit integers) and 103 (doubles). The number of values follows from the record length, not from
/// the stored counts; bytes that make no whole value are dropped.
template <class Value>
class DgnMatrixData final
    : public RecordKind<DgnMatrixData<Value>, DgnElement, DgnMatrixDataCompanion<Value>, MatrixDataBody<Value>> {
 public:
  static constexpr std::uint16_t kType = std::is_same_v<Value, double> ? 103 : 102;
  DgnMatrixData() : DgnMatrixData::RecordKind(kType) {}
  void Dump(const LineCallback& line) const override;
  void AfterRead();
};

using DgnMatrixIntData = DgnMatrixData<std::int32_t>;
using DgnMatrixDoubleData = DgnMatrixData<double>;

}  // namespace mbx::dgn::elements
