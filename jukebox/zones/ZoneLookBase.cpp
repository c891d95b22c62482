// Parts both looks share. Commands run inside one exception guard (log only), as the menu and the
// buttons must never take the jukebox down.
#include "jukebox/zones/ZoneLookBase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongEdit.h"
#include "jukebox/services/JukeboxServices.h"
#include "jukebox/player/PlayerBase.h"
#include "jukebox/zones/NewPlaylistDlg.h"
#include "jukebox/zones/ZoneDialogs.h"
#include "jukebox/zones/ZoneTexts.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"

namespace {

// Kinds that ReportException picks its text by; they travel as a plain int, so their values must
// stay in step with the comparisons there.
enum ExceptionKind { kOutOfMemory, kDatabase, kOther };

// The song information dialog's fields of a stored song.
ZoneSongInfo SongInfoFields(const tSong& song) {
  ZoneSongInfo fields;
  fields.name = song.SongName;
  fields.artist = song.SongArtist;
  fields.genre = song.SongPrimaryGenre;
  fields.album = song.SongAlbumName;
  fields.year = song.SongDate.GetYear();
  fields.month = song.SongDate.GetMonth();
  fields.day = song.SongDate.GetDay();
  fields.comments = song.SongComments;
  // The uncompressed box can be changed only when the compression code is a space; the box then
  // shows the stored flag, otherwise it shows whether the code is 'V'.
  fields.uncompressedEnabled = song.SongCompression == ' ';
  fields.uncompressed = song.SongCompression == ' ' ? song.SongUncompressed : song.SongCompression == 'V';
  return fields;
}

// Writes the dialog's fields back onto a song, the reverse of SongInfoFields; the uncompressed
// flag is written only when the dialog let it be changed.
void TakeSongInfoFields(tSong& song, const ZoneSongInfo& typed) {
  song.SetSongName(typed.name);
  song.SetSongArtist(typed.artist);
  song.AddGenre(typed.genre, TRUE);
  song.SetSongAlbumName(typed.album);
  song.SetSongDate(COleDateTime(typed.year, typed.month, typed.day, 0, 0, 0));
  song.SetSongComments(typed.comments);
  if (typed.uncompressedEnabled) song.SetSongUncompressed(typed.uncompressed);
}

// The song list's line of the queue's song at `index`.
CString SongLine(int index, const tSong& song) {
  CString line;
  // Numbers from 1 with at least two digits: index 0 gives "01: name (artist)", index 99 gives
  // "100: ...".
  line.Format("%02d: %s (%s)", index + 1, song.SongName.GetString(), song.SongArtist.GetString());
  return line;
}

// The standard compile date and time macros, joined by a space; ShowAboutBox shows this in
// parentheses after the version.
constexpr char kBuildStamp[] = __DATE__ " " __TIME__;

}  // namespace

// The header declares m_browser before m_coverPage, so the browser member exists when the cover
// page takes it, though its window is made later in CreateControls.
CZoneLookBase::CZoneLookBase(CWnd& window, CZoneWindowBridge& bridge)
    : m_window(window), m_bridge(bridge), m_coverPage(m_browser, bridge.ZoneLogSource()) {}

CZoneLookBase::~CZoneLookBase() = default;

// ---- Window messages ----

int CZoneLookBase::OnCreate() {
  // Controls first, then the player pushes its state onto them, then the timers; returning -1
  // makes the window's WM_CREATE fail.
  CreateControls();
  Player().UpdateState();
  if (m_window.SetTimer(kDisplayTimer, kDisplayTimerMs) == 0 ||
      (UsesStatisticsTimer() && m_window.SetTimer(kStatisticsTimer, kStatisticsTimerMs) == 0)) {
    const CString text = StringTableText(IDS_ZONE_NO_TIMER);
    if (CJukeboxServices* app = JukeboxServices()) app->LogEvent("E", m_bridge.ZoneLogSource(), text);
    return -1;
  }
  return 0;
}

