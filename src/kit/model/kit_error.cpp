/*
 * Composes the message of a kit failure when the exception is built: the code's text, or its
 * number when it has none, then the detail after a colon. A file failure puts its path before the
 * detail, so what() names the file while Code() and Path() still give the parts.
 */
#include "kit/model/kit_error.h"

namespace mbx::kit {

// There is no default case: a number cast to ResultCode that matches no case falls out of the
// switch to the empty text, which Compose tests for.
const char* ResultCodeText(ResultCode code) {
  switch (code) {
    case ResultCode::Ok:
      return "No error";
    case ResultCode::OutOfMemory:
      return "Out of memory";
    case ResultCode::NullObjectPointer:
      return "Null object pointer";
    case ResultCode::NullObjectId:
      return "Null object Id";
    case ResultCode::UnexpectedEndOfFile:
      return "Unexpected end of file";
    case ResultCode::CantOpenFile:
      return "Can't open file";
    case ResultCode::FileWriteError:
      return "File write error";
    case ResultCode::NoFileName:
      return "No filename";
    case ResultCode::FileInternalError:
      return "File internal error";
    case ResultCode::InvalidResultBuffer:
      return "Invalid resbuf";
    case ResultCode::WasErased:
      return "Object was erased";
    case ResultCode::PermanentlyErased:
      return "Object was permanently erased";
    case ResultCode::NotThatKindOfClass:
      return "Object of class %ls can't be cast to %ls.";
    case ResultCode::InvalidInput:
      return "Invalid input";
    case ResultCode::BadDxfFile:
      return "Bad DXF file";
    case ResultCode::NotInitializedYet:
      return "Not initialized yet";
    case ResultCode::Cancel:
      return "*Cancel*";
  }
  return "";
}

namespace {
// Code 5 has no text, so with the detail "x" it gives "Error 5: x".
std::string Compose(ResultCode code, const std::string& detail) {
  std::string text = ResultCodeText(code);
  if (text.empty()) text = "Error " + std::to_string(static_cast<int>(code));
  if (!detail.empty()) text += ": " + detail;
  return text;
}
}  // namespace

KitError::KitError(ResultCode code, const std::string& detail)
    : std::runtime_error(Compose(code, detail)), code_(code) {}

// The base class is initialised before path_, so the path is read for the message before it is
// moved from.
FileException::FileException(ResultCode code, std::filesystem::path path, const std::string& detail)
    : KitError(code, detail.empty() ? path.string() : path.string() + ": " + detail), path_(std::move(path)) {}

}  // namespace mbx::kit
