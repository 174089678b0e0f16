/*
 * Turns the class list stored with an annotation table into subtypes on its class-id field. The
 * subtype set is read once into a local copy, which grows by one entry per missing class and is
 * written back after each addition, so the table holds what was added so far whenever the loop is
 * left. The checks on the table itself come before the first write.
 */
#include "tools/annotation/annotation_subtypes.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "host/framework/text_table.h"
#include "host/geodata/annotation_class.h"

namespace mbx::tools::annotation {

namespace {

namespace gd = host::geodata;
using host::Status;

constexpr std::string_view kAddingSubtype = "Adding subtype \"%s\" (%ld/%ld)";

bool HasCode(const gd::Subtypes& subtypes, std::int32_t code) {
  return std::any_of(subtypes.subtypes.begin(), subtypes.subtypes.end(),
                     [code](const gd::Subtype& subtype) { return subtype.code == code; });
}

// The progress is started anew for each class because its text names the class. `done` counts from
// 1, so the last of three classes shows as 3/3.
void ShowAdded(host::framework::TrackCancel& trackCancel, const std::string& name, std::size_t done,
               std::size_t count) {
  trackCancel.StartProgress(
      host::framework::FormatText(kAddingSubtype, {name, std::to_string(done), std::to_string(count)}),
      static_cast<std::int64_t>(count));
  trackCancel.SetPosition(static_cast<std::int64_t>(done));
}

}  // namespace

Status AddAnnotationClassSubtypes(host::framework::TrackCancel* trackCancel, gd::Table& output,
                                  std::int32_t& defaultSubtype) {
  if (!host::framework::GoesOn(trackCancel)) return Status::Fail;
  const auto properties = gd::ReadAnnotationProperties(output);
  const int classIdField = output.FindField(gd::annotation_fields::kClassId);
  if (!properties || classIdField < 0) return Status::Fail;
  const std::vector<gd::AnnotationClass>& classes = properties->classes;
  if (classes.size() < 2) return Status::Ok;

  gd::Subtypes subtypes = output.GetSubtypes();
  const bool newField = subtypes.fieldName.empty();
  if (newField) {
    subtypes.fieldName = output.GetFields().At(static_cast<std::size_t>(classIdField)).name;
  } else if (output.FindField(subtypes.fieldName) != classIdField) {
    // The class ids mean nothing as codes of another field, so subtypes kept elsewhere are neither
    // extended nor replaced.
    return Status::Fail;
  }
  if (!host::framework::GoesOn(trackCancel)) return Status::Fail;

  for (std::size_t i = 0; i < classes.size(); ++i) {
    const gd::AnnotationClass& annotationClass = classes[i];
    if (newField && i == 0) {
      subtypes.defaultCode = annotationClass.id;
      defaultSubtype = annotationClass.id;
    }
    // With codes 0 and 1 stored and classes 0, 1 and 2, only 2 is added and the default code stays
    // as it was.
    if (newField || !HasCode(subtypes, annotationClass.id)) {
      subtypes.subtypes.push_back({annotationClass.id, annotationClass.name});
      output.SetSubtypes(subtypes);  // the field and the default code are stored with the first
    }
    // A cancel seen after the last class still gives Fail, although the subtypes are all stored by
    // then.
    if (!host::framework::GoesOn(trackCancel)) return Status::Fail;
    if (trackCancel) ShowAdded(*trackCancel, annotationClass.name, i + 1, classes.size());
  }
  return Status::Ok;
}

}  // namespace mbx::tools::annotation
