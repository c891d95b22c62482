// The player window's life, its accessors, states and the log helpers both engines share.
#include "jukebox/player/PlayerBase.h"

#include <cstdarg>
#include <ctime>

#include "dblib/QHDb.h"
#include "dblib/SongEdit.h"
#include "dblib/Storage.h"
#include "jukebox/services/JukeboxServices.h"
#include "jukebox/services/RemoteEvents.h"
#include "platform/core/FileApi.h"
#include "platform/core/MmTimer.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/MessageBox.h"

BEGIN_MESSAGE_MAP(CPlayerBase, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_MESSAGE(WM_PLAYER_NEXTSONG, OnNextSongMessage)
  ON_MESSAGE(WM_PLAYER_RAMPUP, OnRampUpTick)
  ON_MESSAGE(WM_PLAYER_RAMPDOWN, OnRampDownTick)
END_MESSAGE_MAP()

namespace {

// Indexed by m_state. GetStateName reads it only for the values 0 to 3.
const char* const kStateNames[] = {"STOPPED", "PLAYING", "HW-PAUSED", "PAUSED"};

}  // namespace

CPlayerBase::CPlayerBase() = default;

// The engine's destructor has destroyed the window already (its release runs in OnDestroy); what is
// left here is what a window that was never created still holds.
CPlayerBase::~CPlayerBase() {
  // This runs again here for a window that was never created, because OnDestroy never ran for it.
  KillRampTimer();
  // The cursor can only be closed through the song database. The pointer is cleared even when
  // there is no database.
  if (m_songCursor != nullptr) {
    if (m_pSongDb != nullptr) m_pSongDb->CloseSongCursor(m_songCursor);
    m_songCursor = nullptr;
  }
  // The queue owns its songs, so each one is deleted here.
  for (tSong* song : m_queue) delete song;
  m_queue.clear();
}

// ---- Window life ----

int CPlayerBase::OnCreate(LPCREATESTRUCT create) {
  // A failure in the base class refuses the creation before any player setup runs.
  if (CWnd::OnCreate(create) == -1) return -1;
  // The lambda turns every kind of exception into an int. Any result other than 0 becomes -1, for
  // example -2 from ReportException, so the window creation fails.
  const int result = [&]() -> int {
    try {
      m_random.SeedApart();
      // Must run before LoadPlaylistNames and LoadPictureList, which read the m_pSongDb and
      // m_pictureFolder it sets.
      ReadAppSettings();
      ResetSongMaps();
      LoadPlaylistNames();
      LoadPictureList();
      ResetPlayState();
      StampStartTime();
      return 0;
    } catch (const std::bad_alloc&) {
      return ReportException(GUARD_CREATE, true);
    } catch (CDaoException* e) {
      // The DAO message uses the error description and code when error info is present; otherwise
      // it uses an empty description and code 0. The exception is deleted before the text is
      // written to the error log.
      m_messageText.Format(StringTableText(IDS_PLAYER_DATABASE_ERROR), e->m_pErrorInfo != nullptr
                                                                         ? e->m_pErrorInfo->m_strDescription.GetString()
                                                                         : "",
                           static_cast<long>(e->m_pErrorInfo != nullptr ? e->m_pErrorInfo->m_lErrorCode : 0));
      e->Delete();
      WriteMessageText("E");
      return -1;
    } catch (CException* e) {
      // MFC exceptions caught by pointer are deleted here before the generic report.
      e->Delete();
      return ReportException(GUARD_CREATE, false);
    } catch (...) {
      return ReportException(GUARD_CREATE, false);
    }
  }();
  return result == 0 ? 0 : -1;
}

void CPlayerBase::OnDestroy() {
  CWnd::OnDestroy();
  // The fetch timer and the ramp timer are stopped first, so no tick reaches the window while its
  // cursor and output are being released.
  KillTimer(kFetchTimerId);
  // A ramp's timer would go on posting to a window that no longer exists.
  KillRampTimer();
  CloseSongCursor();
  ReleaseOutput();
  ClearCurrentPlaylist(true);
  // m_pNotifyWindow is set in Shutdown. The notice is posted, not sent, so the notified window
  // handles it after this destroy has finished.
  if (m_pNotifyWindow != nullptr) m_pNotifyWindow->PostMessage(jukebox::kMsgPlayerShutDown, 0, 0);
}

BOOL CPlayerBase::Shutdown(CWnd* notifyWindow) {
  // Stored before DestroyWindow so that OnDestroy can post the shut-down notice to it. This call
  // always returns TRUE.
  m_pNotifyWindow = notifyWindow;
  DestroyWindow();
  return TRUE;
}

void CPlayerBase::OnTimer(UINT_PTR id) {
  // The fetch timer is one-shot: it is killed on its first tick. It fetches only while a cursor is
  // open and a load is running.
  if (id == kFetchTimerId) {
    KillTimer(kFetchTimerId);
    if (m_songCursor != nullptr && m_loadRunning) FetchSongCursor(false);
  }
  CWnd::OnTimer(id);
}

// A posted advance that a direct one has taken over (StepToAdjacentSong, Next) is not made twice: that
// would skip the song the direct one started.
LRESULT CPlayerBase::OnNextSongMessage(WPARAM wParam, LPARAM lParam) {
  // Returns -1 and skips the advance when no posted advance is pending.
  return m_advancePosted ? OnNextSong(wParam, lParam) : -1;
}

void CPlayerBase::ReadAppSettings() {
  CJukeboxServices* app = JukeboxServices();
  // Without services, every field keeps its earlier value.
  if (app == nullptr) return;
  m_songFolder = app->GetSongDbPath();
  m_pictureFolder = app->GetRandomPicPath();
  m_startFolder = app->GetStartDirectory();
  m_pSongDb = app->GetSongDatabase();
  m_pStorage = app->GetStorageManager();
}

void CPlayerBase::ResetSongMaps() {
  m_deviceSet.clear();
  // The device set goes back to holding only this player's stream number.
  m_deviceSet.insert(m_streamNumber);
}

void CPlayerBase::ResetPlayState() {
  m_state = PLAYER_STOPPED;
  m_pCurrentSong = nullptr;
  m_startPosition = m_stopPosition = m_currentPosition = 0;
}

void CPlayerBase::LoadPictureList() {
  // With no picture folder, the list stays empty.
  if (m_pictureFolder.IsEmpty()) return;
  // A picture the search cannot give is said in the log, where it would be missed without a word.
  for (const qh::UnheldName& entry : qh::NamesCp1252CannotHold(m_pictureFolder.GetString(), "*.jpg")) {
    if (entry.folder) continue;
    m_messageText = "The picture [" + CString(qh::JoinName(m_pictureFolder.view(), entry.name)) +
                    "] is left out of the slideshow: " + qh::kNameNotHeldReason + "; rename it to show it.";
    WriteMessageText("W");
  }
  // Each .jpg file found is appended with a 0 in m_pictureShown, so the two vectors stay the same
  // length.
  WIN32_FIND_DATA found;
  HANDLE search = FindFirstFile(qh::JoinName(m_pictureFolder.view(), "*.jpg").c_str(), &found);
  // When nothing matches, the lists are left as they were.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    m_pictureList.push_back(CString(qh::JoinName(m_pictureFolder.view(), found.cFileName)));
    m_pictureShown.push_back(0);
  } while (FindNextFile(search, &found));
  FindClose(search);
}

