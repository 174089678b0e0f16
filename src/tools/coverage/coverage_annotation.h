#pragma once

// Annotation inputs of a build. Each becomes an annotation.NAME subclass of the coverage: a text class of feature type
// 12, whose element sizes are heights in map units as coverage annotation keeps them, with the "$" columns of
// coverage annotation beside the input's own attributes.

#include <cstdint>
#include <string>
#include <vector>

#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/table.h"
#include "host/geodata/workspace.h"
#include "host/geometry/spatial_reference.h"
#include "tools/coverage/coverage_input.h"

namespace mbx::tools::coverage {

/// A text attribute of an annotation subclass holds at most this many characters.
inline constexpr std::int32_t kAnnotationTextLimit = 255;
inline constexpr std::size_t kSubclassNameCharacters = 13;

/// Whether a table is annotation: an annotation class (11) or a text source (12).
bool IsAnnotationInput(host::geodata::Table& table);

/// The subclass an input becomes: "annotation." and the first 13 characters of its name (the table's own name when
/// the input has none).
std::string AnnotationSubclassName(const CoverageInputDescriptor& input);

/// Writes every annotation input into its subclass in `workspace`, the coverage's database. A subclass that is there
/// already (two inputs whose names agree in 13 characters) fails the build, and so does a failed read: throws
/// GeodataError naming the input and the cause. A text value longer than 255 characters is cut at a character
/// boundary; a field of unlimited width whose values were cut is reported with its longest value.
void WriteAnnotationSubclasses(host::geodata::Workspace& workspace, const FeatureInputs& inputs,
                               const host::geometry::SpatialReference& reference,
                               host::framework::TrackCancel* trackCancel, host::framework::GPMessages& messages);

}  // namespace mbx::tools::coverage
