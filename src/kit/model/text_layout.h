#pragma once
// The laid-out size of multiline text, and its contents without inline formatting.
#include <string>
#include <string_view>

#include "kit/model/host_services.h"
#include "kit/model/text_entities.h"

namespace mbx::kit {

/// The characters a reader sees: formatting codes (\f...; \H...; \C...; \A...; \P, \~, braces) removed, \P as a
/// line feed, \~ as a space, escaped \\ \{ \} as themselves, stacked fractions as "a/b".
std::string PlainMTextContents(std::string_view value);

struct TextSize {
  double width = 0, height = 0;
};

/// The extents of the laid-out text: lines broken at paragraphs and, when the text has a reference width, wherever a
/// line would run past it. Widths come from the host's fonts when `services` is given, else from a fixed estimate.
TextSize MeasureMText(const MText& text, HostServices* services, const FontDescription& font);

}  // namespace mbx::kit