int CPlayerBase::LoadPlaylistNames() {
  m_playlistNames.clear();
  // With no database, this returns 1 with an empty list.
  if (m_pSongDb == nullptr) return 1;
  if (!m_pSongDb->ReadPlaylistNames([&](const CString& name) { m_playlistNames.push_back(name); })) {
    // Half a list is not the list: none is offered, and the reason is said.
    m_playlistNames.clear();
    LogLibraryText(IDS_PLAYER_PLAYLISTS_UNREADABLE, LibraryReason().GetString());
    return kLibraryUnreadable;
  }
  return 1;
}

LONG CPlayerBase::StampStartTime() {
  CJukeboxServices* app = JukeboxServices();
  // Uptime is the current time minus the application's start time.
  if (app != nullptr) m_upTime = COleDateTime::GetCurrentTime() - app->GetStartTime();
  ULONGLONG freeBytes = 0;
  LONG songs = 0;
  if (m_pStorage != nullptr) {
    // Free bytes and song counts are added up over every storage volume.
    for (int i = 0; i < m_pStorage->GetVolumeCount(); ++i) {
      ULARGE_INTEGER free{}, total{};
      LONG count = 0;
      DWORD serial = 0;
      CString label;
      m_pStorage->GetVolume(i, free, total, count, serial, label);
      freeBytes += free.QuadPart;
      songs += count;
    }
  }
  // Converts bytes to whole MiB by truncating. For example, 3,221,225,472 free bytes gives 3072.
  m_totalMbFree = static_cast<LONG>(freeBytes / 1048576u);
  m_totalSongs = songs;
  return m_totalMbFree;
}

