// The local engine's window, PlaySong and the transport over the graph's media control and seeking.
#include "jukebox/player/StreamWindow.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "jukebox/services/JukeboxServices.h"
#include "jukebox/services/RemoteEvents.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"

// The graph's streaming thread posts WM_PLAYER_GRAPHEVENT to this window (CreateGraph sets it as
// the notify window), so every graph event is handled on the window's thread and never on the
// graph's.
BEGIN_MESSAGE_MAP(CStreamWindow, CPlayerBase)
  ON_MESSAGE(WM_PLAYER_GRAPHEVENT, OnGraphEventMessage)
END_MESSAGE_MAP()

CStreamWindow::CStreamWindow() = default;

// The window goes first, so OnDestroy still reaches this engine's release.
CStreamWindow::~CStreamWindow() {
  DestroyWindow();
  ReleaseGraph();
  ReleaseProbe();
}

// The message map needs an afx_msg handler; it hands over to the public OnGraphEvent, which reads
// the queued events until the queue is empty.
LRESULT CStreamWindow::OnGraphEventMessage(WPARAM wParam, LPARAM lParam) { return OnGraphEvent(wParam, lParam); }

// The text follows the song's compression code; an unknown code leaves the text of the song
// before. Example: 'M' with nAvgBytesPerSec 16000 gives 16000 x 8 / 1000 = "RIFF-MP3 128kbs", and
// 'R' with BitRate 192000 gives "MP3 192kbs".
void CStreamWindow::SetFileTypeText(tSong& song) {
  const tSongWaveFormat& wave = song.WaveFormat;
  switch (song.SongCompression) {
    case ' ': m_fileTypeText.Format("PCM %lu Hz", static_cast<unsigned long>(wave.nSamplesPerSec)); break;
    case 'V': m_fileTypeText.Format("UNMANAGED PCM %lu Hz", static_cast<unsigned long>(wave.nSamplesPerSec)); break;
    case 'A': m_fileTypeText = "ADPCM"; break;
    case 'M': m_fileTypeText.Format("RIFF-MP3 %lukbs", static_cast<unsigned long>(wave.nAvgBytesPerSec) * 8 / 1000); break;
    case '3': m_fileTypeText.Format("UNMANAGED MP3 %ldkbs", static_cast<long>(song.BitRate / 1000)); break;
    case 'R': m_fileTypeText.Format("MP3 %ldkbs", static_cast<long>(song.BitRate / 1000)); break;
    default: break;
  }
}

