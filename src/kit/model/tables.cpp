/*
 * Recognises the model and paper space blocks by name, ignoring case.
 */
#include "kit/model/tables.h"

namespace mbx::kit {

bool BlockRecord::IsModelSpace() const { return EqualsNoCase(name, "*Model_Space"); }

// Only the first 12 characters are compared, so "*PAPER_SPACE3" matches too.
bool BlockRecord::IsPaperSpace() const {
  return name.size() >= 12 && EqualsNoCase(std::string_view(name).substr(0, 12), "*Paper_Space");
}

}  // namespace mbx::kit
