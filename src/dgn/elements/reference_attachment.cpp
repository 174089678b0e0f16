/*
 * Reads, stores, resolves and draws attached design files. The file name comes from string
 * linkages or a V7 record; the file itself is looked for on the first request for the attached
 * document, and the outcome, good or bad, is kept until SetFileName resets it. Drawing pushes a
 * clip and a transform onto the sink, draws the graphic elements of one model of the attached
 * document, and takes both off again. A BeginDraw that returned true must be matched by one
 * EndDraw, because the session's depth counter stays raised in between.
 */
#include "dgn/elements/reference_attachment.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/utf8.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/session.h"
#include "dgn/core/transform_stack.h"
#include "dgn/elements/view_elements.h"

namespace mbx::dgn::elements {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFileNameLinkage = 31;
constexpr std::uint32_t kFilePartLinkage = 3;
constexpr std::uint32_t kDescriptionLinkage = 2;
constexpr std::uint32_t kModelNameLinkage = 21;
constexpr std::size_t kMaxPath = 259;

// The search path and the drawing depth belong to the open library session.
const std::string& SearchPath() { return RequireSession().ReferenceSearchPath(); }
// One counter for all attachments of the session: while it is above zero, BeginDraw refuses every
// attachment, whichever document it belongs to.
int& ReferenceDrawingDepth() { return RequireSession().ReferenceDrawingDepth(); }

/// The part after the last backslash, slash or colon.
std::string FilePart(const std::string& name) {
  // "C:\ref\plan.dgn" gives "plan.dgn"; a name that ends in a separator gives an empty part, which
  // LoadAttachedDocument treats as a case of its own.
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool IsRegularFile(const fs::path& path) {
  // The overload with an error code makes a missing or unreadable path answer false instead of
  // throwing.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

/// `candidate` when it names a regular file, else a regular file of its folder whose name equals its name without
/// regard to case. Devices, pipes and folders never qualify: opening one could block or read without end.
std::optional<fs::path> FindRegularFile(const fs::path& candidate) {
  if (candidate.empty() || candidate.native().size() > kMaxPath) return std::nullopt;
  if (IsRegularFile(candidate)) return candidate;
  // A bare file name has no parent path, so the current directory is listed for it.
  const fs::path folder = candidate.has_parent_path() ? candidate.parent_path() : fs::path(".");
  const std::string name = candidate.filename().string();
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (const auto& entry : entries) {
    if (EqualsNoCase(entry.path().filename().string(), name) && IsRegularFile(entry.path())) return entry.path();
  }
  return std::nullopt;
}

std::string TextOf(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t c : bytes) {
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

/// A counted V7 text: its 16-bit length, then a field of `field` bytes of which that many are used.
std::string CountedText(ByteCursor& element, std::size_t field) {
  // A length beyond the field is cut to it, and the whole field is taken however short the text
  // is, so the cursor always ends at the next field. With a field of 22, a length of 30 uses 22
  // bytes and a length of 5 still consumes 22.
  const std::size_t n = std::min<std::size_t>(element.U16(), field);
  const auto bytes = element.Take(field);
  return TextOf(bytes.first(n));
}

}  // namespace

void DgnSetReferenceSearchPath(const char* path) {
  std::string value = path != nullptr ? path : "";
  if (value.size() > kMaxPath) value.resize(kMaxPath);
  // Without an open session the call has no effect.
  if (DgnSession* session = CurrentSession()) session->SetReferenceSearchPath(std::move(value));
}

DgnReferenceAttachment::~DgnReferenceAttachment() { ReleaseDocument(); }

void DgnReferenceAttachment::AfterRead() {
  SetComponentCount(body_.count);
  fileName_.clear();
  // An absent or empty linkage 31 falls back to linkage 3, and the flag remembers which one
  // supplied the name so that BeforeSizing writes it back to the same place.
  nameFromLinkage31_ = GetStringLinkage(kFileNameLinkage, fileName_) && !fileName_.empty();
  if (!nameFromLinkage31_) GetStringLinkage(kFilePartLinkage, fileName_);
  GetStringLinkage(kModelNameLinkage, modelName_);
}

void DgnReferenceAttachment::BeforeSizing() {
  // The record stores the number of points in 16 bits, where 65536 would wrap to 0.
  if (body_.clipPoints.size() > 0xFFFF) throw std::length_error("a clip polygon holds at most 65535 points");
  body_.count = GetComponentCount();
  // The name is stored as given: finding the file is the search's business, not the record's.
  if (!fileName_.empty()) {
    if (nameFromLinkage31_) {
      SetStringLinkage(kFileNameLinkage, fileName_);
      SetStringLinkage(kFilePartLinkage, FilePart(fileName_));
    } else {
      SetStringLinkage(kFilePartLinkage, fileName_);
    }
  }
  // An emptied model name still overwrites a linkage that exists; otherwise the old name would
  // survive in the record. No empty linkage is added where there was none.
  if (!modelName_.empty() || GetLinkages().FindString(kModelNameLinkage) != nullptr) {
    SetStringLinkage(kModelNameLinkage, modelName_);
  }
}

void DgnReferenceAttachment::ReadV7Header(ByteCursor& element) {
  const std::size_t start = element.Position();
  const bool is3d = GetDocument() != nullptr && GetDocument()->Is3d();
  DgnElement::ReadV7Header(element);
  SetType(kType);
  auto& d = body_.data;
  d = DgnAttachmentData{};
  d.attachWord0 = d.attachWord1 = 0;
  element.Seek(start + 36);
  SetStringLinkage(kFileNameLinkage, CountedText(element, 65));  // 67 bytes with the length
  d.fileNumber = element.U8();
  d.attachWord4 = element.U16();
  d.attachFlags = element.U16();
  for (std::size_t i = 0; i < 8; ++i) d.attachWords[1 + 3 * i] = element.U16();
  const auto levels = element.Take(64);
  std::copy(levels.begin(), levels.end(), v7LevelBlock_.begin());
  // Braced initialisers are evaluated left to right, so x is read before y; the same calls as
  // function arguments would have no fixed order.
  d.referenceOrigin = {double(ReadV7Int32(element)), double(ReadV7Int32(element)), 0};
  d.referenceOrigin.z = ReadV7Int32(element);
  if (is3d) {
    for (double& value : d.rotation) value = ReadVaxDouble(element);
  } else {
    // A 2D record holds only four matrix values, column by column, which are widened to 3 x 3 with
    // a z axis of 1. Four doubles take 32 bytes, and the 40 skipped bring the cursor to the 72
    // bytes that nine doubles take in 3D, so the fields after it line up in both cases.
    const double m00 = ReadVaxDouble(element), m10 = ReadVaxDouble(element);
    const double m01 = ReadVaxDouble(element), m11 = ReadVaxDouble(element);
    d.rotation = {m00, m10, 0, m01, m11, 0, 0, 0, 1};
    element.Skip(40);
  }
  const double scale = ReadVaxDouble(element);
  d.scale = {scale, scale, scale};
  d.masterOrigin.x = ReadV7Int32(element);
  d.masterOrigin.y = ReadV7Int32(element);
  d.masterOrigin.z = ReadV7Int32(element);
  SetStringLinkage(kFilePartLinkage, CountedText(element, 22));
  if (std::string description = CountedText(element, 174); !description.empty()) {
    SetStringLinkage(kDescriptionLinkage, description);
  }
  const std::uint16_t clipCount = element.U16();
  // Each point is two 32-bit integers, 8 bytes; the whole list is checked before the loop starts
  // to fill the vector.
  element.RequireItems(clipCount, 8);
  body_.clipPoints.clear();
  for (std::uint16_t i = 0; i < clipCount; ++i) {
    const double x = ReadV7Int32(element);
    body_.clipPoints.push_back({x, double(ReadV7Int32(element))});
  }
  d.attachDoubles = {0, 0, 0, 0, 0, 1};
  d.attachShorts = {1, 0, 0};
  fileName_.clear();
  GetStringLinkage(kFileNameLinkage, fileName_);
  nameFromLinkage31_ = true;
  CountComponents();
  CreateLevelMasks();
}

void DgnReferenceAttachment::CreateLevelMasks() {
  // Eight bytes for each of eight views, 64 levels a view; view 2 has bytes 16 to 23. A block of
  // all ones needs no masks, so GetLevelMaskForView then finds none made here. The block starts as
  // zeros, which does not count as all ones, so it must be filled before this call.
  if (std::all_of(v7LevelBlock_.begin(), v7LevelBlock_.end(), [](std::uint8_t b) { return b == 0xFF; })) return;
  DgnDocument* document = GetDocument();
  const auto block = std::span<const std::uint8_t>(v7LevelBlock_);
  for (std::uint16_t view = 0; view < 8; ++view) {
    auto* mask = new DgnLevelMask(view, 64, block.subspan(std::size_t{8} * view, 8));
    mask->SetDocument(document);
    mask->SetList(1);
    mask->SetModel(0);
    AppendComponent(mask);
    if (document != nullptr) mask->SetElementId(document->NextElementId());
  }
}

DgnElement* DgnReferenceAttachment::GetLevelMaskForView(std::uint32_t view) const {
  if (GetComponentCount() == 0) return nullptr;
  auto components = CreateComponentIterator(nullptr);
  if (!components) return nullptr;
  while (DgnElement* e = components->Next()) {
    if (auto* mask = ElementCast<DgnLevelMask>(e); mask != nullptr && mask->GetBody().viewNumber == view) return mask;
  }
  return nullptr;
}

void DgnReferenceAttachment::SetFileName(const char* name) {
  // The old document has to be let go while the ownership flags still describe it. Resetting load_
  // makes the next GetAttachedDocument search again, under the new name.
  ReleaseDocument();
  load_ = Load::NotTried;
  nameFromLinkage31_ = true;
  fileName_ = name != nullptr ? name : "";
  CountComponents();
}

void DgnReferenceAttachment::ReleaseDocument() {
  // A document opened here is deleted through its companion, one shared with another holder loses
  // only this share, and the own document is left alone because no share was taken. Clearing the
  // fields afterwards makes a second call harmless.
  if (attached_ == nullptr || DgnSessionEnding()) {
    // Nothing held, or the library's close destroys the attached document in its own turn.
  } else if (ownsAttached_) {
    delete attached_->GetCompanion();
  } else if (!selfReference_) {
    attached_->Release();  // the share of a document another holder opened
  }
  attached_ = nullptr;
  ownsAttached_ = false;
  selfReference_ = false;
}

void DgnReferenceAttachment::LoadAttachedDocument() {
  // Set first, so that each early return below leaves a failure that is not tried again on every
  // draw.
  load_ = Load::Failed;
  const DgnDocument* own = GetDocument();
  std::string part = FilePart(fileName_);
  // Order decides which file wins: the name as stored, the same with forward slashes, its file
  // part beside this document, then its file part in the search path. For "C:\ref\a.dgn" attached
  // to "/work/main.dgn" the third candidate is "/work/a.dgn". With no file part, the third
  // candidate is this document's own path, which makes a self reference.
  std::vector<fs::path> candidates{fs::path(fileName_)};
  std::string slashed = fileName_;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  candidates.emplace_back(slashed);
  if (own != nullptr && !own->GetPath().empty()) {
    const fs::path ownPath(own->GetPath());
    candidates.push_back(part.empty() ? ownPath : ownPath.parent_path() / part);
  }
  if (!SearchPath().empty() && !part.empty()) candidates.push_back(fs::path(SearchPath()) / part);
  std::optional<fs::path> found;
  for (const fs::path& candidate : candidates) {
    if ((found = FindRegularFile(candidate))) break;
  }
  if (!found) return;
  resolvedPath_ = *found;
  // Looked up before opening, so that a file already open is shared and not loaded a second time.
  if (DgnDocument* open = DgnFindOpenDocument(resolvedPath_.string())) {
    attached_ = open;
    selfReference_ = open == own;
    // A document opened by another holder stays alive while it is shared here; the own document needs no share.
    if (!selfReference_) open->AddRef();
    load_ = Load::Loaded;
    return;
  }
  DgnDocumentCompanion* opened = DgnCreateDocument();
  if (!opened->Open(resolvedPath_) || !opened->Document().IsWritable()) {
    delete opened;
    return;
  }
  attached_ = &opened->Document();
  ownsAttached_ = true;
  load_ = Load::Loaded;
}

DgnDocument* DgnReferenceAttachment::GetAttachedDocument() {
  if (load_ == Load::NotTried) LoadAttachedDocument();
  return load_ == Load::Loaded ? attached_ : nullptr;
}

bool DgnReferenceAttachment::BeginDraw(DgnGeometrySink& sink) {
  // The depth is tested first, so a nested attachment does not even load its file. On false the
  // sink and the counter are untouched, and EndDraw must not be called.
  if (ReferenceDrawingDepth() != 0 || GetAttachedDocument() == nullptr) return false;
  ++ReferenceDrawingDepth();
  const auto& d = body_.data;
  // The clip is given before the transform is pushed, since its points lie in this document's
  // coordinates once the master origin is added.
  if (!body_.clipPoints.empty()) {
    sink.BeginClip();
    sink.AddClipPoint(nullptr);
    for (const Point2d& p : body_.clipPoints) {
      const Point3d at{p.x + d.masterOrigin.x, p.y + d.masterOrigin.y, d.masterOrigin.z};
      sink.AddClipPoint(&at);
    }
    sink.EndClip();
  }
  TransformStack& stack = sink.GetTransformStack();
  stack.Push();
  // The steps run from this document inwards, so an attached point meets them in reverse:
  // reference origin subtracted, rotated, scaled, master origin added. With reference origin x =
  // 100, master origin x = 500, scale 2 and no rotation, x = 110 lands at 520.
  stack.TranslatePre(d.masterOrigin.x, d.masterOrigin.y, d.masterOrigin.z);
  stack.ScalePre(d.scale.x, d.scale.x, d.scale.x);
  if ((d.attachFlags & 0x2000u) != 0) {
    const double theirs = attached_->GetUnitScale(0);
    // A unit scale of 0 in the attached file would divide by zero, so the ratio falls back to 1.
    // Scales of 10000 here and 1000 there give 10.
    const double u = theirs != 0 ? GetUnitScale() / theirs : 1.0;
    stack.ScalePre(u, u, u);
  }
  Matrix4 rotation = MatrixSetIdentity();
  std::size_t stored = 0;  // column by column
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) rotation(row, column) = d.rotation[stored++];
  }
  stack.PreMultiply(rotation);
  stack.TranslatePre(-d.referenceOrigin.x, -d.referenceOrigin.y, -d.referenceOrigin.z);
  sink.SetColor(0);
  return true;
}

void DgnReferenceAttachment::EndDraw(DgnGeometrySink& sink) {
  // Tests the same list as BeginDraw, so the clip points must not become empty or cease to be
  // empty between the two calls, or clips are pushed and popped unevenly.
  if (!body_.clipPoints.empty()) sink.PopClip();
  sink.GetTransformStack().Pop();
  --ReferenceDrawingDepth();
}

void DgnReferenceAttachment::Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  if (!BeginDraw(sink)) return;
  if (auto elements = attached_->CreateComponentIterator(filter)) {
    auto& f = elements->Filter();
    f.graphicOnly = true;
    f.skipList0 = true;
    // An attachment without a model name draws model 0.
    f.model = modelName_.empty() ? 0 : attached_->FindModelByName(modelName_);
    while (DgnElement* e = elements->Next()) {
      if (auto* graphic = ElementCast<DgnGraphicElement>(e)) graphic->Draw(elements.get(), sink);
    }
  }
  EndDraw(sink);
}

