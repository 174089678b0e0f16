#pragma once

// A drawing's texts as a read-only annotation class: "plan.dxf/Annotation" (also .dwg and .dgn) names them.

#include <memory>
#include <string_view>

#include "host/core/file_system_path.h"
#include "host/geodata/annotation_source.h"
#include "host/geodata/table.h"

namespace mbx::cad::source {

inline constexpr std::string_view kDrawingAnnotationName = "Annotation";

/// The texts of the drawing as a table of feature type 12: the text's anchor as its point shape, the attributes
/// Entity, Handle, Layer and Color, and each row's element through its text source. The drawing is read once, on
/// the first question about its rows; that question throws GeodataError (FileNotFound) when it cannot be read.
std::shared_ptr<host::geodata::Table> OpenDrawingAnnotation(const host::FileSystemPath& drawing);

/// Lets catalog paths reach the texts of .dwg, .dxf and .dgn files. Every other name in such a file goes to the
/// drawing's ordinary reader as before, so paths that named a drawing's layers keep their meaning.
void RegisterDrawingAnnotationOpener();

}  // namespace mbx::cad::source
