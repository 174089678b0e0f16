#pragma once

// Reference attachments (type 100): another design file placed in this one by an origin, a rotation and a scale,
// clipped by a polygon, with a level mask per view as components.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnReferenceAttachment;

/// Record bytes 40-371, in record order. The rotation is held as stored: its 3 x 3 part column by column.
struct DgnAttachmentData {
  std::uint32_t attachWord0 = 1;
  std::uint32_t attachWord1 = 0;
  std::uint32_t fileNumber = 1;
  std::uint64_t attachWord3 = 0;
  std::uint32_t attachWord4 = 15;
  std::uint32_t attachFlags = 0x12082;  // 0x2000: also scale by the ratio of the two files' unit scales
  std::array<std::uint32_t, 26> attachWords{};
  Point3d referenceOrigin;  // in the attached file's units of resolution
  Point3d masterOrigin;     // in this document's
  std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  Point3d scale{1, 0, 0};  // x scales all three axes
  std::array<double, 6> attachDoubles{};
  std::array<std::uint16_t, 3> attachShorts{};
};

struct AttachmentBody {
  std::uint32_t count = 0;
  DgnAttachmentData data;
  std::vector<Point2d> clipPoints;  // relative to the master origin
  template <class Archive>
  void Fields(Archive& a) {
    auto& d = data;
    auto clipCount = static_cast<std::uint16_t>(clipPoints.size());
    a(count, d.attachWord0, d.attachWord1, d.fileNumber, d.attachWord3, d.attachWord4, d.attachFlags, d.attachWords);
    a(d.referenceOrigin, d.masterOrigin, d.rotation, d.scale, d.attachDoubles, d.attachShorts, clipCount);
    a(Sized<Point2d>{clipPoints, clipCount});
  }
};

class DgnReferenceAttachmentInterface : public ElementInterfaceBase {
 public:
  virtual void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) = 0;
  virtual DgnAttachmentData& GetAttachmentData() = 0;
  virtual const std::string& GetFileName() const = 0;
  virtual void SetFileName(const char* name) = 0;
  virtual const std::string& GetModelName() const = 0;
  virtual DgnDocument* GetAttachedDocument() = 0;
  virtual bool BeginDraw(DgnGeometrySink& sink) = 0;
  virtual void EndDraw(DgnGeometrySink& sink) = 0;
  virtual CompanionRoot* GetLevelMaskForView(std::uint32_t view) = 0;
  virtual std::vector<Point2d>& GetClipPoints() = 0;
};

class DgnReferenceAttachmentCompanion final
    : public ElementCompanion<DgnReferenceAttachment, DgnReferenceAttachmentInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  DgnAttachmentData& GetAttachmentData() override;
  const std::string& GetFileName() const override;
  void SetFileName(const char* name) override;
  const std::string& GetModelName() const override;
  DgnDocument* GetAttachedDocument() override;
  bool BeginDraw(DgnGeometrySink& sink) override;
  void EndDraw(DgnGeometrySink& sink) override;
  CompanionRoot* GetLevelMaskForView(std::uint32_t view) override;
  std::vector<Point2d>& GetClipPoints() override;
};

/// Names the directory searched last for attached files, for the open library session (none while it is closed);
/// empty, the default of each session, searches no further directory.
void DgnSetReferenceSearchPath(const char* path);

/// Opening the attached file is the point of the kind, so its stored name is followed as the drawing says, but only
/// to a regular file, opened for reading. Drawing nests no further: references inside an attached file are not
/// drawn, which also ends every cycle of files attaching each other or themselves.
class DgnReferenceAttachment final
    : public RecordKind<DgnReferenceAttachment, DgnElement, DgnReferenceAttachmentCompanion, AttachmentBody> {
 public:
  static constexpr std::uint16_t kType = 100;
  DgnReferenceAttachment() : RecordKind(kType) {}
  ~DgnReferenceAttachment() override;
  DgnElement* Clone(DgnDocument*, bool) const override { return nullptr; }
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void AfterRead();
  void BeforeSizing();

  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink);
  DgnDocument* GetAttachedDocument();
  bool BeginDraw(DgnGeometrySink& sink);
  void EndDraw(DgnGeometrySink& sink);
  void SetFileName(const char* name);
  const std::string& FileName() const { return fileName_; }
  const std::string& ModelName() const { return modelName_; }
  const std::filesystem::path& ResolvedPath() const { return resolvedPath_; }
  bool IsSelfReference() const { return selfReference_; }
  DgnElement* GetLevelMaskForView(std::uint32_t view) const;
  void CreateLevelMasks();

 private:
  enum class Load { NotTried, Loaded, Failed };
  void LoadAttachedDocument();
  void ReleaseDocument();

  std::array<std::uint8_t, 64> v7LevelBlock_{};
  std::string fileName_;
  bool nameFromLinkage31_ = true;
  std::string modelName_;
  std::filesystem::path resolvedPath_;
  Load load_ = Load::NotTried;
  DgnDocument* attached_ = nullptr;  // owned when opened here, shared when it was already open
  bool ownsAttached_ = false;
  bool selfReference_ = false;
};

}  // namespace mbx::dgn::elements