// Returns 0 once the song runs and -1 when it is refused. The lock, the readable file and the
// probe are checked before the zone's graph is touched, so a song refused by any of them leaves
// the song playing now as it was.
int CStreamWindow::PlaySong(tSong* song) {
  if (song == nullptr) return -1;
  CJukeboxServices* app = JukeboxServices();
  if (app != nullptr && app->IsSongLocked(song->SongID)) {
    WriteLogText("E", IDS_PLAYER_SONG_LOCKED, static_cast<long>(song->SongID));
    return -1;
  }
  m_advancePosted = false;
  const CString path = song->GetMediaFileName();
  const std::string hostPath = qh::HostPathOf(path);
  // The file is only opened and closed again, to learn that it can be read; an empty host path
  // counts as unreadable.
  if (std::FILE* file = hostPath.empty() ? nullptr : std::fopen(hostPath.c_str(), "rb")) {
    std::fclose(file);
  } else {
    // A file that cannot be read cannot replace anything: the song playing now plays on.
    LogSourceError(*song, std::string("its file cannot be read (") + std::strerror(errno) + ")");
    return -1;
  }
  // The song's own code chooses the chain: the file scan knows fewer formats (IMA ADPCM reads as
  // unknown there) and must not turn a playable song into an unplayable one.
  const char code = song->SongCompression;
  song->ReadMediaInfo();
  // The scan may rewrite the code; an unknown result ('?') gets the stored code back, and the
  // chain is chosen by the stored code in either case.
  if (song->SongCompression == '?') song->SongCompression = code;
  // A file that opens but whose audio cannot be decoded (damaged, or no audio at all) is found out on a
  // graph of its own, so the song playing now plays on instead of being stopped for nothing.
  if (std::string reason; !ProbeSong(code, path, reason)) {
    LogSourceError(*song, reason);
    return -1;
  }
  SetFileTypeText(*song);
  // The first song builds the whole graph, with its standard filters, plug-ins and renderers;
  // later songs keep all of that and replace only the source part. A failed build releases
  // everything, so the next song starts from no graph.
  if (m_pGraph == nullptr) {
    CreateGraph();
    if (m_pGraph == nullptr || !BuildGraphChain(code, path)) {
      ReleaseGraph();
      return -1;
    }
  } else {
    // The graph is stopped before its source is replaced, and the stopped song's queued events are
    // read now so its end cannot be taken for the new song's end.
    if (m_pControl != nullptr) m_pControl->Stop();
    DrainEventsOfStoppedSong();
    // Cleared so the log line carries only a refusal given while this song's chain is joined.
    m_lastStageRefusal.clear();
    if (!ReplaceSourceChain(code, path)) {
      LogSourceError(*song, m_lastStageRefusal);
      // A graph whose source chain failed halfway is not reused: it is released, and the next song
      // builds a new one.
      ReleaseGraph();
      // Nothing plays now: say so instead of showing the old song as playing.
      if (m_state != PLAYER_STOPPED) {
        ResetPlayState();
        UpdateState();
      }
      return -1;
    }
  }
  // Percent to dB: 50 gives 20 x log10(0.5), about -6 dB; 0 gives -100 dB, which SetGraphVolume
  // turns into its floor of -10000.
  SetGraphVolume(m_volume >= 1 ? 20.0 * std::log10(m_volume * 0.01) : -100.0);
  // Positions are in 100-ns media time (set in CreateGraph): the song plays from 0 to its full
  // duration, and the length text shows that duration as mm:ss.
  m_startPosition = 0;
  if (m_pSeeking != nullptr) {
    LONGLONG duration = 0;
    m_pSeeking->GetDuration(&duration);
    m_stopPosition = duration;
    m_lengthText = FormatTimeText(duration, 0, duration);
    LONGLONG start = m_startPosition;
    m_pSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  if (m_pControl != nullptr) m_pControl->Run();
  // The level is read back so m_volume matches what the graph holds after truncation to 1/100 dB;
  // 50 % is set as -602 and reads back as 50.
  m_volume = std::clamp(DbToLinear(), 0, 100);
  AnnounceSongStarted(song);
  return 0;
}

int CStreamWindow::Play() {
  return Guarded(GUARD_PLAY, [&]() -> int {
    // -3 when there is no graph or it refuses the command; the state and display change only on
    // success.
    if (m_pControl == nullptr || FAILED(m_pControl->Run())) return -3;
    m_state = PLAYER_PLAYING;
    UpdateState();
    return 0;
  });
}

int CStreamWindow::Pause() {
  return Guarded(GUARD_PAUSE, [&]() -> int {
    if (m_pControl == nullptr || FAILED(m_pControl->Pause())) return -3;
    m_state = PLAYER_PAUSED;
    UpdateState();
    return 0;
  });
}

int CStreamWindow::Stop() {
  return Guarded(GUARD_STOP, [&]() -> int {
    // Stop releases the whole graph, so the next PlaySong builds it again; a zone already stopped
    // returns 0 without touching anything.
    if (m_state == PLAYER_STOPPED) return 0;
    ReleaseGraph();
    ResetPlayState();
    RedrawInfo();
    UpdateState();
    return 0;
  });
}

int CStreamWindow::Rewind() {
  return Guarded(GUARD_REWIND, [&]() -> int { return SeekToPosition(0); });
}

int CStreamWindow::SeekPercent(double percent) {
  if (m_pCurrentSong == nullptr) return 0;
  // 0 to 100 % map to the start and the end of the song.
  const double clamped = std::clamp(percent, 0.0, 100.0);
  // Example: 25 % of a 200000 ms song seeks to 50000 ms. A song without a stored length uses the
  // graph's stop position, 100-ns units divided by 10000 to get milliseconds.
  LONG lengthMs = m_pCurrentSong->SongLengthMS;
  if (lengthMs <= 0) lengthMs = static_cast<LONG>(m_stopPosition / 10000);
  return SeekToPosition(static_cast<LONG>(clamped * 0.01 * lengthMs));
}

LONG CStreamWindow::GetPositionMs() {
  if (m_pSeeking == nullptr) return 0;
  m_pSeeking->GetCurrentPosition(&m_currentPosition);
  return static_cast<LONG>(m_currentPosition / 10000);
}

int CStreamWindow::GetPositionPercent() {
  // Whole seconds only: 90.9 s of a 180 s song gives 90 / 180 x 100 = 50. The elapsed text is
  // refreshed on every call.
  if (m_pSeeking != nullptr) m_pSeeking->GetCurrentPosition(&m_currentPosition);
  m_elapsedText = FormatTimeText(m_currentPosition, m_startPosition, m_stopPosition);
  const LONGLONG stopSeconds = m_stopPosition / 10000000;
  // A song shorter than a second (or none) has no whole seconds to divide by.
  int percent = 0;
  if (stopSeconds > 0)
    percent = static_cast<int>(static_cast<double>(m_currentPosition / 10000000) / static_cast<double>(stopSeconds) * 100);
  m_positionPercent = std::clamp(percent, 0, 100);
  return m_positionPercent;
}

CString CStreamWindow::FormatTimeText(LONGLONG position, LONGLONG start, LONGLONG stop) {
  // The position is held inside start..stop and shown from start, 600000000 units to the minute
  // and 10000000 to the second: 1234567890 gives 2 minutes and 3 seconds, "02:03".
  if (position > stop) position = stop;
  if (position < start) position = start;
  const LONGLONG value = position - start;
  CString text;
  text.Format("%02lld:%02lld", value / 600000000, (value % 600000000) / 10000000);
  return text;
}

void CStreamWindow::OutputVolume(int percent) {
  // 0 % is minus infinity dB, which SetGraphVolume floors to silence.
  SetGraphVolume(percent >= 1 ? 20.0 * std::log10(percent * 0.01) : -HUGE_VAL);
}

void CStreamWindow::SetGraphVolume(double decibels) {
  if (m_pAudio == nullptr) return;
  // IBasicAudio takes 1/100 dB from -10000 (silence) to 0 (full): NaN and values below the floor
  // become -10000, gains above 0 become 0, and the rest is truncated toward zero, so -6.02 dB
  // becomes -602. UpdateVolume runs only when the graph accepts the level.
  double level = decibels * 100.0;
  if (std::isnan(level) || level < -10000.0) level = -10000.0;
  if (level > 0.0) level = 0.0;
  if (SUCCEEDED(m_pAudio->put_Volume(static_cast<long>(std::trunc(level))))) UpdateVolume();
}

long CStreamWindow::GetGraphVolumeLevel() {
  long level = 1;
  if (m_pAudio != nullptr) m_pAudio->get_Volume(&level);
  return level;
}

HRESULT CStreamWindow::QueryGraphInterface(REFIID iid, void** object) {
  if (m_pGraph == nullptr) return E_NOINTERFACE;
  return m_pGraph->QueryInterface(iid, object);
}

int CStreamWindow::DbToLinear() {
  long level = 0;
  if (m_pAudio == nullptr || FAILED(m_pAudio->get_Volume(&level))) return 0;
  // The inverse of the dB mapping: level -602 gives 100 x 10^(-602 / 2000), about 50.03, truncated
  // to 50; -10000 gives 100 x 10^-5, truncated to 0. With no audio interface or a failed read it
  // is 0.
  return static_cast<int>(100.0 * std::pow(10.0, level * 0.01 * 0.05));
}

void CStreamWindow::FormatGraphText(UINT id, va_list args) {
  CString format;
  // A string missing from the table still gives a line with its ID in it; that format has no
  // fields, so the arguments go unused.
  if (!format.LoadString(id)) format.Format("Message %u", id);
  m_messageText.FormatV(format, args);
}

void CStreamWindow::LogGraphText(const char* severity, UINT id, ...) {
  va_list args;
  va_start(args, id);
  FormatGraphText(id, args);
  va_end(args);
  LogMessageText(severity);
}

void CStreamWindow::LogRefusedConnection(HRESULT hr, const char* label, IPin* input) {
  // Kept after the log line so PlaySong can give it as the song's reason when replacing the source
  // chain fails.
  m_lastStageRefusal = StageRefusal(input);
  LogGraphTextWithReason(m_lastStageRefusal, IDS_PLAYER_TRANSFORM_CONNECT, static_cast<unsigned>(hr), label);
}

void CStreamWindow::LogSourceError(const tSong& song, const std::string& reason) {
  m_messageText.Format(StringTableText(IDS_PLAYER_SOURCE_ERROR), song.SongName.GetString(), static_cast<long>(song.SongID));
  if (!reason.empty()) m_messageText += CString(" The file is refused: " + reason + ".");
  WriteMessageText("E");
}

void CStreamWindow::LogGraphTextWithReason(const std::string& reason, UINT id, ...) {
  va_list args;
  va_start(args, id);
  FormatGraphText(id, args);
  va_end(args);
  if (!reason.empty()) m_messageText += CString(" The file is refused: " + reason + ".");
  LogMessageText("E");
}
