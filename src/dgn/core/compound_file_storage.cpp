/*
 * Reads or writes one compound file through libgsf; writable_, set once at creation, decides
 * whether the untyped handles are cast to the input or the output classes. Create and Open put the
 * root on the stack, further storages are pushed above it, and LeaveStorage pops them again.
 * Storage and stream calls act on the storage at the top. Leaving the root closes the file, so a
 * writer has to leave every storage it entered before the file is complete. Each handle on the
 * stack, the open stream and the file underneath hold one reference, which Release gives back.
 */
#include "dgn/core/compound_file_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <gsf/gsf.h>

namespace mbx::dgn {

namespace {

// Runs gsf_init once per process: the static local is initialised on the first call, and the
// language makes other threads wait for it.
void EnsureGsf() {
  static const bool initialised = [] {
    gsf_init();
    return true;
  }();
  (void)initialised;
}

GObject* AsObject(void* handle) { return static_cast<GObject*>(handle); }

void Release(void* handle) {
  if (handle != nullptr) g_object_unref(AsObject(handle));
}

/// A storage's child is a storage when the library can list its children; streams answer -1.
bool IsStorage(GsfInput* child) { return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0; }

}  // namespace

struct CompoundFileStorage::Handles {
  void* sink = nullptr;  // the file underneath: a GsfInput when reading, a GsfOutput when writing
};

CompoundFileStorage::CompoundFileStorage() : handles_(std::make_unique<Handles>()) {}

std::unique_ptr<CompoundFileStorage> CompoundFileStorage::Create(const std::filesystem::path& path) {
  EnsureGsf();
  std::unique_ptr<CompoundFileStorage> storage(new CompoundFileStorage());
  storage->writable_ = true;
  // The file is opened here and handed to the library: opened by its name, the library would write a hidden file of
  // its own beside it and rename that at the end, and a run killed meanwhile would leave it where no run of ours
  // knows to remove it. `path` is itself the hidden file of the run (see base/replace_file.h).
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, "wb");
  if (file == nullptr) {
    ::close(descriptor);
    return nullptr;
  }
  GsfOutput* sink = gsf_output_stdio_new_FILE(path.c_str(), file, FALSE);  // closing the output closes the file
  if (sink == nullptr) {
    // The stream has owned the descriptor since fdopen, so fclose closes both; a separate close of
    // the descriptor would close it twice.
    std::fclose(file);
    return nullptr;
  }
  // Stored before the root is made, so that the destructor closes and releases the file when the
  // next step fails.
  storage->handles_->sink = sink;
  GsfOutfile* root = gsf_outfile_msole_new(sink);
  if (root == nullptr) return nullptr;
  storage->open_ = true;
  storage->stack_.push_back(root);
  return storage;
}

std::unique_ptr<CompoundFileStorage> CompoundFileStorage::Open(const std::filesystem::path& path, bool writable) {
  if (writable) return nullptr;
  EnsureGsf();
  std::unique_ptr<CompoundFileStorage> storage(new CompoundFileStorage());
  GError* error = nullptr;
  GsfInput* sink = gsf_input_stdio_new(path.c_str(), &error);
  if (error != nullptr) g_error_free(error);
  if (sink == nullptr) return nullptr;
  // From here the destructor releases the input, also when the file turns out to be no compound
  // file and the root stays null.
  storage->handles_->sink = sink;
  GsfInfile* root = gsf_infile_msole_new(sink, &error);
  if (error != nullptr) g_error_free(error);
  if (root == nullptr) return nullptr;
  storage->open_ = true;
  storage->stack_.push_back(root);
  return storage;
}

// Leaves whatever is still open, innermost first, because a child must be closed before its
// parent. The results are dropped here, so a writer that needs to know whether the file was
// finished has to call LeaveStorage itself until the root is gone.
CompoundFileStorage::~CompoundFileStorage() {
  while (!stack_.empty()) LeaveStorage();
  if (handles_->sink != nullptr) {
    // When Create could make no root, the stack was empty and LeaveStorage never ran, so the file
    // is still open at this point.
    if (writable_ && !gsf_output_is_closed(GSF_OUTPUT(handles_->sink))) gsf_output_close(GSF_OUTPUT(handles_->sink));
    Release(handles_->sink);
  }
}

// Takes over the caller's reference to the storage; LeaveStorage releases it. Null, the library's
// answer for a failed child, leaves the stack unchanged.
bool CompoundFileStorage::Push(void* storage) {
  if (storage == nullptr) return false;
  stack_.push_back(storage);
  return true;
}

bool CompoundFileStorage::CreateStorage(const std::string& name) {
  // The root counts towards the depth: with kMaxDepth at 10, nine storages can be nested below it
  // and the tenth is refused.
  if (!writable_ || stack_.empty() || stack_.size() >= kMaxDepth) return false;
  CloseStream();  // the library writes one child at a time
  return Push(gsf_outfile_new_child(GSF_OUTFILE(stack_.back()), name.c_str(), TRUE));
}

bool CompoundFileStorage::OpenStorage(const std::string& name) {
  if (writable_ || stack_.empty() || stack_.size() >= kMaxDepth) return false;
  GsfInput* child = gsf_infile_child_by_name(GSF_INFILE(stack_.back()), name.c_str());
  if (child == nullptr) return false;
  if (!IsStorage(child)) {
    // The lookup handed over a reference, so a child that is turned down must be released here.
    Release(child);
    return false;
  }
  return Push(child);
}

