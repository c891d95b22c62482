/*
 * Tests CLimitEpisode, which decides when a listener's refusals are reported and when an overload
 * episode ends, by replaying scripted steps at set times. Each case lists Steps: refusals with a
 * limit name, connections served, looks at whether the episode ends now, and asks for the
 * milliseconds left until its end. Every step's time is an offset from one clock reading taken at
 * the start of the test, so the results do not depend on real time passing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlib/LimitEpisode.h"

namespace {

using Clock = CLimitEpisode::Clock;

// The quiet time given to the episode: after the last refusal, this long must pass, with some
// connection served, before the episode ends.
constexpr DWORD kQuietMs = 5000;

// One thing that happens to a listener, at a time counted from the first, and what the episode must
// answer: whether a refusal's limit is said, whether the episode ends at a look, how long until its end.
struct Step {
  enum Kind { kRefused, kServed, kLook, kUntilEnd } kind;
  int atMs;
  const char* limit = "";  // kRefused
  DWORD expected = 0;      // kRefused: 1 said, 0 not; kLook: 1 ends, 0 not; kUntilEnd: milliseconds
};

// Each helper turns its bool into the 1 or 0 that Step::expected holds for its kind.
Step Refused(int atMs, const char* limit, bool said) { return {Step::kRefused, atMs, limit, said ? 1u : 0u}; }
Step Served(int atMs) { return {Step::kServed, atMs}; }
Step Look(int atMs, bool ends) { return {Step::kLook, atMs, "", ends ? 1u : 0u}; }
Step UntilEnd(int atMs, DWORD milliseconds) { return {Step::kUntilEnd, atMs, "", milliseconds}; }

struct EpisodeCase {
  const char* name;
  std::vector<Step> steps;
};

// A steady overload: a refusal and a connection served every millisecond for `ms`, from `fromMs`.
std::vector<Step> RefusingAndServingInTurn(int fromMs, int ms) {
  std::vector<Step> steps;
  for (int at = fromMs; at < fromMs + ms; ++at) {
    // Only the refusal at 0 ms is expected to be said, so this helper fits a run that opens the
    // episode at 0.
    steps.push_back(Refused(at, "no thread", at == 0));
    steps.push_back(Served(at));
    steps.push_back(Look(at, false));
  }
  return steps;
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// In ServedThenQuiet, no end time is known before anything is served (INFINITE); once served at
// 10, the end falls at 0 + 5000, so 4990 ms remain. The end is reported once, at 5000, and after
// it the answer is INFINITE again. In RefusedAgain, the refusal at 3000 moves the end to 8000, so
// at 5000 there are 3000 ms left once a connection is served.
const EpisodeCase kCases[] = {
    {"AFirstRefusalSaysItsLimit", {Refused(0, "no descriptor", true)}},
    {"TheSameLimitAgainInTheEpisodeIsNotSaid",
     {Refused(0, "no descriptor", true), Refused(10, "no descriptor", false), Refused(4000, "no descriptor", false)}},
    {"AnotherLimitInTheSameEpisodeIsSaidOnceToo",
     {Refused(0, "no descriptor", true), Refused(5, "no thread", true), Refused(6, "no thread", false)}},
    {"ServedThenQuietTheEndComesTheQuietTimeAfterTheLastRefusal",
     {Refused(0, "no descriptor", true), UntilEnd(5, INFINITE), Served(10), UntilEnd(10, kQuietMs - 10),
      Look(kQuietMs - 1, false), Look(kQuietMs, true), Look(kQuietMs + 1000, false), UntilEnd(kQuietMs + 1000, INFINITE)}},
    {"RefusedAgainSoonAfterAConnectionServedIsNotSaidAndPutsTheEndOff",
     {Refused(0, "no descriptor", true), Served(100), Refused(3000, "no descriptor", false), Look(kQuietMs, false),
      UntilEnd(kQuietMs, INFINITE), Served(3001), UntilEnd(kQuietMs, 3000), Look(3000 + kQuietMs, true)}},
    {"QuietWithNothingServedIsNoEndUntilAConnectionIsServed",
     {Refused(0, "no descriptor", true), Look(60000, false), UntilEnd(60000, INFINITE), Served(60000), Look(60000, true)}},
    {"TheSameLimitAfterTheEndIsSaidAgain",
     {Refused(0, "no descriptor", true), Served(1), Look(kQuietMs, true), Refused(kQuietMs + 1, "no descriptor", true),
      Refused(kQuietMs + 2, "no thread", true)}},
    {"ServingWithoutARefusalSaysNothing", {Served(0), Look(0, false), Look(60000, false), UntilEnd(60000, INFINITE)}},
    {"ASteadyOverloadSaysItsLimitOnceAndItsEndOnceAfterIt",
     Then(RefusingAndServingInTurn(0, 2000),
          {Served(2500), Look(1999 + kQuietMs - 1, false), Look(1999 + kQuietMs, true), Look(1999 + kQuietMs + 1, false)})},
};

class LimitEpisodeCases : public ::testing::TestWithParam<EpisodeCase> {};

TEST_P(LimitEpisodeCases, SaysEachLimitOnceAnEpisodeAndItsEndOnceServedForAWhile) {
  CLimitEpisode episode(kQuietMs);
  const Clock::time_point start = Clock::now();
  size_t index = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(index++) + " at " + std::to_string(step.atMs) + " ms");
    // Each step runs at its own simulated time, so milliseconds that pass while the test runs do
    // not change the answers.
    const Clock::time_point now = start + std::chrono::milliseconds(step.atMs);
    switch (step.kind) {
      case Step::kRefused: EXPECT_EQ(episode.Refused(step.limit, now), step.expected == 1) << step.limit; break;
      case Step::kServed: episode.Served(); break;
      case Step::kLook: EXPECT_EQ(episode.EndsNow(now), step.expected == 1); break;
      case Step::kUntilEnd: EXPECT_EQ(episode.MillisecondsUntilEnd(now), step.expected); break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, LimitEpisodeCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