void CZoneLookBase::OnDestroy() {
  m_window.KillTimer(kDisplayTimer);
  // Only the statistics timer that OnCreate set is killed; the fonts go last in DestroyControls.
  if (UsesStatisticsTimer()) m_window.KillTimer(kStatisticsTimer);
  DestroyControls();
}

void CZoneLookBase::OnTimer(UINT_PTR id) {
  // Only the display timer is handled here; a look that uses the statistics timer overrides this
  // method.
  if (id != kDisplayTimer) return;
  CPlayerBase& player = Player();
  if (player.GetState() == PLAYER_PLAYING) {
    player.UpdatePosition();
  } else if (player.GetState() == PLAYER_HW_PAUSED) {
    // A stalled output moves on once, after more than three seconds.
    if (std::time(nullptr) - player.GetStateTime() > 3 && !player.IsAdvancePosted()) player.PostNextSong();
  }
}

void CZoneLookBase::OnWindowPosChanged(const WINDOWPOS* position) {
  // The logo page is written once, on the first show; later shows and moves leave the browser's
  // page as it is.
  if (m_coverPageShown || position == nullptr || !(position->flags & SWP_SHOWWINDOW)) return;
  m_coverPageShown = true;
  m_coverPage.WriteLogoPage(m_bridge.GetCoverSources());
}

// ---- Hooks ----

void CZoneLookBase::SetStatusText(const CString& text) {
  m_statusText = text;
  Invalidate(StatusArea(), true);
}

int CZoneLookBase::PlayAdjacentSong(int delta) {
  const int index = MoveListSelection(delta);
  // Nothing is played when the selection could not move, and -1 is returned.
  if (index >= 0) PlaySelectedSong();
  return index;
}

int CZoneLookBase::MoveListSelection(int delta) {
  if (delta == 0 || m_songList.GetSafeHwnd() == nullptr) return -1;
  const int count = m_songList.GetCount();
  const int selection = m_songList.GetCurSel();
  if (count <= 0 || selection < 0) return -1;
  // Selection 5 of 8 lines: delta +10 gives 7 and -10 gives 0; at the last line +1 returns the
  // same line, which PlayAdjacentSong then plays again.
  const int target = std::clamp(selection + delta, 0, count - 1);
  m_songList.SetCurSel(target);
  return target;
}

void CZoneLookBase::PlaySelectedSong() {
  int index = -1;
  tSong* song = GetSelectedSong(index);
  if (song == nullptr) return;
  CPlayerBase& player = Player();
  const int result = player.PlaySong(song);
  // The current index is set even when the start failed, so the advance posted next moves on from
  // this line.
  m_bridge.SetCurrentIndex(index);
  // A song that cannot start is skipped once.
  if (result != 0 && !player.IsAdvancePosted()) player.PostNextSong();
}

void CZoneLookBase::UpdateShuffleButton() {
  // State 1 shows the option as on; RunCommand reads this state to decide the next toggle.
  if (CSkinButton* button = Button(ID_ZONE_SHUFFLE)) button->SetState(Player().IsShuffle() ? 1 : 0);
}

void CZoneLookBase::UpdateRepeatButton() {
  if (CSkinButton* button = Button(ID_ZONE_REPEAT)) button->SetState(Player().IsRepeat() ? 1 : 0);
}

void CZoneLookBase::UpdateState() {
  InvalidateStateArea();
  const LONG state = Player().GetState();
  // During a hardware pause, only the state area is redrawn; the buttons keep their last state
  // until the player leaves that state.
  if (state == PLAYER_HW_PAUSED) return;
  // A stopped player disables all five transport buttons; any other state except hardware pause
  // enables them.
  const bool enabled = state != PLAYER_STOPPED;
  for (UINT id : {ID_ZONE_REWIND, ID_ZONE_PLAY, ID_ZONE_PAUSE, ID_ZONE_STOP, ID_ZONE_NEXT}) {
    CSkinButton* button = Button(id);
    if (button == nullptr || button->GetSafeHwnd() == nullptr) continue;
    button->EnableWindow(enabled);
    button->Invalidate(TRUE);
  }
  if (CSkinButton* play = Button(ID_ZONE_PLAY)) play->SetState(state == PLAYER_PLAYING ? 1 : 0);
  if (CSkinButton* pause = Button(ID_ZONE_PAUSE)) pause->SetState(state == PLAYER_PAUSED ? 1 : 0);
}

