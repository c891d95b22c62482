/*
 * Lists each local drive found by a scan, marked AVAIL when the storage manager has no root path
 * for its serial and INUSE otherwise. It then lists each stored volume whose serial was not seen
 * locally, marked MISSING. m_localSerials links these two passes of ScanVolumes. Item data 1 marks
 * the only rows that can be added. Add parses the serial back out of the first column, creates a
 * QHVolume folder with Songs, Covers and Temp subfolders on that drive, registers the volume with
 * the database and storage manager, and marks the row INUSE.
 */
#include "jukebox/app/dialogs/DlgOptStorage.h"

#include <cstdio>

#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/LibraryEdits.h"
#include "jukebox/services/JukeboxServices.h"
#include "platform/core/Drives.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"

namespace {
// Column titles come from consecutive string-table entries, one per Column value added to this
// base.
constexpr UINT kFirstColumnTitle = 61385;
// Indexed by Column value, with eight widths for kVolser through kLabel.
constexpr int kColumnWidths[] = {80, 60, 80, 60, 80, 80, 150, 150};
constexpr const char* kVolumeFolder = "QHVolume";
constexpr const char* kAddFailed = "Error when adding storage device.";
constexpr const char* kChooseAvailable = "Please choose a device in AVAILABLE status.";
// One MB here is 2^20 bytes.
constexpr double kBytesPerMB = 1048576.0;

CString MegaBytes(double bytes) {
  CString text;
  // "%0.f" prints no decimals, so 5,000,000 bytes (about 4.77 MB) shows as "5".
  text.Format("%0.f", bytes / kBytesPerMB);
  return text;
}

CString SongCountText(LONG count) {
  CString text;
  // Negative counts are shown as 0.
  text.Format("%ld", static_cast<long>(count < 0 ? 0 : count));
  return text;
}
}  // namespace

BEGIN_MESSAGE_MAP(DlgOptStorage, CPropertyPage)
  ON_BN_CLICKED(DlgOptStorage::kAdd, OnAddVolume)
END_MESSAGE_MAP()

BOOL DlgOptStorage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CListCtrl* list = List();
  list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
  for (int column = kVolser; column <= kLabel; ++column)
    list->InsertColumn(column, StringTableText(kFirstColumnTitle + static_cast<UINT>(column)).GetString(),
                       LVCFMT_LEFT, kColumnWidths[column]);
  ScanVolumes();
  return TRUE;
}

void DlgOptStorage::ScanVolumes() {
  List()->DeleteAllItems();
  // The serial set is rebuilt on every scan, so MISSING is judged against the drives present now.
  m_localSerials.clear();
  CJukeboxServices* services = JukeboxServices();
  tStorage* storage = services ? services->GetStorageManager() : nullptr;
  // With no storage manager the list stays empty.
  if (storage == nullptr) return;
  // Song counts are refreshed before the rows read them through GetSongCount.
  storage->CountSongsPerVolume();
  for (const tStorage::LocalVolume& local : tStorage::ScanLocalVolumes()) AddLocalDriveRow(local, *storage);
  AddMissingVolumeRows(*storage);
}

void DlgOptStorage::AddLocalDriveRow(const tStorage::LocalVolume& local, tStorage& storage) {
  const DWORD serial = local.serial;
  m_localSerials.insert(serial);
  const CString storedRoot = storage.GetRootPath(serial);
  // No stored root for the serial means the drive is not yet registered, so it can be added.
  const bool available = storedRoot.IsEmpty();
  CListCtrl* list = List();
  CString text;
  // The serial is written as eight uppercase hex digits, for example 0x1A2B as "00001A2B", and
  // OnAddVolume parses it back from this text.
  text.Format("%08X", serial);
  const int row = list->InsertItem(list->GetItemCount(), text.GetString());
  text.Format("%c", local.letter);
  list->SetItemText(row, kLetter, text.GetString());
  list->SetItemText(row, kStatus, available ? "AVAIL" : "INUSE");
  list->SetItemText(row, kSongs, SongCountText(storage.GetSongCount(serial)).GetString());
  list->SetItemText(row, kTotalMB, MegaBytes(static_cast<double>(local.totalBytes.QuadPart)).GetString());
  list->SetItemText(row, kFreeMB, MegaBytes(static_cast<double>(local.freeBytes.QuadPart)).GetString());
  list->SetItemText(row, kPath, storedRoot.GetString());
  list->SetItemText(row, kLabel, local.label.GetString());
  // Item data 1 marks the row as addable; 0 marks it as not.
  list->SetItemData(row, available ? 1 : 0);
}

