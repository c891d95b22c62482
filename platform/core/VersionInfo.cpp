/*
 * Emulates the version-information calls for the running program alone. GetFileVersionInfoSize
 * gives the size of a private block, the caller allocates that many bytes, GetFileVersionInfo
 * fills them, and VerQueryValue hands back pointers into that same buffer. The block is built from
 * the compile-time version macros and tagged with a magic that VerQueryValue checks. A file name
 * counts as the running program when its last name part matches the executable's, ignoring case
 * and an optional ".exe".
 */
#include "platform/core/VersionInfo.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/Cp1252.h"
#include "platform/core/Paths.h"
#include "qh_version.h"

namespace {

// Lets VerQueryValue refuse a buffer that GetFileVersionInfo did not fill; all 8 bytes, terminator
// included, are copied and compared.
constexpr char kBlockMagic[8] = "QHVERS1";
// The only string sub-block answered; it is matched without regard to case.
constexpr std::string_view kCopyrightPath = "\\StringFileInfo\\040904B0\\LegalCopyright";

// The whole contents of the caller's version buffer; only VerQueryValue here knows its layout.
struct VersionBlock {
  char magic[8];
  VS_FIXEDFILEINFO fixed;
  // Sized from the literal itself, so the terminating NUL always fits.
  char legalCopyright[sizeof(QH_LEGAL_COPYRIGHT)];
};

VersionBlock makeBlock() {
  VersionBlock block{};
  std::memcpy(block.magic, kBlockMagic, sizeof block.magic);
  block.fixed.dwSignature = VS_FFI_SIGNATURE;
  block.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  // Major in the high half, minor in the low: major 2, minor 5 gives 0x00020005.
  block.fixed.dwFileVersionMS = (QH_VERSION_MAJOR << 16) | QH_VERSION_MINOR;
  block.fixed.dwFileVersionLS = (QH_VERSION_BUILD << 16) | QH_VERSION_REVISION;
  block.fixed.dwProductVersionMS = block.fixed.dwFileVersionMS;
  block.fixed.dwProductVersionLS = block.fixed.dwFileVersionLS;
  block.fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  block.fixed.dwFileOS = VOS_NT_WINDOWS32;
  block.fixed.dwFileType = VFT_APP;
  std::memcpy(block.legalCopyright, QH_LEGAL_COPYRIGHT, sizeof block.legalCopyright);
  return block;
}

std::string_view withoutExe(std::string_view name) {
  // Only a name longer than ".exe" loses the suffix, so ".exe" alone stays as it is.
  if (name.size() > 4 && Cp1252EqualNoCase(name.substr(name.size() - 4), ".exe")) name.remove_suffix(4);
  return name;
}

std::string runningProgramName() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink does not add a NUL, so the returned length bounds the view; on failure the name is
  // empty and no file matches.
  if (length <= 0) return std::string();
  return qh::NameOf(std::string_view(path, static_cast<std::size_t>(length)));
}

bool isRunningProgram(LPCSTR fileName) {
  if (fileName == nullptr) return false;
  // Resolved once per process, on the first call.
  static const std::string programName = runningProgramName();
  // "QH.EXE" matches a running "qh", and "qh" matches "qh.exe".
  return !programName.empty() &&
         Cp1252EqualNoCase(withoutExe(qh::NameOf(fileName)), withoutExe(programName));
}

}  // namespace

DWORD GetFileVersionInfoSize(LPCSTR fileName, LPDWORD handle) {
  // Zeroed before any check, so it is 0 even on failure.
  if (handle) *handle = 0;
  if (!isRunningProgram(fileName)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfo(LPCSTR fileName, DWORD /*handle*/, DWORD length, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!isRunningProgram(fileName)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  // Checked after the name, so an unknown file reports resource-not-found even with a small
  // buffer.
  if (length < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionBlock block = makeBlock();
  // VerQueryValue later returns pointers into this buffer, so the caller must keep it alive while
  // using them.
  std::memcpy(data, &block, sizeof block);
  return TRUE;
}

BOOL VerQueryValue(LPCVOID blockData, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  // Cleared first, so every failure leaves null and 0 behind.
  if (buffer) *buffer = nullptr;
  if (length) *length = 0;
  if (blockData == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) return FALSE;
  auto* block = static_cast<VersionBlock*>(const_cast<LPVOID>(blockData));
  // blockData must hold at least a VersionBlock's bytes, as GetFileVersionInfo writes them.
  if (std::memcmp(block->magic, kBlockMagic, sizeof block->magic) != 0) return FALSE;
  const std::string_view path(subBlock);
  if (path == "\\" || path.empty()) {
    *buffer = &block->fixed;
    *length = sizeof block->fixed;
    return TRUE;
  }
  if (Cp1252EqualNoCase(path, kCopyrightPath)) {
    *buffer = block->legalCopyright;
    *length = static_cast<UINT>(std::strlen(block->legalCopyright) + 1);
    return TRUE;
  }
  // Any other sub-block path fails with the outputs cleared.
  return FALSE;
}