void CZoneLookBase::ShowSongCount() {
  CString text;
  text.Format("%d songs found.", Player().GetSongCount());
  m_statusText = text;
  // Unlike SetStatusText, the status area is not erased before it is repainted.
  Invalidate(StatusArea(), false);
  if (m_songList.GetSafeHwnd() == nullptr) return;
  m_songList.SetFocus();
  // Focus and the first line go to the list, so keys work on the new results at once.
  if (m_songList.GetCount() > 0) m_songList.SetCurSel(0);
}

void CZoneLookBase::ClearSongList() {
  if (m_songList.GetSafeHwnd() != nullptr) m_songList.ResetContent();
}

void CZoneLookBase::ShowLoadingText(int firstIndex, int count) {
  // The look gets 1-based bounds: firstIndex 0 with count 20 gives 1 and 20.
  m_statusText = LoadingText(firstIndex + 1, firstIndex + count);
  Invalidate(StatusArea(), true);
  for (int index = firstIndex; index < firstIndex + count; ++index)
    if (tSong* song = Player().GetQueuedSong(index)) FillSongList(song);
}

void CZoneLookBase::SelectCurrentSong() {
  const LONG current = Player().GetCurrentIndex();
  // A current index outside the list leaves the selection alone.
  if (m_songList.GetSafeHwnd() != nullptr && current >= 0 && current < m_songList.GetCount())
    m_songList.SetCurSel(static_cast<int>(current));
}

void CZoneLookBase::ShowQueuedSong(int index) {
  tSong* song = Player().GetQueuedSong(index);
  if (m_songList.GetSafeHwnd() == nullptr || song == nullptr || index >= m_songList.GetCount()) return;
  const int selected = m_songList.GetCurSel();
  // The line is deleted and inserted again at the same place, and the earlier selection is set
  // again afterwards.
  m_songList.DeleteString(static_cast<UINT>(index));
  const int line = m_songList.InsertString(index, SongLine(index, *song));
  // The item data is the queue's own song pointer; GetSelectedSong returns it, and the list does
  // not own it.
  if (line >= 0) m_songList.SetItemData(line, reinterpret_cast<DWORD_PTR>(song));
  if (selected >= 0) m_songList.SetCurSel(selected);
}

void CZoneLookBase::ShowAlbumCover() { m_coverPage.WriteCoverPage(m_bridge.GetCoverSources()); }

// ---- Building blocks ----

void CZoneLookBase::MakeFonts(std::initializer_list<FontSpec> specs) {
  // Both vectors start empty, so Font(i) is the i-th spec of the last call.
  m_logFonts.clear();
  m_fonts.clear();
  for (const FontSpec& spec : specs) {
    LOGFONT font{};
    font.lfHeight = spec.height;
    font.lfWeight = spec.weight;
    font.lfOutPrecision = OUT_CHARACTER_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    // The face name is cut to fit lfFaceName and always ends with a terminator.
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", spec.face);
    m_logFonts.push_back(font);
    m_fonts.push_back(std::make_unique<CFont>());
    // The description is taken from back() right after its push, before a later push can move the
    // vector's storage.
    m_fonts.back()->CreateFontIndirect(&m_logFonts.back());
  }
}

void CZoneLookBase::DestroyControls() {
  // The slots stay and hold null, so Font(i) returns null after this instead of an index out of
  // range.
  for (auto& font : m_fonts) font.reset();
}

CSize CZoneLookBase::BitmapSize(const CBitmap& bitmap) {
  if (bitmap.GetSafeHandle() == nullptr) return CSize(0, 0);
  BITMAP info;
  bitmap.GetBitmap(&info);
  return CSize(info.bmWidth, info.bmHeight);
}

