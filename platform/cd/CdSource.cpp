/*
 * Maps drive letters to the CD source behind them: the QH_CDROM environment variable, else
 * libcdio's default device. The letters are the drive table's CD-ROM entries or, when there are
 * none but a source exists, the first free letter from D onward.
 */
#include "platform/cd/CdSource.h"

#include <cdio/cdio.h>

#include <cstdlib>

#include "platform/core/Cp1252.h"
#include "platform/core/Drives.h"
#include "platform/core/FileApi.h"

namespace qh::cd {
namespace {


std::string HostDefaultDevice() {
  char* device = cdio_get_default_device(nullptr);
  if (device == nullptr) return {};
  std::string result(device);
  cdio_free(device);
  return result;
}

std::string ConfiguredSource() {
  const char* configured = std::getenv("QH_CDROM");
  if (configured != nullptr) return configured;
  return HostDefaultDevice();
}

std::string TableCdLetters(DWORD& used) {
  used = GetLogicalDrives();
  std::string letters;
  for (int bit = 0; bit < 26; ++bit) {
    if ((used & (1u << bit)) == 0) continue;
    char root[4] = {static_cast<char>('A' + bit), ':', '\\', '\0'};
    if (GetDriveType(root) == DRIVE_CDROM) letters += root[0];
  }
  return letters;
}

}  // namespace

std::string CdDriveLetters() {
  DWORD used = 0;
  std::string letters = TableCdLetters(used);
  if (!letters.empty() || ConfiguredSource().empty()) return letters;
  // Example: with A, C and E in use and no CD-ROM among them, the result is "D"; with every letter
  // from D to Z in use it is empty.
  for (int bit = 'D' - 'A'; bit < 26; ++bit) {
    if ((used & (1u << bit)) == 0) return std::string(1, static_cast<char>('A' + bit));
  }
  return {};
}

std::string CdSourceForDrive(char letter) {
  if (CdDriveLetters().find(AsciiToUpper(letter)) == std::string::npos) return {};
  return ConfiguredSource();
}

}  // namespace qh::cd
