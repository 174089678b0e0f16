#pragma once

// Multilines: a node path drawn as parallel lines at fixed offsets, with caps, joints and breaks.

#include <array>
#include <vector>

#include "dgn/core/graphic_element.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnMultiline;

namespace multiline_flag {
inline constexpr std::uint32_t kUseStyle = 0x10000;
inline constexpr std::uint32_t kUseWeight = 0x20000;
inline constexpr std::uint32_t kUseColour = 0x40000;
inline constexpr std::uint32_t kArc = 0x100000;
inline constexpr std::uint32_t kLine = 0x200000;
inline constexpr std::uint16_t kClosed = 0x0001;
inline constexpr std::uint32_t kGapFromStart = 0x8000;
inline constexpr std::uint32_t kGapToEnd = 0x4000;
}  // namespace multiline_flag

struct DgnMultilineSymbology {
  std::uint32_t flags = 0;
  std::uint32_t style = 0;
  std::uint32_t weight = 0;
  std::uint32_t colour = 0;
  std::uint32_t fifth = 0;  // kept as read
  template <class Archive>
  void Fields(Archive& a) {
    a(flags, style, weight, colour, fifth);
  }
};

struct DgnMultilineProfile {
  double offset = 0;  // from the node path, towards normal x direction
  std::uint32_t kept = 0;
  DgnMultilineSymbology symbology;
  template <class Archive>
  void Fields(Archive& a) {
    a(offset, kept, symbology);
  }
};

struct DgnMultilineNode {
  Point3d point;
  std::uint32_t kept = 0;
  std::uint16_t firstBreak = 0;
  std::uint16_t breakCount = 0;  // breaks of the segment that starts here
  double keptDouble = 0;
  template <class Archive>
  void Fields(Archive& a) {
    a(point, kept, firstBreak, breakCount, keptDouble);
  }
};

struct DgnMultilineBreak {
  std::uint32_t profileMask = 0;  // bit i: profile line i
  std::uint32_t flags = 0;
  double offset = 0;  // along the segment from its unadjusted start
  double length = 0;
  double kept = 0;
  template <class Archive>
  void Fields(Archive& a) {
    a(profileMask, flags, offset, length, kept);
  }
};

/// The fixed block of record bytes 108-259, in record order.
struct DgnMultilineData {
  double startCapAngle = 0;
  double endCapAngle = 0;
  std::uint32_t keptLong = 0;
  std::uint16_t nodeCount = 0;
  std::uint8_t keptByte = 0;
  std::uint8_t profileCount = 0;
  std::uint8_t keptByte2 = 0;
  std::uint8_t breakCount = 0;
  std::uint16_t flags = 0;
  std::array<std::uint8_t, 4> keptBytes{};
  double keptDouble = 0;
  std::array<std::uint32_t, 2> keptLongs{};
  double keptDouble2 = 0;
  DgnMultilineSymbology startCap;
  DgnMultilineSymbology endCap;
  DgnMultilineSymbology joint;
  std::array<std::uint32_t, 3> keptLongs2{};
  Point3d normal{0, 0, 1};
  template <class Archive>
  void Fields(Archive& a) {
    a(startCapAngle, endCapAngle, keptLong, nodeCount, keptByte, profileCount, keptByte2, breakCount, flags);
    a(keptBytes, keptDouble, keptLongs, keptDouble2, startCap, endCap, joint, keptLongs2, normal);
  }
};

struct MultilineBody {
  DgnMultilineData data;
  std::vector<DgnMultilineProfile> profiles;
  std::vector<DgnMultilineNode> nodes;
  std::vector<DgnMultilineBreak> breaks;
  template <class Archive>
  void Fields(Archive& a) {
    a(data);
    a(Sized<DgnMultilineProfile>{profiles, data.profileCount});
    a(Sized<DgnMultilineNode>{nodes, data.nodeCount});
    a(Sized<DgnMultilineBreak>{breaks, data.breakCount});
  }
};

class DgnMultilineInterface : public GraphicElementInterfaceBase {
 public:
  virtual DgnMultilineData& GetMultilineData() = 0;
  /// The item at `index`, or null past the last.
  virtual const DgnMultilineProfile* GetProfile(std::uint32_t index) const = 0;
  virtual const DgnMultilineNode* GetNode(std::uint32_t index) const = 0;
  virtual const DgnMultilineBreak* GetBreak(std::uint32_t index) const = 0;
  /// The arrays, changed in place; the counts of the data block follow them when the element is sized.
  virtual std::vector<DgnMultilineNode>& GetNodeArray() = 0;
  virtual std::vector<DgnMultilineProfile>& GetProfileArray() = 0;
  virtual std::vector<DgnMultilineBreak>& GetBreakArray() = 0;
};

class DgnMultilineCompanion final : public GraphicCompanion<DgnMultiline, DgnMultilineInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  DgnMultilineData& GetMultilineData() override;
  const DgnMultilineProfile* GetProfile(std::uint32_t index) const override;
  const DgnMultilineNode* GetNode(std::uint32_t index) const override;
  const DgnMultilineBreak* GetBreak(std::uint32_t index) const override;
  std::vector<DgnMultilineNode>& GetNodeArray() override;
  std::vector<DgnMultilineProfile>& GetProfileArray() override;
  std::vector<DgnMultilineBreak>& GetBreakArray() override;
};

/// Type 36, one class for 2D and 3D files: its geometry is always 3D. The offset lines meet at their mitres, so each
/// segment is cut against its neighbour before it is drawn; offsetting the nodes alone would overlap at every turn.
/// The record's counts are 8 and 16 bits wide: an element holding more items refuses to be saved rather than wrap.
class DgnMultiline final : public RecordKind<DgnMultiline, DgnGraphicElement, DgnMultilineCompanion, MultilineBody> {
 public:
  static constexpr std::uint16_t kType = 36;
  DgnMultiline();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  bool Transform(const Matrix4&) override { return false; }
  bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const override;
  void BeforeSizing();

 private:
  void DrawProfile(DgnGeometrySink& sink, std::size_t profile) const;
  void DrawSegment(DgnGeometrySink& sink, const Segment3d& adjusted, const Segment3d& unadjusted,
                   const DgnMultilineNode& node, std::uint32_t mask) const;
  void DrawCap(DgnGeometrySink& sink, const DgnMultilineSymbology& symbology, const Point3d& cap,
               const Point3d& neighbour, double angle) const;
  void DrawJoints(DgnGeometrySink& sink) const;
  void SendSymbology(DgnGeometrySink& sink, const DgnMultilineSymbology& symbology) const;
};

}  // namespace mbx::dgn::elements
