// Attachments find their file by a fixed search, open only regular files and never nest their drawing.

#include "dgn/elements/reference_attachment.h"

#include <cctype>

#include <sys/stat.h>

#include "dgn/elements/linear_elements.h"
#include "kind_records.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class Attachments : public LibraryTest {};

TEST_F(Attachments, RecordIsWrittenBackByteForByte) {
  ByteWriter body;
  body.U32(0);
  for (std::uint32_t w : {3u, 4u, 5u}) body.U32(w);
  body.U64(6);
  body.U32(7), body.U32(8);
  for (std::uint32_t i = 0; i < 26; ++i) body.U32(100 + i);
  for (int i = 0; i < 6 + 9 + 3 + 6; ++i) body.F64(0.5 + i);
  body.U16(9), body.U16(10), body.U16(11);
  body.U16(2);  // clip points
  for (double v : {1.0, 2.0, 3.0, 4.0}) body.F64(v);
  DgnDocument& document = DgnCreateDocument()->Document();
  const auto record = ControlRecord(100, body.Bytes());
  auto& attachment = DgnReferenceAttachment::Create(document, 1, 0)->Element();
  ByteCursor cursor(record);
  attachment.ReadHeader(cursor);
  EXPECT_EQ(attachment.GetWordsToAttributes(), (16u * 2 + 369) / 2);
  ByteWriter out;
  attachment.WriteHeader(out);
  EXPECT_EQ(out.Bytes(), record);
  delete document.GetCompanion();
}

TEST_F(Attachments, MissingFilesAndPipesAreNotOpened) {
  DgnDocument& document = DgnCreateDocument()->Document();
  auto& attachment = DgnReferenceAttachment::Create(document, 1, 0)->Element();
  const auto pipe = ScratchPath("pipe.dgn");
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {pipe.string(), ScratchPath("absent.dgn").string()}) {
    attachment.SetFileName(name.c_str());
    EXPECT_EQ(attachment.GetAttachedDocument(), nullptr) << name;  // a pipe would block an open for reading
    RecordingSink sink;
    attachment.Draw(nullptr, sink);
    EXPECT_TRUE(sink.calls.empty());
  }
  std::filesystem::remove(pipe);
  delete document.GetCompanion();
}

TEST_F(Attachments, ASelfReferenceSharesItsDocumentAndDrawsOnce) {
  const auto path = ScratchPath("self.dgn");
  DgnDocumentCompanion* companion = DgnCreateDocument();
  DgnDocument& document = companion->Document();
  ASSERT_TRUE(document.CreateWorkFile(nullptr, false));
  DgnLine2d::Create(document, 1, 0)->Element().MutableBody() = {{0, 0}, {10, 0}};
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  auto& attachment = DgnReferenceAttachment::Create(document, 1, 0)->Element();
  attachment.SetFileName("");  // an empty name is the drawing's own file
  ASSERT_EQ(attachment.GetAttachedDocument(), &document);
  EXPECT_TRUE(attachment.IsSelfReference());
  for (int pass = 0; pass < 2; ++pass) {  // the depth is given back after each drawing
    RecordingSink sink;
    attachment.Draw(nullptr, sink);
    EXPECT_EQ(sink.Count("line"), 1u);
  }
  // Drawing inside a drawing attachment does not nest.
  RecordingSink sink;
  ASSERT_TRUE(attachment.BeginDraw(sink));
  EXPECT_FALSE(attachment.BeginDraw(sink));
  attachment.EndDraw(sink);
  delete companion;  // the shared document is deleted once, by its owner
  std::filesystem::remove(path);
}

/// Saves a 2D drawing of one line that attaches `attached`.
void SaveAttaching(const std::filesystem::path& path, const std::string& attached, double x) {
  DgnDocumentCompanion* companion = DgnCreateDocument();
  DgnDocument& document = companion->Document();
  ASSERT_TRUE(document.CreateWorkFile(nullptr, false));
  DgnLine2d::Create(document, 1, 0)->Element().MutableBody() = {{x, 0}, {x + 10, 0}};
  DgnReferenceAttachment::Create(document, 1, 0)->Element().SetFileName(attached.c_str());
  ASSERT_TRUE(document.Save(path)) << document.LastError();
  delete companion;
}

DgnReferenceAttachment* FirstAttachment(DgnDocument& document) {
  auto walk = document.CreateComponentIterator(nullptr);
  while (DgnElement* e = walk->Next()) {
    if (auto* attachment = ElementCast<DgnReferenceAttachment>(e)) return attachment;
  }
  return nullptr;
}

TEST_F(Attachments, FilesAttachingEachOtherDrawOnceAndEnd) {
  const auto a = ScratchPath("cycle_a.dgn");
  const auto b = ScratchPath("cycle_b.dgn");
  // B is named by its file name alone and in another case: it is found beside A.
  std::string bName = b.filename().string();
  for (char& c : bName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  SaveAttaching(a, "C:\\drawings\\" + bName, 0);
  SaveAttaching(b, a.string(), 100);
  DgnDocumentCompanion* companion = DgnCreateDocument();
  ASSERT_TRUE(companion->Document().Open(a)) << companion->Document().LastError();
  DgnReferenceAttachment* attachment = FirstAttachment(companion->Document());
  ASSERT_NE(attachment, nullptr);
  EXPECT_EQ(attachment->FileName(), "C:\\drawings\\" + bName);  // stored as given
  DgnDocument* attached = attachment->GetAttachedDocument();
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attachment->ResolvedPath(), b);
  // B's own attachment names A, which is open: it is shared, not opened again.
  DgnReferenceAttachment* back = FirstAttachment(*attached);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetAttachedDocument(), &companion->Document());
  RecordingSink sink;
  attachment->Draw(nullptr, sink);
  ASSERT_EQ(sink.Count("line"), 1u);  // B's line; B's attachment of A is not drawn inside
  EXPECT_EQ(sink.Lines()[0].start.x, 100);
  delete companion;
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

// An attachment that shares a document another holder opened keeps it alive: the holder may let go of it first, and
// the attachment still draws it; the last of the two destroys it.
TEST_F(Attachments, ASharedDocumentOutlivesTheHolderThatOpenedIt) {
  const auto a = ScratchPath("shared_a.dgn");
  const auto b = ScratchPath("shared_b.dgn");
  SaveAttaching(a, "", 0);
  SaveAttaching(b, a.string(), 100);
  DgnDocumentCompanion* first = DgnCreateDocument();
  ASSERT_TRUE(first->Document().Open(a)) << first->Document().LastError();
  DgnDocumentCompanion* second = DgnCreateDocument();
  ASSERT_TRUE(second->Document().Open(b)) << second->Document().LastError();
  DgnReferenceAttachment* attachment = FirstAttachment(second->Document());
  ASSERT_NE(attachment, nullptr);
  ASSERT_EQ(attachment->GetAttachedDocument(), &first->Document());
  delete first;
  ASSERT_NE(DgnFindOpenDocument(a.string()), nullptr);
  for (int pass = 0; pass < 2; ++pass) {
    RecordingSink sink;
    attachment->Draw(nullptr, sink);
    ASSERT_EQ(sink.Count("line"), 1u);
    EXPECT_EQ(sink.Lines()[0].start.x, 0);
  }
  delete second;
  EXPECT_EQ(DgnFindOpenDocument(a.string()), nullptr);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
