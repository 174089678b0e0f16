#pragma once

// The own fields of a hatch: gradient, boundary loops of edges or polylines, pattern lines and seed points.

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dwg/fields/entity_fields.h"

namespace mbx::kit::dwg {

struct HatchFields {
  struct GradientColour {
    double shift = 0;
    Colour colour;
  };
  struct Edge {
    std::uint8_t type = 1;  ///< 1 line, 2 circular arc, 3 elliptic arc, 4 spline.
    Point2 a, b;            ///< line: start and end; arcs: centre and (elliptic) the major axis' end
    double radius = 0;      ///< circular: the radius; elliptic: the ratio of the axes
    double startAngle = 0, endAngle = 0;
    bool counterClockwise = true;
    std::uint32_t degree = 3;
    bool rational = false, periodic = false;
    std::vector<double> knots, weights;
    std::vector<Point2> controlPoints;
  };
  struct Loop {
    std::uint32_t flags = 1;  ///< 2 a polyline; 4 derived, which brings the pixel size in.
    std::vector<Edge> edges;
    bool hasBulges = false, closed = true;
    std::vector<Point2> points;
    std::vector<double> bulges;
    std::vector<std::uint64_t> boundary;
  };
  struct PatternLine {
    double angle = 0;
    Point2 base, offset;
    std::vector<double> dashes;
  };

  std::uint32_t gradient = 0, reserved = 0, singleColour = 0;
  double gradientAngle = 0, gradientShift = 0, gradientTint = 0;
  std::vector<GradientColour> gradientColours;
  std::string gradientName;
  double elevation = 0;
  Point3 normal = kNormalZ;
  std::string pattern = "SOLID";
  bool solid = true, associative = false;
  std::vector<Loop> loops;
  std::uint16_t style = 0, patternType = 1;
  double patternAngle = 0, patternScale = 1;
  bool doubled = false;
  std::vector<PatternLine> lines;
  double pixelSize = 0;
  std::vector<Point2> seeds;

  template <class A>
  void Fields(A& a) {
    if (AtLeast(a.V(), Version::R2004)) {
      a.BL(gradient), a.BL(reserved), a.BD(gradientAngle), a.BD(gradientShift), a.BL(singleColour);
      a.BD(gradientTint);
      std::uint32_t n = static_cast<std::uint32_t>(gradientColours.size());
      a.Count(n, 10);
      if (a.Reading()) gradientColours.resize(n);
      for (GradientColour& c : gradientColours) a.BD(c.shift), a.CMC(c.colour);
      a.T(gradientName);
    }
    a.BD(elevation), a.ThreeBD(normal), a.T(pattern), a.B(solid), a.B(associative);
    std::uint32_t loopCount = static_cast<std::uint32_t>(loops.size());
    a.Count(loopCount, 6);
    if (a.Reading()) loops.resize(loopCount);
    bool derived = false;
    for (Loop& loop : loops) {
      LoopFields(a, loop);
      derived = derived || (loop.flags & 4);
    }
    a.BS(style), a.BS(patternType);
    if (!solid) {
      a.BD(patternAngle), a.BD(patternScale), a.B(doubled);
      std::uint16_t n = static_cast<std::uint16_t>(lines.size());
      a.ShortCount(n, 10);
      if (a.Reading()) lines.resize(n);
      for (PatternLine& l : lines) {
        a.BD(l.angle), a.TwoBD(l.base), a.TwoBD(l.offset);
        std::uint16_t dashes = static_cast<std::uint16_t>(l.dashes.size());
        a.ShortCount(dashes, 2);
        if (a.Reading()) l.dashes.resize(dashes);
        for (double& d : l.dashes) a.BD(d);
      }
    }
    if (derived) a.BD(pixelSize);
    std::uint32_t seedCount = static_cast<std::uint32_t>(seeds.size());
    a.Count(seedCount, 128);
    if (a.Reading()) seeds.resize(seedCount);
    for (Point2& p : seeds) a.TwoRD(p);
  }

  void KeepUnmodelled(const HatchFields& file) {
    reserved = file.reserved;
    if (gradient == 0) {
      gradient = file.gradient, singleColour = file.singleColour, gradientAngle = file.gradientAngle;
      gradientShift = file.gradientShift, gradientTint = file.gradientTint, gradientColours = file.gradientColours;
      gradientName = file.gradientName;
    }
    bool derived = false;
    for (const Loop& l : loops) derived = derived || (l.flags & 4);
    if (!derived) pixelSize = file.pixelSize;
  }

  template <class A>
  void Handles(A& a) {
    for (Loop& loop : loops) {
      a.HandleCount(static_cast<std::uint32_t>(loop.boundary.size()));
      for (std::uint64_t& h : loop.boundary) a.H(h, RefCode::SoftPointer);
    }
  }

 private:
  template <class A>
  static void LoopFields(A& a, Loop& loop) {
    a.BL(loop.flags);
    if (!(loop.flags & 2)) {
      std::uint32_t n = static_cast<std::uint32_t>(loop.edges.size());
      a.Count(n, 8);
      if (a.Reading()) loop.edges.resize(n);
      for (Edge& e : loop.edges) EdgeFields(a, e);
    } else {
      if (!a.Reading()) loop.hasBulges = !loop.bulges.empty();
      a.B(loop.hasBulges), a.B(loop.closed);
      std::uint32_t n = static_cast<std::uint32_t>(loop.points.size());
      a.Count(n, 128);
      if (a.Reading()) {
        loop.points.resize(n);
        loop.bulges.resize(loop.hasBulges ? n : 0);
      }
      for (std::size_t i = 0; i < loop.points.size(); ++i) {
        a.TwoRD(loop.points[i]);
        if (loop.hasBulges) a.BD(loop.bulges[i]);
      }
    }
    std::uint32_t boundaryCount = static_cast<std::uint32_t>(loop.boundary.size());
    a.Count(boundaryCount, 0);
    if (a.Reading()) {
      a.HandleCount(boundaryCount);
      loop.boundary.assign(boundaryCount, 0);
    }
  }

  template <class A>
  static void EdgeFields(A& a, Edge& e) {
    a.RC(e.type);
    switch (e.type) {
      case 1:
        a.TwoRD(e.a), a.TwoRD(e.b);
        break;
      case 2:
        a.TwoRD(e.a), a.BD(e.radius), a.BD(e.startAngle), a.BD(e.endAngle), a.B(e.counterClockwise);
        break;
      case 3:
        a.TwoRD(e.a), a.TwoRD(e.b), a.BD(e.radius), a.BD(e.startAngle), a.BD(e.endAngle), a.B(e.counterClockwise);
        break;
      case 4: {
        if (!a.Reading()) e.rational = !e.weights.empty();
        a.BL(e.degree), a.B(e.rational), a.B(e.periodic);
        std::uint32_t knots = static_cast<std::uint32_t>(e.knots.size());
        std::uint32_t points = static_cast<std::uint32_t>(e.controlPoints.size());
        a.Count(knots, 2), a.Count(points, 128);
        if (a.Reading()) {
          e.knots.resize(knots);
          e.controlPoints.resize(points);
          e.weights.resize(e.rational ? points : 0);
        }
        for (double& k : e.knots) a.BD(k);
        for (std::size_t i = 0; i < e.controlPoints.size(); ++i) {
          a.TwoRD(e.controlPoints[i]);
          if (e.rational) a.BD(e.weights[i]);
        }
        break;
      }
      default:
        if constexpr (A::Reading()) a.Data().Fail("a hatch edge of unknown type " + std::to_string(e.type));
        break;
    }
  }
};

}  // namespace mbx::kit::dwg
