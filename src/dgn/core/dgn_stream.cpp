/*
 * Moves bytes between memory, a named stream of a compound file and zlib-packed content. When
 * reading, DgnZlibStream pulls packed bytes from a source into its compressed buffer, inflates
 * them into its data buffer and lends out addresses there; when writing, the data buffer goes
 * through deflate to the target. Both directions share the buffers, the z_stream and lastResult_,
 * so one run is open at a time. Reading goes BeginRead, Need and Advance in turn, EndRead; writing
 * goes BeginWrite, Write, Flush.
 */
#include "dgn/core/dgn_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace mbx::dgn {

namespace {

// The zlib level of design files' streams, which gives each the header 0x78 0x5E; it packs records nearly as tight
// as the slowest level does.
constexpr int kCompressionLevel = 4;

}  // namespace

DgnMemoryStream::DgnMemoryStream(std::uint8_t* start, std::uint32_t length, bool writeMode)
    : writeMode_(writeMode), start_(start), current_(start), remaining_(length) {}

DgnMemoryStream::DgnMemoryStream(const std::uint8_t* start, std::uint32_t length)
    : DgnMemoryStream(const_cast<std::uint8_t*>(start), length, false) {}  // never written in read mode

std::uint32_t DgnMemoryStream::Read(std::uint8_t* buffer, std::uint32_t count) {
  if (atEnd_ || !good_) return 0;
  if (writeMode_) {
    good_ = false;
    return 0;
  }
  const std::uint32_t n = std::min(count, remaining_);
  if (n > 0) std::memcpy(buffer, current_, n);
  current_ += n;
  remaining_ -= n;
  // The end shows with the read that takes the last byte: after 10 of 10 bytes AtEnd() is already
  // true.
  atEnd_ = remaining_ == 0;
  return n;
}

// A block that does not fit is cut: with 4 bytes left, writing 6 stores 4 and answers false, while
// Failed() stays false.
bool DgnMemoryStream::Write(const std::uint8_t* buffer, std::uint32_t count) {
  const std::uint32_t n = std::min(count, remaining_);
  if (n > 0) std::memcpy(current_, buffer, n);
  current_ += n;
  remaining_ -= n;
  return n == count;
}

DgnSubStream::DgnSubStream(CompoundFileStorageInterface& storage, const std::string& name, bool writeMode)
    : storage_(storage),
      writeMode_(writeMode),
      good_(writeMode ? storage.CreateStream(name) : storage.OpenStream(name)) {}

// Runs even when opening failed. The storage's calls carry no stream name, so sub-streams of one
// storage must not overlap in life.
DgnSubStream::~DgnSubStream() { storage_.CloseStream(); }

std::uint32_t DgnSubStream::Read(std::uint8_t* buffer, std::uint32_t count) {
  if (atEnd_ || !good_) return 0;
  if (writeMode_) {
    good_ = false;
    return 0;
  }
  std::uint32_t n = 0;
  good_ = storage_.Read(buffer, count, n);
  // Unlike in the memory stream, the end is known only from a read that brings nothing.
  atEnd_ = n == 0;
  return good_ ? n : 0;
}

bool DgnSubStream::Write(const std::uint8_t* buffer, std::uint32_t count) {
  if (!good_) return false;
  if (!writeMode_) {
    good_ = false;
    return false;
  }
  good_ = storage_.Write(buffer, count);
  return good_;
}

struct DgnZlibStream::State {
  z_stream z{};
};

DgnZlibStream::DgnZlibStream(std::uint32_t compressedSize, std::uint32_t dataSize)
    : state_(std::make_unique<State>()),
      compressed_(new std::uint8_t[compressedSize]),
      data_(new std::uint8_t[dataSize]),
      compressedSize_(compressedSize),
      dataSize_(dataSize) {
  compressedPosition_ = compressed_.get();
  dataPosition_ = data_.get();
}

std::unique_ptr<DgnZlibStream> DgnZlibStream::Create(std::uint32_t compressedSize, std::uint32_t dataSize) {
  return std::unique_ptr<DgnZlibStream>(new DgnZlibStream(compressedSize == 0 ? kDefaultCompressedSize : compressedSize,
                                                          dataSize == 0 ? kDefaultDataSize : dataSize));
}

DgnZlibStream::~DgnZlibStream() {
  if (inflating_) inflateEnd(&state_->z);
}

