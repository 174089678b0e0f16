#include "dgn/core/element.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "dgn/core/companion.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/session.h"

namespace mbx::dgn {

namespace {

// Linking runs under the library lock when it was opened with locking.
struct ListLock {
  ListLock() { DgnLock(); }
  ~ListLock() { DgnUnlock(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
};

}  // namespace

DgnElement::DgnElement() {
  DgnSession& session = RequireSession();
  createdIn_ = session.GetGeneration();
  ListLock lock;
  LinkAfter(session.tail_);
}

DgnElement::~DgnElement() {
  if (document_ != nullptr && document_ != this) {
    document_->ForgetElement(*this);
  }
  DeleteComponents();
  Unlink();
  if (companion_) {
    companion_->Detach();
    companion_.reset();
  }
}

void DgnElement::LinkAfter(DgnElement* other) {
  DgnSession& session = RequireSession();
  if (other == nullptr) other = session.tail_;
  LinkBetween(other, other != nullptr ? other->next_ : session.head_);
}

void DgnElement::LinkBefore(DgnElement* other) {
  DgnSession& session = RequireSession();
  if (other == nullptr) other = session.head_;
  LinkBetween(other != nullptr ? other->previous_ : session.tail_, other);
}

void DgnElement::LinkBetween(DgnElement* previous, DgnElement* next) {
  DgnSession& session = RequireSession();
  previous_ = previous;
  next_ = next;
  if (previous_ != nullptr) {
    previous_->next_ = this;
  } else {
    session.head_ = this;
  }
  if (next_ != nullptr) {
    next_->previous_ = this;
  } else {
    session.tail_ = this;
  }
}

void DgnElement::Unlink() {
  // The neighbours are joined even when no session is current (one being destroyed): a header destroying its run
  // steps through its own next element, which must move on as each component goes.
  DgnSession* session = CurrentSession();
  ListLock lock;
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else if (session != nullptr && session->head_ == this) {
    session->head_ = next_;
  }
  if (next_ != nullptr) {
    next_->previous_ = previous_;
  } else if (session != nullptr && session->tail_ == this) {
    session->tail_ = previous_;
  }
  previous_ = next_ = nullptr;
}

void DgnElement::InsertAfter(DgnElement* other) {
  if (other == this) return;
  Unlink();
  ListLock lock;
  LinkAfter(other);
}

void DgnElement::InsertBefore(DgnElement* other) {
  if (other == this) return;
  Unlink();
  ListLock lock;
  LinkBefore(other);
}

std::unique_ptr<DgnElementIterator> DgnElement::CreateComponentIterator(const DgnElementIterator* settings) const {
  if (end_ == nullptr) return nullptr;
  return std::make_unique<DgnElementIterator>(settings, next_, end_);
}

std::unique_ptr<DgnCompanionIterator> DgnElement::CreateComponentCompanionIterator(
    const DgnCompanionIterator* settings) const {
  if (end_ == nullptr) return nullptr;
  return std::make_unique<DgnCompanionIterator>(settings, next_, end_);
}

void DgnElement::DeleteComponents() {
  if (end_ == nullptr) return;
  // Direct components only: each destroys its own run. The end element is reached last and destroyed on its own.
  DgnComplexEnd* end = end_;
  end_ = nullptr;
  while (next_ != nullptr && next_ != end) {
    // A destroyed component unlinks itself, so next_ has moved on to a live element (the analyzer cannot follow
    // the list through the destructor).
    DgnElement* component = next_;                       // NOLINT(clang-analyzer-cplusplus.NewDelete)
    if (const DgnComplexEnd* marker = AsEnd(component);  // NOLINT(clang-analyzer-cplusplus.NewDelete)
        marker != nullptr && marker->GetKind() == ComplexEndKind::IteratorMarker) {
      component->InsertAfter(end);  // another walk's place; it stays alive and moves out of the run
      continue;
    }
    delete component;
  }
  delete end;
}

void DgnElement::AppendComponent(DgnElement* component) {
  if (component == nullptr || component == this) return;
  if (end_ == nullptr) {
    end_ = new DgnComplexEnd(ComplexEndKind::Header, this);
    end_->SetDocument(document_ != nullptr ? document_ : nullptr);
  }
  // A component that is a header brings its whole run, up to its end, or its components and end would stay where
  // they were and the runs would interleave.
  if (component->end_ == nullptr) {
    component->InsertBefore(end_);
  } else {
    std::vector<DgnElement*> run{component};
    for (DgnElement* e = component->next_; e != nullptr && run.back() != component->end_; e = e->next_) {
      run.push_back(e);
    }
    if (run.back() != component->end_) run.resize(1);  // no run to follow: the header alone
    for (DgnElement* e : run) e->InsertBefore(end_);
  }
  ++componentCount_;
  DropReadRecord();  // the header's record counts its components
  flags_ |= element_flag::kComplexHeader;
  if (AsEnd(component) == nullptr) {
    component->flags_ |= element_flag::kComplex;
  }
}

void DgnElement::MarkDeleted() {
  flags_ |= element_flag::kDeleted;
  deletedByte_ = 1;
  deletedIn_ = RequireSession().GetGeneration();
}

void DgnElement::Undelete() {
  flags_ &= static_cast<std::uint16_t>(~element_flag::kDeleted);
  deletedByte_ = 0;
  deletedIn_ = 0xFFFFFFFF;
}

void DgnElement::SetFlags(std::uint16_t flags) {
  flags_ = flags;
  if ((flags & element_flag::kDeleted) != 0) {
    MarkDeleted();
  } else {
    Undelete();
  }
}

void DgnElement::SetElementId(std::uint64_t id) {
  if (document_ != nullptr && document_ != this) document_->ForgetElement(*this);
  elementId_ = id;
  if (document_ != nullptr && document_ != this) document_->IndexElement(*this);
}

void DgnElement::CopyTo(DgnDocument* document, DgnElement& target, bool move) const {
  DgnDocument* into = document != nullptr ? document : document_;
  target.document_ = into;
  target.list_ = list_;
  target.model_ = model_;
  target.leadWord_ = leadWord_;
  target.type_ = type_;
  target.flags_ = flags_;
  target.esize_ = esize_;
  target.wordsToAttributes_ = wordsToAttributes_;
  target.level_ = level_;
  target.lastModified_ = lastModified_;
  target.linkages_ = linkages_ ? std::make_unique<DgnLinkageList>(*linkages_) : nullptr;
  if (move) const_cast<DgnElement*>(this)->MarkDeleted();
  if (into != nullptr) {
    target.InsertBefore(into->EndElement());
    target.SetElementId(into->NextElementId());
  }
  if (end_ == nullptr) return;
  // Collect the direct components first: the clones join the same list and must not be walked again.
  std::vector<const DgnElement*> components;
  for (const DgnElement* c = next_; c != nullptr && c != end_;) {
    if (AsEnd(c) == nullptr) components.push_back(c);
    c = c->end_ != nullptr ? c->end_->next_ : c->next_;
  }
  for (const DgnElement* component : components) {
    if (DgnElement* copy = component->Clone(into, move)) target.AppendComponent(copy);
  }
}

DgnElement* DgnElement::Clone(DgnDocument*, bool) const { return nullptr; }

void DgnElement::ReadHeader(ByteCursor& record) {
  const std::size_t start = record.Position();
  leadWord_ = record.U32();
  type_ = record.U16();
  flags_ = record.U16();
  esize_ = record.U32();
  wordsToAttributes_ = record.U32();
  level_ = record.U32();
  const std::uint64_t id = record.U64();
  lastModified_ = record.F64();
  storedZeroWordsToAttributes_ = wordsToAttributes_ == 0;
  if (wordsToAttributes_ == 0) wordsToAttributes_ = esize_;
  SetElementId(id);
  RaiseDocumentIdCounter();
  const std::size_t recordEnd = start + 4 + 2 * static_cast<std::size_t>(esize_);
  const std::size_t linkageStart = start + 4 + 2 * static_cast<std::size_t>(wordsToAttributes_);
  if (recordEnd > record.Size()) record.Fail("element record runs past its stream");
  linkagesParsed_ = false;
  if (esize_ <= wordsToAttributes_) return;
  if (linkageStart < start + FixedHeaderSize() || recordEnd < start + FixedHeaderSize()) {
    // The attributes would start inside the element's own headers: only the raw kind can keep such a record.
    if (!KeepsMalformedRecords()) record.Fail("the attributes start inside the element's headers");
    return;
  }
  ByteCursor area(record);
  area.Seek(linkageStart);
  MutableLinkages().Parse(area.Take(recordEnd - linkageStart));
  linkagesParsed_ = true;
}

void DgnElement::ReadV7Header(ByteCursor& element) {
  const std::uint8_t levelByte = element.U8();
  const std::uint8_t typeByte = element.U8();
  if ((levelByte & 0x80) != 0) flags_ |= element_flag::kComplex;
  type_ = typeByte & 0x7F;
  level_ = levelByte & 0x3F;
  RaiseDocumentIdCounter();
  element.Skip(kV7HeaderSize - 2);
}

void DgnElement::RaiseDocumentIdCounter() const {
  if (document_ != nullptr && document_ != this) document_->RaiseNextElementId(elementId_);
}

void DgnElement::CountComponents() {
  if (end_ == nullptr) return;
  // Every element of the run at any depth, less the end elements (of nested runs, and any walk's place marker). A
  // plain walk: counting changes nothing, so it needs no iterator and its marker.
  std::uint32_t count = 0;
  for (const DgnElement* e = next_; e != nullptr && e != end_; e = e->next_) {
    if (!e->IsComplexEnd()) ++count;
  }
  componentCount_ = count;
}

void DgnElement::WriteElementHeader(ByteWriter& out) const {
  out.U32(leadWord_);
  out.U16(type_);
  out.U16(flags_);
  out.U32(esize_);
  out.U32(storedZeroWordsToAttributes_ && HasReadRecord() ? 0 : wordsToAttributes_);
  out.U32(level_);
  out.U64(elementId_);
  out.F64(lastModified_);
}

void DgnElement::WriteHeader(ByteWriter& out) {
  SetSizes(kElementHeaderSize - 4);
  WriteElementHeader(out);
  WriteLinkages(out);
}

void DgnElement::SetSizes(std::size_t bytesToAttributes) {
  wordsToAttributes_ = static_cast<std::uint32_t>((bytesToAttributes + 1) / 2);
  esize_ = wordsToAttributes_ + static_cast<std::uint32_t>((GetLinkages().GetSize() + 1) / 2);
  storedZeroWordsToAttributes_ = false;
}

void DgnElement::WriteLinkages(ByteWriter& out) const {
  if (out.Size() % 2 != 0) out.U8(0);
  const std::size_t before = out.Size();
  GetLinkages().Write(out, 0);
  if ((out.Size() - before) % 2 != 0) out.U8(0);
}

bool DgnElement::WriteRecord(ByteWriter& out) {
  const std::size_t start = out.Size();
  if (HasReadRecord()) {
    // The header fields as they stand now, then the kind's bytes as read, then the linkages (which keep their own
    // read bytes unless changed).
    WriteFixedHeaders(out);
    const std::span<const std::uint8_t> read(record_);
    const std::size_t fixed = std::min(FixedHeaderSize(), read.size());
    const std::size_t bodyEnd = std::min(read.size(), 4 + 2 * static_cast<std::size_t>(wordsToAttributes_));
    if (linkagesParsed_ && bodyEnd >= fixed) {
      out.Append(read.subspan(fixed, bodyEnd - fixed));
      WriteLinkages(out);
    } else {
      out.Append(read.subspan(fixed));  // no linkages of its own: the rest as read
    }
  } else {
    WriteHeader(out);
  }
  std::size_t written = out.Size() - start;
  if (written == 0) return false;
  if (written < kElementHeaderSize) {
    out.Zeros(kElementHeaderSize - written);
    written = kElementHeaderSize;
  }
  if (written % 2 != 0) {
    out.U8(0);
    ++written;
  }
  // The size fields state what was really written.
  esize_ = static_cast<std::uint32_t>((written - 4) / 2);
  out.Patch<std::uint32_t>(start + 8, esize_);
  if (wordsToAttributes_ > esize_) {
    wordsToAttributes_ = esize_;
    out.Patch<std::uint32_t>(start + 12, wordsToAttributes_);
  }
  return true;
}

void DgnElement::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Element id: %llu, level: %u, flags: 0x%04x, list: %u model: %u esize: %u",
                static_cast<unsigned long long>(elementId_), level_, flags_, list_, model_, esize_);
  line(text);
  std::string words = "nelems=" + std::to_string(componentCount_) + " ";
  if ((flags_ & element_flag::kComplex) != 0) words += "COMPLEX ";
  if ((flags_ & element_flag::kComplexHeader) != 0) words += "CPLXHDR ";
  if ((flags_ & element_flag::kGraphics) != 0) words += "GRAPHICS ";
  if ((flags_ & element_flag::kLocked) != 0) words += "LOCKED ";
  if ((flags_ & element_flag::kNonModel) != 0) words += "NONMODEL ";
  line(words.c_str());
  GetLinkages().DumpAll([&line](const char* linkageLine) {
    if (linkageLine != nullptr) line(linkageLine);
  });
}

const DgnModelInfo* DgnElement::GetModelInfo() const {
  return document_ != nullptr ? document_->GetModelInfo(model_) : nullptr;
}

double DgnElement::GetUnitScale() const { return document_ != nullptr ? document_->GetUnitScale(model_) : 10000.0; }

double DgnElement::GetUorPerMaster() const {
  return document_ != nullptr ? document_->GetUorPerMaster(model_) : 10000.0;
}

void DgnElement::ToMasterUnits2d(Point2d& point) const {
  Point3d p{point.x, point.y, 0};
  ToMasterUnits3d(p);
  point = {p.x, p.y};
}

void DgnElement::ToMasterUnits3d(Point3d& point) const {
  const double scale = GetUorPerMaster();
  const Point3d origin = document_ != nullptr ? document_->GetGlobalOrigin(model_) : Point3d{};
  point.x = (point.x - origin.x) * (1.0 / scale);
  point.y = (point.y - origin.y) * (1.0 / scale);
  point.z = (point.z - origin.z) * (1.0 / scale);
}

std::string DgnElement::FormatDistance(double value, const char* prefix) const {
  char text[256];
  std::snprintf(text, sizeof text, "%s%g", prefix != nullptr ? prefix : "", value / GetUorPerMaster());
  return text;
}

std::string DgnElement::FormatPoint2d(const Point2d& point, const char* prefix) const {
  Point2d p = point;
  ToMasterUnits2d(p);
  char text[256];
  std::snprintf(text, sizeof text, "%s%g,%g", prefix != nullptr ? prefix : "", p.x, p.y);
  return text;
}

std::string DgnElement::FormatPoint3d(const Point3d& point, const char* prefix) const {
  Point3d p = point;
  ToMasterUnits3d(p);
  char text[256];
  std::snprintf(text, sizeof text, "%s%g,%g,%g", prefix != nullptr ? prefix : "", p.x, p.y, p.z);
  return text;
}

std::uint16_t DgnElement::GetLevelFlags() const {
  if ((flags_ & element_flag::kGraphics) == 0 || document_ == nullptr) return 0;
  return document_->GetLevelFlagsOf(level_);
}

const DgnLinkageList& DgnElement::GetLinkages() const {
  static const DgnLinkageList kNone;
  return linkages_ ? *linkages_ : kNone;
}

DgnLinkageList& DgnElement::MutableLinkages() {
  if (!linkages_) linkages_ = std::make_unique<DgnLinkageList>();
  return *linkages_;
}

bool DgnElement::GetStringLinkage(std::uint32_t stringId, std::string& text) const {
  const DgnStringLinkage* found = GetLinkages().FindString(stringId);
  if (found == nullptr) return false;
  text = found->Utf8();
  return true;
}

void DgnElement::SetStringLinkage(std::uint32_t stringId, std::string_view bytes) {
  MutableLinkages().SetStringText(stringId, bytes);
}

void DgnElement::SetCompanion(std::unique_ptr<CompanionRoot> companion) { companion_ = std::move(companion); }

void DestroyFromCompanion(DgnElement* element) {
  // The companion is being destroyed by its holder: the element lets go of it first, then goes itself.
  auto companion = element->ReleaseCompanion();
  static_cast<void>(companion.release());
  delete element;
}

}  // namespace mbx::dgn
