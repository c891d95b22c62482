// When a listener says the limits that refuse its connections, and when it says it serves again.
//
// An episode runs from the first connection a limit refuses (or leaves waiting) to the moment the
// listener has served for a while with none refused: connections were served since the last refusal
// and `quietMs` went by since it. Each limit is said once an episode, however many connections it
// refuses and however often one is served between two refusals: a steady overload at a limit refuses
// and serves in turn many times a second, and a line for each turn floods the log and the journal.
// The end is said once, when it comes, also with no further connection to bring it (the listener
// wakes for it: MillisecondsUntilEnd).
//
// Pure: the time is passed in, so a table of refusals and servings tests it without a port.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "platform/core/WinTypes.h"

class CLimitEpisode {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the listener serves with nothing refused before it says it serves again: as long as a
  // refused client is told to wait before it asks again (Retry-After), so the clients turned away
  // have come back and been served by then.
  static constexpr DWORD kDefaultQuietMs = 5000;

  explicit CLimitEpisode(DWORD quietMs = kDefaultQuietMs) : m_quietMs(quietMs) {}

  // A connection refused or left waiting for the limit `said` (the words the listener says of it):
  // true when the words are to be said, the first time in this episode.
  bool Refused(const std::string& said, Clock::time_point now);
  // A connection served.
  void Served();
  // True once an episode, when it ends now: served since the last refusal, none refused for quietMs.
  bool EndsNow(Clock::time_point now);
  // How long until the episode may end: INFINITE while none runs or nothing was served since the
  // last refusal (only a connection served can end it then).
  DWORD MillisecondsUntilEnd(Clock::time_point now) const;
  bool Running() const { return m_lastRefusal.has_value(); }

 private:
  DWORD m_quietMs;
  std::optional<Clock::time_point> m_lastRefusal;  // set while an episode runs
  bool m_servedSinceRefusal = false;
  std::set<std::string> m_said;  // the limits said this episode
};