void DlgOptStorage::AddMissingVolumeRows(tStorage& storage) {
  CListCtrl* list = List();
  for (int index = 0; index < storage.GetVolumeCount(); ++index) {
    ULARGE_INTEGER freeBytes{}, total{};
    LONG songs = 0;
    DWORD serial = 0;
    CString label;
    const CString root = storage.GetVolume(index, freeBytes, total, songs, serial, label);
    // Volumes already listed as local drives are not listed a second time.
    if (m_localSerials.count(serial) != 0) continue;
    CString text;
    text.Format("%08X", serial);
    const int row = list->InsertItem(list->GetItemCount(), text.GetString());
    // The drive letter is taken from the first character of the stored root path.
    list->SetItemText(row, kLetter, root.Left(1).GetString());
    list->SetItemText(row, kStatus, "MISSING");
    list->SetItemText(row, kSongs, SongCountText(songs).GetString());
    list->SetItemText(row, kTotalMB, MegaBytes(static_cast<double>(total.QuadPart)).GetString());
    list->SetItemText(row, kFreeMB, "N/A");
    list->SetItemText(row, kPath, root.GetString());
    list->SetItemText(row, kLabel, label.GetString());
    // Missing volumes cannot be added, so their rows carry 0.
    list->SetItemData(row, 0);
  }
}

void DlgOptStorage::OnAddVolume() {
  CListCtrl* list = List();
  const int row = list->GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  // INUSE and MISSING rows carry 0, so only AVAIL rows get past this check.
  if (list->GetItemData(row) == 0) {
    AfxMessageBox(kChooseAvailable, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  DWORD serial = 0;
  // Reads the hex serial back from the first column's text.
  if (std::sscanf(list->GetItemText(row, kVolser).GetString(), "%x", &serial) != 1) {
    AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CString root;
  // RegisterVolume has already shown its own message when it fails.
  if (!RegisterVolume(serial, root)) return;
  list->SetItemText(row, kStatus, "INUSE");
  list->SetItemText(row, kPath, root.GetString());
  // The row becomes non-addable, so a second click on it gets the "choose AVAILABLE" message.
  list->SetItemData(row, 0);
  CString added;
  added.Format("Added volume %08X (%s) to the available storage device list", serial, root.GetString());
  AfxMessageBox(added.GetString(), MB_OK | MB_ICONASTERISK);
}

bool DlgOptStorage::RegisterVolume(DWORD serial, CString& root) {
  CJukeboxServices* services = JukeboxServices();
  tStorage* storage = services ? services->GetStorageManager() : nullptr;
  tQHDb* database = services ? services->GetSongDatabase() : nullptr;
  char letter = 0;
  CString label;
  DWORD totalHigh = 0, totalLow = 0, freeHigh = 0, freeLow = 0;
  if (storage == nullptr || database == nullptr ||
      !storage->GetLocalVolumeInfo(serial, letter, label, totalHigh, totalLow, freeHigh, freeLow)) {
    AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Gives a root such as "D:\QHVolume" on the drive's letter.
  root.Format("%c:\\%s", letter, kVolumeFolder);
  // Any failure to create the root folder stops the add before anything is registered.
  if (!CreateDirectory(root.GetString(), nullptr)) {
    AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // The results of creating the subfolders are not checked.
  for (const char* folder : {"Songs", "Covers", "Temp"}) CreateDirectory((root + "\\" + folder).GetString(), nullptr);
  CString letterText;
  letterText.Format("%c", letter);
  // Any nonzero result from the registration counts as failure.
  if (RegisterStorageVolume(*database, *storage, serial, letterText, label, kVolumeFolder, totalHigh, totalLow) != 0) {
    AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}