CSkinButton* CZoneLookBase::Button(UINT id) {
  auto it = m_buttons.find(id);
  // Null for an id that AddButton never added.
  return it == m_buttons.end() ? nullptr : it->second.get();
}

CSkinButton& CZoneLookBase::AddButton(UINT id, UINT up, UINT down, UINT hover, UINT disabled, CRgn* shape) {
  // The class is registered only once, on the first button; later calls use the stored name.
  if (m_buttonClass.IsEmpty()) {
    m_buttonClass = AfxRegisterWndClass(CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC, nullptr,
                                        static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), nullptr);
  }
  auto button = std::make_unique<CSkinButton>();
  if (shape != nullptr) button->SetBitmapIdsAndShape(up, down, hover, disabled, shape);
  else button->SetBitmapIds(up, down, hover, disabled);
  CSkinButton& result = *button;
  // A second button with the same id replaces the first one and destroys it; the reference stays
  // valid while the map holds it.
  m_buttons[id] = std::move(button);
  return result;
}

void CZoneLookBase::CreateSongList(const CRect& rect) {
  // Owner-drawn fixed-height lines that keep their strings; with no integral height, the list
  // fills the exact rect.
  m_songList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                        LBS_NOINTEGRALHEIGHT,
                    rect, &m_window, ID_ZONE_LIST);
}

void CZoneLookBase::CreateBrowser(const CRect& rect) {
  m_browser.Create(nullptr, "Browser", WS_CHILD | WS_VISIBLE, rect, &m_window, kZoneBrowserId);
}

void CZoneLookBase::PlaceBrowser(const CRect& rect) {
  // Does nothing until CreateBrowser has made the window.
  if (m_browser.GetSafeHwnd() == nullptr) return;
  m_browser.SetLeft(rect.left);
  m_browser.SetTop(rect.top);
  m_browser.SetHeight(rect.Height());
  m_browser.SetWidth(rect.Width());
}

void CZoneLookBase::FillSongList(tSong* song) {
  if (m_songList.GetSafeHwnd() == nullptr || song == nullptr) return;
  // The line number comes from the list's current count, so songs must be added in queue order for
  // the numbers to match the queue.
  const int index = m_songList.AddString(SongLine(m_songList.GetCount(), *song));
  if (index >= 0) m_songList.SetItemData(index, reinterpret_cast<DWORD_PTR>(song));
}

tSong* CZoneLookBase::GetSelectedSong(int& index) {
  index = m_songList.GetSafeHwnd() != nullptr ? m_songList.GetCurSel() : -1;
  // With no list or no selection, the index is -1 and the result is null.
  if (index < 0) {
    index = -1;
    return nullptr;
  }
  const DWORD_PTR data = m_songList.GetItemData(index);
  // A line whose item data cannot be read gives null, not a pointer.
  return data == static_cast<DWORD_PTR>(LB_ERR) ? nullptr : reinterpret_cast<tSong*>(data);
}

void CZoneLookBase::Invalidate(const CRect& area, bool erase) {
  // Empty areas and calls made before the window exists are ignored.
  if (m_window.GetSafeHwnd() != nullptr && !area.IsRectEmpty()) m_window.InvalidateRect(&area, erase);
}

void CZoneLookBase::ShowAboutBox() {
  CString version = "Quaverhouse Jukebox ";
  CString legal;
  if (CJukeboxServices* app = JukeboxServices()) {
    version += app->GetVersionText();
    legal = app->GetLegalText();
  }
  // Something like "<name> <version>(<build stamp>)"; without services only the name and build
  // stamp are shown.
  version += CString("(") + kBuildStamp + ")";
  ZoneDialogs().ShowAbout(nullptr, version, legal);
}

void CZoneLookBase::LogError(UINT textId, ...) {
  va_list arguments;
  va_start(arguments, textId);
  CString text;
  // The string-table text is the format, so callers pass arguments of its types; the callers here
  // cast ids to long.
  text.FormatV(StringTableText(textId), arguments);
  va_end(arguments);
  if (CJukeboxServices* app = JukeboxServices()) app->LogEvent("E", m_bridge.ZoneLogSource(), text);
}

