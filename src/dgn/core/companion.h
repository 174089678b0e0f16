/*
 * Splits the outside face of an element into three abstract layers, each deriving from the one
 * before: structure and marks, general data, then drawing attributes. A call on an interface lands
 * in a template override, which reaches the element through one stored pointer. Companions passed
 * as arguments are unwrapped on the way in; documents and clones go out as companions again. The
 * pointer is the only state kept here, so values are read from the element at each call. Once it
 * is null, forwarding calls must no longer be made.
 */
#pragma once

// What code outside the library holds of an element: its companion, behind a pure interface of the element's kind.
//
// Element and companion own each other: destroying an attached companion destroys its element, destroying an element
// detaches and destroys its companion. The common operations are forwarded once, by the two templates at the end;
// a kind's companion derives from one of them and adds only its own operations.

#include <array>
#include <cstdint>
#include <memory>

#include "dgn/core/element.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/rotation.h"

namespace mbx::dgn {

// Names are enough here, because the interfaces pass these types only by pointer or reference.
class DgnGeometrySink;
class DgnGraphicElement;
class DgnDocumentCompanion;
class FillSettings;
struct DgnRange;
struct DgnSnapRequest;

/// Destroys an element whose companion is going away (the element must not destroy the companion again).
void DestroyFromCompanion(DgnElement* element);
// These two functions cross between a document and its companion without this header needing the
// full definition of the companion type.
DgnDocument* DocumentOf(CompanionRoot* documentCompanion);
DgnDocumentCompanion* DocumentCompanionOf(DgnDocument* document);

// The part that every companion shares whatever it stands for; the document passed to Clone is
// also given as this type. Arguments are other companions rather than elements, so callers can
// link elements without handling the library's own objects.
class CompanionRoot {
 public:
  // Virtual because companions are deleted through base pointers, and the derived destructor must
  // run to take the element along.
  virtual ~CompanionRoot() = default;
  // Cuts the link without destroying anything. When the element is the one going away, this has to
  // come before the companion is deleted, or the companion's destructor would destroy the element
  // a second time.
  virtual void Detach() = 0;
  virtual DgnElement* GetImplementation() const = 0;
  // The caller owns the iterator that comes back.
  virtual std::unique_ptr<DgnCompanionIterator> CreateComponentIterator(const DgnCompanionIterator* settings) = 0;
  virtual void InsertAfter(CompanionRoot* other) = 0;
  virtual void InsertBefore(CompanionRoot* other) = 0;
  virtual void AppendComponent(CompanionRoot* component) = 0;
  virtual std::uint16_t GetType() const = 0;
  virtual void MarkDeleted() = 0;
  virtual void Undelete() = 0;
  virtual void SetMark() = 0;
  virtual void ClearMark() = 0;
};

// Adds what holds for elements with or without graphics. A kind's interface must derive from this
// one to be used with ElementCompanion, whose overrides would otherwise not compile.
class ElementInterfaceBase : public CompanionRoot {
 public:
  // Gives back the companion of the copy, not the copy itself, and null when the element produced
  // none.
  virtual CompanionRoot* Clone(CompanionRoot* document, bool move) = 0;
  virtual void CountComponents() = 0;
  virtual std::uint32_t GetSizeInBytes() const = 0;
  virtual void Dump(const LineCallback& line) const = 0;
  virtual std::uint32_t GetList() const = 0;
  virtual std::uint32_t GetModel() const = 0;
  virtual bool IsGraphic() const = 0;
  virtual std::uint32_t GetLevel() const = 0;
  virtual void SetLevel(std::uint32_t level) = 0;
  virtual std::uint16_t GetFlags() const = 0;
  virtual void SetFlags(std::uint16_t flags) = 0;
  virtual bool IsHidden() const = 0;
  virtual void GetElementId(std::uint64_t& id) const = 0;
  virtual void SetElementId(const std::uint64_t& id) = 0;
  // Handed out by reference and not const: edits reach the element's own list directly, without a
  // setter.
  virtual DgnLinkageList& GetLinkages() = 0;
  virtual const DgnModelInfo* GetModelInfo() const = 0;
  virtual double GetUnitScale() const = 0;
  virtual double GetUorPerMaster() const = 0;
  // Converts in place, so the caller's point is overwritten; keep a copy if the original units are
  // still needed.
  virtual void ToMasterUnits2d(Point2d& point) const = 0;
  virtual void ToMasterUnits3d(Point3d& point) const = 0;
  virtual std::string FormatDistance(double value, const char* prefix) const = 0;
  virtual std::string FormatPoint2d(const Point2d& point, const char* prefix) const = 0;
  virtual std::string FormatPoint3d(const Point3d& point, const char* prefix) const = 0;
  virtual DgnDocumentCompanion* GetDocument() const = 0;
  virtual std::uint16_t GetLevelFlags() const = 0;
};

// Adds geometry and display attributes. GraphicCompanion overrides all of these, so an interface
// given to it must derive from here and its Impl from the graphic element class.
class GraphicElementInterfaceBase : public ElementInterfaceBase {
 public:
  virtual bool Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) = 0;
  virtual bool Transform(const Matrix4& matrix) = 0;
  virtual bool GetPointAtFraction(double position, Point3d& point) const = 0;
  virtual bool Is3d() const = 0;
  virtual void Clear3d() = 0;
  virtual void Set3d() = 0;
  virtual void RefreshFillSettings() = 0;
  virtual std::uint32_t GetColor() const = 0;
  virtual void SetColor(std::uint32_t colour) = 0;
  virtual std::uint32_t GetLineStyle() const = 0;
  virtual void SetLineStyle(std::uint32_t style) = 0;
  virtual std::uint32_t GetWeight() const = 0;
  virtual void SetWeight(std::uint32_t weight) = 0;
  virtual std::uint32_t GetGraphicGroup() const = 0;
  virtual void SetGraphicGroup(std::uint32_t group) = 0;
  virtual std::uint16_t GetProperties() const = 0;
  virtual void SetProperties(std::uint16_t properties) = 0;
  virtual std::uint32_t GetClass() const = 0;
  virtual void SetClass(std::uint32_t elementClass) = 0;
  virtual const FillSettings* PeekFillSettings() const = 0;
  // The reference lets the caller change the six stored numbers in place, whereas GetRange fills a
  // box that belongs to the caller.
  virtual std::array<std::int64_t, 6>& GetRangeStorage() = 0;
  virtual void GetRange(DgnRange& box) const = 0;
  virtual bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const = 0;
  // The only operation in this layer with a default: an implementation that does not override it
  // reports no snap point and leaves the point untouched.
  virtual bool GetSnapPoint(const DgnSnapRequest&, Point3d&) const { return false; }
};