bool CPlayerBase::NotifyCommandDone() {
  CWnd* parent = GetParent();
  // Returns false and posts nothing when the player has no parent.
  if (parent == nullptr) return false;
  parent->PostMessage(jukebox::kMsgActionFinished, 0, 0);
  return true;
}

bool CPlayerBase::PostNextSong() {
  // At most one WM_PLAYER_NEXTSONG is pending. Until m_advancePosted is cleared, later calls
  // return false and post nothing.
  if (m_advancePosted) return false;
  m_advancePosted = true;
  PostMessage(WM_PLAYER_NEXTSONG, 0, 0);
  return true;
}

void CPlayerBase::AnnounceSongStarted(tSong* song) {
  // Marks the song, sets the playing state and resets the position percent. It then refreshes the
  // screen hooks and fires the song-changed event for this stream.
  song->SetUserData(1);
  m_state = PLAYER_PLAYING;
  m_pCurrentSong = song;
  m_positionPercent = 0;
  UpdatePosition();
  UpdateVolume();
  RedrawInfo();
  UpdateState();
  ShowAlbumCover();
  FireSongChanged(m_streamNumber, *song);
}

// ---- Accessors and flags ----

void CPlayerBase::SetDeviceName(const CString& name) { m_deviceName = name; }
int CPlayerBase::SetStreamNumber(int number) {
  m_streamNumber = number;
  return number;
}
void CPlayerBase::SetStreamName(const CString& name) { m_streamName = name; }

void CPlayerBase::GetStateName(CString& name) const {
  // For a state outside 0 to 3, the name is left unchanged, so a new CString stays empty.
  if (m_state >= 0 && m_state <= 3) name = kStateNames[m_state];
}

void CPlayerBase::SetShuffle(bool on) {
  m_shuffle = on;
  UpdateShuffleButton();
}
void CPlayerBase::ToggleShuffle() { SetShuffle(!m_shuffle); }
void CPlayerBase::SetRepeat(bool on) {
  m_repeat = on;
  UpdateRepeatButton();
}
void CPlayerBase::ToggleRepeat() { SetRepeat(!m_repeat); }

int CPlayerBase::PlayPause() {
  if (m_state == PLAYER_PLAYING) return Pause();
  if (m_state == PLAYER_PAUSED) return Play();
  // Returns -3 when the player is stopped or hardware-paused, which are the states this toggle
  // does not handle.
  return -3;
}

int CPlayerBase::Next() { return AdvanceToNextSong(); }

int CPlayerBase::StepToAdjacentSong(int step) {
  // A negative result from PlayAdjacentSong gives kCannotAdvance. The base PlayAdjacentSong always
  // returns 0.
  if (PlayAdjacentSong(step) < 0) return kCannotAdvance;
  // The selected song could not start: the zone posted its skip, which decides what plays.
  return m_advancePosted ? Next() : 0;
}

// Returns 0 when no song is current.
LONG CPlayerBase::GetCurrentSongId() const { return m_pCurrentSong != nullptr ? m_pCurrentSong->SongID : 0; }
CString CPlayerBase::GetSelectionName() const { return m_selectionName; }
tSong* CPlayerBase::GetCurrentSong() const { return m_pCurrentSong; }
CString CPlayerBase::GetStreamName() const { return m_streamName; }
int CPlayerBase::GetSongCount() const { return static_cast<int>(m_queue.size()); }
bool CPlayerBase::IsPlaylistEmpty() const { return m_queue.empty(); }
bool CPlayerBase::IsShuffle() const { return m_shuffle; }
bool CPlayerBase::IsRepeat() const { return m_repeat; }
int CPlayerBase::GetVolume() const { return m_volume; }
// The base class uses no plugins. AddPlugin and ClearPlugins below do nothing.
bool CPlayerBase::UsesPlugins() const { return false; }

void CPlayerBase::ShowStoredSong(LONG songId) {
  tSong stored;
  // Does nothing for an id below 1, when there is no database, or when the detail lookup does not
  // return 1.
  if (songId < 1 || m_pSongDb == nullptr || m_pSongDb->GetSongDetail(songId, &stored) != 1) return;
  // Every queued entry with this id is updated, including duplicates.
  for (std::size_t index = 0; index < m_queue.size(); ++index) {
    if (m_queue[index] == nullptr || m_queue[index]->SongID != songId) continue;
    TakeStoredDescription(*m_queue[index], stored);
    ShowQueuedSong(static_cast<int>(index));
  }
  // The current song may be a kept copy of a song no longer queued.
  if (m_pCurrentSong != nullptr && m_pCurrentSong->SongID == songId) {
    TakeStoredDescription(*m_pCurrentSong, stored);
    RedrawInfo();
  }
}

