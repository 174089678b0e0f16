#pragma once

// Records built field by field for the element kinds, and a sink that records what a kind draws.

#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_cursor.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/transform_stack.h"

namespace mbx::dgn::elements::testing {

/// A graphic V8 record of `type` with the given body after the display header and no linkages. Every header field
/// holds a value of its own so that a field written from the wrong place shows.
inline std::vector<std::uint8_t> GraphicRecord(std::uint16_t type, std::uint16_t properties,
                                               std::span<const std::uint8_t> body) {
  const std::size_t padded = body.size() + body.size() % 2;
  const auto words = static_cast<std::uint32_t>((104 + padded) / 2);
  ByteWriter record;
  record.U32(0x01020304);
  record.U16(type);
  record.U16(0x1000);
  record.U32(words);
  record.U32(words);
  record.U32(7);        // level
  record.U64(4321);     // element id
  record.F64(12345.5);  // last modified
  record.U32(9);        // graphic group
  record.U32(0x8001);   // display word
  record.U16(properties);
  record.U16(3);  // display word 2
  record.U32(2);  // line style
  record.U32(4);  // weight
  record.U32(5);  // colour
  for (std::int64_t v : {-10, -20, -30, 400, 500, 600}) record.Write(v);
  record.Append(body);
  if (body.size() % 2 != 0) record.U8(0);
  return record.Release();
}

/// A non-graphic V8 record of `type` with the given body after the element header and no linkages.
inline std::vector<std::uint8_t> ControlRecord(std::uint16_t type, std::span<const std::uint8_t> body) {
  const auto words = static_cast<std::uint32_t>((32 + body.size() + body.size() % 2) / 2);
  ByteWriter record;
  record.U32(0x05060708);
  record.U16(type);
  record.U16(0x0400);
  record.U32(words);
  record.U32(words);
  record.U32(8);        // level
  record.U64(8765);     // element id
  record.F64(23456.5);  // last modified
  record.Append(body);
  if (body.size() % 2 != 0) record.U8(0);
  return record.Release();
}

/// What a kind drew, one call a line: "line x,y,z x,y,z", "point x,y,z", "polyline n", "arc cx,cy,cz r sweep",
/// "colour c" and so on, so that tests compare call sequences.
class RecordingSink final : public DgnGeometrySink {
 public:
  struct Call {
    std::string op;
    std::vector<Point3d> points;
    std::vector<double> values;
  };
  std::vector<Call> calls;

  std::vector<Segment3d> Lines() const {
    std::vector<Segment3d> lines;
    for (const Call& c : calls) {
      if (c.op == "line") lines.push_back({c.points[0], c.points[1]});
    }
    return lines;
  }
  std::size_t Count(const std::string& op) const {
    std::size_t n = 0;
    for (const Call& c : calls) n += c.op == op ? 1 : 0;
    return n;
  }

  SinkKind kind = SinkKind::Drawing;
  SinkKind GetKind() const override { return kind; }
  void SetColor(std::int32_t c) override { calls.push_back({"colour", {}, {double(c)}}); }
  void SetWeight(std::int32_t w) override { calls.push_back({"weight", {}, {double(w)}}); }
  void SetLineStyle(std::int32_t s) override { calls.push_back({"style", {}, {double(s)}}); }
  void SetTextColor(std::int32_t) override {}
  void SetAltColor(std::int32_t) override {}
  TransformStack& GetTransformStack() override { return stack_; }
  void SetDocument(DgnFontSource*) override {}
  void AdjustVector3d(Point3d&) override {}
  void AdjustPoint3d(Point3d&) override {}
  void SetScreenMode(bool on) override { calls.push_back({on ? "screen on" : "screen off", {}, {}}); }
  void BeginFill(const FillSettings&) override { calls.push_back({"fill", {}, {}}); }
  void EndFill(const FillSettings&) override { calls.push_back({"endfill", {}, {}}); }
  void BeginClip() override {}
  void AddClipPoint(const Point3d*) override {}
  void EndClip() override {}
  void PopClip() override {}
  void SinglePoint2d(const Point2d& p) override { calls.push_back({"point", {{p.x, p.y, 0}}, {}}); }
  void Line2d(const Segment2d& s) override {
    calls.push_back({"line", {{s.start.x, s.start.y, 0}, {s.end.x, s.end.y, 0}}, {}});
  }
  void Polyline2d(std::span<const Point2d> points) override { calls.push_back({"polyline", To3d(points), {}}); }
  void Polygon2d(std::span<const Point2d> points) override { calls.push_back({"polygon", To3d(points), {}}); }
  void Ellipse2d(const Ellipse2dParams& e) override {
    calls.push_back({"ellipse", {{e.centre.x, e.centre.y, 0}}, {e.primary, e.secondary}});
  }
  void Arc2d(const Arc2dParams& a) override {
    calls.push_back({"arc", {{a.centre.x, a.centre.y, 0}}, {a.primary, a.secondary, a.start, a.sweep}});
  }
  void Text2d(const Text2dParams&, std::string_view text, std::int32_t) override {
    calls.push_back({"text " + std::string(text), {}, {}});
  }
  void Raster2d(std::span<const std::uint8_t>, const Point2d& o, double w, double h) override {
    calls.push_back({"raster", {{o.x, o.y, 0}}, {w, h}});
  }
  void SinglePoint3d(const Point3d& p) override { calls.push_back({"point", {p}, {}}); }
  void Line3d(const Segment3d& s) override { calls.push_back({"line", {s.start, s.end}, {}}); }
  void Polyline3d(std::span<const Point3d> points) override {
    calls.push_back({"polyline", {points.begin(), points.end()}, {}});
  }
  void Polygon3d(std::span<const Point3d> points) override {
    calls.push_back({"polygon", {points.begin(), points.end()}, {}});
  }
  void Ellipse3d(const Ellipse3dParams& e) override { calls.push_back({"ellipse", {e.centre}, {e.primary}}); }
  void Arc3d(const Arc3dParams& a) override {
    calls.push_back({"arc", {a.centre}, {a.primary, a.secondary, a.start, a.sweep}});
  }
  void Text3d(const Text3dParams&, std::string_view text, std::int32_t) override {
    calls.push_back({"text " + std::string(text), {}, {}});
  }
  void Raster3d(std::span<const std::uint8_t>, const Point3d& o, double w, double h) override {
    calls.push_back({"raster", {o}, {w, h}});
  }
  void DrawObject(const DgnDrawable&, std::int32_t) override { calls.push_back({"object", {}, {}}); }

 private:
  static std::vector<Point3d> To3d(std::span<const Point2d> points) {
    std::vector<Point3d> out;
    for (const auto& p : points) out.push_back({p.x, p.y, 0});
    return out;
  }
  TransformStack stack_;
};

}  // namespace mbx::dgn::elements::testing
