#pragma once
// The one services object through which the kit reaches files, fonts, messages and progress.
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cad/kit_files.h"
#include "kit/model/database.h"
#include "kit/model/host_services.h"

namespace mbx::cad {

/// The kit's text of a result code; a format when arguments are given ("%ls", "%d" placeholders filled from them).
/// Codes beyond the table give "Unknown message (code: N)".
std::string FormatKitMessage(unsigned code);
std::string FormatKitMessage(unsigned code, const char* format, ...);

/// The kit's number of a Windows code page (1252 is 30); 0 for a page it has no number for.
int KitCodePage(int windowsCodePage);

/// Counts steps of a long kit operation and marks a report point each time 0.7 % more is done. Nothing is shown.
class CadProgressMeter {
 public:
  void Start(const std::string&) {}
  void Stop() {}
  void Step();
  int SetLimit(int limit);
  int Count() const { return count_; }
  int ReportPoints() const { return reportPoints_; }
  const std::string& LastReport() const { return lastReport_; }

 private:
  int limit_ = 0, count_ = 0, lastReportPoint_ = 0;
  bool quiet_ = false;
  int reportPoints_ = 0;
  std::string lastReport_;
};

/// File system services of the kit: streams, access tests, times and sizes, the code page.
class CadSystemServices {
 public:
  /// `windowsCodePage` is the system's narrow code page; Linux has none, so Windows-1252 stands in for it.
  explicit CadSystemServices(int windowsCodePage = 1252) : kitCodePage_(KitCodePage(windowsCodePage)) {}
  /// Read-only access gives a mapped stream, any other a buffered write stream. An empty name throws NoFileName.
  std::unique_ptr<kit::StreamBuf> CreateFile(const std::filesystem::path& name, std::uint32_t access,
                                             std::uint32_t shareMode, kit::file_access::Disposition disposition);
  static bool AccessFile(const std::filesystem::path& name, std::uint32_t access);
  static std::int64_t CreationTime(const std::filesystem::path& name);
  static std::int64_t ModificationTime(const std::filesystem::path& name);
  static std::uint64_t Size(const std::filesystem::path& name);
  int CodePage() const { return kitCodePage_; }
  /// Puts on disk the folder entries of the files written since the last call.
  void SyncFolders() noexcept { folderSyncs_.SyncAll(); }

 private:
  int kitCodePage_;
  FolderSyncs folderSyncs_;
};

/// The services object handed to the kit: system services, fonts through fontconfig and FreeType, a progress meter.
class CadHostServices : public kit::HostServices, public CadSystemServices {
 public:
  std::unique_ptr<kit::StreamBuf> CreateFile(const std::filesystem::path& name, std::uint32_t access,
                                             std::uint32_t shareMode,
                                             kit::file_access::Disposition disposition) override {
    return CadSystemServices::CreateFile(name, access, shareMode, disposition);
  }
  bool AccessFile(const std::filesystem::path& name, std::uint32_t access) override {
    return CadSystemServices::AccessFile(name, access);
  }
  std::optional<std::filesystem::path> FindTrueTypeFontFile(const kit::FontDescription& font) override;
  double MeasureText(std::string_view text, const kit::FontDescription& font, double height) override;
  void Warning(std::string_view) override {}  // the kit's warnings reach no one

  CadProgressMeter& NewProgressMeter() { return meter_; }
  void ReleaseProgressMeter(CadProgressMeter&) {}

  /// Reads a DWG or DXF file through a mapped stream; the kit's exceptions pass to the caller.
  std::unique_ptr<kit::Database> ReadFile(const std::filesystem::path& path);

 private:
  CadProgressMeter meter_;
};

/// The module's one services object.
CadHostServices& GlobalHostServices();

}  // namespace mbx::cad
