/*
 * Runs the main window. OnInitDialog subclasses each command button with its hover-help static,
 * copies the folders, devices, storage and song database from the application object, and fills
 * the library summary. Each button handler runs its work inside Guarded, which ends the dialog
 * with Cancel when RunRecorderGuarded reports a failure; Import, Compress and Search refresh the
 * summary after their work. The status line shows the legal notice at start and is lent to long
 * runs through ShowStatus. The tip dialog opens once, the first time the window is shown.
 */
#include "recorder/RecorderDlg.h"

#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"
#include "recorder/AboutDlg.h"
#include "recorder/CompressDlg.h"
#include "recorder/GenreListDlg.h"
#include "recorder/OptionsDlg.h"
#include "recorder/PlaylistEditDlg.h"
#include "recorder/PlaylistSelectDlg.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderDevices.h"
#include "recorder/RecorderGuard.h"
#include "recorder/RecordFlow.h"
#include "recorder/RecorderIds.h"
#include "recorder/RipFlow.h"
#include "recorder/SearchDlg.h"
#include "recorder/SoundFileImport.h"
#include "recorder/TechInfoDlg.h"
#include "recorder/TipDlg.h"
#include "recorder/UploadDlg.h"
#include "recorder/capture/CddbProtocol.h"

namespace {

// Button, its help static.
constexpr std::array<std::pair<UINT, UINT>, 12> kButtons = {{{1092, 1143},
                                                             {1112, 1144},
                                                             {1111, 1145},
                                                             {1113, 1140},
                                                             {1117, 1141},
                                                             {1179, 1200},
                                                             {1180, 1201},
                                                             {1029, 1146},
                                                             {1115, 1147},
                                                             {1116, 1148},
                                                             {1118, 1149},
                                                             {IDOK, 1142}}};
// Control ids of the status line and summary fields on the dialog template.
constexpr UINT kStatus = 1119, kFreeBar = 1120, kTotalSongs = 1121, kCompressed = 1124, kUncompressed = 1125,
               kFreeText = 1126;

}  // namespace

// The clicked ids are the buttons kButtons subclasses; F4's posted message comes back through
// OnSearchKey.
BEGIN_MESSAGE_MAP(CRecorderDlg, CDialog)
  ON_BN_CLICKED(1092, OnRecord)
  ON_BN_CLICKED(1112, OnImport)
  ON_BN_CLICKED(1111, OnRip)
  ON_BN_CLICKED(1113, OnSearch)
  ON_BN_CLICKED(1117, OnCompress)
  ON_BN_CLICKED(1179, OnPlaylist)
  ON_BN_CLICKED(1180, OnUpload)
  ON_BN_CLICKED(1029, OnGenres)
  ON_BN_CLICKED(1115, OnOptions)
  ON_BN_CLICKED(1116, OnTechInfo)
  ON_BN_CLICKED(1118, OnAbout)
  ON_MESSAGE(kMsgRecorderSearch, OnSearchKey)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

CRecorderDlg::CRecorderDlg() : CDialog(IDD_RECORDER) {}

BOOL CRecorderDlg::OnInitDialog() {
  CRecorderApp* app = GetRecorderApp();
  // The program's icon, for the window manager's lists and the minimised window, which the default
  // painting and drag-icon answers draw from it.
  const HICON icon = app->LoadIcon(kIconId);
  // The large and the small icon use the same image.
  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  CDialog::OnInitDialog();
  // Each of the 12 buttons is subclassed to a hover button and told which static shows its help;
  // HideHelp then starts them all hidden.
  for (size_t index = 0; index < kButtons.size(); ++index) {
    m_buttons[index].SubclassDlgItem(kButtons[index].first, this);
    m_buttons[index].SetHelpStatic(GetDlgItem(static_cast<int>(kButtons[index].second)));
  }
  HideHelp();
  m_programFolder = app->GetProgramFolder();
  m_databaseFolder = app->GetDatabaseFolder();
  // The saved wave-in choice defaults to 0, the wave mapper.
  m_waveInDevice = static_cast<int>(app->GetProfileInt("Recorder", "WaveInDevice", 0));
  m_cdDrive = app->GetCdDriveLetter();
  m_pStorage = app->GetStorage();
  m_pDb = app->GetSongDatabase();
  m_waveInNames = WaveInDeviceNames();
  // Recording needs a wave-in device and ripping a CD drive; without them their buttons stay
  // disabled.
  if (app->GetWaveInDeviceCount() == 0) GetDlgItem(1092)->EnableWindow(FALSE);
  if (app->GetCdDriveCount() == 0) GetDlgItem(1111)->EnableWindow(FALSE);
  static_cast<CProgressCtrl*>(GetDlgItem(kFreeBar))->SetPos(0);
  RefreshSummary();
  SetDlgItemText(kStatus, app->GetLegalNotice());
  return TRUE;
}

