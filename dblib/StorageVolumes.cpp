// The storage-volume list beyond its registered rows: the drive scan, the primary volume, free space,
// song counts and the lookups by serial.
#include <cctype>
#include <cstdint>

#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "dblib/TextUtil.h"
#include "platform/core/FileApi.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoRecordset.h"

namespace {

// The free space FindVolumeWithRoom asks for: 700 × 1048576 = 734003200 bytes, held as 64-bit to
// compare with the joined free counts.
constexpr uint64_t kRoomBytes = 700ull * 1048576ull;

// Builds a root such as "D:\" for the platform's drive calls. The letter is used as given.
CString DriveRoot(char letter) {
  CString root;
  root.Format("%c:\\", letter);
  return root;
}

// Joins the two halves of a byte count: high 1 and low 0 give 4294967296. The low half is widened
// by the OR.
uint64_t Join64(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// The char is cast to unsigned char first, because toupper is undefined for negative values other
// than EOF.
char UpperLetter(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

}  // namespace

// The scan must come before AddPrimaryVolume, which looks for the database folder's letter among
// the scanned volumes. On -1 nothing is stored. The version must compare exactly equal to 4.0.
int tStorage::Init(double expectedVersion, const CString& databaseFolder) {
  if (expectedVersion != 4.0 || databaseFolder.IsEmpty()) return -1;
  m_databaseFolder = databaseFolder;
  ScanDrives();
  AddPrimaryVolume();
  return 0;
}

std::vector<tStorage::LocalVolume> tStorage::ScanLocalVolumes() {
  std::vector<LocalVolume> volumes;
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Bit 0 of the mask stands for A, so D tests bit 3.
    if ((drives & (1u << (letter - 'A'))) == 0) continue;
    const CString root = DriveRoot(letter);
    const UINT type = GetDriveType(root);
    if (type != DRIVE_FIXED && type != DRIVE_REMOTE) continue;
    char label[129] = {};
    LocalVolume volume;
    // A drive whose volume information cannot be read is left out entirely; the serial is written
    // straight into the entry.
    if (!GetVolumeInformation(root, label, sizeof label, &volume.serial, nullptr, nullptr, nullptr, 0)) continue;
    if (!GetDiskFreeSpaceEx(root, &volume.freeBytes, &volume.totalBytes, nullptr))
      volume.freeBytes.QuadPart = volume.totalBytes.QuadPart = 0;
    volume.letter = letter;
    volume.label = label;
    volumes.push_back(volume);
  }
  return volumes;
}

int tStorage::ScanDrives() {
  // A scan replaces the previous one, so a drive attached since then is found and none is listed twice.
  m_localVolumes = ScanLocalVolumes();
  return GetLocalVolumeCount();
}

void tStorage::AddPrimaryVolume() {
  // A folder of three characters or fewer, such as "D:\", names nothing below the root and adds no
  // volume. A folder on a drive the scan did not list adds none either.
  if (m_databaseFolder.GetLength() <= 3) return;
  // The scan gives upper-case letters; a folder typed as "d:\Music" is on the same drive.
  char letter = UpperLetter(m_databaseFolder[0]);
  for (const LocalVolume& local : m_localVolumes) {
    if (local.letter != letter) continue;
    // Mid(3) drops "d:\" from "d:\Music", leaving "Music". AddVolume finds the serial through
    // FindLocal again and takes the scanned facts.
    AddVolume(local.serial, CString(letter), local.label, m_databaseFolder.Mid(3), local.totalBytes.u.HighPart,
              local.totalBytes.u.LowPart);
    return;
  }
}

int tStorage::HasDuplicateVolumes() const {
  for (size_t i = 0; i < m_volumes.size(); ++i)
    for (size_t j = i + 1; j < m_volumes.size(); ++j)
      if (m_volumes[i].serial == m_volumes[j].serial) return 1;
  return 0;
}

double tStorage::GetFreeSpace(double& totalBytes) {
  uint64_t freeSum = 0;
  uint64_t totalSum = 0;
  for (Volume& volume : m_volumes) {
    ULARGE_INTEGER freeBytes{}, total{};
    // Only the disk that carries this serial now may answer: another disk that took the letter of an
    // absent one must not lend it its space.
    bool mounted = volume.letter != 0 && GetVolumeSerial(volume.letter) == volume.serial &&
                   GetDiskFreeSpaceEx(DriveRoot(volume.letter), &freeBytes, &total, nullptr);
    if (mounted) {
      volume.freeHigh = freeBytes.u.HighPart;
      volume.freeLow = freeBytes.u.LowPart;
      volume.totalHigh = total.u.HighPart;
      volume.totalLow = total.u.LowPart;
    } else {
      // An absent disk keeps its registered size and offers no room.
      volume.freeHigh = volume.freeLow = 0;
    }
    // The sums also count absent volumes: their registered total is counted, with 0 free.
    freeSum += Join64(volume.freeHigh, volume.freeLow);
    totalSum += Join64(volume.totalHigh, volume.totalLow);
  }
  totalBytes = UInt64ToDouble(totalSum);
  m_totalBytes = totalBytes;
  return UInt64ToDouble(freeSum);
}

int tStorage::CountSongsPerVolume() {
  if (m_pDatabase == nullptr) return -1;
  for (Volume& volume : m_volumes) {
    CString sql;
    // The serial is printed as a signed LONG, the type AddLibraryVolumes reads serials in, so
    // 0xFFFFFFFF prints as -1.
    sql.Format("Select count(*) from Songs Where SongVolser = %ld;", static_cast<long>(static_cast<LONG>(volume.serial)));
    CDaoRecordset counts(m_pDatabase);
    counts.Open(dbOpenSnapshot, sql, dbForwardOnly);
    if (!counts.IsEOF()) {
      COleVariant count = counts.GetFieldValue(0);
      // A count that is not VT_I4 leaves the volume's previous songCount. Open errors are not
      // caught.
      if (count.vt == VT_I4) volume.songCount = count.lVal;
    }
    counts.Close();
  }
  return 0;
}

CString tStorage::GetVolume(int index, ULARGE_INTEGER& freeBytes, ULARGE_INTEGER& totalBytes, LONG& songCount,
                            DWORD& serial, CString& label) const {
  if (index < 0 || index >= GetVolumeCount()) return CString();
  const Volume& volume = m_volumes[static_cast<size_t>(index)];
  freeBytes.u.LowPart = volume.freeLow;
  freeBytes.u.HighPart = volume.freeHigh;
  totalBytes.u.LowPart = volume.totalLow;
  totalBytes.u.HighPart = volume.totalHigh;
  songCount = volume.songCount;
  serial = volume.serial;
  label = volume.label;
  CString root;
  root.Format("%c:\\%s", volume.letter, volume.folder.GetString());
  return root;
}

LONG tStorage::GetSongCount(DWORD serial) const {
  const Volume* volume = Find(serial);
  // An unknown serial gives -1, so it is told apart from a registered volume with 0 songs.
  return volume != nullptr ? volume->songCount : -1;
}

// Free bytes are those stored by the last GetFreeSpace, or by AddVolume for a scanned disk. The
// first volume in registration order with strictly more wins.
DWORD tStorage::FindVolumeWithRoom() const {
  for (const Volume& volume : m_volumes)
    if (Join64(volume.freeHigh, volume.freeLow) > kRoomBytes) return volume.serial;
  return 0;
}

// The low half comes first in the arguments, while Join64 takes the high half first.
DWORD tStorage::FindVolumeWithFreeBytes(DWORD bytesLow, DWORD bytesHigh) const {
  for (const Volume& volume : m_volumes)
    if (Join64(volume.freeHigh, volume.freeLow) > Join64(bytesHigh, bytesLow)) return volume.serial;
  return 0;
}

const tStorage::LocalVolume* tStorage::FindLocal(DWORD serial) const {
  for (const LocalVolume& local : m_localVolumes)
    if (local.serial == serial) return &local;
  return nullptr;
}

int tStorage::GetLocalVolumeInfo(DWORD serial, char& letter, CString& label, DWORD& totalHigh, DWORD& totalLow,
                                 DWORD& freeHigh, DWORD& freeLow) const {
  const LocalVolume* local = FindLocal(serial);
  if (local == nullptr) return 0;
  letter = local->letter;
  label = local->label;
  totalHigh = local->totalBytes.u.HighPart;
  totalLow = local->totalBytes.u.LowPart;
  freeHigh = local->freeBytes.u.HighPart;
  freeLow = local->freeBytes.u.LowPart;
  return 1;
}

DWORD tStorage::GetVolumeSerial(char driveLetter) {
  DWORD serial = 0;
  // The label buffer is null because only the serial is wanted.
  if (!GetVolumeInformation(DriveRoot(UpperLetter(driveLetter)), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
    return 0;
  return serial;
}

// The database folder and the cached total are kept.
void tStorage::RemoveAll() {
  m_volumes.clear();
  m_localVolumes.clear();
}

bool AddLibraryVolumes(tQHDb& database, tStorage& storage, const std::function<void(DWORD)>& added) {
  return database.ReadVolumes([&](LONG serial, const CString& letter, const CString& label, const CString& path,
                                  LONG totalHigh, LONG totalLow) {
    // A row with no drive letter is skipped and `added` never hears of it.
    if (letter.IsEmpty()) return;
    CString folder = path;
    // "D:\QHVolume" becomes "QHVolume"; a path without a drive root is kept whole.
    if (folder.GetLength() > 3 && folder[1] == ':' && folder[2] == '\\') folder = folder.Mid(3);
    // Only the letter's first character is passed; AddVolume upper-cases it.
    storage.AddVolume(static_cast<DWORD>(serial), CString(letter[0]), label, folder, static_cast<DWORD>(totalHigh),
                      static_cast<DWORD>(totalLow));
    if (added) added(static_cast<DWORD>(serial));
  });
}
