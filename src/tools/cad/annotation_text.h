#pragma once

// Annotation features written as drawing texts: the record that the text writers read, completed from the feature's
// text element, and the point the text is placed at.

#include <optional>
#include <string_view>

#include "cad/cad_records.h"
#include "host/geodata/annotation_element.h"
#include "host/geometry/geometry.h"

namespace mbx::tools::cad {

/// How an annotation class's sizes in points become drawing units: by its reference scale and the metres in one of
/// its map units. Sizes and offsets turn into map units as a printed page's points would at the reference scale;
/// a text's height is 0.72 of its size so, the inverse of the import's measure.
struct AnnotationDisplay {
  double referenceScale = 0.0;
  double metresPerUnit = 1.0;

  /// Map units per point; 0 when the scale or the unit is unusable, so sizes stay unset rather than become wrong.
  double MapUnitsPerPoint() const;
};

/// Metres in one map unit of an annotation class whose stored units are `units`: a degree ("degrees", "decimal
/// degrees") is 111,319.49 m, any other unit a metre, as the import of annotation counts them.
double MetresPerMapUnit(std::string_view units);

/// Completes `record` from the element: its text always, and the height, font, memo and the alignment codes and
/// words only where the feature's text fields left them null or unset; the colour always. An element without text
/// leaves the record as the fields filled it.
void ReadTextElementProperties(const host::geodata::TextElement& element, const AnnotationDisplay& display,
                               mbx::cad::CadTextProperties& record);

/// The point the text is inserted at (the element's anchor moved by its offsets) with the rotation set in `record`,
/// and the text origin taken from the first corner of `box` (the feature's measured box; the anchor without one).
/// Nothing when the element has no place.
std::optional<host::geometry::Geometry> PlaceExportText(const host::geodata::TextElement& element,
                                                        const AnnotationDisplay& display,
                                                        const host::geometry::Geometry* box,
                                                        mbx::cad::CadTextProperties& record);

}  // namespace mbx::tools::cad
