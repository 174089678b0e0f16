#pragma once
// What the kit asks of the application that hosts it: files as streams, fonts, text measurement, warnings. The kit
// does no such work itself, so that an application decides where files live and which fonts exist.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mbx::kit {

enum class SeekFrom : int { Start = 0, Current = 1, End = 2 };

/// A file opened for the kit: bytes read and written at a position. Every failure throws KitError or FileException.
class StreamBuf {
 public:
  virtual ~StreamBuf() = default;
  virtual std::string FileName() const = 0;
  virtual bool IsEof() = 0;
  virtual std::uint64_t Tell() = 0;
  virtual std::uint64_t Length() = 0;
  virtual void Truncate() = 0;
  virtual void Rewind() { Seek(0, SeekFrom::Start); }
  virtual std::uint64_t Seek(std::int64_t offset, SeekFrom from) = 0;
  virtual std::uint8_t GetByte() = 0;
  virtual void GetBytes(std::span<std::uint8_t> out) = 0;
  virtual void PutByte(std::uint8_t byte) = 0;
  virtual void PutBytes(std::span<const std::uint8_t> bytes) = 0;
  /// Copies bytes `start` to `end` of this stream to `destination`; both 0 mean from the position to the end.
  virtual void CopyDataTo(StreamBuf& destination, std::uint64_t start, std::uint64_t end) = 0;
  virtual std::uint32_t ShareMode() const = 0;
  /// The whole file in place, for a stream that maps its file for reading; nothing otherwise. The bytes stay valid
  /// until the stream is closed.
  virtual std::optional<std::span<const std::uint8_t>> MappedBytes() const { return std::nullopt; }
  /// Ends writing: what was written reaches its file, or the call throws and the file keeps its old content.
  virtual void Close() = 0;
};

/// The access bits, share modes and creation dispositions of a file request.
namespace file_access {
inline constexpr std::uint32_t kRead = 0x80000000u;
inline constexpr std::uint32_t kWrite = 0x40000000u;
inline constexpr std::uint32_t kDenyReadWrite = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30, kDenyNone = 0x40;
enum class Disposition : int {
  CreateNew = 1,
  CreateAlways = 2,
  OpenExisting = 3,
  OpenAlways = 4,
  TruncateExisting = 5
};
}  // namespace file_access

/// A font as a drawing names it: the typeface, the character set and the two style flags.
struct FontDescription {
  std::string typeface;
  std::uint8_t characterSet = 0;
  bool bold = false;
  bool italic = false;
};

class HostServices {
 public:
  virtual ~HostServices() = default;
  virtual std::unique_ptr<StreamBuf> CreateFile(const std::filesystem::path& name, std::uint32_t access,
                                                std::uint32_t shareMode, file_access::Disposition disposition) = 0;
  /// Never throws: false when the file cannot be reached as asked.
  virtual bool AccessFile(const std::filesystem::path& name, std::uint32_t access) = 0;
  /// The file of a TrueType font, or nothing. The typeface is a name to look up, never a path.
  virtual std::optional<std::filesystem::path> FindTrueTypeFontFile(const FontDescription& font) = 0;
  /// The width of `text` at `height` in the font; a host without fonts gives a fixed estimate.
  virtual double MeasureText(std::string_view text, const FontDescription& font, double height) = 0;
  virtual void Warning(std::string_view) {}
};

}  // namespace mbx::kit
