/*
 * Test doubles for the player tests. FakeJukeboxServices and RecordingEventSink install themselves
 * as the current services and event sink when constructed, and put back the one they replaced when
 * destroyed, so nested instances must end in reverse order of creation. The fake keeps each log
 * line and stored-song request in public vectors, and the sink keeps one RemoteEvent row per fired
 * event, for tests to inspect. MessageRecorder keeps the user-range messages posted to a hidden
 * window. PumpUntil dispatches this thread's queue until a predicate holds, and
 * SettlePostedMessages builds on it by posting markers to itself.
 */
#include "jukebox/player/tests/PlayerTestSupport.h"

#include <algorithm>
#include <thread>

#include "dblib/Song.h"
#include "jukebox/player/PlayerBase.h"

namespace jukebox::player_testing {

// The instance SetJukeboxServices hands back is kept in previous_, and the destructor reinstalls
// it.
FakeJukeboxServices::FakeJukeboxServices() : previous_(SetJukeboxServices(this)) {}
FakeJukeboxServices::~FakeJukeboxServices() { SetJukeboxServices(previous_); }

int FakeJukeboxServices::LogEvent(const CString& severity, const CString& source, const CString& text) {
  // The fourth field is true here and false in WriteErrorLog; that is the only way a test can tell
  // the two calls apart. The result is always 1.
  log.push_back({severity.str(), source.str(), text.str(), true});
  return 1;
}

void FakeJukeboxServices::WriteErrorLog(const CString& severity, const CString& source, const CString& text) {
  log.push_back({severity.str(), source.str(), text.str(), false});
}

void FakeJukeboxServices::ShowStoredSong(LONG songId) {
  storedSongsShown.push_back(songId);
  // Only players a test has pushed into `players` see the song, and those pointers must still be
  // alive when this is called.
  for (CPlayerBase* player : players) player->ShowStoredSong(songId);
}

int FakeJukeboxServices::SetVolumeRampTime(int milliseconds) {
  const int previous = rampTime;
  // An out-of-range request is ignored, but the old value is still returned. For example, with
  // rampTime 6000, a request of 50 returns 6000 and leaves 6000.
  if (milliseconds >= 100 && milliseconds <= 30000) rampTime = milliseconds;
  return previous;
}

CString FakeJukeboxServices::GetZoneDevice(int index) const {
  // The negative check comes before the cast, so -1 cannot wrap to a huge index. Any index out of
  // range gives an empty CString.
  if (index < 0 || static_cast<size_t>(index) >= zoneDevices.size()) return CString();
  return CString(zoneDevices[static_cast<size_t>(index)]);
}

// Counts lines, not occurrences within a line; an empty `part` matches every line.
int FakeJukeboxServices::CountLines(const std::string& part) const {
  int count = 0;
  for (const LogLine& line : log)
    if (line.text.find(part) != std::string::npos) ++count;
  return count;
}

// Same save-and-restore scheme as FakeJukeboxServices, applied to the remote event sink.
RecordingEventSink::RecordingEventSink() : previous_(SetRemoteEventSink(this)) {}
RecordingEventSink::~RecordingEventSink() { SetRemoteEventSink(previous_); }

void RecordingEventSink::FireVolumeChanged(int streamNumber, int volumePercent) {
  events.push_back({"volume", streamNumber, volumePercent, ""});
}
void RecordingEventSink::FireSongChanged(int streamNumber, const tSong& song) {
  // A song event keeps only the SongID; a state event has value 0 and carries its name in `state`.
  events.push_back({"song", streamNumber, song.SongID, ""});
}
void RecordingEventSink::FireSongPosChanged(int streamNumber, LONG positionMs) {
  events.push_back({"position", streamNumber, positionMs, ""});
}
void RecordingEventSink::FirePlayerStateChanged(int streamNumber, const CString& state) {
  events.push_back({"state", streamNumber, 0, state.str()});
}

// Keeps the order in which the events were fired, so tests can compare whole sequences.
std::vector<long> RecordingEventSink::Values(const std::string& kind) const {
  std::vector<long> values;
  for (const RemoteEvent& event : events)
    if (event.kind == kind) values.push_back(event.value);
  return values;
}

MessageRecorder::MessageRecorder() {
  // A hidden popup with no parent, created on the test's thread; the players post their
  // notifications to it.
  CreateEx(0, AfxRegisterWndClass(0), "Main window", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr);
}
MessageRecorder::~MessageRecorder() { DestroyWindow(); }

LRESULT MessageRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only messages at WM_USER and above are kept, so system traffic does not disturb Count.
  if (message >= WM_USER) messages.push_back(message);
  return CWnd::WindowProc(message, wParam, lParam);
}

int MessageRecorder::Count(UINT message) const {
  int count = 0;
  for (UINT m : messages)
    if (m == message) ++count;
  return count;
}

// Each pass drains the whole queue before testing `done`. Past the deadline, `done` is tested once
// more, so a condition met by the last dispatch still counts. A null `done` returns true at the
// end, which is what PumpFor relies on.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (done && done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done ? done() : true;
    // The 1 ms sleep stops the loop from spinning while the queue is empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A null predicate never ends the loop early, so this always pumps for the full duration.
void PumpFor(std::chrono::milliseconds duration) { PumpUntil(nullptr, duration); }

namespace {

// Counts the markers posted to it: the thread's queue hands posted messages out in the order they came,
// so a marker's arrival means everything posted before it has been handled.
class QueueMarker : public CWnd {
 public:
  static constexpr UINT kMarker = WM_APP + 0x3F1;
  QueueMarker() { CreateEx(0, AfxRegisterWndClass(0), "Queue marker", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr); }
  ~QueueMarker() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // SettlePostedMessages compares this count with the generation it is waiting for.
    if (message == kMarker) ++arrived;
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int arrived = 0;
};

}  // namespace

bool SettlePostedMessages(int generations, std::chrono::milliseconds limit) {
  return SettlePostedMessages(PumpUntil, generations, limit);
}

bool SettlePostedMessages(const MessagePump& pump, int generations, std::chrono::milliseconds limit) {
  // The marker window belongs to this thread, so its posts land behind whatever this thread has
  // already queued.
  QueueMarker marker;
  if (marker.GetSafeHwnd() == nullptr) return false;
  // A single deadline is shared by all generations, not `limit` per generation.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (int generation = 1; generation <= generations; ++generation) {
    // Each marker is posted only after the previous one has arrived. For example, if message A's
    // handler posts B during generation 1, B is queued before marker 2, so marker 2's arrival
    // proves B has been handled.
    if (!marker.PostMessage(QueueMarker::kMarker)) return false;
    // Once the deadline has passed, `left` goes negative; it is clamped to zero so the pump still
    // drains once and checks.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (!pump([&] { return marker.arrived == generation; }, std::max(left, std::chrono::milliseconds(0))))
      return false;
  }
  return true;
}

}  // namespace jukebox::player_testing
