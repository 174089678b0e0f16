#pragma once

// The small file layer of the library: whole files read and written, files tested, and the handle operations
// beneath them. Every call answers false, 0 or an invalid handle on failure and leaves no file open.

#include <cstdint>
#include <string>
#include <vector>

namespace mbx::dgn {

using DgnFileHandle = int;
inline constexpr DgnFileHandle kInvalidDgnFile = -1;

bool DgnFileOpenReadWrite(const std::string& path, DgnFileHandle& handle);
bool DgnFileOpenRead(const std::string& path, DgnFileHandle& handle);
/// Creates the file, or empties an existing one.
bool DgnFileCreate(const std::string& path, DgnFileHandle& handle);
bool DgnFileDelete(const std::string& path);
bool DgnFileClose(DgnFileHandle& handle);
std::uint32_t DgnFileGetSize(DgnFileHandle handle);
std::uint32_t DgnFileRead(DgnFileHandle handle, std::uint32_t count, std::uint8_t* buffer);
bool DgnFileWrite(DgnFileHandle handle, std::uint32_t count, const std::uint8_t* buffer);
bool DgnFileSeek(DgnFileHandle handle, std::uint32_t offset);
/// The working directory; empty when it cannot be had.
std::string DgnGetCurrentDirectory();
bool DgnFileExists(const std::string& path);
/// The whole file: `buffer` gets the bytes and one zero after them (length + 1 bytes). False for a file that cannot
/// be read or is empty; `buffer` is then empty.
bool DgnReadWholeFile(const std::string& path, std::vector<std::uint8_t>& buffer, std::uint32_t& length);
/// Replaces the file with exactly these bytes; true only when all of them were written.
bool DgnWriteWholeFile(const std::string& path, const std::uint8_t* bytes, std::uint32_t length);

}  // namespace mbx::dgn
