/*
 * Shows the CD drive and sound card choices, the tips switch, the CD lookup server, counts from
 * the embedded album database, and a list of storage volumes. OnInitDialog seeds the controls from
 * the dialog's members, and OnOK copies the controls back into them. The storage list merges
 * drives attached now with volumes the storage object knows but cannot find. A row's item data is
 * 1 only for an attached drive not yet in use, and OnAddVolume requires that flag before turning
 * the drive into a library volume.
 */
#include "recorder/OptionsDlg.h"

#include <set>

#include "dblib/AlbumDb.h"
#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecorderIds.h"

namespace {
constexpr UINT kCdDrive = 1070, kSoundCard = 1217, kStorageList = 1274, kAdd = 1189, kShowTips = 1151, kServer = 1279,
               kLoadDate = 1277, kCounts = 1278, kIndexes = 1280;
constexpr const char kVolumeFolder[] = "QHVolume";
constexpr const char kAddFailed[] = "Error when adding storage device.";

// Rounds to whole megabytes with %0.f; for example, about 1.8 MB of bytes prints as 2.
CString Megabytes(double bytes) {
  CString text;
  text.Format("%0.f", bytes / 1048576);
  return text;
}
}  // namespace

// 1189 is the same id as kAdd, the Add button.
BEGIN_MESSAGE_MAP(COptionsDlg, CDialog)
  ON_BN_CLICKED(1189, OnAddVolume)
END_MESSAGE_MAP()

COptionsDlg::COptionsDlg(tQHDb* db, tStorage* storage, tQHFRDb* albums, CWnd* parent)
    : CDialog(IDD_OPTIONS, parent), m_pDb(db), m_pStorage(storage), m_pAlbums(albums) {}

BOOL COptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // When RunRecorderGuarded returns false, the dialog is ended with IDCANCEL instead of staying
  // half filled.
  if (!RunRecorderGuarded([&] {
        auto* drives = static_cast<CComboBox*>(GetDlgItem(kCdDrive));
        // With no drive letters the combo is disabled, and OnOK then leaves m_cdDrive as it was.
        if (m_cdDriveLetters.IsEmpty()) {
          drives->EnableWindow(FALSE);
        } else {
          // Each character of m_cdDriveLetters is one drive; the one equal to m_cdDrive is
          // preselected, and none is when m_cdDrive matches no letter.
          for (int index = 0; index < m_cdDriveLetters.GetLength(); ++index) {
            int item = drives->AddString(CString(m_cdDriveLetters[index]));
            if (m_cdDrive == CString(m_cdDriveLetters[index])) drives->SetCurSel(item);
          }
        }
        auto* cards = static_cast<CComboBox*>(GetDlgItem(kSoundCard));
        if (m_soundCards.empty()) {
          cards->EnableWindow(FALSE);
        } else {
          for (const CString& card : m_soundCards) cards->AddString(card);
          // m_soundCard is an index into m_soundCards; an out-of-range index leaves the combo
          // without a selection.
          cards->SetCurSel(m_soundCard);
        }
        CheckDlgButton(kShowTips, m_showTips ? BST_CHECKED : BST_UNCHECKED);
        static_cast<CEdit*>(GetDlgItem(kServer))->LimitText(80);
        SetDlgItemText(kServer, m_cddbServer);
        ShowAlbumData();
        auto* list = static_cast<CListCtrl*>(GetDlgItem(kStorageList));
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
        const int widths[] = {70, 40, 50, 50, 60, 60, 90, 80};
        // Column headings are consecutive string ids starting at IDS_COL_VOLSER, in the order
        // addRow fills the eight columns.
        for (int column = 0; column < 8; ++column)
          list->InsertColumn(column, StringTableText(IDS_COL_VOLSER + column), LVCFMT_LEFT, widths[column]);
        FillStorageList();
      }))
    EndDialog(IDCANCEL);
  return TRUE;
}

void COptionsDlg::ShowAlbumData() {
  // Without an open album database, only the load-date field is set; the counts fields keep their
  // template text.
  if (m_pAlbums == nullptr || !m_pAlbums->IsOpen()) {
    SetDlgItemText(kLoadDate, StringTableText(IDS_NO_CD_INDEX));
    return;
  }
  COleDateTime loaded = m_pAlbums->GetLoadDate();
  SetDlgItemText(kLoadDate, loaded.GetStatus() == COleDateTime::valid
                                ? loaded.Format("Embedded DB last load date: %x")
                                : CString("Embedded DB last load date: "));
  LONG tracks = 0, trackIndexes = 0;
  // GetRecordCounts returns the album count and passes the track count back through its argument;
  // GetIndexCounts below works the same way.
  LONG albums = m_pAlbums->GetRecordCounts(tracks);
  CString text;
  text.Format("Total Albums: %ld. Total Tracks: %ld.", static_cast<long>(albums), static_cast<long>(tracks));
  SetDlgItemText(kCounts, text);
  LONG albumIndexes = m_pAlbums->GetIndexCounts(trackIndexes);
  text.Format("Albums indexes: %ld. Track indexes: %ld.", static_cast<long>(albumIndexes),
              static_cast<long>(trackIndexes));
  SetDlgItemText(kIndexes, text);
}