/// Forwards the operations of CompanionRoot and ElementInterfaceBase to `Impl`.
template <class Impl, class Interface>
class ElementCompanion : public Interface {
 public:
  /// Takes the element as its base: the companion is made while the element is still being built.
  explicit ElementCompanion(DgnElement* element) : element_(element) {}
  // Runs in two situations. If the companion is still attached, the element goes with it; if
  // Detach came first, the pointer is null and nothing more happens.
  ~ElementCompanion() override {
    if (element_ != nullptr) {
      DgnElement* element = element_;
      // Cleared before the element is destroyed, so that anything reaching back into this
      // companion meanwhile finds it detached and cannot start the destruction again.
      element_ = nullptr;
      DestroyFromCompanion(element);
    }
  }
  // A copy would hold the same element pointer, and both destructors would then destroy that
  // element.
  ElementCompanion(const ElementCompanion&) = delete;
  ElementCompanion& operator=(const ElementCompanion&) = delete;

  void Detach() override { element_ = nullptr; }
  // Works on a detached companion too and then gives null, which makes it the way to test for
  // attachment.
  DgnElement* GetImplementation() const override { return element_; }
  // The cast is unchecked: the element given to the constructor must really be an Impl. It must
  // also be attached, since the pointer is dereferenced without a test. During construction only
  // the base part may exist yet, so a constructor should not call this.
  Impl& Element() const { return static_cast<Impl&>(*element_); }
  // Enough for operations declared on the base element, and free of the downcast; it needs an
  // attached element just the same.
  DgnElement& Base() const { return *element_; }

  std::unique_ptr<DgnCompanionIterator> CreateComponentIterator(const DgnCompanionIterator* settings) override {
    return Base().CreateComponentCompanionIterator(settings);
  }
  // The other companion is unwrapped first. A null or detached one arrives at the element as a
  // null pointer, so that case is left to the element to decide.
  void InsertAfter(CompanionRoot* other) override { Base().InsertAfter(Of(other)); }
  void InsertBefore(CompanionRoot* other) override { Base().InsertBefore(Of(other)); }
  void AppendComponent(CompanionRoot* component) override { Base().AppendComponent(Of(component)); }
  std::uint16_t GetType() const override { return Base().GetType(); }
  // Only forwards the mark: the companion keeps its pointer, unlike deleting the companion, which
  // destroys the element.
  void MarkDeleted() override { Base().MarkDeleted(); }
  void Undelete() override { Base().Undelete(); }
  void SetMark() override { Base().SetMark(); }
  void ClearMark() override { Base().ClearMark(); }

