#pragma once

// The streams bytes move through: a block in memory, one named stream of a compound file, and the zlib layer
// between such a stream and the drawing's blocks and records.
//
// The zlib stream keeps its two buffers for its whole life and hands out addresses inside its data buffer instead of
// copying records: one such stream serves every compressed stream of a read or a save. One reading run takes exactly
// one zlib stream, and a run that ends before the zlib stream does (a cut or damaged stream) never counts as a whole
// content.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "dgn/core/compound_file_storage.h"
#include "dgn/core/containers.h"

namespace mbx::dgn {

class DgnStreamInterface {
 public:
  virtual ~DgnStreamInterface() = default;
  virtual bool Failed() const = 0;
  virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) = 0;
  virtual bool Write(const std::uint8_t* buffer, std::uint32_t count) = 0;
};

/// Reads or fills the caller's memory; never owns it.
class DgnMemoryStream final : public DgnStreamInterface {
 public:
  DgnMemoryStream(std::uint8_t* start, std::uint32_t length, bool writeMode);
  DgnMemoryStream(const std::uint8_t* start, std::uint32_t length);  // reading only

  bool Failed() const override { return !good_; }
  std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) override;
  bool Write(const std::uint8_t* buffer, std::uint32_t count) override;
  bool AtEnd() const { return atEnd_; }
  std::uint32_t Remaining() const { return remaining_; }
  std::uint32_t Used() const { return static_cast<std::uint32_t>(current_ - start_); }

 private:
  bool writeMode_;
  bool good_ = true;
  bool atEnd_ = false;
  std::uint8_t* start_;
  std::uint8_t* current_;
  std::uint32_t remaining_;
};

/// One named stream of a storage, created in write mode and opened otherwise; closed when this ends.
class DgnSubStream final : public DgnStreamInterface {
 public:
  DgnSubStream(CompoundFileStorageInterface& storage, const std::string& name, bool writeMode);
  ~DgnSubStream() override;
  DgnSubStream(const DgnSubStream&) = delete;
  DgnSubStream& operator=(const DgnSubStream&) = delete;

  bool Failed() const override { return !good_; }
  std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count) override;
  bool Write(const std::uint8_t* buffer, std::uint32_t count) override;
  bool AtEnd() const { return atEnd_; }

 private:
  CompoundFileStorageInterface& storage_;
  bool writeMode_;
  bool good_;
  bool atEnd_ = false;
};

class DgnZlibStreamInterface {
 public:
  virtual ~DgnZlibStreamInterface() = default;
  virtual std::uint8_t* GetDataBuffer() = 0;
  virtual std::uint32_t GetDataBufferSize() const = 0;
  virtual bool ReadAll(DgnStreamInterface& source, DgnByteBuffer& block) = 0;
  virtual bool BeginRead(DgnStreamInterface& source, std::uint32_t readAhead) = 0;
  virtual const std::uint8_t* Advance() = 0;
  virtual const std::uint8_t* Need(std::uint32_t count) = 0;
  virtual std::uint32_t GetAvailable() const = 0;
  virtual bool IsEnded() const = 0;
  virtual std::int32_t GetLastResult() const = 0;
  virtual std::int32_t EndRead() = 0;
  virtual bool WriteBuffer(DgnStreamInterface& target, const DgnByteBuffer& block) = 0;
  virtual bool BeginWrite(DgnStreamInterface& target) = 0;
  virtual bool Write(const std::uint8_t* bytes, std::uint32_t count) = 0;
  virtual void Flush() = 0;
};

class DgnZlibStream final : public DgnZlibStreamInterface {
 public:
  static constexpr std::uint32_t kDefaultCompressedSize = 1048576;
  static constexpr std::uint32_t kDefaultDataSize = 2097152;

  /// 0 for either size takes its default.
  static std::unique_ptr<DgnZlibStream> Create(std::uint32_t compressedSize = 0, std::uint32_t dataSize = 0);
  ~DgnZlibStream() override;
  DgnZlibStream(const DgnZlibStream&) = delete;
  DgnZlibStream& operator=(const DgnZlibStream&) = delete;

  std::uint8_t* GetDataBuffer() override { return data_.get(); }
  std::uint32_t GetDataBufferSize() const override { return dataSize_; }
  bool ReadAll(DgnStreamInterface& source, DgnByteBuffer& block) override;
  /// As ReadAll, but false as soon as the content would pass `limit` bytes.
  bool ReadAll(DgnStreamInterface& source, DgnByteBuffer& block, std::size_t limit);
  /// Whether the last ReadAll stopped at its limit rather than at damaged or missing data.
  bool PassedLimit() const { return passedLimit_; }
  bool BeginRead(DgnStreamInterface& source, std::uint32_t readAhead) override;
  const std::uint8_t* Advance() override;
  const std::uint8_t* Need(std::uint32_t count) override;
  std::uint32_t GetAvailable() const override { return dataAvailable_; }
  bool IsEnded() const override { return ended_; }
  std::int32_t GetLastResult() const override { return lastResult_; }
  std::int32_t EndRead() override;
  bool WriteBuffer(DgnStreamInterface& target, const DgnByteBuffer& block) override;
  /// As WriteBuffer, for bytes that are not in a buffer of the library.
  bool WriteBytes(DgnStreamInterface& target, std::span<const std::uint8_t> bytes);
  bool BeginWrite(DgnStreamInterface& target) override;
  /// False for more than the data buffer holds: one write, then Flush, is the pattern every writer follows.
  bool Write(const std::uint8_t* bytes, std::uint32_t count) override;
  void Flush() override;

 private:
  struct State;
  DgnZlibStream(std::uint32_t compressedSize, std::uint32_t dataSize);
  void Fill(std::uint32_t wanted);
  void Compress();

  DgnStreamInterface* stream_ = nullptr;  // source or target, not owned
  std::unique_ptr<State> state_;          // the zlib stream structure
  std::int32_t lastResult_ = 0;
  bool needsInit_ = true;
  bool inflating_ = false;  // an inflate state exists and EndRead must end it
  bool ended_ = false;
  bool passedLimit_ = false;
  std::unique_ptr<std::uint8_t[]> compressed_;
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint8_t* compressedPosition_ = nullptr;
  std::uint8_t* dataPosition_ = nullptr;
  std::uint32_t compressedSize_;
  std::uint32_t dataSize_;
  std::uint32_t readAhead_ = 1;
  std::uint32_t compressedAvailable_ = 0;
  std::uint32_t dataAvailable_ = 0;
  std::uint32_t lastSpan_ = 0;
};

std::unique_ptr<CompoundFileStorage> DgnCreateStorageFile(const std::filesystem::path& path);
std::unique_ptr<CompoundFileStorage> DgnOpenStorageFile(const std::filesystem::path& path, bool writable);

}  // namespace mbx::dgn