// Inflates until `wanted` bytes are ready, or as many as the source and the buffer size allow.
// Unread bytes move to the front first, so an address handed out earlier no longer holds once this
// has to inflate.
void DgnZlibStream::Fill(std::uint32_t wanted) {
  if (dataAvailable_ >= wanted) return;
  z_stream& z = state_->z;
  do {
    if (dataAvailable_ > 0 && dataPosition_ != data_.get()) std::memmove(data_.get(), dataPosition_, dataAvailable_);
    dataPosition_ = data_.get();
    if (compressedAvailable_ == 0) {
      compressedAvailable_ = stream_->Read(compressed_.get(), compressedSize_);
      compressedPosition_ = compressed_.get();
    }
    z.next_in = compressedPosition_;
    z.avail_in = compressedAvailable_;
    z.next_out = data_.get() + dataAvailable_;
    z.avail_out = dataSize_ - dataAvailable_;
    if (needsInit_) {
      needsInit_ = false;
      // zlib wants next_in and avail_in set before inflateInit, so the first source read comes
      // ahead of it.
      lastResult_ = inflateInit(&z);
      if (lastResult_ != Z_OK) {
        dataAvailable_ = 0;
        return;
      }
      inflating_ = true;
    }
    if (!ended_) {
      const uInt room = z.avail_out;
      lastResult_ = inflate(&z, Z_SYNC_FLUSH);
      dataAvailable_ += room - z.avail_out;
      // The end counts only once the last bytes are consumed: a call that brings the final 40
      // bytes with Z_STREAM_END leaves ended_ false, and the next Fill, finding nothing more, sets
      // it. A source that runs dry too early gives Z_BUF_ERROR instead, and ended_ stays false.
      ended_ = lastResult_ == Z_STREAM_END && dataAvailable_ == 0;
    }
    compressedPosition_ = z.next_in;
    compressedAvailable_ = z.avail_in;
  } while (dataAvailable_ < wanted && lastResult_ == Z_OK);
  if (ended_) dataAvailable_ = 0;
}

bool DgnZlibStream::BeginRead(DgnStreamInterface& source, std::uint32_t readAhead) {
  if (inflating_) EndRead();
  stream_ = &source;
  compressedPosition_ = compressed_.get();
  readAhead_ = readAhead;
  dataAvailable_ = 0;
  compressedAvailable_ = 0;
  dataPosition_ = data_.get();
  needsInit_ = true;
  ended_ = false;
  lastSpan_ = 0;
  state_->z = z_stream{};
  lastResult_ = 0;
  Fill(readAhead_);
  return lastResult_ == 0;
}

// Steps past the span the last Need handed out; without a Need in between, nothing is skipped.
const std::uint8_t* DgnZlibStream::Advance() {
  if (ended_) return nullptr;
  dataPosition_ += lastSpan_;
  dataAvailable_ -= lastSpan_;
  lastSpan_ = 0;
  Fill(readAhead_);
  return dataAvailable_ == 0 ? nullptr : dataPosition_;
}

const std::uint8_t* DgnZlibStream::Need(std::uint32_t count) {
  if (ended_) return nullptr;
  Fill(count);
  if (dataAvailable_ == 0) return nullptr;
  // With 40 bytes left, Need(100) still answers an address, with a span of 40; GetAvailable()
  // tells how many bytes may be used.
  lastSpan_ = std::min(count, dataAvailable_);
  return dataPosition_;
}

bool DgnZlibStream::ReadAll(DgnStreamInterface& source, DgnByteBuffer& block) {
  return ReadAll(source, block, SIZE_MAX);
}

bool DgnZlibStream::ReadAll(DgnStreamInterface& source, DgnByteBuffer& block, std::size_t limit) {
  BeginRead(source, 1);
  bool withinLimit = true;
  passedLimit_ = false;
  while (dataAvailable_ > 0) {
    // Bytes the block held beforehand count too: with 900 in it, 200 ready and a limit of 1000,
    // none of the 200 is appended.
    passedLimit_ = block.GetLength() + dataAvailable_ > limit;
    if (passedLimit_ || !block.Append(std::span<const std::uint8_t>(dataPosition_, dataAvailable_))) {
      withinLimit = false;
      break;
    }
    dataAvailable_ = 0;
    dataPosition_ = data_.get();
    Fill(1);
  }
  EndRead();
  // EndRead replaces lastResult_ but leaves ended_, which alone tells a complete zlib stream from
  // a cut one.
  return withinLimit && ended_;
}

