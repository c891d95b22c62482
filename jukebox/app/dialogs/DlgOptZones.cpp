/*
 * Shows one row per stream, up to kStreams, with a device and description read from the "Jukebox"
 * profile keys Zone<n> and ZoneDesc<n>. Edit and Clear change only the list. SaveZones requires
 * the filled rows to form an unbroken run from stream 1, then writes every stream's keys in one
 * batch.
 */
#include "jukebox/app/dialogs/DlgOptZones.h"

#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/dialogs/EditStreamDlg.h"
#include "jukebox/app/dialogs/JukeboxProfile.h"
#include "platform/core/StringTable.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/MessageBox.h"

namespace {
constexpr UINT kColumnStream = 61299, kColumnDevice = 61300, kColumnDescription = 61301;
constexpr UINT kStreamsNotContiguous = 61302;
constexpr int kDeviceColumn = 1, kDescriptionColumn = 2;

// Appends the stream number to the name; for example, ("Zone", 3) gives "Zone3".
CString ZoneKey(const char* name, int stream) {
  CString key;
  key.Format("%s%d", name, stream);
  return key;
}
}  // namespace

BEGIN_MESSAGE_MAP(DlgOptZones, CPropertyPage)
  ON_BN_CLICKED(DlgOptZones::kEdit, OnEditStream)
  ON_BN_CLICKED(DlgOptZones::kClear, OnClear)
END_MESSAGE_MAP()

BOOL DlgOptZones::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  CListCtrl* list = List();
  list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list->InsertColumn(0, StringTableText(kColumnStream).GetString(), LVCFMT_LEFT, 40);
  list->InsertColumn(1, StringTableText(kColumnDevice).GetString(), LVCFMT_LEFT, 150);
  list->InsertColumn(2, StringTableText(kColumnDescription).GetString(), LVCFMT_LEFT, 150);
  LoadZones();
  return TRUE;
}

void DlgOptZones::LoadZones() {
  CListCtrl* list = List();
  list->DeleteAllItems();
  bool reading = true;
  for (int stream = 1; stream <= kStreams; ++stream) {
    CString number;
    number.Format("%d", stream);
    // Every row is inserted even after reading stops, so the list always holds kStreams rows;
    // SaveZones reads each of them.
    const int row = list->InsertItem(stream - 1, number.GetString());
    if (!reading) continue;
    const CString device = JukeboxProfile().GetProfileString("Jukebox", ZoneKey("Zone", stream).GetString(), "");
    if (device.IsEmpty()) {
      // From the first empty device on, the rows carry their numbers alone.
      reading = false;
      continue;
    }
    list->SetItemText(row, kDeviceColumn, device.GetString());
    list->SetItemText(row, kDescriptionColumn,
                      JukeboxProfile().GetProfileString("Jukebox", ZoneKey("ZoneDesc", stream).GetString(), "").GetString());
  }
}

int DlgOptZones::SelectedRow() { return List()->GetNextItem(-1, LVNI_SELECTED); }

void DlgOptZones::OnClear() {
  const int row = SelectedRow();
  if (row < 0) return;
  List()->SetItemText(row, kDeviceColumn, "");
  List()->SetItemText(row, kDescriptionColumn, "");
}

void DlgOptZones::OnEditStream() {
  const int row = SelectedRow();
  if (row < 0) return;
  CEditStreamDlg dialog(this);
  // Streams are numbered from one, so row 0 is stream 1.
  dialog.m_nStream = row + 1;
  dialog.m_strDevice = List()->GetItemText(row, kDeviceColumn);
  dialog.m_strDescription = List()->GetItemText(row, kDescriptionColumn);
  if (dialog.DoModal() != IDOK) return;
  List()->SetItemText(row, kDeviceColumn, dialog.m_strDevice.GetString());
  List()->SetItemText(row, kDescriptionColumn, dialog.m_strDescription.GetString());
}

BOOL DlgOptZones::SaveZones() {
  CListCtrl* list = List();
  bool gap = false;
  // Filled, filled, empty passes; filled, empty, filled is refused when the third row is reached.
  for (int row = 0; row < kStreams; ++row) {
    const bool filled = !list->GetItemText(row, kDeviceColumn).IsEmpty();
    if (filled && gap) {
      AfxMessageBox(StringTableText(kStreamsNotContiguous).GetString(), MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    }
    if (!filled) gap = true;
  }
  ProfileChanges changes;
  for (int stream = 1; stream <= kStreams; ++stream) {
    // Every stream's keys are written, including empty ones, so a cleared row overwrites its
    // stored value with empty text.
    changes.SetString("Jukebox", ZoneKey("Zone", stream).GetString(), list->GetItemText(stream - 1, kDeviceColumn).GetString());
    changes.SetString("Jukebox", ZoneKey("ZoneDesc", stream).GetString(),
                      list->GetItemText(stream - 1, kDescriptionColumn).GetString());
  }
  // The zones are saved together or not at all; the page stays open on a failure, which is said.
  if (!JukeboxProfile().WriteProfileChanges(changes)) {
    ReportSettingsNotSaved(m_hWnd);
    return FALSE;
  }
  // The base OnApply is reached only after the batch was written.
  return CPropertyPage::OnApply();
}
