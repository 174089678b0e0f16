/*
 * Reads multilines from V7 elements and draws them as parallel profiles offset from one chain of
 * nodes. Draw sends the profiles first, then the two end caps of an open line, then the joints at
 * the inner nodes. Neighbouring offset segments are cut or extended to where they meet, and breaks
 * leave gaps in the profiles they name. The three arrays in the body are the source of the stored
 * counts, which BeforeSizing brings up to date.
 */
#include "dgn/elements/multiline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "dgn/core/angle.h"
#include "dgn/core/geometry_sink.h"

namespace mbx::dgn::elements {

namespace {

Point3d Plus(const Point3d& a, const Point3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3d Minus(const Point3d& a, const Point3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3d Times(const Point3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
// Takes the vector by value, so normalising it in place leaves the caller's alone.
Point3d Unit(Point3d v) {
  NormalizeVector3d(v);
  return v;
}

/// The V7 four-byte symbology: style and weight, colour, then flag bits in an order of their own.
DgnMultilineSymbology ReadV7Symbology(ByteCursor& element) {
  DgnMultilineSymbology s;
  const std::uint8_t styleWeight = element.U8();
  // The low three bits are the style and the upper five the weight: 0x2B gives style 3 and weight
  // 5.
  s.style = styleWeight & 0x07u;
  s.weight = styleWeight >> 3;
  s.colour = element.U8();
  const std::uint8_t bits = element.U8();
  // Entry i is the flag that bit i stands for. The order is not a plain shift: a byte of 0x09 sets
  // bits 0 and 3 and gives 0x10000 | 0x1000000.
  constexpr std::array<std::uint32_t, 8> kFlagOfBit = {0x10000,  0x20000,  0x40000,  0x1000000,
                                                       0x400000, 0x200000, 0x100000, 0x80000};
  for (std::size_t i = 0; i < kFlagOfBit.size(); ++i) {
    if ((bits >> i) & 1u) s.flags |= kFlagOfBit[i];
  }
  const std::uint8_t last = element.U8();
  s.fifth = last & 0x7Fu;
  // The top bit of the last byte sets the same flag as bit 4 of the byte before, so either one is
  // enough.
  if ((last & 0x80u) != 0) s.flags |= 0x400000;
  return s;
}

double V7Coordinate(ByteCursor& element) { return static_cast<double>(element.I32()); }

}  // namespace

DgnMultiline::DgnMultiline() : DgnMultiline::RecordKind(kType) { MarkNewKind(); }

void DgnMultiline::ReadV7Header(ByteCursor& element) {
  const std::size_t start = element.Position();
  ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  auto& d = body_.data;
  // Starts from defaults, so nothing from an earlier read stays in fields that this format does
  // not fill.
  d = DgnMultilineData{};
  d.startCapAngle = ReadVaxDouble(element);
  d.endCapAngle = ReadVaxDouble(element);
  // Sign-extended before it is stored unsigned: a stored -1 becomes 0xFFFFFFFF.
  d.keptLongs2[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(element.I16()));
  d.keptByte = element.U8();
  d.profileCount = element.U8();
  d.nodeCount = element.U16();
  d.breakCount = element.U8();
  d.keptBytes[0] = element.U8();
  d.flags = element.U16();
  d.keptLongs2[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(element.I16()));
  // The symbologies sit at a fixed distance from the element's start, so the cursor jumps there
  // wherever the fields above ended. The normal is reached in the same way.
  element.Seek(start + 72);
  d.startCap = ReadV7Symbology(element);
  d.endCap = ReadV7Symbology(element);
  d.joint = ReadV7Symbology(element);
  element.Seek(start + 92);
  // The normal is stored as 32-bit fractions of the largest integer, so 2147483647 reads as 1.0.
  d.normal.x = element.I32() / 2147483647.0;
  d.normal.y = element.I32() / 2147483647.0;
  d.normal.z = element.I32() / 2147483647.0;
  const auto id = static_cast<std::uint32_t>(element.I32());
  // An id that the element already has takes precedence over the one stored here.
  if (GetElementId() == 0) SetElementId(id);

  // Each array is checked against its count before it is allocated. The sizes are those of the
  // stored items: 8 bytes a profile, 16 a node and 12 a break.
  element.RequireItems(d.profileCount, 8);
  body_.profiles.assign(d.profileCount, {});
  for (auto& p : body_.profiles) {
    p.offset = element.I32();
    const std::uint8_t styleWeight = element.U8();
    p.symbology.style = styleWeight & 0x07u;
    p.symbology.weight = styleWeight >> 3;
    p.symbology.colour = element.U8();
    // Unlike the caps and the joint, a profile's flag byte moves up 16 bits in its own order: 0x09
    // becomes 0x90000.
    p.symbology.flags = static_cast<std::uint32_t>(element.U8()) << 16;
    p.symbology.fifth = element.U8();
  }
  element.RequireItems(d.nodeCount, 16);
  body_.nodes.assign(d.nodeCount, {});
  for (auto& n : body_.nodes) {
    n.point.x = V7Coordinate(element);
    n.point.y = V7Coordinate(element);
    n.point.z = V7Coordinate(element);
    n.kept = element.U16();
    n.breakCount = element.U8();  // up to the element's 255 breaks: unsigned, or the breaks past 127 were lost
    n.firstBreak = element.U8();
  }
  element.RequireItems(d.breakCount, 12);
  body_.breaks.assign(d.breakCount, {});
  for (auto& b : body_.breaks) {
    b.profileMask = element.U16();
    b.flags = element.U16();
    b.offset = element.I32();
    b.length = element.I32();
  }
}

void DgnMultiline::BeforeSizing() {
  // The counts are the arrays': a stale count would write one array's items under another's.
  if (body_.profiles.size() > 0xFF || body_.breaks.size() > 0xFF || body_.nodes.size() > 0xFFFF) {
    throw std::length_error("a multiline holds at most 255 lines, 65535 nodes and 255 breaks");
  }
  body_.data.profileCount = static_cast<std::uint8_t>(body_.profiles.size());
  body_.data.nodeCount = static_cast<std::uint16_t>(body_.nodes.size());
  body_.data.breakCount = static_cast<std::uint8_t>(body_.breaks.size());
}

bool DgnMultiline::GetKeyPoint(std::uint32_t index, std::uint32_t, Point3d& point) const {
  if (index != 0 || body_.nodes.empty()) return false;
  point = body_.nodes.front().point;
  return true;
}

void DgnMultiline::Dump(const LineCallback& line) const {
  line("MultiLine element");
  DgnGraphicElement::Dump(line);
  char text[256];
  std::snprintf(text, sizeof text, "Nr. lines: %u, Nr nodes: %u, Nr. breaks: %u", body_.data.profileCount,
                body_.data.nodeCount, body_.data.breakCount);
  line(text);
  line(nullptr);
}

void DgnMultiline::SendSymbology(DgnGeometrySink& sink, const DgnMultilineSymbology& s) const {
  using namespace multiline_flag;
  // A part's own value counts only when its flag is set; otherwise the element's value is sent.
  sink.SetColor(static_cast<std::int32_t>((s.flags & kUseColour) != 0 ? s.colour : GetColor()));
  sink.SetWeight(static_cast<std::int32_t>((s.flags & kUseWeight) != 0 ? s.weight : GetWeight()));
  sink.SetLineStyle(static_cast<std::int32_t>((s.flags & kUseStyle) != 0 ? s.style : GetLineStyle()));
}

void DgnMultiline::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  // Qualified because the member function of the same name hides the free one.
  elements::SendSymbology(*this, sink);
  const auto& nodes = body_.nodes;
  if (nodes.size() < 2) return;
  for (std::size_t i = 0; i < body_.profiles.size(); ++i) DrawProfile(sink, i);
  // DrawCap and DrawJoints dereference the lowest and highest profile, which do not exist in an
  // empty list.
  if (body_.profiles.empty()) return;
  if ((body_.data.flags & multiline_flag::kClosed) == 0) {
    DrawCap(sink, body_.data.startCap, nodes[0].point, nodes[1].point, body_.data.startCapAngle);
    DrawCap(sink, body_.data.endCap, nodes.back().point, nodes[nodes.size() - 2].point, body_.data.endCapAngle);
  }
  DrawJoints(sink);
}

void DgnMultiline::DrawProfile(DgnGeometrySink& sink, std::size_t profile) const {
  const auto& nodes = body_.nodes;
  const DgnMultilineProfile& p = body_.profiles[profile];
  // Bit i selects profile i in a break's mask. From profile 32 on the shift would be undefined, so
  // the mask is 0, no break matches and the profile is drawn without gaps.
  const std::uint32_t mask = profile < 32 ? 1u << profile : 0u;
  const bool closed = (body_.data.flags & multiline_flag::kClosed) != 0;
  SendSymbology(sink, p.symbology);
  // Index of the last segment, where segment j runs from node j to node j + 1: 4 nodes give
  // segments 0 to 2. Draw has already turned away fewer than 2 nodes, which would make this wrap.
  const std::size_t last = nodes.size() - 2;
  auto offsetSegment = [&](std::size_t j, Point3d& direction) {
    direction = Unit(Minus(nodes[j + 1].point, nodes[j].point));
    // The side is perpendicular to both the normal and the segment. With normal (0,0,1), direction
    // (1,0,0) and offset 1, the segment moves by (0,1,0).
    const Point3d side = Times(Unit(CrossProduct3d(body_.data.normal, direction)), p.offset);
    return Segment3d{Plus(nodes[j].point, side), Plus(nodes[j + 1].point, side)};
  };
  Point3d direction;
  Point3d firstDirection;
  Segment3d firstUnadjusted = offsetSegment(0, firstDirection);
  Segment3d first = firstUnadjusted;
  // Slants the start to fit the cap: at an angle of 60 degrees an offset of 2 moves the start by 1
  // along the line, and at 90 degrees it stays square.
  first.start = Plus(first.start, Times(firstDirection, p.offset * std::cos(body_.data.startCapAngle)));
  // The unadjusted copy travels along because break offsets are measured from its start, not from
  // the mitred one.
  Segment3d previousUnadjusted = firstUnadjusted;
  Segment3d previous = first;
  direction = firstDirection;
  for (std::size_t j = 1; j <= last; ++j) {
    const Segment3d unadjusted = offsetSegment(j, direction);
    Segment3d current = unadjusted;
    // The corner moves both ends to the meeting point. For nodes (0,0), (10,0), (10,10) with
    // normal (0,0,1) and offset 1, the segments at y = 1 and x = 9 meet at (9,1). Without a
    // meeting both keep their plain offset ends.
    if (auto meeting = IntersectLines3d(previous, current)) previous.end = current.start = *meeting;
    if (j - 1 == 0) {
      first = previous;  // held back for the closing mitre
      if (!closed) DrawSegment(sink, previous, previousUnadjusted, nodes[0], mask);
    } else {
      // A segment is drawn one step late, because its end is settled only once the next segment is
      // known. It takes its breaks from the node it starts at.
      DrawSegment(sink, previous, previousUnadjusted, nodes[j - 1], mask);
    }
    previous = current;
    previousUnadjusted = unadjusted;
  }
  if (!closed) {
    previous.end = Plus(previous.end, Times(direction, p.offset * std::cos(body_.data.endCapAngle)));
    DrawSegment(sink, previous, previousUnadjusted, nodes[last], mask);
    return;
  }
  if (last == 0) {
    // Two nodes closed on themselves: the one segment is both first and last.
    DrawSegment(sink, previous, previousUnadjusted, nodes[0], mask);
    return;
  }
  // The last and first segments share the closing corner, so both are drawn after this mitre. No
  // segment is made from the final node back to node 0.
  if (auto meeting = IntersectLines3d(first, previous)) first.start = previous.end = *meeting;
  DrawSegment(sink, previous, previousUnadjusted, nodes[last], mask);
  DrawSegment(sink, first, firstUnadjusted, nodes[0], mask);
}

void DgnMultiline::DrawSegment(DgnGeometrySink& sink, const Segment3d& adjusted, const Segment3d& unadjusted,
                               const DgnMultilineNode& node, std::uint32_t mask) const {
  if (node.breakCount == 0) {
    sink.Line3d(adjusted);
    return;
  }
  const Point3d base = unadjusted.start;
  // Offsets run from the unadjusted start, while the pen begins at the mitred one, so a mitre
  // changes the length drawn but does not shift the gaps.
  const Point3d dir = Unit(Minus(adjusted.end, base));
  Point3d pen = adjusted.start;
  // Limits the node's run to the breaks that exist; a first index past the end skips the loop.
  const std::size_t end = std::min<std::size_t>(body_.breaks.size(), std::size_t{node.firstBreak} + node.breakCount);
  for (std::size_t k = node.firstBreak; k < end; ++k) {
    const DgnMultilineBreak& gap = body_.breaks[k];
    if ((gap.profileMask & mask) == 0) continue;
    if ((gap.flags & multiline_flag::kGapFromStart) != 0) {
      pen = base;
    } else {
      // Draws up to the gap, then lifts the pen over it. On a segment from 0 to 10, a gap at
      // offset 3 of length 2 gives 0 to 3 and then 5 to 10. Gaps have to come in rising order,
      // since the pen simply moves to the latest one.
      const Point3d to = Plus(base, Times(dir, gap.offset));
      sink.Line3d({pen, to});
      if ((gap.flags & multiline_flag::kGapToEnd) != 0) return;  // the gap runs to the segment's end
      pen = to;
    }
    pen = Plus(pen, Times(dir, gap.length));
  }
  sink.Line3d({pen, adjusted.end});
}

void DgnMultiline::DrawCap(DgnGeometrySink& sink, const DgnMultilineSymbology& symbology, const Point3d& cap,
                           const Point3d& neighbour, double angle) const {
  // The cap spans the outermost profiles, found by offset because the array need not be sorted.
  const auto [lo, hi] = std::minmax_element(body_.profiles.begin(), body_.profiles.end(),
                                            [](const auto& a, const auto& b) { return a.offset < b.offset; });
  SendSymbology(sink, symbology);
  const Point3d d = Unit(Minus(neighbour, cap));
  const Point3d p = Unit(CrossProduct3d(body_.data.normal, d));
  const double c = std::cos(angle);
  const Point3d low = Plus(cap, Plus(Times(p, lo->offset), Times(d, lo->offset * c)));
  const Point3d high = Plus(cap, Plus(Times(p, hi->offset), Times(d, hi->offset * c)));
  if ((symbology.flags & multiline_flag::kLine) != 0) sink.Line3d({low, high});
  if ((symbology.flags & multiline_flag::kArc) != 0) {
    Arc3dParams arc;
    // A half circle on the cap line as its diameter, starting at the high end. With ends (0,-1)
    // and (0,1), the centre is (0,0), the radius 1 and the start angle points along +y.
    arc.centre = Times(Plus(low, high), 0.5);
    arc.primary = arc.secondary = Distance3d(high, arc.centre);
    arc.start = LineAngle2dXY(arc.centre.x, arc.centre.y, high.x, high.y);
    arc.sweep = 3.141592654;
    arc.orientation = QuaternionSetIdentity();
    sink.Arc3d(arc);
  }
}

void DgnMultiline::DrawJoints(DgnGeometrySink& sink) const {
  const DgnMultilineSymbology& symbology = body_.data.joint;
  if ((symbology.flags & multiline_flag::kLine) == 0) return;
  const auto [lo, hi] = std::minmax_element(body_.profiles.begin(), body_.profiles.end(),
                                            [](const auto& a, const auto& b) { return a.offset < b.offset; });
  SendSymbology(sink, symbology);
  const auto& nodes = body_.nodes;
  auto offsetLine = [&](std::size_t j, double offset) {
    const Point3d direction = Unit(Minus(nodes[j + 1].point, nodes[j].point));
    const Point3d side = Times(Unit(CrossProduct3d(body_.data.normal, direction)), offset);
    return Segment3d{Plus(nodes[j].point, side), Plus(nodes[j + 1].point, side)};
  };
  // The outermost offset lines are worked out again here with the same mitres as the profiles, so
  // the joints end on their corners.
  Segment3d previousLow = offsetLine(0, lo->offset);
  Segment3d previousHigh = offsetLine(0, hi->offset);
  // Visits inner nodes only: 4 nodes give joints at nodes 1 and 2.
  for (std::size_t j = 1; j + 1 < nodes.size(); ++j) {
    Segment3d low = offsetLine(j, lo->offset);
    Segment3d high = offsetLine(j, hi->offset);
    if (auto meeting = IntersectLines3d(previousLow, low)) previousLow.end = low.start = *meeting;
    if (auto meeting = IntersectLines3d(previousHigh, high)) previousHigh.end = high.start = *meeting;
    sink.Line3d({previousLow.end, previousHigh.end});
    previousLow = low;
    previousHigh = high;
  }
}

// Counts changed through this reference do not last: BeforeSizing sets them from the arrays.
DgnMultilineData& DgnMultilineCompanion::GetMultilineData() { return Element().MutableBody().data; }

template <class Item>
const Item* ItemAt(const std::vector<Item>& items, std::uint32_t index) {
  // An index past the end gives null. The pointer leads into the vector, so it goes stale when the
  // array is resized.
  return index < items.size() ? &items[index] : nullptr;
}

const DgnMultilineProfile* DgnMultilineCompanion::GetProfile(std::uint32_t index) const {
  return ItemAt(Element().GetBody().profiles, index);
}
const DgnMultilineNode* DgnMultilineCompanion::GetNode(std::uint32_t index) const {
  return ItemAt(Element().GetBody().nodes, index);
}
const DgnMultilineBreak* DgnMultilineCompanion::GetBreak(std::uint32_t index) const {
  return ItemAt(Element().GetBody().breaks, index);
}
// The arrays may grow or shrink in place; BeforeSizing then takes the new counts and throws if one
// is over its limit.
std::vector<DgnMultilineNode>& DgnMultilineCompanion::GetNodeArray() { return Element().MutableBody().nodes; }
std::vector<DgnMultilineProfile>& DgnMultilineCompanion::GetProfileArray() { return Element().MutableBody().profiles; }
std::vector<DgnMultilineBreak>& DgnMultilineCompanion::GetBreakArray() { return Element().MutableBody().breaks; }

}  // namespace mbx::dgn::elements