void COptionsDlg::FillStorageList() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(kStorageList));
  list->DeleteAllItems();
  if (m_pStorage == nullptr) return;
  // Called before any row is built, so the song counts and the drive list that the two loops read
  // are current.
  m_pStorage->CountSongsPerVolume();
  m_pStorage->ScanDrives();  // a drive attached since start-up can be added too
  // Holds the serials of attached drives, so the second loop lists a known volume as MISSING only
  // when no attached drive carries its serial.
  std::set<DWORD> seen;
  // The last argument becomes the row's item data, the flag OnAddVolume checks.
  auto addRow = [list](const CString& serial, char letter, const char* status, LONG songs, const CString& total,
                       const CString& free, const CString& path, const CString& label, DWORD_PTR available) {
    int row = list->InsertItem(list->GetItemCount(), serial);
    list->SetItemText(row, 1, CString(letter));
    list->SetItemText(row, 2, status);
    CString count;
    count.Format("%ld", static_cast<long>(songs));
    list->SetItemText(row, 3, count);
    list->SetItemText(row, 4, total);
    list->SetItemText(row, 5, free);
    list->SetItemText(row, 6, path);
    list->SetItemText(row, 7, label);
    list->SetItemData(row, available);
  };
  for (const tStorage::LocalVolume& local : m_pStorage->LocalVolumes()) {
    const DWORD serial = local.serial;
    seen.insert(serial);
    CString path = m_pStorage->GetRootPath(serial);
    LONG songs = m_pStorage->GetSongCount(serial);
    CString serialText;
    serialText.Format("%08X", static_cast<unsigned int>(serial));
    // A drive without a root path in storage is not yet a volume, so it is AVAIL and flagged 1; a
    // negative song count is shown as 0.
    addRow(serialText, local.letter, path.IsEmpty() ? "AVAIL" : "INUSE", songs < 0 ? 0 : songs,
           Megabytes(static_cast<double>(local.totalBytes.QuadPart)),
           Megabytes(static_cast<double>(local.freeBytes.QuadPart)), path, local.label, path.IsEmpty() ? 1 : 0);
  }
  for (int index = 0; index < m_pStorage->GetVolumeCount(); ++index) {
    ULARGE_INTEGER free{}, total{};
    LONG songs = 0;
    DWORD serial = 0;
    CString label;
    CString root = m_pStorage->GetVolume(index, free, total, songs, serial, label);
    // Known volumes already listed from an attached drive are skipped; the rest show MISSING, with
    // no free space and flag 0.
    if (seen.count(serial) != 0) continue;
    CString serialText;
    serialText.Format("%08X", static_cast<unsigned int>(serial));
    // The drive letter comes from the stored root path, or is a blank when that path is empty.
    addRow(serialText, root.IsEmpty() ? ' ' : root[0], "MISSING", songs,
           Megabytes(static_cast<double>(total.QuadPart)), "", root, label, 0);
  }
}

void COptionsDlg::OnAddVolume() {
  if (!RunRecorderGuarded([&] {
        auto* list = static_cast<CListCtrl*>(GetDlgItem(kStorageList));
        // Only the first selected row is used; with no selection nothing happens.
        int row = list->GetNextItem(-1, LVNI_SELECTED);
        if (row < 0) return;
        if (list->GetItemData(row) != 1) {
          AfxMessageBox("Please choose a device in AVAILABLE status.", MB_OK | MB_ICONEXCLAMATION);
          return;
        }
        // The serial is read back from column 0, where it was written as eight hex digits; for
        // example, "00A1B2C3" parses to 0xA1B2C3.
        DWORD serial = static_cast<DWORD>(qh_strtoul(list->GetItemText(row, 0), nullptr, 16));
        char letter = 0;
        CString label;
        DWORD totalHigh = 0, totalLow = 0, freeHigh = 0, freeLow = 0;
        if (!m_pStorage->GetLocalVolumeInfo(serial, letter, label, totalHigh, totalLow, freeHigh, freeLow)) {
          AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
          return;
        }
        CString root;
        root.Format("%c:\\%s", letter, kVolumeFolder);
        // CreateDirectory also fails when the folder already exists, so a drive that already has
        // the volume folder is reported as a failed add.
        if (!CreateDirectory(root, nullptr)) {
          AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
          return;
        }
        for (const char* folder : {"Songs", "Covers", "Temp"}) CreateDirectory(root + "\\" + folder, nullptr);
        // The total size is passed as the high and low halves GetLocalVolumeInfo returned.
        m_pStorage->AddVolume(serial, CString(letter), label, kVolumeFolder, totalHigh, totalLow);
        if (m_pDb->SaveVolume(static_cast<LONG>(serial), CString(letter), label, kVolumeFolder,
                              static_cast<LONG>(totalHigh), static_cast<LONG>(totalLow)) < 0) {
          AfxMessageBox(kAddFailed, MB_OK | MB_ICONEXCLAMATION);
          return;
        }
        // The row is updated in place to match what FillStorageList would now show, and flag 0
        // keeps it from being added a second time.
        list->SetItemText(row, 2, "INUSE");
        list->SetItemText(row, 6, root);
        list->SetItemData(row, 0);
        CString done;
        done.Format("Added volume %08X (%s) to the available storage device list", static_cast<unsigned int>(serial),
                    root.GetString());
        AfxMessageBox(done, MB_OK | MB_ICONINFORMATION);
      }))
    EndDialog(IDCANCEL);
}

// Disabled combos and combos without a selection leave their members unchanged; the server name is
// trimmed of surrounding white space.
void COptionsDlg::OnOK() {
  auto* drives = static_cast<CComboBox*>(GetDlgItem(kCdDrive));
  if (!m_cdDriveLetters.IsEmpty() && drives->GetCurSel() >= 0) drives->GetLBText(drives->GetCurSel(), m_cdDrive);
  auto* cards = static_cast<CComboBox*>(GetDlgItem(kSoundCard));
  if (!m_soundCards.empty() && cards->GetCurSel() >= 0) m_soundCard = cards->GetCurSel();
  m_showTips = IsDlgButtonChecked(kShowTips) == BST_CHECKED;
  GetDlgItemText(kServer, m_cddbServer);
  m_cddbServer.Trim();
  CDialog::OnOK();
}