// ---- Commands ----

template <typename Body>
bool CZoneLookBase::Guarded(int idCode, Body&& body) {
  try {
    // idCode tells which guard caught the exception (3 for window commands, 13 and 14 for the
    // playlist menus); an inner guard's catch leaves the outer one returning true.
    body();
    return true;
  } catch (const std::bad_alloc&) {
    ReportException(idCode, kOutOfMemory, CString(), 0);
  } catch (CDaoException* e) {
    // The error info is copied out before Delete, which frees the exception object.
    const CString description = e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription : CString();
    const long code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0;
    e->Delete();
    ReportException(idCode, kDatabase, description, code);
  } catch (CException* e) {
    e->Delete();
    ReportException(idCode, kOther, CString(), 0);
  } catch (...) {
    ReportException(idCode, kOther, CString(), 0);
  }
  return false;
}

void CZoneLookBase::ReportException(int idCode, int kind, const CString& detail, long code) {
  CString text;
  if (kind == kOutOfMemory) text = StringTableText(IDS_ZONE_NO_MEMORY);
  else if (kind == kDatabase) text.Format(StringTableText(IDS_ZONE_DATABASE_ERROR), detail.GetString(), code);
  else text.Format(StringTableText(IDS_ZONE_UNEXPECTED), idCode);
  // Written only to the error log; no box is shown.
  if (CJukeboxServices* app = JukeboxServices()) app->WriteErrorLog("E", m_bridge.ZoneLogSource(), text);
}

void CZoneLookBase::OnCommand(WPARAM wParam, LPARAM) {
  // The low word is the control or menu id and the high word the notification code.
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Every command, including dialogs and database work, runs inside this guard.
  Guarded(3, [&] { RunCommand(id, code); });
}

void CZoneLookBase::RunCommand(UINT id, UINT code) {
  if (id == ID_ZONE_LIST) {
    // The song list acts only on a double click, which plays the clicked line.
    if (code == LBN_DBLCLK) PlaySelectedSong();
    return;
  }
  // Other notifications are ignored; button clicks and menu choices come with code 0.
  if (code != 0) return;
  if (OnLookCommand(id)) return;
  CPlayerBase& player = Player();
  CSkinButton* play = Button(ID_ZONE_PLAY);
  CSkinButton* pause = Button(ID_ZONE_PAUSE);
  switch (id) {
    case ID_ZONE_ARTIST: OnChooseArtist(); break;
    case ID_ZONE_STOP: player.Stop(); break;
    case ID_ZONE_PLAYPAUSE:
      // When stopped or hardware-paused, this does nothing.
      if (player.GetState() == PLAYER_PLAYING) {
        player.Pause();
        if (pause) pause->SetState(1);
        if (play) play->SetState(0);
      } else if (player.GetState() == PLAYER_PAUSED) {
        player.Play();
        if (pause) pause->SetState(0);
        if (play) play->SetState(1);
      }
      break;
    case ID_ZONE_GENRE: OnChooseGenre(); break;
    case ID_ZONE_PLAYLIST: OnLoadPlaylist(); break;
    case ID_ZONE_SEARCH: OnSearchSongs(); break;
    case ID_ZONE_REWIND: player.Rewind(); break;
    case ID_ZONE_PLAY:
      player.Play();
      if (pause) pause->SetState(0);
      if (play) play->SetState(1);
      break;
    case ID_ZONE_PAUSE:
      player.Pause();
      if (pause) pause->SetState(1);
      if (play) play->SetState(0);
      break;
    case ID_ZONE_SHUFFLE: {
      CSkinButton* button = Button(ID_ZONE_SHUFFLE);
      // The new value is the opposite of the button's shown state: shown 1 turns it off, shown 0
      // or no button turns it on.
      player.SetShuffle(!(button && button->GetState() != 0));
      break;
    }
    case ID_ZONE_REPEAT: {
      CSkinButton* button = Button(ID_ZONE_REPEAT);
      player.SetRepeat(!(button && button->GetState() != 0));
      break;
    }
    case ID_ZONE_FOCUS_LIST:
      if (m_songList.GetSafeHwnd()) m_songList.SetFocus();
      break;
    case ID_ZONE_VOLUME_UP: player.AdjustVolume(VolumeStep()); break;
    case ID_ZONE_VOLUME_DOWN: player.AdjustVolume(-VolumeStep()); break;
    case ID_ZONE_PLAY_SELECTED: player.PlaySelectedSong(); break;
    case ID_ZONE_NEXT: player.Next(); break;
    case ID_ZONE_ALBUM: OnChooseAlbum(); break;
    case ID_ZONE_MUTE: player.ToggleMute(); break;
    case ID_ZONE_OPTIONS: PostToMainWindow(jukebox::kMsgOptions); break;
    case ID_ZONE_CD_RIP: PostToMainWindow(jukebox::kMsgRipCd); break;
    case ID_ZONE_PLUGINS: m_bridge.OnPluginsCommand(); break;
    case ID_ZONE_IMPORT: PostToMainWindow(jukebox::kMsgImport); break;
    default:
      // Only the context-menu ids 200 to 205 go on to the menu handler.
      if (id >= ID_MENU_NEW_PLAYLIST && id <= ID_MENU_DELETE_SONG) RunMenuCommand(id);
      break;
  }
}

