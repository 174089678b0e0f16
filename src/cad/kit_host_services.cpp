/*
 * Answers the kit's requests to its host: message texts, code page numbers, progress, file access,
 * fonts and reading a drawing. CreateFile picks the stream by access, a mapped one for pure
 * reading and a buffered one for everything else, and the buffered ones share folderSyncs_. Font
 * and drawing requests are passed on to the functions that do the work.
 */
#include "cad/kit_host_services.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include <sys/stat.h>

#include "cad/font_lookup.h"
#include "cad/kit_files.h"
#include "cad/kit_operations.h"

namespace mbx::cad {

namespace {
// First code past the range looked up: 474 still goes to the table, 475 gives the unknown text.
constexpr unsigned kMessageCount = 475;

std::string Unknown(unsigned code) { return "Unknown message (code: " + std::to_string(code) + ")"; }
}  // namespace

std::string FormatKitMessage(unsigned code) {
  if (code >= kMessageCount) return Unknown(code);
  const char* text = kit::ResultCodeText(static_cast<kit::ResultCode>(code));
  // A code in range whose text is empty is reported as unknown too.
  return *text ? text : Unknown(code);
}

// The arguments must match the conversions in the table's text in number, order and type; a text
// argument is a char pointer, since "%ls" is turned into "%s" below.
std::string FormatKitMessage(unsigned code, const char* format, ...) {
  // The table's text is the format; the caller's format argument only marks that arguments follow.
  (void)format;
  const std::string pattern = FormatKitMessage(code);
  std::va_list args;
  va_start(args, format);
  // Leaves 511 characters beyond the pattern's length for the filled-in values; vsnprintf cuts off
  // anything longer.
  std::vector<char> buffer(pattern.size() + 512);
  std::string fixed;
  // "%ls" in the table is a wide text in the original kit; here every text is UTF-8.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 2 < pattern.size() + 1 && pattern.compare(i, 3, "%ls") == 0) {
      fixed += "%s";
      i += 2;
    } else {
      fixed += pattern[i];
    }
  }
  std::vsnprintf(buffer.data(), buffer.size(), fixed.c_str(), args);
  va_end(args);
  return buffer.data();
}

// The numbers can't be computed from the code page: 1252 gives 30 but 1253 gives 32. A page
// without an entry gives 0.
int KitCodePage(int windowsCodePage) {
  switch (windowsCodePage) {
    case 874:
      return 37;
    case 932:
      return 38;
    case 936:
      return 39;
    case 949:
      return 40;
    case 950:
      return 41;
    case 1200:
      return 43;
    case 1250:
      return 28;
    case 1251:
      return 29;
    case 1252:
      return 30;
    case 1253:
      return 32;
    case 1254:
      return 33;
    case 1255:
      return 34;
    case 1256:
      return 35;
    case 1257:
      return 36;
    default:
      return 0;
  }
}

void CadProgressMeter::Step() {
  ++count_;
  // A quiet meter still counts its steps; it only makes no reports.
  if (quiet_) return;
  const double percent = static_cast<double>(count_) / limit_ * 100.0;
  const double previous = static_cast<double>(lastReportPoint_) / limit_ * 100.0;
  // Reports only after more than 0.7 percentage points since the last one. With a limit of 200,
  // step 1 stands at 0.5 and is passed over, step 2 reports "1.00%" and step 4 is next.
  if (percent - previous > 0.7) {
    char text[101];
    std::snprintf(text, sizeof text, "%2.2lf%%", percent);
    lastReport_ = text;
    lastReportPoint_ = count_;
    ++reportPoints_;
  }
}

int CadProgressMeter::SetLimit(int limit) {
  limit_ = limit;
  count_ = 0;
  lastReportPoint_ = 0;
  return 0;
}

std::unique_ptr<kit::StreamBuf> CadSystemServices::CreateFile(const std::filesystem::path& name, std::uint32_t access,
                                                              std::uint32_t shareMode,
                                                              kit::file_access::Disposition disposition) {
  if (name.empty()) throw kit::KitError(kit::ResultCode::NoFileName);
  // An exact comparison: read together with write goes to the writing stream.
  if (access == kit::file_access::kRead) {
    auto stream = std::make_unique<CadMappedFileStream>();
    stream->Open(name, shareMode, access, disposition);
    return stream;
  }
  // The stream keeps this pointer and uses it when closing, so it must be closed while this object
  // still exists.
  auto stream = std::make_unique<CadWriteFileStream>(&folderSyncs_);
  stream->Open(name, shareMode, access, disposition);
  return stream;
}

bool CadSystemServices::AccessFile(const std::filesystem::path& name, std::uint32_t access) {
  // F_OK is zero, so without access bits this only asks whether the file exists.
  int mode = F_OK;
  if (access & kit::file_access::kRead) mode |= R_OK;
  if (access & kit::file_access::kWrite) mode |= W_OK;
  return ::access(name.c_str(), mode) == 0;
}

std::int64_t CadSystemServices::CreationTime(const std::filesystem::path& name) {
  // Linux file systems keep no creation time through stat; the last status change is the nearest.
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_ctime) : -1;
}

std::int64_t CadSystemServices::ModificationTime(const std::filesystem::path& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : -1;
}

std::uint64_t CadSystemServices::Size(const std::filesystem::path& name) {
  struct stat info {};
  // Failure gives the largest value, as zero is the size of an empty file.
  return ::stat(name.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : ~std::uint64_t{0};
}

std::optional<std::filesystem::path> CadHostServices::FindTrueTypeFontFile(const kit::FontDescription& font) {
  // The cad:: prefix picks the free function; the bare name would find this method and recurse
  // without end.
  return cad::FindTrueTypeFontFile(font);
}

double CadHostServices::MeasureText(std::string_view text, const kit::FontDescription& font, double height) {
  return MeasureTextWidth(text, font, height);
}

std::unique_ptr<kit::Database> CadHostServices::ReadFile(const std::filesystem::path& path) {
  return ReadDrawing(*this, path);
}

CadHostServices& GlobalHostServices() {
  // Built on the first call and shared by every later caller.
  static CadHostServices services;
  return services;
}

}  // namespace mbx::cad