void CRecorderDlg::RefreshSummary() {
  // Without a song database the summary fields keep what the dialog template has.
  if (m_pDb == nullptr) return;
  CString unread;
  // Counts one compression code; a negative count means the library could not be read, keeps the
  // first such reason and counts as zero.
  auto count = [&](char code) {
    LONG value = m_pDb->CountSongsByCompression(code);
    if (value < 0 && unread.IsEmpty()) unread = m_pDb->UnreadableText("The numbers of songs");
    return value > 0 ? value : 0;
  };
  // Codes 'A', 'M', 'R' and '3' count as compressed, ' ' and 'V' as uncompressed; other codes are
  // in neither total.
  LONG compressed = count('A') + count('M') + count('R') + count('3');
  LONG uncompressed = count(' ') + count('V');
  // A count the library could not read is no number: the fields say "?" and a box says why.
  auto show = [&](UINT id, LONG value) {
    CString text;
    if (unread.IsEmpty())
      text.Format("%ld", static_cast<long>(value));
    else
      text = "?";
    SetDlgItemText(id, text);
  };
  show(kTotalSongs, compressed + uncompressed);
  show(kUncompressed, uncompressed);
  show(kCompressed, compressed);
  // One box per refresh, whatever the number of codes that failed.
  if (!unread.IsEmpty()) AfxMessageBox(unread, MB_OK | MB_ICONEXCLAMATION);
  unsigned long long freeBytes = 0, totalBytes = 0;
  if (m_pStorage != nullptr) {
    double total = 0;
    m_pStorage->GetFreeSpace(total);
    // Free and total bytes are summed over every volume in 64-bit counters before conversion to
    // megabytes.
    for (int index = 0; index < m_pStorage->GetVolumeCount(); ++index) {
      ULARGE_INTEGER volumeFree{}, volumeTotal{};
      LONG songs = 0;
      DWORD serial = 0;
      CString label;
      m_pStorage->GetVolume(index, volumeFree, volumeTotal, songs, serial, label);
      freeBytes += volumeFree.QuadPart;
      totalBytes += volumeTotal.QuadPart;
    }
  }
  // Example: 524288000 free of 2097152000 bytes gives 500 and 2000 megabytes, and the bar below
  // shows 25.
  long freeMegs = static_cast<long>(freeBytes / 1048576), totalMegs = static_cast<long>(totalBytes / 1048576);
  SetDlgItemText(kFreeText, StringTableFormat(IDS_FREE_MEGS, freeMegs, totalMegs));
  // With no volume size known the bar stays empty instead of dividing by zero.
  int percent = totalMegs > 0 ? static_cast<int>(static_cast<double>(freeMegs) / totalMegs * 100) : 0;
  auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(kFreeBar));
  bar->SetRange(0, 100);
  bar->SetPos(percent);
}

BOOL CRecorderDlg::PreTranslateMessage(MSG* msg) {
  // F4 is posted rather than handled here, so the search opens from the message loop; the key
  // still goes on to the dialog.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F4) PostMessage(kMsgRecorderSearch);
  return CDialog::PreTranslateMessage(msg);
}

void CRecorderDlg::Guarded(const std::function<void()>& work) {
  // Cancel here ends the whole program, since InitInstance finishes once the main dialog's DoModal
  // returns.
  if (!RunRecorderGuarded(work)) EndDialog(IDCANCEL);
}

void CRecorderDlg::OnRecord() {
  Guarded([&] { RecordNewSong(*this); });
}
void CRecorderDlg::OnImport() {
  Guarded([&] { RunImportSoundFiles(*this); });
  // Import adds songs, so the counts are refreshed afterwards.
  RefreshSummary();
}
void CRecorderDlg::OnRip() {
  Guarded([&] { RunRipFromCd(*this); });
}
void CRecorderDlg::OnCompress() {
  Guarded([&] {
    CCompressDlg compress(m_pDb, m_pStorage, this);
    compress.DoModal();
  });
  RefreshSummary();
}
void CRecorderDlg::OnUpload() {
  Guarded([&] {
    CRecorderApp* app = GetRecorderApp();
    // The upload gets the short version text, or an empty one when there is no application object.
    RunUpload(m_pDb, m_pStorage, app != nullptr ? app->GetShortVersionText() : CString(), this);
  });
}

void CRecorderDlg::OnSearch() {
  Guarded([&] {
    CSearchDlg search(m_pDb, m_pStorage, m_databaseFolder, this);
    search.DoModal();
    // Search can change the library, so the summary is refreshed inside the guard.
    RefreshSummary();
  });
}

LRESULT CRecorderDlg::OnSearchKey(WPARAM, LPARAM) {
  OnSearch();
  return 0;
}