void CZoneLookBase::RunMenuCommand(UINT id) {
  // Editing a playlist needs no selected song; every other menu item does nothing without one.
  if (id == ID_MENU_EDIT_PLAYLIST) {
    OnEditPlaylist();
    return;
  }
  int index = -1;
  tSong* song = GetSelectedSong(index);
  if (song == nullptr) return;
  switch (id) {
    case ID_MENU_NEW_PLAYLIST: OnCreateNewPlaylist(song); break;
    case ID_MENU_ADD_TO_EXISTING: OnAddToExistingPlaylist(song); break;
    case ID_MENU_ADD_TO_CURRENT: {
      const CString current = Player().GetCurrentPlaylistName();
      // The song goes to the current playlist only if its id is positive and a playlist is
      // current.
      if (song->SongID > 0 && !current.IsEmpty()) AddSongToPlaylist(current, song->SongID);
      break;
    }
    case ID_MENU_EDIT_SONG: OnEditSong(song); break;
    case ID_MENU_DELETE_SONG: OnDeleteSong(song); break;
    default: break;
  }
}

void CZoneLookBase::PostToMainWindow(UINT message) {
  // Posted, not sent, so the main window handles it after this command has returned.
  if (CWnd* parent = m_window.GetParent()) parent->PostMessage(message, 0, 0);
}

void CZoneLookBase::OnContextMenu() {
  if (m_songList.GetSafeHwnd() == nullptr) return;
  m_songList.SetFocus();
  const int selection = m_songList.GetCurSel();
  // The menu opens only over a selected line.
  if (selection < 0) return;
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, ID_MENU_NEW_PLAYLIST, "&Create New Playlist...");
  menu.AppendMenu(MF_STRING, ID_MENU_ADD_TO_EXISTING, "&Add to Existing Playlist...");
  menu.AppendMenu(MF_STRING, ID_MENU_EDIT_PLAYLIST, "&Edit Playlist...");
  const CString current = Player().GetCurrentPlaylistName();
  // This item is offered only while a playlist is current; its label carries that playlist's name.
  if (!current.IsEmpty()) menu.AppendMenu(MF_STRING, ID_MENU_ADD_TO_CURRENT, "A&dd to " + current);
  menu.AppendMenu(MF_STRING, ID_MENU_EDIT_SONG, "Edit &Song...");
  menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
  menu.AppendMenu(MF_STRING, ID_MENU_DELETE_SONG, "&Delete Song...");
  CRect window, item;
  m_window.GetWindowRect(&window);
  m_songList.GetItemRect(selection, &item);
  // The window's screen corner, plus the list's place in the window, plus the line's place in the
  // list: window (100,50), list at (10,40) and line top 32 give (110,122).
  const CPoint at(window.left + m_songListRect.left + item.left, window.top + m_songListRect.top + item.top);
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, &m_window);
}

