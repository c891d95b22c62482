// Transport, shuffle, repeat and volume actions on a zone playing on the null sound device, the ramps that
// answer only when the player says the ramp has ended, and the jukebox's ramp duration.
#include <gtest/gtest.h>

#include "jukebox/app/JukeboxApp.h"
#include "jukebox/player/StreamWindow.h"
#include "jukebox/remote/tests/ActionTestSupport.h"

namespace remote_test {
namespace {

class TransportActions : public JukeboxActions {
 protected:
  // Loads song songId into zone zone and starts it, and asserts that it is playing before the test
  // goes on.
  void Playing(int zone, LONG songId) {
    ASSERT_EQ(Zone(zone).LoadAndPlaySong(songId), 0);
    ASSERT_EQ(Zone(zone).GetState(), PLAYER_PLAYING);
  }
};

struct TransportCase {
  const char* action;
  LONG stateAfter;
};

// Each case starts from the state the case before left. PlayPause toggles, Rewind keeps the zone
// playing, and every button is answered at once, without waiting for the player.
TEST_F(TransportActions, TransportButtonsDriveThePlayingZone) {
  Playing(1, 2);
  const TransportCase cases[] = {{"XportPause", PLAYER_PAUSED}, {"XportPlay", PLAYER_PLAYING},
                                 {"XportPlayPause", PLAYER_PAUSED}, {"XportPlayPause", PLAYER_PLAYING},
                                 {"XportRewind", PLAYER_PLAYING}, {"XportStop", PLAYER_STOPPED}};
  for (const TransportCase& c : cases) {
    const Outcome outcome = Run(c.action, 1);
    EXPECT_EQ(outcome.code, 0) << c.action;
    EXPECT_EQ(outcome.message, "OK") << c.action;
    EXPECT_TRUE(outcome.completedAtOnce) << c.action;
    EXPECT_EQ(Zone(1).GetState(), c.stateAfter) << c.action;
  }
  // Only zone 1 was driven; zone 0 stays stopped.
  EXPECT_EQ(Zone(0).GetState(), PLAYER_STOPPED);
}

struct FailureCase {
  const char* action;
  int zone;
  long code;
  const char* message;
};

// Zone 0 has nothing loaded, so each button fails with its own message and code -2, except Stop.
// Zones -1, 3 and 4 are refused with -1 before any action runs.
TEST_F(TransportActions, AZoneWithNothingLoadedReportsEachButtonsFailure) {
  const FailureCase cases[] = {
      {"XportPlay", 0, -2, "Error occurred when playing the stream"},
      {"XportPause", 0, -2, "Error occurred when pausing the stream"},
      {"XportPlayPause", 0, -2, "Error occurred when toggling the stream"},
      {"XportRewind", 0, -2, "Error occurred when restarting the stream"},
      {"XportNext", 0, -2, "Error occurred when advancing the stream"},  // nothing to advance to
      {"XportStop", 0, 0, "OK"},  // a stopped zone stops without fault
      {"XportStop", 3, -1, "Invalid SubDevice"},
      {"SetShuffleOn", 3, -1, "Invalid SubDevice"},
      {"SetVolumeAbsolute", -1, -1, "Invalid SubDevice"},
      {"SetMuteToggle", 4, -1, "Invalid SubDevice"},
  };
  for (const FailureCase& c : cases) {
    const Outcome outcome = Run(c.action, c.zone);
    EXPECT_EQ(outcome.code, c.code) << c.action;
    EXPECT_EQ(outcome.message, c.message) << c.action;
  }
  EXPECT_EQ(Zone(0).GetState(), PLAYER_STOPPED);
}

struct ModeCase {
  const char* action;
  bool shuffle;
  bool repeat;
};

// Each case depends on the one before: On twice stays on, Toggle flips the mode, and repeat
// changes without touching shuffle. Zone 0 is not affected.
TEST_F(TransportActions, ShuffleAndRepeatModes) {
  const ModeCase cases[] = {{"SetShuffleOn", true, false},  {"SetShuffleOn", true, false},
                            {"SetShuffleToggle", false, false}, {"SetShuffleToggle", true, false},
                            {"SetRepeatOn", true, true},    {"SetRepeatToggle", true, false},
                            {"SetRepeatToggle", true, true}, {"SetRepeatOff", true, false},
                            {"SetShuffleOff", false, false}};
  for (const ModeCase& c : cases) {
    const Outcome outcome = Run(c.action, 2);
    EXPECT_EQ(outcome.message, "OK") << c.action;
    EXPECT_EQ(Zone(2).IsShuffle(), c.shuffle) << c.action;
    EXPECT_EQ(Zone(2).IsRepeat(), c.repeat) << c.action;
  }
  EXPECT_FALSE(Zone(0).IsShuffle());
}

struct VolumeCase {
  const char* action;
  std::vector<Arg> args;
  int volume;
  const char* newVolume;  // the NewVolume answer ("<absent>" when none comes back)
};

// Traced on zone 0: 70, then -10 gives 60, then +15 gives 75, then 500 is clamped to 100, then 40.
// The first mute toggle gives 0 and the second restores 40. Absolute with no Volume gives 0.
// NewVolume is answered only when it is passed as an out or inout argument.
TEST_F(TransportActions, VolumeActionsSetChangeAndMute) {
  const VolumeCase cases[] = {
      {"SetVolumeAbsolute", {In("Volume", "70")}, 70, "<absent>"},
      {"SetVolumeRelative", {In("Volume", "-10"), Out("NewVolume")}, 60, "60"},
      {"SetVolumeRelative", {In("Volume", "+15"), In("NewVolume", "1")}, 75, "<absent>"},
      {"SetVolumeRelative", {In("Volume", "500"), Out("NewVolume")}, 100, "100"},
      {"SetVolumeAbsolute", {In("Volume", "40")}, 40, "<absent>"},
      {"SetMuteToggle", {Out("NewVolume")}, 0, "0"},
      {"SetMuteToggle", {{"NewVolume", "inout", ""}}, 40, "40"},
      {"SetVolumeAbsolute", {}, 0, "<absent>"},  // without Volume the zone goes silent
  };
  for (const VolumeCase& c : cases) {
    const Outcome outcome = Run(c.action, 0, c.args);
    EXPECT_EQ(outcome.code, 0) << c.action;
    EXPECT_EQ(outcome.message, "OK") << c.action;
    EXPECT_EQ(Zone(0).GetVolume(), c.volume) << c.action;
    EXPECT_EQ(outcome.Value("NewVolume"), c.newVolume) << c.action;
  }
  // Zone 1 keeps its starting volume of 50.
  EXPECT_EQ(Zone(1).GetVolume(), 50);
}

// A volume that is not a whole number is refused and changes nothing (it used to be read as 0 or as
// its leading digits).
TEST_F(TransportActions, AVolumeThatIsNoNumberIsRefused) {
  Zone(0).SetVolume(70);
  // Trailing text, empty or blank text, an inner space and a value too big for the number type are
  // all refused by both actions. In each case the volume stays at 70.
  for (const char* text : {"abc", "40abc", "", " ", "4 0", "99999999999"}) {
    for (const char* action : {"SetVolumeAbsolute", "SetVolumeRelative"}) {
      const Outcome outcome = Run(action, 0, {In("Volume", text), Out("NewVolume")});
      EXPECT_EQ(outcome.code, -1) << action << " '" << text << "'";
      EXPECT_EQ(outcome.message, "Invalid Volume") << action << " '" << text << "'";
      EXPECT_EQ(Zone(0).GetVolume(), 70) << action << " '" << text << "'";
    }
  }
  // Whitespace around a whole number is accepted.
  EXPECT_EQ(Run("SetVolumeAbsolute", 0, {In("Volume", " 35 ")}).code, 0);
  EXPECT_EQ(Zone(0).GetVolume(), 35);
}

// Only 100 to 30000 is accepted. A refused or missing RampMS keeps the previous time, so 2500
// stays after the last case. Zone 9 is passed, yet the ramp time is set on the application, and
// every case answers at once.
TEST_F(TransportActions, RampTimeTakesOnlyValuesInItsRangeAndRefusesTheRest) {
  CJukeboxApp& app = *env.App();
  struct RampCase {
    const char* text;  // null: no RampMS at all
    long code;
    const char* message;
    int rampAfter;
  };
  const RampCase cases[] = {{"100", 0, "", 100},          {"50", -1, "Invalid RampMS", 100},
                            {"30001", -1, "Invalid RampMS", 100}, {"30000", 0, "", 30000},
                            {"abc", -1, "Invalid RampMS", 30000}, {"2500x", -1, "Invalid RampMS", 30000},
                            {"2500", 0, "", 2500},        {nullptr, -1, "Invalid RampMS", 2500}};
  for (const RampCase& c : cases) {
    const std::string label = c.text ? c.text : "(none)";
    const std::vector<Arg> args = c.text ? std::vector<Arg>{In("RampMS", c.text)} : std::vector<Arg>{};
    const Outcome outcome = Run("SetVolumeRampTime", 9, args);
    EXPECT_EQ(outcome.code, c.code) << label;
    // On success the message is empty, not "OK".
    EXPECT_EQ(outcome.message, c.message) << label;
    EXPECT_TRUE(outcome.completedAtOnce) << label;
    EXPECT_EQ(app.GetVolumeRampTime(), c.rampAfter) << label;
  }
}

TEST_F(TransportActions, RampsAnswerWhenThePlayerHasFinishedThem) {
  // A 100 ms ramp lets the loop below finish quickly.
  ASSERT_EQ(Run("SetVolumeRampTime", 0, {In("RampMS", "100")}).code, 0);
  Playing(0, 1);
  Zone(0).SetVolume(40);
  Outcome outcome = Run("SetVolumeRampDown", 0);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.message, "OK");
  EXPECT_FALSE(outcome.completedAtOnce);  // the player completes it
  // PumpUntil keeps running until the player reports the ramp as done; the action's answer is
  // counted as one player completion.
  ASSERT_TRUE(PumpUntil([&] { return !Zone(0).IsRamping(); }));
  EXPECT_EQ(Zone(0).GetVolume(), 0);
  EXPECT_EQ(TakePlayerCompletions(), 1);
  outcome = Run("SetVolumeRampUp", 0);
  EXPECT_FALSE(outcome.completedAtOnce);
  ASSERT_TRUE(PumpUntil([&] { return !Zone(0).IsRamping(); }));
  // The ramp up returns to 40, the volume the ramp down started from, not to full volume.
  EXPECT_EQ(Zone(0).GetVolume(), 40);  // back to where the ramp down started
  EXPECT_EQ(TakePlayerCompletions(), 1);
  // A ramp with nothing to do is completed by the player all the same.
  Zone(1).SetVolume(0);
  outcome = Run("SetVolumeRampDown", 1);
  EXPECT_FALSE(outcome.completedAtOnce);
  EXPECT_EQ(TakePlayerCompletions(), 1);
  // A bad zone answers at once, with the ramp's own message for both directions.
  for (const char* action : {"SetVolumeRampUp", "SetVolumeRampDown"}) {
    outcome = Run(action, 3);
    EXPECT_EQ(outcome.code, -1) << action;
    EXPECT_EQ(outcome.message, "Error when ramping volume up") << action;
    EXPECT_TRUE(outcome.completedAtOnce) << action;
  }
  EXPECT_EQ(TakePlayerCompletions(), 0);
}

// A missing PluginName is refused first, so zone 0 and bad zone 5 get the same message.
TEST_F(TransportActions, InitialPluginNeedsItsNameBeforeTheZoneIsLookedAt) {
  const FailureCase cases[] = {
      {"SetInitialDXPlugin", 0, -1, "Error when setting initial DX audio plugin"},  // no PluginName
      {"SetInitialDXPlugin", 5, -1, "Error when setting initial DX audio plugin"},  // no PluginName, bad zone
  };
  for (const FailureCase& c : cases) {
    const Outcome outcome = Run(c.action, c.zone);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.message, c.message);
  }
  // Even with a name, zone 5 is refused with that same message, and zone 0 gains no plug-in.
  Outcome outcome = Run("SetInitialDXPlugin", 5, {In("PluginName", "Mono Amplifier")});
  EXPECT_EQ(outcome.code, -1);
  EXPECT_EQ(outcome.message, "Error when setting initial DX audio plugin");
  auto* local = dynamic_cast<CStreamWindow*>(&Zone(0));
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(local->GetPluginNames().empty());
  // A name no plug-in has would be kept and never make a filter.
  outcome = Run("SetInitialDXPlugin", 0, {In("PluginName", "Amplifier")});
  EXPECT_EQ(outcome.code, -1);
  EXPECT_EQ(outcome.message, "Unknown audio plugin");
  EXPECT_TRUE(local->GetPluginNames().empty());
  outcome = Run("SetInitialDXPlugin", 0, {In("PluginName", "Mono Amplifier")});
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.message, "OK");
  EXPECT_EQ(local->GetPluginNames(), std::vector<CString>{"Mono Amplifier"});
}

}  // namespace
}  // namespace remote_test