void DgnReferenceAttachment::Dump(const LineCallback& line) const {
  line("Reference Attachment (XRef)");
  DgnElement::Dump(line);
  char text[256];
  // Reports the stored name without searching for the file; the buffer cuts names longer than 244
  // characters.
  std::snprintf(text, sizeof text, "File Name: %s", fileName_.c_str());
  line(text);
  std::snprintf(text, sizeof text, "Model name: %s", modelName_.c_str());
  line(text);
  std::snprintf(text, sizeof text, "Nr. elements: %u", GetComponentCount());
  line(text);
  line(nullptr);
}

void DgnReferenceAttachmentCompanion::Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  Element().Draw(filter, sink);
}
DgnAttachmentData& DgnReferenceAttachmentCompanion::GetAttachmentData() { return Element().MutableBody().data; }
const std::string& DgnReferenceAttachmentCompanion::GetFileName() const { return Element().FileName(); }
void DgnReferenceAttachmentCompanion::SetFileName(const char* name) { Element().SetFileName(name); }
const std::string& DgnReferenceAttachmentCompanion::GetModelName() const { return Element().ModelName(); }
// The first call may search directories and open a file; null means that no document could be
// loaded.
DgnDocument* DgnReferenceAttachmentCompanion::GetAttachedDocument() { return Element().GetAttachedDocument(); }
bool DgnReferenceAttachmentCompanion::BeginDraw(DgnGeometrySink& sink) { return Element().BeginDraw(sink); }
void DgnReferenceAttachmentCompanion::EndDraw(DgnGeometrySink& sink) { Element().EndDraw(sink); }
CompanionRoot* DgnReferenceAttachmentCompanion::GetLevelMaskForView(std::uint32_t view) {
  DgnElement* mask = Element().GetLevelMaskForView(view);
  return mask != nullptr ? mask->GetCompanion() : nullptr;
}
std::vector<Point2d>& DgnReferenceAttachmentCompanion::GetClipPoints() { return Element().MutableBody().clipPoints; }

}  // namespace mbx::dgn::elements