tSong* CPlayerBase::GetQueuedSong(int index) const {
  if (index < 0 || index >= static_cast<int>(m_queue.size())) return nullptr;
  return m_queue[static_cast<size_t>(index)];
}

void CPlayerBase::GetStateMap(std::set<LONG>& devices) const { devices = m_deviceSet; }
void CPlayerBase::SetStateMap(const std::set<LONG>& devices) {
  // The address check skips copying a set onto itself.
  if (&devices != &m_deviceSet) m_deviceSet = devices;
}

void CPlayerBase::AddPlugin(const CString&) {}
void CPlayerBase::ClearPlugins() {}
void CPlayerBase::SetStatusText(const CString&) {}
int CPlayerBase::PlayAdjacentSong(int) { return 0; }
int CPlayerBase::MoveListSelection(int) { return 0; }
void CPlayerBase::PlaySelectedSong() {}

// ---- Documents ----

CString CPlayerBase::GetPlayerStateXml() const {
  CString name;
  GetStateName(name);
  // For example, a playing player gives <QHPlayerState>PLAYING</QHPlayerState>. An out-of-range
  // state gives empty tags.
  return "<QHPlayerState>" + name + "</QHPlayerState>";
}

CString CPlayerBase::GetSongInfoXml() const {
  // Returns an empty string when no song is current.
  return m_pCurrentSong != nullptr ? m_pCurrentSong->GetSongInfoXml() : CString();
}

// ---- Screen hooks ----

void CPlayerBase::CreateControls() {}
void CPlayerBase::DestroyControls() {}
void CPlayerBase::UpdateShuffleButton() {}
void CPlayerBase::UpdateRepeatButton() {}
void CPlayerBase::UpdateVolume() {}
// Among these hooks, only UpdatePosition and UpdateState do anything in the base class: they fire
// events for remote listeners.
void CPlayerBase::UpdatePosition() { FireSongPosChanged(m_streamNumber, GetPositionMs()); }
void CPlayerBase::UpdateState() {
  CString name;
  GetStateName(name);
  FirePlayerStateChanged(m_streamNumber, name);
}
void CPlayerBase::RedrawInfo() {}
void CPlayerBase::ShowSongCount() {}
void CPlayerBase::ClearSongList() {}
void CPlayerBase::ShowLoadingText(int, int, bool) {}
void CPlayerBase::SelectCurrentSong() {}
void CPlayerBase::ShowQueuedSong(int) {}
void CPlayerBase::ShowAlbumCover() {}

// ---- Logging ----

void CPlayerBase::LogText(const char* severity, UINT id, ...) {
  va_list args;
  va_start(args, id);
  // The string-table text is formatted with the variable arguments into m_messageText. This
  // overwrites the text of any earlier call.
  m_messageText.FormatV(StringTableText(id), args);
  va_end(args);
  LogMessageText(severity);
}

void CPlayerBase::LogLibraryText(UINT id, ...) {
  va_list args;
  va_start(args, id);
  m_messageText.FormatV(StringTableText(id), args);
  va_end(args);
  // While boxes are put off, library text goes only to WriteErrorLog. Otherwise it goes through
  // LogEvent.
  if (qh::ui::BoxesPutOff())
    WriteMessageText("E");
  else
    LogMessageText("E");
}

void CPlayerBase::WriteLogText(const char* severity, UINT id, ...) {
  va_list args;
  va_start(args, id);
  m_messageText.FormatV(StringTableText(id), args);
  va_end(args);
  WriteMessageText(severity);
}

void CPlayerBase::LogMessageText(const char* severity) {
  // Both writers log whatever m_messageText holds last, and do nothing without services.
  if (CJukeboxServices* app = JukeboxServices()) app->LogEvent(severity, LogSource(), m_messageText);
}

void CPlayerBase::WriteMessageText(const char* severity) {
  if (CJukeboxServices* app = JukeboxServices()) app->WriteErrorLog(severity, LogSource(), m_messageText);
}

int CPlayerBase::ReportException(int idCode, bool outOfMemory) {
  // Out of memory gives -1 with the no-memory text. Anything else gives -2 and logs idCode.
  if (outOfMemory) {
    WriteLogText("E", IDS_PLAYER_NO_MEMORY);
    return -1;
  }
  WriteLogText("E", IDS_PLAYER_UNEXPECTED, idCode);
  return -2;
}
