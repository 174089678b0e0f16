#pragma once

// The sections that describe a drawing rather than hold it: the summary, the saving program and its history, the
// preview, and the second header of the R14 and 2000 files. No reader needs them to find an object, but every file
// that a CAD program saves carries them, and a program may take a file without them for a damaged one.

#include <cstdint>
#include <span>
#include <vector>

#include "kit/dwg/container/write.h"

namespace mbx::kit::dwg::detail {

/// The summary: title, subject, author, keywords, comments, last saved by, revision and hyperlink base (all empty),
/// the editing time, creation and update dates of the header, and no custom properties. Narrow texts before 2007,
/// UTF-16 from 2007 on.
std::vector<std::uint8_t> SummaryInfo(const ContainerContent& c);

/// The program that saved the file: its version and a comment, as a list of identified UTF-16 texts.
std::vector<std::uint8_t> AppInfo(const ContainerContent& c);

/// The history of the programs that saved the file, which for a new file is this save alone.
std::vector<std::uint8_t> AppInfoHistory(const ContainerContent& c);

/// The framed preview: the list of its images, an empty header image and the bitmap, or no image at all when the
/// bitmap is empty. The list gives each image by its place in the file, so `address` is where the section starts.
std::vector<std::uint8_t> Preview(std::span<const std::uint8_t> bitmap, std::uint64_t address);

/// The files the drawing depends on, by the features that use them: narrow texts before 2007, UTF-16 from 2007 on.
std::vector<std::uint8_t> FileDepList(const ContainerContent& c);

/// What the R14 and 2000 second header holds beyond its own position: the file's first bytes, the locators and the
/// handles of the controls and dictionaries, so that a file whose start is damaged can be recovered.
struct SecondHeaderInput {
  std::vector<std::uint8_t> fileStart;  ///< The first 0x15 bytes of the file.
  struct Locator {
    std::uint8_t number = 0;
    std::uint32_t offset = 0, size = 0;
  };
  std::vector<Locator> locators;
};

/// The whole second header, sentinels included, for a section that starts at `offset` in the file.
std::vector<std::uint8_t> SecondHeader(const ContainerContent& c, const SecondHeaderInput& in, std::uint32_t offset);

}  // namespace mbx::kit::dwg::detail
