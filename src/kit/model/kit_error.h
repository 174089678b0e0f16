#pragma once
// The kit's failures: a result code, and for files the file's name. Parsers add the line or offset.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace mbx::kit {

/// Result codes of the kit. The numbers are stable: callers and the message table index by them.
enum class ResultCode : int {
  Ok = 0,
  OutOfMemory = 7,
  NullObjectPointer = 13,
  NullObjectId = 14,
  UnexpectedEndOfFile = 29,
  CantOpenFile = 30,
  FileWriteError = 32,
  NoFileName = 33,
  FileInternalError = 34,
  InvalidResultBuffer = 41,
  WasErased = 49,
  PermanentlyErased = 50,
  NotThatKindOfClass = 52,
  InvalidInput = 60,
  BadDxfFile = 90,
  NotInitializedYet = 115,
  Cancel = 474,
};

/// The short English text of a code, or an empty text for a number that names no code.
const char* ResultCodeText(ResultCode code);

class KitError : public std::runtime_error {
 public:
  explicit KitError(ResultCode code, const std::string& detail = {});
  ResultCode Code() const { return code_; }

 private:
  ResultCode code_;
};

/// A failure of one file, which it names.
class FileException : public KitError {
 public:
  FileException(ResultCode code, std::filesystem::path path, const std::string& detail = {});
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mbx::kit