void CZoneLookBase::OnChooseArtist() {
  CString chosen;
  if (ZoneDialogs().ChooseArtist(&m_window, false, chosen) == IDOK) Player().LoadByArtist(chosen, false);
}

void CZoneLookBase::OnChooseAlbum() {
  CString chosen;
  // The artist chooser with its flag set lists albums instead.
  if (ZoneDialogs().ChooseArtist(&m_window, true, chosen) == IDOK) Player().LoadByAlbumName(chosen);
}

void CZoneLookBase::OnChooseGenre() {
  CString chosen;
  // Genre and search go ahead on any result but IDCANCEL; artist, album and playlist need IDOK.
  if (ZoneDialogs().ChooseGenre(&m_window, chosen) != IDCANCEL) Player().LoadByGenre(chosen, false);
}

void CZoneLookBase::OnLoadPlaylist() {
  CString chosen;
  if (ZoneDialogs().ChoosePlaylist(&m_window, chosen) == IDOK) Player().LoadByPlaylist(chosen);
}

void CZoneLookBase::OnSearchSongs() {
  ZoneSearchCriteria criteria;
  if (ZoneDialogs().Search(&m_window, criteria) != IDCANCEL)
    Player().LoadBySearch(criteria.song, criteria.artist, criteria.album, criteria.years, criteria.genre);
}

void CZoneLookBase::OnCreateNewPlaylist(tSong* song) {
  CNewPlaylistDlg dialog(&m_window);
  const INT_PTR result = dialog.DoModal();
  // Focus goes back to the list even when the dialog was cancelled.
  if (m_songList.GetSafeHwnd()) m_songList.SetFocus();
  if (result != IDOK) return;
  // The new name becomes the current playlist before the database add, even when that add then
  // fails.
  m_bridge.SetCurrentPlaylistName(dialog.m_name);
  CJukeboxServices* app = JukeboxServices();
  tQHDb* db = app ? app->GetSongDatabase() : nullptr;
  if (db != nullptr && db->AddSongToPlaylist(dialog.m_name, song->SongID) != 1)
    SayPlaylistNotWritten(*db, dialog.m_name, song->SongID);
}

void CZoneLookBase::OnAddToExistingPlaylist(tSong* song) {
  const bool done = Guarded(13, [&] {
    CString name;
    if (ChooseSavedPlaylist(name)) AddSongToPlaylist(name, song->SongID);
  });
  // Focus goes back to the list only when no exception was caught.
  if (done && m_songList.GetSafeHwnd()) m_songList.SetFocus();
}

bool CZoneLookBase::ChooseSavedPlaylist(CString& name) {
  // Lists the library could not read are not offered as none: the player has said why.
  if (Player().LoadPlaylistNames() != 1) return false;
  const std::vector<CString>& names = Player().GetPlaylistNames();
  int chosen = -1;
  // A chosen index outside the names is treated as no choice.
  if (ZoneDialogs().ChooseSavedPlaylist(&m_window, names, Player().GetCurrentPlaylistName(), chosen) != IDOK ||
      chosen < 0 || chosen >= static_cast<int>(names.size()))
    return false;
  name = names[chosen];
  m_bridge.SetCurrentPlaylistName(name);
  return true;
}

void CZoneLookBase::AddSongToPlaylist(const CString& playlistName, LONG songId) {
  CJukeboxServices* app = JukeboxServices();
  tQHDb* db = app ? app->GetSongDatabase() : nullptr;
  if (db == nullptr) return;
  // A song already in the playlist is not added twice; a list that cannot be read is not written.
  const int member = db->IsSongInPlaylist(playlistName, songId);
  // Negative membership means the list could not be read, so nothing is written; 0 appends the
  // song; a positive value leaves the list unchanged.
  if (member < 0 || (member == 0 && db->AppendPlaylistSong(playlistName, songId) != 1))
    SayPlaylistNotWritten(*db, playlistName, songId);
}