std::int32_t DgnZlibStream::EndRead() {
  if (!inflating_) return lastResult_ = Z_OK;
  inflating_ = false;
  return lastResult_ = inflateEnd(&state_->z);
}

bool DgnZlibStream::BeginWrite(DgnStreamInterface& target) {
  // An open inflate state must be released before the z_stream is reset below, or its memory would
  // leak.
  if (inflating_) EndRead();
  stream_ = &target;
  compressedPosition_ = compressed_.get();
  dataPosition_ = data_.get();
  dataAvailable_ = 0;
  compressedAvailable_ = 0;
  lastResult_ = 0;
  state_->z = z_stream{};
  return true;
}

bool DgnZlibStream::Write(const std::uint8_t* bytes, std::uint32_t count) {
  if (dataSize_ - dataAvailable_ < count) return false;
  // A caller that filled GetDataBuffer() itself passes that address, and the bytes are only
  // counted, not copied.
  if (bytes != dataPosition_ && count > 0) std::memcpy(dataPosition_, bytes, count);
  dataPosition_ += count;
  dataAvailable_ += count;
  return true;
}

void DgnZlibStream::Flush() {
  // Empty content writes nothing to the target, not even a zlib header, and lastResult_ stays
  // Z_OK.
  if (dataAvailable_ > 0) Compress();
}

// Packs all of the data buffer as one complete zlib stream. dataAvailable_ is left as it was, so
// the next content needs a new BeginWrite.
void DgnZlibStream::Compress() {
  z_stream& z = state_->z;
  z = z_stream{};
  z.next_in = data_.get();
  z.avail_in = dataAvailable_;
  z.next_out = compressed_.get();
  z.avail_out = compressedSize_;
  lastResult_ = deflateInit(&z, kCompressionLevel);
  if (lastResult_ != Z_OK) return;
  auto handOver = [&]() {
    const std::uint32_t produced = compressedSize_ - z.avail_out;
    bool ok = produced == 0 || stream_->Write(compressed_.get(), produced);
    z.next_out = compressed_.get();
    z.avail_out = compressedSize_;
    return ok;
  };
  bool written = true;
  for (;;) {
    lastResult_ = deflate(&z, Z_SYNC_FLUSH);
    const bool filled = z.avail_out == 0;
    // handOver() stands first so that it runs even after a refused write: it also empties the
    // output buffer, and with no room left this loop would never end.
    written = handOver() && written;
    if (lastResult_ == Z_BUF_ERROR) lastResult_ = Z_OK;  // nothing was left to flush
    if (lastResult_ != Z_OK) break;
    if (!filled && z.avail_in == 0) break;
  }
  if (lastResult_ == Z_OK) {
    do {
      lastResult_ = deflate(&z, Z_FINISH);
      written = handOver() && written;
    } while (lastResult_ == Z_OK);  // an output buffer filled up before the end: go on
  }
  const int finished = lastResult_;
  lastResult_ = deflateEnd(&z);
  // deflateEnd's own result does not tell whether the stream was finished, so an earlier failure
  // is carried over it.
  if (finished != Z_STREAM_END && lastResult_ == Z_OK) lastResult_ = finished == Z_OK ? Z_BUF_ERROR : finished;
  if (!written && lastResult_ == Z_OK) lastResult_ = Z_ERRNO;  // the target refused bytes
}

bool DgnZlibStream::WriteBuffer(DgnStreamInterface& target, const DgnByteBuffer& block) {
  return WriteBytes(target, block.Bytes());
}

bool DgnZlibStream::WriteBytes(DgnStreamInterface& target, std::span<const std::uint8_t> bytes) {
  BeginWrite(target);
  // The size is compared before the cast, as 4294967297 bytes would otherwise shrink to 1.
  if (bytes.size() > dataSize_ || !Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return false;
  Flush();
  return lastResult_ == Z_OK;
}

std::unique_ptr<CompoundFileStorage> DgnCreateStorageFile(const std::filesystem::path& path) {
  return CompoundFileStorage::Create(path);
}

std::unique_ptr<CompoundFileStorage> DgnOpenStorageFile(const std::filesystem::path& path, bool writable) {
  return CompoundFileStorage::Open(path, writable);
}

}  // namespace mbx::dgn
