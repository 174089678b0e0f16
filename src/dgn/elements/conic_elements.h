/*
 * Reads, draws, moves and dumps elliptical arcs and ellipses through one element template, picked
 * by dimension and by an arc flag. ConicTraits supplies what differs between the dimensions: the
 * parameter blocks, their V7 field order and the sink call. ConicBody and ConicParams choose the
 * block at compile time; the element keeps it as its body, and the companion gives callers a
 * pointer into that same body.
 */
#pragma once

// Elliptical arcs (type 16) and ellipses (type 15), one template for the 2D and 3D twin of each.

#include "dgn/core/arc_stroke_params.h"
#include "dgn/elements/dimension.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

/// The parameter blocks of one dimension, with their field lists and V7 forms.
template <class D>
struct ConicTraits;

template <>
struct ConicTraits<Dim2> {
  struct Arc {
    Arc2dParams p;
    template <class A>
    void Fields(A& a) {
      // An archive visits the fields in the order of this list, so moving a name here changes the
      // layout it reads or writes.
      a(p.start, p.sweep, p.primary, p.secondary, p.rotation, p.centre);
    }
  };
  struct Ellipse {
    Ellipse2dParams p;
    template <class A>
    void Fields(A& a) {
      a(p.primary, p.secondary, p.rotation, p.centre);
    }
  };
  // Each read moves the cursor on, so the statements must stay in the V7 field order; swapping two
  // of them would give both fields wrong values.
  static void ReadV7(ByteCursor& c, Arc2dParams& p) {
    p.start = ReadV7Angle(c);
    p.sweep = ReadV7Sweep(c);
    p.primary = ReadVaxDouble(c);
    p.secondary = ReadVaxDouble(c);
    p.rotation = ReadV7Angle(c);
    p.centre.x = ReadVaxDouble(c);
    p.centre.y = ReadVaxDouble(c);
  }
  // An ellipse has no start or sweep, so its V7 fields begin directly with the primary axis.
  static void ReadV7(ByteCursor& c, Ellipse2dParams& p) {
    p.primary = ReadVaxDouble(c);
    p.secondary = ReadVaxDouble(c);
    p.rotation = ReadV7Angle(c);
    p.centre.x = ReadVaxDouble(c);
    p.centre.y = ReadVaxDouble(c);
  }
  static void Draw(DgnGeometrySink& sink, const Arc2dParams& p) { sink.Arc2d(p); }
  static void Draw(DgnGeometrySink& sink, const Ellipse2dParams& p) { sink.Ellipse2d(p); }
  static std::string Rotation(const Arc2dParams& p);
  static std::string Rotation(const Ellipse2dParams& p);
};

template <>
struct ConicTraits<Dim3> {
  struct Arc {
    Arc3dParams p;
    template <class A>
    void Fields(A& a) {
      a(p.start, p.sweep, p.primary, p.secondary, p.orientation, p.centre);
    }
  };
  struct Ellipse {
    Ellipse3dParams p;
    template <class A>
    void Fields(A& a) {
      a(p.primary, p.secondary, p.orientation, p.centre);
    }
  };
  static void ReadV7(ByteCursor& c, Arc3dParams& p) {
    p.start = ReadV7Angle(c);
    p.sweep = ReadV7Sweep(c);
    p.primary = ReadVaxDouble(c);
    p.secondary = ReadVaxDouble(c);
    // Where the 2D form has one rotation angle, the 3D form has a quaternion at the same place in
    // the sequence.
    p.orientation = ReadV7Quaternion(c);
    p.centre.x = ReadVaxDouble(c);
    p.centre.y = ReadVaxDouble(c);
    p.centre.z = ReadVaxDouble(c);
  }
  static void ReadV7(ByteCursor& c, Ellipse3dParams& p) {
    p.primary = ReadVaxDouble(c);
    p.secondary = ReadVaxDouble(c);
    p.orientation = ReadV7Quaternion(c);
    p.centre.x = ReadVaxDouble(c);
    p.centre.y = ReadVaxDouble(c);
    p.centre.z = ReadVaxDouble(c);
  }
  static void Draw(DgnGeometrySink& sink, const Arc3dParams& p) { sink.Arc3d(p); }
  static void Draw(DgnGeometrySink& sink, const Ellipse3dParams& p) { sink.Ellipse3d(p); }
  template <class P>
  static std::string Rotation(const P& p);
};

// Declared ahead because the companion names the element and the element's base names the
// companion.
template <class D, bool kArc>
class DgnArcOrEllipse;

// For example, ConicBody<Dim2, true> is ConicTraits<Dim2>::Arc and ConicBody<Dim3, false> is
// ConicTraits<Dim3>::Ellipse.
template <class D, bool kArc>
using ConicBody = std::conditional_t<kArc, typename ConicTraits<D>::Arc, typename ConicTraits<D>::Ellipse>;
// Takes the declared type of the body's member p, so every Arc and Ellipse must keep that name;
// for <Dim3, true> the result is Arc3dParams.
template <class D, bool kArc>
using ConicParams = decltype(ConicBody<D, kArc>::p);

template <class D, bool kArc>
class DgnArcOrEllipseInterface : public GraphicElementInterfaceBase {
 public:
  /// The parameter block, changed in place; the caller then recomputes.
  virtual ConicParams<D, kArc>* GetParams() = 0;
};

template <class D, bool kArc>
class DgnArcOrEllipseCompanion final
    : public GraphicCompanion<DgnArcOrEllipse<D, kArc>, DgnArcOrEllipseInterface<D, kArc>> {
 public:
  using GraphicCompanion<DgnArcOrEllipse<D, kArc>, DgnArcOrEllipseInterface<D, kArc>>::GraphicCompanion;
  // The pointer leads into the element's own body, so it must not be used after the element is
  // gone.
  ConicParams<D, kArc>* GetParams() override { return &this->Element().MutableBody().p; }
};

template <class D, bool kArc>
class DgnArcOrEllipse final : public RecordKind<DgnArcOrEllipse<D, kArc>, DgnGraphicElement,
                                                DgnArcOrEllipseCompanion<D, kArc>, ConicBody<D, kArc>> {
 public:
  // The type number depends on the arc flag alone: the 2D and 3D twins share it.
  static constexpr std::uint16_t kType = kArc ? 16 : 15;
  DgnArcOrEllipse();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// Moves the placement; the caller recomputes the range.
  bool Transform(const Matrix4& matrix) override;
  /// Answers kConicPoint requests only.
  bool GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const override;
  const ConicParams<D, kArc>& Params() const { return this->body_.p; }
  void AfterRead() {
    if constexpr (!kArc) this->GetFillSettings();
  }
};

using DgnArc2d = DgnArcOrEllipse<Dim2, true>;
using DgnArc3d = DgnArcOrEllipse<Dim3, true>;
using DgnEllipse2d = DgnArcOrEllipse<Dim2, false>;
using DgnEllipse3d = DgnArcOrEllipse<Dim3, false>;

}  // namespace mbx::dgn::elements
