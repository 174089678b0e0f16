/*
 * Keeps a run's settings as text in one map and converts one only when a typed reader asks for it,
 * so text that does not read as its type is stored without complaint and later reads as missing.
 */
#include "host/framework/environment.h"

#include <vector>

#include "base/number_text.h"

namespace mbx::host::framework {

void EnvironmentManager::Set(std::string_view name, std::string value) {
  settings_.insert_or_assign(std::string(name), std::move(value));
}

void EnvironmentManager::Remove(std::string_view name) {
  if (const auto found = settings_.find(name); found != settings_.end()) settings_.erase(found);
}

std::optional<std::string> EnvironmentManager::Get(std::string_view name) const {
  const auto found = settings_.find(name);
  if (found == settings_.end()) return std::nullopt;
  return found->second;
}

// A missing setting, or any text other than "1" and "true" in whatever case, means no overwriting.
bool EnvironmentManager::OverwriteOutputs() const {
  const auto value = Get(env::kOverwriteOutput);
  return value && (EqualsNoCase(*value, "true") || *value == "1");
}

void EnvironmentManager::SetOverwriteOutputs(bool overwrite) {
  Set(env::kOverwriteOutput, overwrite ? "true" : "false");
}

std::optional<WKSEnvelope> EnvironmentManager::Extent() const {
  const auto value = Get(env::kExtent);
  return value ? ParseExtent(*value) : std::nullopt;
}

std::optional<double> EnvironmentManager::XYTolerance() const {
  const auto value = Get(env::kXYTolerance);
  return value ? ParseDouble(*value) : std::nullopt;
}

std::optional<WKSEnvelope> ParseExtent(std::string_view text) {
  std::vector<double> numbers;
  std::size_t start = 0;
  // Commas and blanks both end a number and runs of them are skipped, so "0, 0, 10, 5" yields four
  // numbers.
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(", ", start), text.size());
    if (end > start) {
      const auto number = ParseDouble(text.substr(start, end - start));
      if (!number) return std::nullopt;
      numbers.push_back(*number);
    }
    start = end + 1;
  }
  // The comparisons are negated so that a NaN bound fails too; a minimum equal to its maximum
  // passes.
  if (numbers.size() != 4 || !(numbers[0] <= numbers[2]) || !(numbers[1] <= numbers[3])) return std::nullopt;
  return WKSEnvelope{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace mbx::host::framework
