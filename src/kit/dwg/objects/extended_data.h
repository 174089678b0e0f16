#pragma once

// Extended data as objects store it: per application a run of typed values, byte-aligned.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kit/dwg/container/version.h"
#include "kit/model/xdata.h"

namespace mbx::kit::dwg {

/// Decodes one application's values. Layer references become layer names through `layerName`. A value that runs
/// past its bytes, or a code that no value has, is a FormatError at `offset`.
std::vector<kit::XDataItem> DecodeExtendedData(std::span<const std::uint8_t> bytes, Version version, int codePage,
                                               std::uint64_t offset,
                                               const std::function<std::string(std::uint64_t)>& layerName);

/// Encodes one application's values; layer names become references through `layerHandle`.
std::vector<std::uint8_t> EncodeExtendedData(const std::vector<kit::XDataItem>& items, Version version, int codePage,
                                             const std::function<std::uint64_t(const std::string&)>& layerHandle);

}  // namespace mbx::kit::dwg
