/*
 * Tracks one overload episode. Refused starts or prolongs it and reports each limit text once,
 * Served marks that connections are being served again, and EndsNow clears the whole episode once
 * quietMs have passed since the last refusal with a serving in between.
 */
#include "netlib/LimitEpisode.h"

bool CLimitEpisode::Refused(const std::string& said, Clock::time_point now) {
  m_lastRefusal = now;
  m_servedSinceRefusal = false;
  // insert reports false for a text already in the set, so a limit said earlier in this episode is
  // not said again.
  return m_said.insert(said).second;
}

void CLimitEpisode::Served() {
  // A serving before any refusal counts for nothing; only one after a refusal lets the episode
  // end.
  if (m_lastRefusal) m_servedSinceRefusal = true;
}

bool CLimitEpisode::EndsNow(Clock::time_point now) {
  if (MillisecondsUntilEnd(now) != 0) return false;
  m_lastRefusal.reset();
  m_servedSinceRefusal = false;
  m_said.clear();
  return true;
}

DWORD CLimitEpisode::MillisecondsUntilEnd(Clock::time_point now) const {
  if (!m_lastRefusal || !m_servedSinceRefusal) return INFINITE;
  const auto end = *m_lastRefusal + std::chrono::milliseconds(m_quietMs);
  if (now >= end) return 0;
  // Rounded up: a wake-up a millisecond early would find the episode still running and sleep 0 ms.
  return static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
}