  CompanionRoot* Clone(CompanionRoot* document, bool move) override {
    // The target document comes in as a companion and is translated to the library's document
    // first; the move flag is passed on as it is.
    DgnElement* copy = Base().Clone(DocumentOf(document), move);
    return copy != nullptr ? copy->GetCompanion() : nullptr;
  }
  void CountComponents() override { Base().CountComponents(); }
  std::uint32_t GetSizeInBytes() const override { return Base().GetSizeInBytes(); }
  void Dump(const LineCallback& line) const override { Base().Dump(line); }
  std::uint32_t GetList() const override { return Base().GetList(); }
  std::uint32_t GetModel() const override { return Base().GetModel(); }
  // Answered from the flag word at each call, not from the C++ type, so it follows the flags the
  // element reports at that moment.
  bool IsGraphic() const override { return (Base().GetFlags() & element_flag::kGraphics) != 0; }
  std::uint32_t GetLevel() const override { return Base().GetLevel(); }
  void SetLevel(std::uint32_t level) override { Base().SetLevel(level); }
  std::uint16_t GetFlags() const override { return Base().GetFlags(); }
  void SetFlags(std::uint16_t flags) override { Base().SetFlags(flags); }
  bool IsHidden() const override { return Base().IsHidden(); }
  // The id is returned through the argument, whose earlier value is always replaced.
  void GetElementId(std::uint64_t& id) const override { id = Base().GetElementId(); }
  void SetElementId(const std::uint64_t& id) override { Base().SetElementId(id); }
  DgnLinkageList& GetLinkages() override { return Base().MutableLinkages(); }
  const DgnModelInfo* GetModelInfo() const override { return Base().GetModelInfo(); }
  double GetUnitScale() const override { return Base().GetUnitScale(); }
  double GetUorPerMaster() const override { return Base().GetUorPerMaster(); }
  void ToMasterUnits2d(Point2d& point) const override { Base().ToMasterUnits2d(point); }
  void ToMasterUnits3d(Point3d& point) const override { Base().ToMasterUnits3d(point); }
  std::string FormatDistance(double value, const char* prefix) const override {
    return Base().FormatDistance(value, prefix);
  }
  std::string FormatPoint2d(const Point2d& point, const char* prefix) const override {
    return Base().FormatPoint2d(point, prefix);
  }
  std::string FormatPoint3d(const Point3d& point, const char* prefix) const override {
    return Base().FormatPoint3d(point, prefix);
  }
  // Translates the element's document into its companion, so callers stay on the outside face when
  // they go from element to document.
  DgnDocumentCompanion* GetDocument() const override { return DocumentCompanionOf(Base().GetDocument()); }
  std::uint16_t GetLevelFlags() const override { return Base().GetLevelFlags(); }

 protected:
  // Accepts null so that callers need not test optional arguments. It goes through the virtual
  // GetImplementation, so the companion may be of a different kind from this one.
  static DgnElement* Of(CompanionRoot* companion) {
    return companion != nullptr ? companion->GetImplementation() : nullptr;
  }

 private:
  // Null means detached. It is set at construction and afterwards only ever cleared, so a
  // companion never changes to another element.
  DgnElement* element_;
};

/// Forwards the operations of GraphicElementInterfaceBase as well; `Impl` derives from DgnGraphicElement.
template <class Impl, class Interface>
class GraphicCompanion : public ElementCompanion<Impl, Interface> {
 public:
  using ElementCompanion<Impl, Interface>::ElementCompanion;
  using ElementCompanion<Impl, Interface>::Element;

  bool Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override {
    Element().Draw(filter, sink);
    // Reports only that the call was forwarded: true is returned whatever was drawn, even if the
    // filter or the element left the sink empty.
    return true;
  }
  bool Transform(const Matrix4& matrix) override { return Element().Transform(matrix); }
  bool GetPointAtFraction(double position, Point3d& point) const override {
    return Element().GetPointAtFraction(position, point);
  }
  bool Is3d() const override { return Element().Is3d(); }
  void Clear3d() override { Element().Clear3d(); }
  void Set3d() override { Element().Set3d(); }
  void RefreshFillSettings() override { Element().RefreshFillSettings(); }
  std::uint32_t GetColor() const override { return Element().GetColor(); }
  void SetColor(std::uint32_t colour) override { Element().SetColor(colour); }
  std::uint32_t GetLineStyle() const override { return Element().GetLineStyle(); }
  void SetLineStyle(std::uint32_t style) override { Element().SetLineStyle(style); }
  std::uint32_t GetWeight() const override { return Element().GetWeight(); }
  void SetWeight(std::uint32_t weight) override { Element().SetWeight(weight); }
  std::uint32_t GetGraphicGroup() const override { return Element().GetGraphicGroup(); }
  void SetGraphicGroup(std::uint32_t group) override { Element().SetGraphicGroup(group); }
  std::uint16_t GetProperties() const override { return Element().GetProperties(); }
  void SetProperties(std::uint16_t properties) override { Element().SetProperties(properties); }
  std::uint32_t GetClass() const override { return Element().GetClass(); }
  void SetClass(std::uint32_t elementClass) override { Element().SetClass(elementClass); }
  const FillSettings* PeekFillSettings() const override { return Element().PeekFillSettings(); }
  // The element names this RangeStorage; the reference is passed through without a copy, so writes
  // land in the element.
  std::array<std::int64_t, 6>& GetRangeStorage() override { return Element().RangeStorage(); }
  void GetRange(DgnRange& box) const override { Element().GetRange(box); }
  bool GetKeyPoint(std::uint32_t index, std::uint32_t parameter, Point3d& point) const override {
    return Element().GetKeyPoint(index, parameter, point);
  }
  // Replaces the interface's default, so for companions built on this template the element itself
  // decides whether there is a snap point.
  bool GetSnapPoint(const DgnSnapRequest& request, Point3d& point) const override {
    return Element().GetSnapPoint(request, point);
  }
};

}  // namespace mbx::dgn