// The person who chose the command is told in a box, and the log keeps it for whoever looks later.
void CZoneLookBase::SayPlaylistNotWritten(tQHDb& db, const CString& playlistName, LONG songId) {
  CString reason;
  // The database's last error, read right after the failed call so it explains this failure.
  db.GetLastError(reason);
  CString text;
  text.Format(StringTableText(IDS_ZONE_PLAYLIST_NOT_WRITTEN), static_cast<long>(songId), playlistName.GetString(),
              reason.GetString());
  if (CJukeboxServices* app = JukeboxServices()) app->WriteErrorLog("E", m_bridge.ZoneLogSource(), text);
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CZoneLookBase::OnEditPlaylist() {
  const bool done = Guarded(14, [&] {
    CString name;
    if (ChooseSavedPlaylist(name)) ZoneDialogs().EditPlaylist(&m_window, name);
  });
  if (done && m_songList.GetSafeHwnd()) m_songList.SetFocus();
}

void CZoneLookBase::OnEditSong(tSong* selected) {
  CJukeboxServices* app = JukeboxServices();
  tSong song;
  if (app == nullptr) return;
  // The song is read fresh from the database by id, not taken from the queue's copy.
  const int loaded = song.Load(app->GetSongDatabase(), app->GetStorageManager(), selected->SongID);
  if (loaded != 0) {
    // A song the library could not read is said, never an edit that silently does not open.
    if (loaded == tSong::kLibraryUnreadable)
      LogError(IDS_PLAYER_SONG_UNREADABLE, static_cast<long>(selected->SongID), Player().LibraryReason().GetString());
    // Any other load failure returns without a message.
    return;
  }
  ZoneSongInfo fields = SongInfoFields(song);
  auto save = [&](const ZoneSongInfo& typed) -> CString {
    // Each save starts from the stored song, so a rejected attempt does not carry its changes into
    // the next one.
    tSong edited(song);
    TakeSongInfoFields(edited, typed);
    const SongSaveVerdict verdict = SaveEditedSong(edited);
    // The dialog shows the box; the log keeps the failure for whoever looks later.
    if (!verdict.saved) app->WriteErrorLog("E", m_bridge.ZoneLogSource(), verdict.failure);
    // The failure text goes back to the dialog, which shows it.
    return verdict.failure;
  };
  // The stored song is shown again only after the dialog closes with OK.
  if (ZoneDialogs().EditSongInfo(&m_window, fields, save) == IDOK) app->ShowStoredSong(song.SongID);
  if (m_songList.GetSafeHwnd()) m_songList.SetFocus();
}

int CZoneLookBase::OnDeleteSong(tSong* selected) {
  const LONG id = selected->SongID;
  CString question;
  question.Format(StringTableText(IDS_ZONE_CONFIRM_DELETE), selected->SongName.GetString(), id);
  // No is the default button; declining returns -4.
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return -4;
  CJukeboxServices* app = JukeboxServices();
  if (app == nullptr) return -3;
  // The song is locked before the playing check, and each path after this releases the lock.
  if (!app->LockSong(id)) {
    LogError(IDS_ZONE_SONG_LOCKED, id);
    return -1;
  }
  if (app->IsSongPlaying(id)) {
    app->UnlockSong(id);
    LogError(IDS_ZONE_SONG_PLAYING, id);
    return -2;
  }
  tSong song;
  const bool deleted =
      song.Load(app->GetSongDatabase(), app->GetStorageManager(), id) == 0 && song.Delete() >= 0;
  // Unlocked before the failure is logged or the success is reported.
  app->UnlockSong(id);
  if (!deleted) {
    LogError(IDS_ZONE_DELETE_FAILED, id);
    return -3;
  }
  CString text;
  text.Format(StringTableText(IDS_ZONE_DELETED), id);
  app->LogEvent("I", m_bridge.ZoneLogSource(), text);
  // 0 when deleted; -1 locked, -2 playing, -3 no services or the delete failed, -4 declined.
  return 0;
}
