/*
 * Keeps two process-wide atomic pointers, the installed jukebox services and the remote event
 * sink, each swapped by a setter that returns the previous one. The Fire functions pass player
 * events on to whichever sink is installed at that moment.
 */
#include "jukebox/services/JukeboxServices.h"

#include <atomic>

#include "jukebox/services/RemoteEvents.h"

namespace {
std::atomic<CJukeboxServices*> installedServices{nullptr};
// Players fire events from the user-interface thread, but a sink may be swapped while a test tears down.
std::atomic<CRemoteEventSink*> installedSink{nullptr};
}  // namespace

CJukeboxServices* JukeboxServices() { return installedServices.load(); }

CJukeboxServices* SetJukeboxServices(CJukeboxServices* services) { return installedServices.exchange(services); }

CRemoteEventSink* SetRemoteEventSink(CRemoteEventSink* sink) { return installedSink.exchange(sink); }

// Each Fire function loads the sink once into a local and calls it only if one is installed, so an
// event fired while no sink is set is dropped.
void FireVolumeChanged(int streamNumber, int volumePercent) {
  if (CRemoteEventSink* sink = installedSink.load()) sink->FireVolumeChanged(streamNumber, volumePercent);
}

void FireSongChanged(int streamNumber, const tSong& song) {
  if (CRemoteEventSink* sink = installedSink.load()) sink->FireSongChanged(streamNumber, song);
}

void FireSongPosChanged(int streamNumber, LONG positionMs) {
  if (CRemoteEventSink* sink = installedSink.load()) sink->FireSongPosChanged(streamNumber, positionMs);
}

void FirePlayerStateChanged(int streamNumber, const CString& state) {
  if (CRemoteEventSink* sink = installedSink.load()) sink->FirePlayerStateChanged(streamNumber, state);
}