void CRecorderDlg::OnPlaylist() {
  Guarded([&] {
    CPlaylistSelectDlg select(m_pDb, this);
    // Nothing opens unless a playlist is chosen with OK; the editor then gets the chosen name and
    // whether it is new.
    if (select.DoModal() != IDOK) return;
    CString name;
    BOOL isNew = FALSE;
    select.GetChoice(name, isNew);
    CPlaylistEditDlg editor(m_pDb, m_pStorage, m_databaseFolder, this);
    editor.SetPlaylist(name, isNew);
    editor.DoModal();
  });
}

void CRecorderDlg::OnGenres() {
  Guarded([&] {
    CGenreListDlg genres(m_pDb, this);
    genres.DoModal();
  });
}

void CRecorderDlg::OnOptions() {
  Guarded([&] {
    CRecorderApp* app = GetRecorderApp();
    COptionsDlg options(m_pDb, m_pStorage, app->GetAlbumDatabase(), this);
    options.m_cdDriveLetters = app->GetCdDriveLetters();
    // A space means no drive and is shown as an empty choice.
    options.m_cdDrive = m_cdDrive == ' ' ? CString() : CString(m_cdDrive);
    options.m_soundCards = m_waveInNames;
    options.m_soundCard = m_waveInDevice;
    // A stored 0 means tips show at start, so the checkbox is its inverse.
    options.m_showTips = app->GetProfileInt("Tip", "StartUp", 0) == 0;
    options.m_cddbServer = app->GetProfileString("Recorder", "CddbServer", kDefaultCddbServer);
    if (options.DoModal() != IDOK) return;
    // Saved together first, used after: options the store did not take stay as they were, here too.
    ProfileChanges changes;
    // An empty drive choice leaves the saved drive as it was.
    if (!options.m_cdDrive.IsEmpty()) changes.SetString("Recorder", "CdRomDrive", options.m_cdDrive);
    changes.SetInt("Recorder", "WaveInDevice", options.m_soundCard);
    changes.SetInt("Tip", "StartUp", options.m_showTips ? 0 : 1);
    // An empty server entry is saved as the default server.
    changes.SetString("Recorder", "CddbServer",
                      options.m_cddbServer.IsEmpty() ? CString(kDefaultCddbServer) : options.m_cddbServer);
    // A failed write keeps this dialog's drive and device unchanged, so memory and the store still
    // agree.
    if (!app->WriteProfileChanges(changes)) {
      ReportSettingsNotSaved(m_hWnd);
      return;
    }
    // Only after the store took the changes are they applied to this dialog and the application
    // object.
    if (!options.m_cdDrive.IsEmpty()) {
      m_cdDrive = options.m_cdDrive[0];
      app->SetCdDriveLetter(m_cdDrive);
    }
    m_waveInDevice = options.m_soundCard;
  });
}

void CRecorderDlg::OnTechInfo() {
  Guarded([&] {
    CTechInfoDlg info(this);
    info.DoModal();
  });
}

void CRecorderDlg::OnAbout() {
  Guarded([&] {
    CRecorderApp* app = GetRecorderApp();
    CAboutDlg about(this);
    // The build date and time come from the compiler's __DATE__ and __TIME__ for this file.
    about.m_version.Format("Version %s  [%s - %s]", app->GetVersionText().GetString(), __DATE__, __TIME__);
    about.m_legalNotice = app->GetLegalNotice();
    about.m_notice = kAboutNotice;
    about.DoModal();
  });
}

void CRecorderDlg::HideHelp() {
  // Hides every help static that is showing; statics the template lacks are skipped.
  for (const auto& [button, help] : kButtons) {
    CWnd* text = GetDlgItem(static_cast<int>(help));
    if (text != nullptr && text->IsWindowVisible()) text->ShowWindow(SW_HIDE);
  }
}

// Callers can restore the status line by passing the returned text back after their run.
CString CRecorderDlg::ShowStatus(const CString& text) {
  CString before;
  GetDlgItemText(kStatus, before);
  SetDlgItemText(kStatus, text);
  return before;
}

void CRecorderDlg::OnMouseMove(UINT flags, CPoint point) {
  // Moving over the dialog itself, not over a button, hides all hover help.
  HideHelp();
  CDialog::OnMouseMove(flags, point);
}

void CRecorderDlg::OnLButtonUp(UINT flags, CPoint point) {
  // A click on the dialog's background puts the click-a-button hint in the status line.
  SetDlgItemText(kStatus, StringTableText(IDS_CLICK_A_BUTTON));
  CDialog::OnLButtonUp(flags, point);
}

void CRecorderDlg::OnWindowPosChanged(WINDOWPOS* position) {
  CDialog::OnWindowPosChanged(position);
  // Only the first show counts: later position changes do nothing here.
  if (m_shown || (position->flags & SWP_SHOWWINDOW) == 0) return;
  m_shown = true;
  // The tip opens after the base handler, so the main window is already visible behind it.
  if (GetRecorderApp()->GetProfileInt("Tip", "StartUp", 0) == 0) {
    CTipDlg tip(this);
    tip.DoModal();
  }
}