// Closes the current storage and returns to its parent. The open stream goes first, since it
// belongs to this storage, and the walk's list is dropped because it describes this storage and
// not the parent. The storage is popped even when closing fails, so a loop that leaves until the
// stack is empty ends. Answers -1 with nothing entered and 1 when a close failed.
int CompoundFileStorage::LeaveStorage() {
  if (stack_.empty()) return -1;
  CloseStream();
  entries_.reset();
  void* current = stack_.back();
  stack_.pop_back();
  int result = 0;
  if (writable_ && gsf_output_close(GSF_OUTPUT(current)) == FALSE) result = 1;
  Release(current);
  if (stack_.empty()) {
    // Leaving the root closes the file: everything is written out now or the file is unusable.
    if (writable_ && !gsf_output_is_closed(GSF_OUTPUT(handles_->sink)) &&
        gsf_output_close(GSF_OUTPUT(handles_->sink)) == FALSE) {
      result = 1;
    }
    open_ = false;
  }
  return result;
}

// The first call lists the whole storage, and later calls answer from that list until an index
// past its end drops it. OpenStorage does not drop the list, so a walk has to be finished before a
// child is entered. The index advances even when the answer is kNone, so a new walk must start
// again from 0.
StorageEntryKind CompoundFileStorage::NextEntry(std::uint32_t& index, std::string& name) {
  const std::uint32_t i = index++;
  if (!entries_) {
    if (writable_ || stack_.empty()) return StorageEntryKind::kNone;
    GsfInfile* storage = GSF_INFILE(stack_.back());
    const int count = gsf_infile_num_children(storage);
    if (count <= 0) return StorageEntryKind::kNone;
    auto entries = std::make_unique<std::vector<Entry>>();
    for (int c = 0; c < count; ++c) {
      const char* childName = gsf_infile_name_by_index(storage, c);
      GsfInput* child = gsf_infile_child_by_index(storage, c);
      // One unreadable child ends the walk with no list kept; Release accepts the null child.
      if (childName == nullptr || child == nullptr) {
        Release(child);
        return StorageEntryKind::kNone;
      }
      entries->push_back({childName, IsStorage(child)});
      Release(child);
    }
    entries_ = std::move(entries);
  }
  if (i >= entries_->size()) {
    entries_.reset();
    return StorageEntryKind::kNone;
  }
  const Entry& entry = (*entries_)[i];
  name = entry.name;
  return entry.isStorage ? StorageEntryKind::kStorage : StorageEntryKind::kStream;
}

bool CompoundFileStorage::CreateStream(const std::string& name) {
  if (!writable_ || stack_.empty()) return false;
  CloseStream();
  stream_ = gsf_outfile_new_child(GSF_OUTFILE(stack_.back()), name.c_str(), FALSE);
  return stream_ != nullptr;
}

bool CompoundFileStorage::OpenStream(const std::string& name) {
  if (writable_ || stack_.empty()) return false;
  CloseStream();
  GsfInput* child = gsf_infile_child_by_name(GSF_INFILE(stack_.back()), name.c_str());
  if (child == nullptr) return false;
  if (IsStorage(child)) {
    Release(child);
    return false;
  }
  stream_ = child;
  return true;
}

void CompoundFileStorage::CloseStream() {
  if (stream_ == nullptr) return;
  if (writable_ && !gsf_output_is_closed(GSF_OUTPUT(stream_))) gsf_output_close(GSF_OUTPUT(stream_));
  Release(stream_);
  stream_ = nullptr;
}

// Bytes between the position and the end of the open stream, or 0 without a stream. Larger
// distances are capped at the greatest 32-bit value.
std::uint32_t CompoundFileStorage::GetRemaining() const {
  if (stream_ == nullptr) return 0;
  gsf_off_t left = 0;
  if (writable_) {
    left = gsf_output_size(GSF_OUTPUT(stream_)) - gsf_output_tell(GSF_OUTPUT(stream_));
  } else {
    left = gsf_input_remaining(GSF_INPUT(stream_));
  }
  if (left <= 0) return 0;
  return static_cast<std::uint32_t>(std::min<gsf_off_t>(left, std::numeric_limits<std::uint32_t>::max()));
}

// The position counts from the start of the stream; negative positions are refused before they
// reach the library.
bool CompoundFileStorage::Seek(std::int32_t position) {
  if (stream_ == nullptr || position < 0) return false;
  if (writable_) return gsf_output_seek(GSF_OUTPUT(stream_), position, G_SEEK_SET) != FALSE;
  return gsf_input_seek(GSF_INPUT(stream_), position, G_SEEK_SET) == FALSE;  // this one answers FALSE on success
}

// Reads up to count bytes and reports how many were read: with 10 bytes left and a count of 16, it
// reads 10 and succeeds. The request is cut first because gsf_input_read answers null when fewer
// bytes remain than it is asked for. A count of 0 succeeds even at the end. Without an open stream
// countRead keeps its old value.
bool CompoundFileStorage::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& countRead) {
  if (stream_ == nullptr) return false;
  countRead = 0;
  if (writable_) return false;
  if (count == 0) return true;
  GsfInput* input = GSF_INPUT(stream_);
  const gsf_off_t left = gsf_input_remaining(input);
  if (left <= 0) return false;  // a read at the end is an error
  const auto n = static_cast<std::uint32_t>(std::min<gsf_off_t>(left, count));
  if (gsf_input_read(input, n, buffer) == nullptr) return false;
  countRead = n;
  return true;
}

bool CompoundFileStorage::Write(const std::uint8_t* buffer, std::uint32_t count) {
  if (!writable_ || stream_ == nullptr) return false;
  if (count == 0) return true;
  return gsf_output_write(GSF_OUTPUT(stream_), count, buffer) != FALSE;
}

}  // namespace mbx::dgn
