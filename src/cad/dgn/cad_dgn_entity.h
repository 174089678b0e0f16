#pragma once
// One DGN element seen as a CAD entity: its level, symbology, class, model and linkages as the common property
// record, and what it draws as host geometry in master units.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cad/cad_entity.h"

namespace mbx::dgn {
class DgnDocument;
class DgnElement;
class DgnElementIterator;
class DgnLinkage;
}  // namespace mbx::dgn

namespace mbx::cad {

/// The adapter reads the element in place: it stays valid only while its drawing is open.
class CadDgnEntity final : public CadEntity {
 public:
  CadDgnEntity(CadDrawing* drawing, dgn::DgnElement* element);
  ~CadDgnEntity() override;

  dgn::DgnElement* Element() const { return element_; }
  std::uint64_t GetElementId() const { return elementId_; }

  std::string GetTypeName() const override;
  /// True for an element with components, or with tags attached, which the walk hands out right after it.
  bool IsComplex() const override;
  /// True for a tag handed out after the element it is attached to.
  bool IsComponent() const override { return attribute_; }
  void SetWalkRole(bool attribute, bool hasAttributes) {
    attribute_ = attribute;
    hasAttributes_ = hasAttributes;
  }

  bool GetFirstLinkage(CadLinkageInfo& info) override;
  bool GetNextLinkage(CadLinkageInfo& info) override;

  /// Writes the geometry (a text where the properties give a value) into the drawing's document, in the model of
  /// the record's model index; the elements made take the record's properties in StoreProperties.
  bool SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow* row) override;
  bool GetFirstChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) override;
  bool GetNextChild(std::unique_ptr<CadEntity>& child, const ShapeOffset* offset) override;
  bool LoadProperties() override;
  bool GetGeometryFlag() const override { return element_ != nullptr; }
  bool CountComponents() override { return false; }
  bool GetTextProperties(CadTextProperties& text) override;
  bool GetAttributeInfo(CadAttributeInfo& info) override;
  bool SetAttributeInfo(const CadAttributeInfo&, bool) override { return false; }
  /// An annotation's text at the point; without a colour index in the record, the text takes the DGN colour
  /// nearest to the record's RGB colour.
  bool StoreNewEntity(const geo::Geometry& point, const CadTextProperties& text) override;
  bool ToGeometry(geo::Geometry& g, const ShapeOffset* offset) override;
  bool GetInsertionPoint(geo::Geometry& point, const ShapeOffset* offset) override;
  bool GetOriginPoint(geo::Geometry& point) override { return GetInsertionPoint(point, nullptr); }
  void StoreProperties(std::int32_t typeCode, bool writeExtendedData) override;
  /// The elements the last SetFromGeometry made.
  const std::vector<dgn::DgnElement*>& MadeElements() const { return made_; }

 private:
  /// The document written to, with the model index chosen from the model name; null, with the refusal's cause,
  /// when it cannot be written.
  dgn::DgnDocument* TargetDocument();
  /// The elements that the entity type code asks for; false when the code writes nothing or the geometry does
  /// not fit it.
  bool CreateElementForType(const geo::Geometry& g, const CadTextProperties* text, std::int32_t typeCode);
  bool CreateTextElement(const geo::Geometry& g, const CadTextProperties& text, std::int32_t typeCode);
  /// Makes the first element made the entity's own and gives every one the entity's properties; refuses with
  /// `whyNone` when nothing was made.
  bool Adopt(std::string_view whyNone);

  dgn::DgnElement* element_;
  std::uint64_t elementId_ = 0;
  const dgn::DgnLinkage* linkageCursor_ = nullptr;
  bool linkageWalk_ = false;
  std::unique_ptr<dgn::DgnElementIterator> children_;
  std::vector<dgn::DgnElement*> made_;
  dgn::DgnDocument* madeIn_ = nullptr;
  std::weak_ptr<const void> madeInLife_;  // expired once the document of made_ is gone
  bool attribute_ = false;
  bool hasAttributes_ = false;
};

/// The index 0 to 254 of the default DGN colour nearest to the RGB value (red in bits 16 to 23, green in 8 to 15,
/// blue in 0 to 7). An exact match from 1 up wins at once; otherwise ties keep the lower index.
std::uint8_t NearestDgnColorIndex(std::uint32_t rgb);
/// The index 0 to 254 of the drawing's colour table (its own, else the default one) nearest to a true colour as
/// design files keep one: red in bits 0 to 7, green in 8 to 15, blue in 16 to 23.
std::uint8_t NearestDgnColorIndex(const dgn::DgnDocument& document, std::uint32_t colour);
/// The class text of an element class number.
std::string DgnClassName(std::uint32_t elementClass);
/// The line style text of a style number: the eight standard names, else the number.
std::string DgnLineStyleName(std::int32_t style);
/// The model that elements without a model of their own go to: model 0, else the lowest-numbered model the
/// document has; none when it has no model.
std::optional<std::uint32_t> DefaultDgnModel(const dgn::DgnDocument& document);
/// The justification entries of a DGN justification code, by the grid point the code stands at.
void SetTextJustification(CadTextProperties& text, std::int32_t code);
/// The record of one linkage: its kind's name, its numbers and the last line of its description.
void FillLinkageInfo(const dgn::DgnLinkage& linkage, CadLinkageInfo& info);

}  // namespace mbx::cad
