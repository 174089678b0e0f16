#pragma once

// B-spline curves and surfaces: knot vectors completed where the file leaves them out, wrap-around poles of closed
// curves, evaluation and stroking.
//
// A closed curve's uniform knots step by 1 / (poles - degree), so that its parameter range [0, 1] ends where it
// began whatever the degree; a step fixed for cubics would leave every other degree open.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dgn/core/linkage.h"
#include "dgn/core/point_array.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

inline constexpr int kMaxNurbsDegree = 33;

/// Uniform clamped knots: degree + 1 zeros, evenly spaced interior knots, degree + 1 ones.
std::vector<double> BuildOpenKnots(int degree, std::size_t poleCount);
/// Uniform knots of a closed curve whose pole list already holds its wrap-around poles.
std::vector<double> BuildClosedKnots(int degree, std::size_t poleCount);
/// The whole knot vector of a closed curve from the interior knots a file stores for it (one fewer than its poles,
/// within (0, 1)): 0 and 1 close the period, and the knots repeat with period 1 on either side. Taking the last
/// stored knot as the period, as the shortcut does, leaves every non-uniform closed curve open. Empty when fewer than
/// `degree` knots are stored.
std::vector<double> ExtendClosedKnots(std::span<const double> stored, int degree);
/// The whole knot vector of an open direction from what a file stores: one fewer knot than poles gets its end
/// knots repeated to full multiplicity; interior knots only get degree + 1 zeros and ones; anything else is taken
/// as the whole vector.
std::vector<double> CompleteOpenKnots(std::span<const double> stored, int degree, std::size_t poleCount);

template <class Point>
class NurbsCurve {
 public:
  /// Null when the degree lies outside 1-33 or there are too few poles for it (or for a closed curve), or when
  /// given knots or weights are fewer than the curve needs.
  static std::unique_ptr<NurbsCurve> Create(int degree, bool closed, std::span<const Point> poles,
                                            std::optional<std::span<const double>> knots = std::nullopt,
                                            std::optional<std::span<const double>> weights = std::nullopt);

  std::unique_ptr<NurbsCurve> Clone() const { return std::make_unique<NurbsCurve>(*this); }
  /// n + 1 points evenly spaced in parameter over the curve's whole knot range (0 to 1 for normalised knots).
  PointArray<Point> Stroke(unsigned n) const;
  Point Evaluate(double t) const;
  void Dump(const DumpLineFn& print) const;

  int Degree() const { return degree_; }
  bool Closed() const { return closed_; }
  bool Rational() const { return !weights_.empty(); }
  std::span<const Point> Poles() const { return poles_; }
  std::span<const double> Knots() const { return knots_; }
  std::span<const double> Weights() const { return weights_; }

  int FindSpan(double t) const;

 private:
  int degree_ = 0;
  bool closed_ = false;
  std::vector<Point> poles_;
  std::vector<double> knots_;
  std::vector<double> weights_;
};

using CGNurb2 = NurbsCurve<Point2d>;
using CGNurb3 = NurbsCurve<Point3d>;

/// A pole of a surface: position and weight (the position is not premultiplied).
struct SurfacePole {
  double x = 0;
  double y = 0;
  double z = 0;
  double w = 1;
};

class CGNurbSurf {
 public:
  struct Direction {
    int degree = 1;
    bool closed = false;
    std::size_t poleCount = 0;
    /// Built when absent.
    std::optional<std::vector<double>> knots;
  };
  /// Poles row by row: pole (i, j) is item j x (U pole count) + i. Null when the degrees or counts do not fit.
  static std::unique_ptr<CGNurbSurf> Create(Direction u, Direction v, std::vector<SurfacePole> poles, bool rational);

  std::unique_ptr<CGNurbSurf> Clone() const { return std::make_unique<CGNurbSurf>(*this); }
  Point3d Evaluate(double u, double v) const;
  std::span<const SurfacePole> GetPoles() const { return poles_; }
  std::span<const double> GetKnotsU() const { return knotsU_; }
  std::span<const double> GetKnotsV() const { return knotsV_; }
  void Dump(const DumpLineFn& print) const;

 private:
  int degreeU_ = 1, degreeV_ = 1;
  bool closedU_ = false, closedV_ = false;
  std::size_t polesU_ = 0, polesV_ = 0;
  bool rational_ = false;
  std::vector<SurfacePole> poles_;
  std::vector<double> knotsU_;
  std::vector<double> knotsV_;
};

}  // namespace mbx::dgn
