#pragma once

// The frame every element kind is built on: one base that gives a kind its companion, its create function and its
// clone, and one that reads, writes and sizes a kind's record from the kind's field list.
//
// A kind supplies a Body (its record fields after the common headers, with a Fields list) and its Draw and Dump; the
// templates do the rest once. Bytes between the end of the known fields and the linkages are kept and written back:
// real files carry records longer than their kind's known layout.

#include <memory>
#include <vector>

#include "dgn/core/companion.h"
#include "dgn/core/document.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/record_fields.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn::elements {

/// Gives `Kind` its companion, `Create` and `Clone`. `Base` is DgnElement or DgnGraphicElement.
template <class Kind, class Base, class Companion>
class ElementKind : public Base {
 public:
  /// The create contract: a new element of the kind, last component of `document`, with the next element id.
  static Companion* Create(DgnDocument& document, std::uint32_t list, std::uint32_t model) {
    return Adopt(new Kind(), document, list, model);
  }
  /// The create contract for an element built otherwise: `document` takes it as its last component.
  static Companion* Adopt(Kind* element, DgnDocument& document, std::uint32_t list, std::uint32_t model) {
    element->SetList(list);
    element->SetModel(model);
    element->SetDocument(&document);
    document.AppendComponent(element);
    element->SetElementId(document.NextElementId());
    return static_cast<Companion*>(element->GetCompanion());
  }

  DgnElement* Clone(DgnDocument* document, bool move) const override {
    auto* copy = new Kind();
    const auto& self = static_cast<const Kind&>(*this);
    if constexpr (std::is_base_of_v<DgnGraphicElement, Base>) {
      self.DgnGraphicElement::CopyTo(document, *copy, move);
    } else {
      self.DgnElement::CopyTo(document, *copy, move);
    }
    copy->CopyOwnFields(self);
    copy->DropReadRecord();
    copy->AfterCopy();
    return copy;
  }

  Companion& TypedCompanion() const { return *static_cast<Companion*>(this->GetCompanion()); }
  /// Copies what the kind adds to the common fields; kinds with owned data of their own hide it.
  void CopyOwnFields(const Kind&) {}
  /// Runs on a finished copy; kinds measured from their components or their document hide it to recompute.
  void AfterCopy() {}

 protected:
  explicit ElementKind(std::uint16_t type) {
    this->SetType(type);
    this->SetCompanion(std::make_unique<Companion>(this));
  }
};

/// A kind whose record is the common headers, `Body`, any bytes past it, then the linkages.
template <class Kind, class Base, class Companion, class Body>
class RecordKind : public ElementKind<Kind, Base, Companion> {
 public:
  void ReadHeader(ByteCursor& record) override {
    const std::size_t start = record.Position();
    Base::ReadHeader(record);
    ReadFields(record, body_);
    KeepExtra(record, start);
    static_cast<Kind*>(this)->AfterRead();
  }

  void CountComponents() override {
    static_cast<Kind*>(this)->BeforeSizing();
    this->SetSizes(FixedSize() - 4 + SizeOfFields(body_) + extra_.size());
    this->DropReadRecord();
    if constexpr (std::is_base_of_v<DgnGraphicElement, Base>) {
      DgnGraphicElement::CountComponents();
    } else {
      DgnElement::CountComponents();
    }
  }

  void WriteHeader(ByteWriter& out) override {
    static_cast<Kind*>(this)->BeforeSizing();
    // The sizes follow from what is written, whoever changed the fields.
    this->SetSizes(FixedSize() - 4 + SizeOfFields(body_) + extra_.size());
    this->WriteFixedHeaders(out);
    WriteFields(out, body_);
    out.Append(extra_);
    this->WriteLinkages(out);
  }

  const Body& GetBody() const { return body_; }
  /// The kind's fields for writing in place; the caller then recomputes (CountComponents).
  Body& MutableBody() {
    this->DropReadRecord();
    return body_;
  }
  // Hooks a kind may hide: after its record was read, and before its sizes are recomputed.
  void AfterRead() {}
  void BeforeSizing() {}
  void CopyOwnFields(const Kind& source) {
    body_ = source.body_;
    extra_ = source.extra_;
  }

 protected:
  using ElementKind<Kind, Base, Companion>::ElementKind;
  static constexpr std::size_t FixedSize() {
    return std::is_base_of_v<DgnGraphicElement, Base> ? kGraphicHeaderSize : kElementHeaderSize;
  }

  Body body_;
  std::vector<std::uint8_t> extra_;

 private:
  void KeepExtra(ByteCursor& record, std::size_t start) {
    const std::size_t bodyEnd = start + 4 + 2 * static_cast<std::size_t>(this->GetWordsToAttributes());
    // Fields that run into the linkages mean the record is not of this layout; it stays raw.
    if (record.Position() > bodyEnd) record.Fail("the element's fields run into its attributes");
    if (bodyEnd > record.Position() && bodyEnd <= record.Size()) {
      const auto rest = record.Take(bodyEnd - record.Position());
      extra_.assign(rest.begin(), rest.end());
    } else {
      extra_.clear();
    }
  }
};

/// The component count of a V7 complex header read from `element` (whose total length is the word at `totalAt`),
/// counted over the elements of the file that follow it; 0 when the run would pass the end of the file.
inline std::uint32_t CountV7Run(const DgnElement& header, ByteCursor element, std::size_t totalAt) {
  const DgnDocument* document = header.GetDocument();
  if (document == nullptr) return 0;
  const std::size_t start = element.FileOffset() - element.Position();
  const std::span<const std::uint8_t> data = document->V7Data();
  if (start >= data.size() || totalAt + 2 > element.Size()) return 0;
  element.Seek(totalAt);
  return CountV7Components(data.subspan(start), element, element.Size());
}

/// The pure interface of non-graphic kinds that begin with the query that answers false.
class ControlInterface : public ElementInterfaceBase {
 public:
  virtual bool NonGraphicQuery() const = 0;
};

}  // namespace mbx::dgn::elements
