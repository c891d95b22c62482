// Every action of the table through the control port: curl POSTs each action document to the running
// jukebox, xmllint checks each reply, and the answer and the action's effect on the zones and the song
// database are checked. One jukebox runs the whole table, so each row starts from what the rows before
// it left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "dblib/QHDb.h"
#include "platform/dao/Dao.h"
#include "jukebox/app/JukeboxApp.h"
#include "jukebox/remote/ActionArgumentTable.h"
#include "jukebox/remote/RemoteActionIds.h"
#include "jukebox/remote/RemoteControl.h"
#include "netlib/DeviceDescription.h"
#include "jukebox/remote/tests/ActionTestSupport.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "platform/core/testing/RunShell.h"
#include "platform/ui/MessageBox.h"

namespace remote_test {
namespace {

using Rows = std::vector<std::string>;

class HttpActions : public JukeboxActions {
 protected:
  void SetUp() override {
    overHttp = true;
    JukeboxActions::SetUp();
    // Device 2 of the project file: the one a subscription may name.
    subscriber.SetProjectInfo(2, "Panel", "Bar panel", "uid-2", "127.0.0.1", 9, "");
    static_cast<CRemoteControl*>(Master().GetRemotePort())->Events().SetDeviceLookup(
        [this](LONG number) { return number == 2 ? &subscriber : nullptr; });
  }
  CDeviceDescription subscriber;
  // What a refused request must leave as it was: each zone's state, song, list and volume, the stored
  // songs, the ramp time, the subscriptions and the saved play lists.
  std::string State() {
    PumpUntil([&] { return !Zone(0).IsLoading() && !Zone(1).IsLoading() && !Zone(2).IsLoading(); });
    std::string state;
    for (int zone = 0; zone < 3; ++zone) {
      state += "zone " + std::to_string(zone) + ": " + std::to_string(Zone(zone).GetState()) + " song " +
               std::to_string(Zone(zone).GetCurrentSongId()) + " volume " + std::to_string(Zone(zone).GetVolume()) +
               " list";
      for (LONG id : Queue(zone)) state += " " + std::to_string(id);
      state += "\n";
    }
    for (LONG id = 1; id <= static_cast<LONG>(Library().size()); ++id) {
      const tSong song = StoredSong(id);
      state += "song " + std::to_string(id) + ": " + song.SongName.str() + " / " + song.SongArtist.str() + " / " +
               song.SongAlbumName.str() + " / " + song.SongPrimaryGenre.str() + "\n";
    }
    state += "ramp " + std::to_string(env.App()->GetVolumeRampTime()) + ", subscriptions " +
             std::to_string(static_cast<CRemoteControl*>(Master().GetRemotePort())->Subscriptions()->Count()) +
             ", play list Numbers:";
    for (LONG id : PlaylistSongs("Numbers")) state += " " + std::to_string(id);
    return state;
  }
  // The library's reason an answer gives after its failure text ("<failure>: <reason>"); empty (a failure
  // of the test) when the message is not so.
  static std::string LibraryReasonOf(const Outcome& outcome, const std::string& failure) {
    const std::string head = failure + ": ";
    EXPECT_EQ(outcome.message.substr(0, head.size()), head) << outcome.message;
    if (outcome.message.size() <= head.size() || outcome.message.compare(0, head.size(), head) != 0) return "";
    return outcome.message.substr(head.size());
  }
  // The jukebox's log lines that hold `text`.
  int LinesSaying(const std::string& text) {
    const std::string log = env.LogText();
    int lines = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++lines;
    return lines;
  }
  // Deletes the sound file of a song of the library, so that the song cannot start.
  void RemoveSongFile(LONG songId) {
    const std::string file = env.Sandbox().HostPath("D/Music/" + Library()[static_cast<size_t>(songId - 1)].file);
    ASSERT_TRUE(std::filesystem::remove(file)) << file;
  }
  std::vector<LONG> Queue(int zone) {
    PumpUntil([&] { return !Zone(zone).IsLoading(); });
    std::vector<LONG> ids;
    for (int i = 0; i < Zone(zone).GetSongCount(); ++i) ids.push_back(Zone(zone).GetQueuedSong(i)->SongID);
    return ids;
  }
};

struct HttpCase {
  const char* action;
  int subDevice;
  std::vector<Arg> args;
  long code;
  const char* message;
  std::map<std::string, std::string> values;
  std::map<std::string, Rows> lists;
  std::function<void()> effect;
};

TEST_F(HttpActions, EveryActionOfTheTableAnswersAndActs) {
  auto state = [this](int zone, LONG expected) {
    return [this, zone, expected] { EXPECT_EQ(Zone(zone).GetState(), expected) << "zone " << zone; };
  };
  auto playing = [this](int zone, LONG songId) {
    return [this, zone, songId] { EXPECT_EQ(Zone(zone).GetCurrentSongId(), songId) << "zone " << zone; };
  };
  auto queue = [this](int zone, std::vector<LONG> ids) {
    return [this, zone, ids] { EXPECT_EQ(Queue(zone), ids) << "zone " << zone; };
  };
  auto volume = [this](int zone, int percent) {
    return [this, zone, percent] { EXPECT_EQ(Zone(zone).GetVolume(), percent) << "zone " << zone; };
  };
  auto current = [this](int zone) { return [this, zone] { EXPECT_EQ(Master().GetCurrentZone(), zone); }; };
  const Rows searchOuts = {"SearchResultsText", "SearchResultsID", "SearchResultsCount"};
  auto withOuts = [](std::vector<Arg> args, const Rows& outs) {
    for (const std::string& name : outs) args.push_back(Out(name));
    return args;
  };

  const HttpCase cases[] = {
      // ---- Songs and play lists ----
      {"SongLoadPlay", 0, {In("SongID", "1")}, 0, "OK", {}, {}, playing(0, 1)},
      {"SongLoadPlay", 0, {}, -1, "Invalid SongID", {}, {}, playing(0, 1)},
      {"SongAddToCurrentPlaylist", 1, {In("SongID", "3"), Out("CurrentSongCount")}, 0, "OK",
       {{"CurrentSongCount", "1"}}, {}, nullptr},
      {"SongAddToCurrentPlaylist", 1, {In("SongID", "5"), Out("CurrentSongCount")}, 0, "OK",
       {{"CurrentSongCount", "2"}}, {}, queue(1, {3, 5})},
      {"SongLoadByIndex", 1, {In("SongIndex", "1")}, 0, "OK", {}, {}, playing(1, 5)},
      {"SongLoadPrevFromCurrentPlaylist", 1, {}, 0, "OK", {}, {}, playing(1, 3)},
      {"SongLoadNextFromCurrentPlaylist", 1, {}, 0, "OK", {}, {}, playing(1, 5)},
      {"CurrentPlaylistLoadAllPending", 1, {}, 0, "OK", {}, {}, queue(1, {3, 5})},
      {"SongLoadByGenre", 2, {In("Genre", "Jazz")}, 0, "OK", {}, {}, queue(2, {1, 2})},
      {"SongLoadByArtist", 2, {In("Artist", "Bela Quint")}, 0, "OK", {}, {}, queue(2, {3, 4})},
      {"SongLoadByAlbum", 2, {In("Album", "Dust"), In("Artist", "Bela Quint")}, 0, "OK", {}, {}, queue(2, {4})},
      {"SongAddToSavedPlaylist", 0, {In("SongNumber", "2"), In("PlaylistName", "Rock & Roll"),
       In("NewPlaylistFlag", "1")}, 0, "OK", {}, {},
       [this] { EXPECT_EQ(PlaylistSongs("Rock & Roll"), std::vector<LONG>{2}); }},
      {"SongAddToSavedPlaylist", 0, {In("SongNumber", "4"), In("PlaylistName", "Nowhere")}, -1,
       "Invalid PlaylistName", {}, {}, [this] { EXPECT_TRUE(PlaylistSongs("Nowhere").empty()); }},
      {"SongLoadByPlaylist", 2, {In("Playlist", "Rock & Roll")}, 0, "OK", {}, {}, queue(2, {2})},
      {"SongUpdate", 0, {In("SongNumber", "6"), In("SongName", "Fern & <Light>"), In("SongArtist", "Cora Vale"),
       In("SongAlbum", "Green \"Room\""), In("SongGenre", "Pop"), In("SongYear", "2001")}, 0, "OK", {}, {},
       [this] {
         const tSong song = StoredSong(6);
         EXPECT_EQ(song.SongName, "Fern & <Light>");
         EXPECT_EQ(song.SongAlbumName, "Green \"Room\"");
         EXPECT_EQ(song.SongDate, COleDateTime(2001, 1, 1, 0, 0, 0));
       }},
      {"SongUpdate", 0, {In("SongNumber", "6"), In("SongName", "X"), In("SongYear", "2O01")}, -1,
       "Error when updating song", {}, {}, [this] { EXPECT_EQ(StoredSong(6).SongName, "Fern & <Light>"); }},
      {"CurrentPlaylistClear", 2, {}, 0, "OK", {}, {}, queue(2, {})},
      // ---- Search results ----
      {"SearchResultsByGenre", 0, withOuts({In("Genre", "Pop"), In("RowCount", "1")}, searchOuts), 0, "OK",
       {{"SearchResultsCount", "2"}}, {{"SearchResultsText", {"Echo Hill (Cora Vale)"}}, {"SearchResultsID", {"5"}}},
       nullptr},
      {"SearchResultsScrollToIndex", 0, withOuts({In("RowIndex", "1")}, {"SearchResultsText", "SearchResultsID"}), 0,
       "OK", {}, {{"SearchResultsText", {"Fern & <Light> (Cora Vale)"}}, {"SearchResultsID", {"6"}}}, nullptr},
      {"SearchResultsByArtist", 0, withOuts({In("Artist", "Ada Brook")}, searchOuts), 0, "OK",
       {{"SearchResultsCount", "2"}}, {{"SearchResultsID", {"1", "2"}}}, nullptr},
      {"SearchResultsByAlbum", 0, withOuts({In("Album", "Harbour Lights"), In("Artist", "Ada Brook")}, searchOuts), 0,
       "OK", {{"SearchResultsCount", "2"}}, {{"SearchResultsID", {"1", "2"}}}, nullptr},
      {"SearchResultsByPlaylist", 0, withOuts({In("Playlist", "Rock & Roll")}, searchOuts), 0, "OK",
       {{"SearchResultsCount", "1"}}, {{"SearchResultsID", {"2"}}}, nullptr},
      {"SearchResultsByCustomCriteria", 0, withOuts({In("Artist", "Bela Quint")}, {"SearchResultsText", "SearchResultsID"}),
       0, "OK", {}, {{"SearchResultsID", {"3", "4"}}}, nullptr},
      {"SearchResultsByArtistAlbum", 0,
       withOuts({In("SearchCriteria", "O'B")}, {"SearchResultsText", "SearchArtistsText", "SearchArtistCount", "SearchResultsCount"}),
       0, "OK", {{"SearchResultsCount", "1"}},
       {{"SearchResultsText", {"O'Brien Sessions"}}, {"SearchArtistsText", {"Bela Quint"}}, {"SearchArtistCount", {"1"}}},
       nullptr},
      // ---- Transport, modes and volume (zone 0 plays song 1) ----
      {"XportPause", 0, {}, 0, "OK", {}, {}, state(0, PLAYER_PAUSED)},
      {"XportPlay", 0, {}, 0, "OK", {}, {}, state(0, PLAYER_PLAYING)},
      {"XportPlayPause", 0, {}, 0, "OK", {}, {}, state(0, PLAYER_PAUSED)},
      {"XportRewind", 0, {}, 0, "OK", {}, {}, playing(0, 1)},
      {"XportStop", 0, {}, 0, "OK", {}, {}, state(0, PLAYER_STOPPED)},
      {"XportNext", 0, {}, 0, "OK", {}, {}, nullptr},
      {"XportPlay", 3, {}, -1, "Invalid SubDevice", {}, {}, nullptr},
      {"SetShuffleOn", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_TRUE(Zone(0).IsShuffle()); }},
      {"SetShuffleOff", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_FALSE(Zone(0).IsShuffle()); }},
      {"SetShuffleToggle", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_TRUE(Zone(0).IsShuffle()); }},
      {"SetRepeatOn", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_TRUE(Zone(0).IsRepeat()); }},
      {"SetRepeatOff", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_FALSE(Zone(0).IsRepeat()); }},
      {"SetRepeatToggle", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_TRUE(Zone(0).IsRepeat()); }},
      {"SetVolumeAbsolute", 0, {In("Volume", "60")}, 0, "OK", {}, {}, volume(0, 60)},
      {"SetVolumeRelative", 0, {In("Volume", "-10"), Out("NewVolume")}, 0, "OK", {{"NewVolume", "50"}}, {}, volume(0, 50)},
      {"SetMuteToggle", 0, {Out("NewVolume")}, 0, "OK", {{"NewVolume", "0"}}, {}, volume(0, 0)},
      {"SetMuteToggle", 0, {Out("NewVolume")}, 0, "OK", {{"NewVolume", "50"}}, {}, volume(0, 50)},
      {"SetVolumeRampTime", 0, {In("RampMS", "100")}, 0, "", {}, {},
       [this] { EXPECT_EQ(env.App()->GetVolumeRampTime(), 100); }},
      // The answer comes only once the ramp has ended.
      {"SetVolumeRampDown", 0, {}, 0, "OK", {}, {}, volume(0, 0)},
      {"SetVolumeRampUp", 0, {}, 0, "OK", {}, {}, volume(0, 50)},
      {"SetVolumeRampUp", 3, {}, -1, "Error when ramping volume up", {}, {}, nullptr},
      {"SetInitialDXPlugin", 0, {In("PluginName", "Mono Amplifier")}, 0, "OK", {}, {}, nullptr},
      {"SetInitialDXPlugin", 0, {}, -1, "Error when setting initial DX audio plugin", {}, {}, nullptr},
      // ---- Remote keys (zone 1 holds songs 3 and 5, playing 5) ----
      {"IRStream2", 0, {}, 0, "OK", {}, {}, current(1)},
      {"IRPause", 0, {}, 0, "OK", {}, {}, state(1, PLAYER_PAUSED)},
      {"IRPlay", 0, {}, 0, "OK", {}, {}, state(1, PLAYER_PLAYING)},
      {"IRPrev", 0, {}, 0, "OK", {}, {}, playing(1, 3)},
      {"IRNext", 0, {}, 0, "OK", {}, {}, playing(1, 5)},
      {"IRCursorDown", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRCursorSelect", 0, {}, 0, "OK", {}, {}, playing(1, 5)},
      {"IRVolUp", 0, {}, 0, "OK", {}, {}, volume(1, 55)},
      {"IRVolDn", 0, {}, 0, "OK", {}, {}, volume(1, 50)},
      {"IRMute", 0, {}, 0, "OK", {}, {}, volume(1, 0)},
      {"IRMute", 0, {}, 0, "OK", {}, {}, volume(1, 50)},
      {"IRShuffle", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_TRUE(PumpUntil([this] { return Zone(1).IsShuffle(); }, 2000)); }},
      {"IRRepeat", 0, {}, 0, "OK", {}, {}, [this] { EXPECT_TRUE(PumpUntil([this] { return Zone(1).IsRepeat(); }, 2000)); }},
      {"IRNextSong", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRPrevSong", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRPlaylist", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRGenre", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRArtist", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRAlbum", 0, {}, 0, "OK", {}, {}, nullptr},
      {"IRStop", 0, {}, 0, "OK", {}, {}, state(1, PLAYER_STOPPED)},
      {"IRChUp", 0, {}, 0, "OK", {}, {}, current(2)},
      {"IRChUp", 0, {}, 0, "OK", {}, {}, current(2)},
      {"IRChDn", 0, {}, 0, "OK", {}, {}, current(1)},
      {"IRStream3", 0, {}, 0, "OK", {}, {}, current(2)},
      {"IRStream4", 0, {}, -1, "Invalid Stream Number", {}, {}, current(2)},
      {"IRStream5", 0, {}, -1, "Invalid Stream Number", {}, {}, nullptr},
      {"IRStream6", 0, {}, -1, "Invalid Stream Number", {}, {}, nullptr},
      {"IRStream7", 0, {}, -1, "Invalid Stream Number", {}, {}, nullptr},
      {"IRStream8", 0, {}, -1, "Invalid Stream Number", {}, {}, nullptr},
      {"IRStream1", 0, {}, 0, "OK", {}, {}, current(0)},
      {"IRCursorLeft", 0, {}, -3, "Illegal actionName entered", {}, {}, nullptr},
      {"IRCursorRight", 0, {}, -3, "Illegal actionName entered", {}, {}, nullptr},
      {"IRCursorExit", 0, {}, -3, "Illegal actionName entered", {}, {}, nullptr},
      {"SongLoadPlay", 2, {In("SongID", "4")}, 0, "OK", {}, {}, state(2, PLAYER_PLAYING)},
      {"IRPower", 0, {}, 0, "OK", {}, {},
       [this] {
         EXPECT_TRUE(PumpUntil([this] { return Zone(2).GetState() == PLAYER_STOPPED; }, 2000));
         for (int zone = 0; zone < 3; ++zone) EXPECT_EQ(Zone(zone).GetState(), PLAYER_STOPPED) << zone;
       }},
      // ---- Queries and services ----
      {"SongLoadPlay", 2, {In("SongID", "6")}, 0, "OK", {}, {}, nullptr},
      {"QryStreamState", 2, withOuts({}, {"SongNumber", "SongName", "SongAlbum", "StreamName", "StreamState", "StreamShuffle", "CurVolume"}),
       0, "OK",
       {{"SongNumber", "6"}, {"SongName", "Fern & <Light>"}, {"SongAlbum", "Green \"Room\""}, {"StreamName", "Patio & Deck"},
        {"StreamState", "PLAYING"}, {"StreamShuffle", ""}, {"CurVolume", "50"}},
       {}, nullptr},
      {"QrySongInfo", 2, withOuts({}, {"SongNumber", "SongYear", "SongGenre"}), 0, "OK",
       {{"SongNumber", "6"}, {"SongYear", "2001"}, {"SongGenre", "Pop"}}, {}, nullptr},
      {"QryGenreList", 0, {Out("GenreList")}, 0, "", {}, {{"GenreList", {"Jazz", "Pop", "Rock"}}}, nullptr},
      {"QryGenreListCount", 0, {Out("GenreList"), Out("GenreCount")}, 0, "", {},
       {{"GenreList", {"Jazz", "Pop", "Rock"}}, {"GenreCount", {"2", "2", "2"}}}, nullptr},
      {"QryPlaylist", 0, {Out("PlayList")}, 0, "", {}, {{"PlayList", {"Rock & Roll"}}}, nullptr},
      {"QryPlaylistCount", 0, {Out("PlayList"), Out("PlayCount")}, 0, "", {},
       {{"PlayList", {"Rock & Roll"}}, {"PlayCount", {"1"}}}, nullptr},
      {"QryStreamSelection", 0, {Out("CurrentSelection")}, 0, "OK", {{"CurrentSelection", "CUSTOM SEARCH"}}, {},
       nullptr},
      {"QryCurrentPlaylist", 1, withOuts({}, {"CurrentSearchResultsText", "CurrentSearchResultsID", "CurrentSearchResultsTotal"}),
       0, "OK", {{"CurrentSearchResultsTotal", "2"}},
       {{"CurrentSearchResultsText", {"Bright Morning (Bela Quint)", "Echo Hill (Cora Vale)"}},
        {"CurrentSearchResultsID", {"3", "5"}}},
       nullptr},
      {"QryCurrentPlaylistCount", 1, {Out("SearchListCount")}, 0, "", {{"SearchListCount", "2"}}, {}, nullptr},
      {"QryStreamList", 0, {Out("StreamList")}, 0, "OK", {}, {{"StreamList", {"Bar", "Lounge", "Patio & Deck"}}}, nullptr},
      {"SvcQryVersion", 0, {Out("SvcPgmName"), Out("SvcPgmVersion")}, 0, "OK",
       {{"SvcPgmName", "tonebarn.exe"}, {"SvcPgmVersion", env.App()->GetVersionText().GetString()}}, {}, nullptr},
      {"SvcQryAuthor", 0, {Out("SvcAuthor")}, 0, "OK", {{"SvcAuthor", "Tallowmere"}}, {}, nullptr},
      {"SvcSubscribe", 0, {In("NotificationDevice", "2"), In("NotificationEvent", "SongPosChanged"), Out("SubscriptionID")},
       0, "OK", {{"SubscriptionID", "1"}}, {}, nullptr},
      {"SvcSubscribe", 0, {In("NotificationDevice", "0"), In("NotificationEvent", "SongPosChanged"), Out("SubscriptionID")},
       -1, "Subscription notification failed", {{"SubscriptionID", "-1"}}, {}, nullptr},
      {"SvcSubscribe", 0, {In("NotificationDevice", "7"), In("NotificationEvent", "SongPosChanged"), Out("SubscriptionID")},
       -1, "Subscription notification failed", {{"SubscriptionID", "-1"}}, {}, nullptr},
      {"SvcUnsubscribe", 0, {In("SubscriptionID", "99")}, -1, "Unsubscribe failed", {}, {}, nullptr},
      {"SvcUnsubscribe", 0, {In("SubscriptionID", "1")}, 0, "OK", {}, {}, nullptr},
      {"SvcUnsubscribe", 0, {In("SubscriptionID", "0")}, -1, "Unsubscribe failed", {}, {}, nullptr},
      {"NoSuchAction", 0, {}, -3, "Illegal actionName entered", {}, {}, nullptr},
  };
  std::set<std::string> covered;
  for (const HttpCase& c : cases) {
    const Outcome outcome = Run(c.action, c.subDevice, c.args);
    covered.insert(c.action);
    EXPECT_EQ(outcome.code, c.code) << c.action;
    EXPECT_EQ(outcome.message, c.message) << c.action;
    for (const auto& [name, value] : c.values) EXPECT_EQ(outcome.Value(name), value) << c.action << " " << name;
    for (const auto& [name, items] : c.lists) EXPECT_EQ(outcome.List(name), items) << c.action << " " << name;
    if (c.effect) c.effect();
    if (HasFailure()) {
      ADD_FAILURE() << "stopped after " << c.action << "; reply: " << LastReply() << "\nthe jukebox's log:\n"
                    << env.LogText();
      return;
    }
  }
  // The table holds every named action but the shut-down, which has a test of its own.
  for (int id = 0; id < ACTION_UNKNOWN; ++id) {
    const CString name = RemoteActionName(id);
    if (name.IsEmpty() || id == ACTION_SVC_SHUTDOWN) continue;
    EXPECT_TRUE(covered.contains(name.GetString())) << name.GetString();
  }
}

// Requests that did nothing, or something other than asked, and were answered 0 "OK": each is refused
// through the port with its family's code, and the zones stay as they were.
TEST_F(HttpActions, RequestsThatWouldDoNothingAreRefusedWithTheirCode) {
  ASSERT_EQ(Run("SongLoadByGenre", 1, {In("Genre", "Rock")}).code, 0);
  ASSERT_EQ(Queue(1), (std::vector<LONG>{3, 4}));
  Zone(1).SetVolume(30);
  const LONG firstSong = Zone(1).GetCurrentSongId();
  const RefusedCase cases[] = {
      {"no such genre", "SongLoadByGenre", 1, {In("Genre", "Polka")}, -2, "No song matches the selection"},
      {"no such artist", "SongLoadByArtist", 1, {In("Artist", "Nobody"), In("SortByAlbum", "N")}, -2,
       "No song matches the selection"},
      {"album of another artist", "SongLoadByAlbum", 1, {In("Album", "Harbour Lights"), In("Artist", "Cora Vale")}, -2,
       "No song matches the selection"},
      {"no such playlist", "SongLoadByPlaylist", 1, {In("Playlist", "Jazz")}, -2, "No song matches the selection"},
      {"index not a number", "SongLoadByIndex", 1, {In("SongIndex", "abc")}, -1, "Invalid Song Index"},
      {"volume not a number", "SetVolumeAbsolute", 1, {In("Volume", "abc")}, -1, "Invalid Volume"},
      {"change not a number", "SetVolumeRelative", 1, {In("Volume", "5%")}, -1, "Invalid Volume"},
      {"ramp time below its range", "SetVolumeRampTime", 1, {In("RampMS", "1")}, -1, "Invalid RampMS"},
      {"ramp time above its range", "SetVolumeRampTime", 1, {In("RampMS", "30001")}, -1, "Invalid RampMS"},
      {"no ramp time", "SetVolumeRampTime", 1, {}, -1, "Invalid RampMS"},
      {"no such plug-in", "SetInitialDXPlugin", 1, {In("PluginName", "Jazz")}, -1, "Unknown audio plugin"},
      {"device not in the project", "SvcSubscribe", 0,
       {In("NotificationDevice", "7"), In("NotificationEvent", "SongChanged")}, -1, "Subscription notification failed"},
      {"no such subscription", "SvcUnsubscribe", 0, {In("SubscriptionID", "99")}, -1, "Unsubscribe failed"},
      // Zone 0 never had a song.
      {"nothing to advance to", "XportNext", 0, {}, -2, "Error occurred when advancing the stream"},
  };
  const int rampTime = env.App()->GetVolumeRampTime();
  for (const RefusedCase& c : cases) {
    const Outcome outcome = Run(c.action, c.subDevice, c.args);
    EXPECT_EQ(outcome.code, c.code) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
    EXPECT_EQ(Queue(1), (std::vector<LONG>{3, 4})) << c.label;
    EXPECT_EQ(Zone(1).GetSelectionName(), "GENRE: Rock") << c.label;
    EXPECT_EQ(Zone(1).GetCurrentSongId(), firstSong) << c.label;
    EXPECT_EQ(Zone(1).GetVolume(), 30) << c.label;
    EXPECT_EQ(env.App()->GetVolumeRampTime(), rampTime) << c.label;
    EXPECT_EQ(static_cast<CRemoteControl*>(Master().GetRemotePort())->Subscriptions()->Count(), 0) << c.label;
  }
  EXPECT_EQ(Zone(0).GetSongCount(), 0);
  EXPECT_EQ(env.boxes.size(), 0u) << jukebox::test::BoxTexts(env.boxes);  // nothing failed: nobody is told so
}

// The values that are no whole number in 32 bits; each was once read by its leading digits or as 0.
const char* const kNotWholeNumbers[] = {"3.7", "1e3", "2abc", "4,5", "", "99999999999"};

// The answer each number argument of the action table gives for a value it refuses.
const std::map<std::string, std::string> kNumberRefusals = {
    {"SongLoadPlay.SongID", "Invalid SongID"},
    {"SongLoadByIndex.SongIndex", "Invalid Song Index"},
    {"SongAddToCurrentPlaylist.SongID", "Invalid SongID"},
    {"SongUpdate.SongNumber", "Error when updating song"},
    {"SongAddToSavedPlaylist.SongNumber", "Illegal SongID for update"},
    {"SearchResultsScrollToIndex.RowIndex", "Invalid RowIndex"},
    {"SearchResultsScrollToIndex.RowCount", "Invalid RowCount"},
    {"SearchResultsByGenre.RowCount", "Invalid RowCount"},
    {"SearchResultsByArtist.RowCount", "Invalid RowCount"},
    {"SearchResultsByAlbum.RowCount", "Invalid RowCount"},
    {"SearchResultsByPlaylist.RowCount", "Invalid RowCount"},
    {"SearchResultsByCustomCriteria.RowCount", "Invalid RowCount"},
    {"SetVolumeAbsolute.Volume", "Invalid Volume"},
    {"SetVolumeRelative.Volume", "Invalid Volume"},
    {"SetVolumeRampTime.RampMS", "Invalid RampMS"},
    {"SvcSubscribe.NotificationDevice", "Subscription notification failed"},
    {"SvcUnsubscribe.SubscriptionID", "Unsubscribe failed"},
    {"QryCurrentPlaylist.RowIndex", "Invalid RowIndex"},
    {"QryCurrentPlaylist.RowCount", "Invalid RowCount"},
};

// A request of `row`'s action with `value` in `row`'s argument; every other argument of the action is one
// it would act on (a real song, play list, device and event), and every out argument is asked for, so
// that a number misread would show in what the action did.
std::vector<Arg> NumberRequest(const ActionArgumentRow& row, const std::string& value) {
  const std::map<std::string, std::string> others = {
      {"SongName", "Changed"}, {"SongArtist", "Changed"}, {"SongAlbum", "Changed"}, {"SongGenre", "Rock"},
      {"SongYear", "2001"},    {"PlaylistName", "Numbers"}, {"NewPlaylistFlag", "1"}, {"Genre", "Pop"},
      {"Artist", "Cora Vale"}, {"Album", "100% Pure"},    {"NotificationEvent", "SongChanged"},
      {"RowIndex", "0"},       {"RowCount", "2"}};
  std::vector<Arg> args;
  for (const ActionArgumentRow& other : ActionArgumentTable()) {
    if (std::string(other.action) != row.action) continue;
    if (std::string(other.name) == row.name)
      args.push_back(In(other.name, value));
    else if (other.way == ArgumentWay::Out)
      args.push_back(Out(other.name));
    else if (auto found = others.find(other.name); found != others.end())
      args.push_back(In(other.name, found->second));
  }
  return args;
}

// Every number argument of the action table takes a whole number only: a value the C run-time would read
// by its leading digits ("3.7" as song 3) or as 0 is refused -1 with its action's refusal, and nothing is
// done (a subDevice that is no whole number names no zone); blanks around a number are the document's
// layout, so " 3" is answered as "3" is.
TEST_F(HttpActions, EveryNumberArgumentTakesAWholeNumberOnly) {
  QueueSongs(0, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(Run("SvcSubscribe", 0, {In("NotificationDevice", "2"), In("NotificationEvent", "SongChanged")}).code, 0);
  ASSERT_EQ(Run("XportStop", 0).code, 0);
  std::string before = State();
  std::vector<const ActionArgumentRow*> numbers;
  for (const ActionArgumentRow& row : ActionArgumentTable())
    if (row.way == ArgumentWay::In && std::string(row.type) == "i4") numbers.push_back(&row);
  ASSERT_EQ(numbers.size(), kNumberRefusals.size()) << "a number argument without its refusal in the test";
  for (const ActionArgumentRow* row : numbers) {
    const std::string label = std::string(row->action) + "." + row->name;
    ASSERT_TRUE(kNumberRefusals.contains(label)) << label;
    for (const char* value : kNotWholeNumbers) {
      const Outcome outcome = Run(row->action, 0, NumberRequest(*row, value));
      EXPECT_EQ(outcome.code, -1) << label << " = \"" << value << "\"";
      EXPECT_EQ(outcome.message, kNumberRefusals.at(label)) << label << " = \"" << value << "\"";
      const std::string after = State();
      EXPECT_EQ(after, before) << label << " = \"" << value << "\"";
      before = after;  // each request that acted is told once
    }
  }
  // The zone an action names is a number of the request too.
  for (const char* zone : kNotWholeNumbers) {
    std::string document = ActionDocument("SongLoadPlay", 0, {In("SongID", "2")});
    const std::string named = "<subDevice>0</subDevice>";
    document.replace(document.find(named), named.size(), std::string("<subDevice>") + zone + "</subDevice>");
    auto answer = PostActionDocument(Port(), document, false);
    ASSERT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::string reply = answer.get();
    Outcome outcome;
    ASSERT_TRUE(ReadResponse(reply, outcome)) << reply;
    EXPECT_EQ(outcome.code, -1) << "subDevice \"" << zone << "\"";
    EXPECT_EQ(outcome.message, "Invalid SubDevice") << "subDevice \"" << zone << "\"";
    EXPECT_EQ(State(), before) << "subDevice \"" << zone << "\"";
  }
  for (const ActionArgumentRow* row : numbers) {
    const std::string label = std::string(row->action) + "." + row->name;
    const Outcome plain = Run(row->action, 0, NumberRequest(*row, "3"));
    const Outcome blank = Run(row->action, 0, NumberRequest(*row, " 3"));
    EXPECT_EQ(blank.code, plain.code) << label;
    EXPECT_EQ(blank.message, plain.message) << label;
  }
}

// A volume the request sets is clamped to 0..100 and a step saturates there, from either end of what a
// whole number can hold; the port serves on.
TEST_F(HttpActions, AVolumeOutOfItsRangeIsClampedAndAStepSaturates) {
  struct VolumeCase {
    const char* action;
    const char* volume;
    int expected;
  };
  const VolumeCase cases[] = {
      {"SetVolumeAbsolute", "150", 100},         {"SetVolumeAbsolute", "-1", 0},
      {"SetVolumeAbsolute", "2147483647", 100},  {"SetVolumeAbsolute", "-2147483648", 0},
      {"SetVolumeRelative", "2147483647", 100},  {"SetVolumeRelative", "-2147483648", 0},
      {"SetVolumeRelative", "-10", 40},
  };
  for (const VolumeCase& c : cases) {
    Zone(1).SetVolume(50);
    const Outcome outcome = Run(c.action, 1, {In("Volume", c.volume), Out("NewVolume")});
    const std::string label = std::string(c.action) + " " + c.volume;
    EXPECT_EQ(outcome.code, 0) << label;
    EXPECT_EQ(outcome.message, "OK") << label;
    EXPECT_EQ(Zone(1).GetVolume(), c.expected) << label;
    if (std::string(c.action) == "SetVolumeRelative") {
      EXPECT_EQ(outcome.Value("NewVolume"), std::to_string(c.expected)) << label;
    }
  }
}

// Either end of what a whole number holds is a number every number argument reads: each is answered
// (taken or refused), none is added to a zone's state past its range, and the port serves on.
TEST_F(HttpActions, EveryNumberArgumentTakesEitherEndOfItsRange) {
  QueueSongs(0, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(Run("SongLoadByIndex", 0, {In("SongIndex", "2")}).code, 0);
  for (const ActionArgumentRow& row : ActionArgumentTable()) {
    if (row.way != ArgumentWay::In || std::string(row.type) != "i4") continue;
    for (const char* value : {"2147483647", "-2147483648"}) {
      Zone(0).SetVolume(50);  // a state in the middle of its range, which either end would pass
      const Outcome outcome = Run(row.action, 0, NumberRequest(row, value));
      EXPECT_TRUE(outcome.code == 0 || outcome.code == -1 || outcome.code == -2)
          << row.action << "." << row.name << " = " << value << ": " << outcome.code << " " << outcome.message;
    }
  }
  const Outcome version = Run("SvcQryVersion", 0, {Out("SvcPgmName")});
  EXPECT_EQ(version.code, 0);
  EXPECT_GE(Zone(0).GetVolume(), 0);
  EXPECT_LE(Zone(0).GetVolume(), 100);
}

// A step to a neighbour answers whether a song plays at its end, as XportNext does: a selected song that
// cannot start is skipped within the action, so the song after it plays when the step is answered. The
// zone's state is asked for in the same request, right after the step, before anything the zone posted
// could run; the skip the zone posted is not made again afterwards.
TEST_F(HttpActions, AStepToANeighbourWhoseSongCannotStartPlaysTheSongAfterIt) {
  QueueSongs(0, {1, 2, 3});
  ASSERT_EQ(Run("SongLoadByIndex", 0, {In("SongIndex", "0")}).code, 0);
  ASSERT_EQ(Zone(0).GetCurrentSongId(), 1);
  RemoveSongFile(2);
  auto answer = PostActionDocument(
      Port(),
      ActionListDocument({ActionDocument("SongLoadNextFromCurrentPlaylist", 0, {}),
                          ActionDocument("QryStreamState", 0, {Out("SongNumber"), Out("StreamState")})}),
      false);
  ASSERT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const std::string reply = answer.get();
  Outcome step, state;
  ASSERT_TRUE(ReadResponse(reply, step, 0)) << reply;
  ASSERT_TRUE(ReadResponse(reply, state, 1)) << reply;
  EXPECT_EQ(step.code, 0) << step.message;
  EXPECT_EQ(state.Value("SongNumber"), "3") << reply;
  EXPECT_EQ(state.Value("StreamState"), "PLAYING") << reply;
  EXPECT_TRUE(SettleQueue());
  EXPECT_EQ(Zone(0).GetCurrentSongId(), 3) << "the posted skip was made once more";
  EXPECT_EQ(Zone(0).GetState(), PLAYER_PLAYING);
}

// A step in a list whose songs all fail is answered -2 with the zone left stopped, and gives up once.
TEST_F(HttpActions, AStepThroughAListWhoseSongsAllFailAnswersThatNothingPlays) {
  QueueSongs(0, {1, 2, 3});
  ASSERT_EQ(Run("SongLoadByIndex", 0, {In("SongIndex", "1")}).code, 0);
  ASSERT_EQ(Run("XportStop", 0).code, 0);
  for (LONG song : {1, 2, 3}) RemoveSongFile(song);
  const std::string allFailed = "All songs in the current playlist have received errors";
  auto allFailedLines = [&] {
    const std::string log = env.LogText();
    int lines = 0;
    for (size_t at = log.find(allFailed); at != std::string::npos; at = log.find(allFailed, at + 1)) ++lines;
    return lines;
  };
  const char* const steps[] = {"SongLoadPrevFromCurrentPlaylist", "SongLoadNextFromCurrentPlaylist", "IRPrev",
                               "IRNext"};
  int failures = 0;
  for (const char* step : steps) {
    const Outcome outcome = Run(step, 0);
    EXPECT_EQ(outcome.code, -2) << step;
    EXPECT_EQ(outcome.message, "Error occurred when loading song") << step;
    EXPECT_TRUE(SettleQueue());
    EXPECT_NE(Zone(0).GetState(), PLAYER_PLAYING) << step;
    // Each step gave up once, and said so once.
    EXPECT_EQ(allFailedLines(), ++failures) << step << "\n" << env.LogText();
  }
  // The boxes the steps put off are shown once their answers have gone out: one for each step.
  EXPECT_TRUE(PumpUntil([] { return qh::ui::BoxesWaitingToBeShown() == 0; }));
  EXPECT_EQ(env.boxes.size(), std::size(steps)) << jukebox::test::BoxTexts(env.boxes);
}

// With the library's file and folder unwritable, a change the library cannot store is refused, and the
// refusal is said in the jukebox's log with the library's reason (never in a box: the port's path waits
// on nobody); the stored song and play lists stay as they were.
TEST_F(HttpActions, AChangeTheLibraryCannotStoreIsRefusedAndLoggedWithItsReason) {
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "1"), In("PlaylistName", "Late"),
                                              In("NewPlaylistFlag", "1")}).code, 0);
  const std::string before = State();
  {
    qh::testing::ImmutablePaths library(
        {env.Sandbox().HostPath("D/Quaverhouse/Quaverhouse.qhd"), env.Sandbox().HostPath("D/Quaverhouse")});
    if (!library.Active()) GTEST_SKIP() << "the immutable attribute needs root and chattr";
    struct UnstoredCase {
      const char* action;
      std::vector<Arg> args;
      long code;
      const char* message;
      const char* logged;
    };
    const UnstoredCase cases[] = {
        {"SongUpdate", {In("SongNumber", "6"), In("SongName", "Lost"), In("SongArtist", "Cora Vale")}, -1,
         "Error when updating song", "SongUpdate: the edit of song 6 was not stored: "},
        {"SongAddToSavedPlaylist", {In("SongNumber", "2"), In("PlaylistName", "Late")}, -2,
         "Error occurred when adding song to playlist",
         "SongAddToSavedPlaylist: song 2 in the play list \"Late\" was not stored: "},
        {"SongAddToSavedPlaylist", {In("SongNumber", "3"), In("PlaylistName", "Early"), In("NewPlaylistFlag", "Y")}, -2,
         "Error occurred when adding song to playlist",
         "SongAddToSavedPlaylist: song 3 in the play list \"Early\" was not stored: "},
    };
    for (const UnstoredCase& c : cases) {
      const Outcome outcome = Run(c.action, 0, c.args);
      EXPECT_EQ(outcome.code, c.code) << c.logged;
      // The answer and the log line both carry the library's reason.
      const std::string reason = LibraryReasonOf(outcome, c.message);
      EXPECT_NE(reason.find("read-only"), std::string::npos) << outcome.message;
      EXPECT_EQ(LinesSaying(std::string(c.logged) + reason), 1) << c.logged << "\n" << env.LogText();
    }
  }
  EXPECT_EQ(State(), before);
  EXPECT_EQ(PlaylistSongs("Late"), std::vector<LONG>{1});
  EXPECT_TRUE(PlaylistSongs("Early").empty());
  EXPECT_EQ(env.boxes.size(), 0u) << jukebox::test::BoxTexts(env.boxes);
}

// A change that fails on a library whose file alone cannot be changed (a disk that fails a write) leaves
// its journal behind, which no read can roll back while the file stays so: every later read of the
// library fails. Each read action then answers its error with the library's reason and logs it, the
// second time as the first, never a count of 0 or an empty list; once the file can be written again the
// next request rolls the journal back and nothing was lost.
TEST_F(HttpActions, AReadTheLibraryCannotMakeIsRefusedWithItsReasonAndLoggedEachTime) {
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "1"), In("PlaylistName", "Late"),
                                              In("NewPlaylistFlag", "1")}).code, 0);
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "3"), In("PlaylistName", "Early"),
                                              In("NewPlaylistFlag", "1")}).code, 0);
  const std::string before = State();
  const std::string journal = env.Sandbox().HostPath("D/Quaverhouse/Quaverhouse.qhd-journal");
  qh::testing::ImmutablePaths file({env.Sandbox().HostPath("D/Quaverhouse/Quaverhouse.qhd")});
  if (!file.Active()) GTEST_SKIP() << "the immutable attribute needs root and chattr";
  const Outcome change = Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "2"), In("PlaylistName", "Late")});
  ASSERT_EQ(change.code, -2) << change.message;
  ASSERT_TRUE(std::filesystem::exists(journal)) << "the failed change left no journal behind";

  struct ReadCase {
    const char* action;
    int subDevice;
    std::vector<Arg> args;
    long code;
    const char* failure;
    const char* logged;  // what the log line says before the reason
  };
  const char* const kRead = "Error occurred when reading the library";
  const std::vector<Arg> found = {Out("SearchResultsText"), Out("SearchResultsID"), Out("SearchResultsCount")};
  auto with = [](std::vector<Arg> args, const std::vector<Arg>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const ReadCase cases[] = {
      {"QryPlaylistCount", 0, {Out("PlayList"), Out("PlayCount")}, -2, kRead,
       "QryPlaylistCount: the saved play lists could not be read: "},
      {"QryPlaylist", 0, {Out("PlayList")}, -2, kRead, "QryPlaylist: the saved play lists could not be read: "},
      {"QryGenreListCount", 0, {Out("GenreList"), Out("GenreCount")}, -2, kRead,
       "QryGenreListCount: the genres could not be read: "},
      {"QryGenreList", 0, {In("FullList", "Y"), Out("GenreList")}, -2, kRead,
       "QryGenreList: the genres could not be read: "},
      {"SongAddToSavedPlaylist", 0, {In("SongNumber", "2"), In("PlaylistName", "Late")}, -2,
       "Error occurred when adding song to playlist", "SongAddToSavedPlaylist: song 2 could not be read: "},
      {"SongUpdate", 0, {In("SongNumber", "6"), In("SongName", "Lost")}, -1, "Error when updating song",
       "SongUpdate: song 6 could not be read: "},
      {"SongLoadPlay", 0, {In("SongID", "1")}, -2, "Error occurred when loading song",
       "SongLoadPlay: song 1 could not be read: "},
      {"SongAddToCurrentPlaylist", 1, {In("SongID", "3")}, -2, "Error occurred when loading song",
       "SongAddToCurrentPlaylist: song 3 could not be read: "},
      {"SongLoadByGenre", 2, {In("Genre", "Jazz")}, -2, "Error occurred when searching by Genre",
       "SongLoadByGenre: the songs of the selection could not be read: "},
      {"SongLoadByArtist", 2, {In("Artist", "Bela Quint")}, -2, "Error occurred when searching by Artist",
       "SongLoadByArtist: the songs of the selection could not be read: "},
      {"SongLoadByAlbum", 2, {In("Album", "Dust"), In("Artist", "Bela Quint")}, -2,
       "Error occurred when searching by Album", "SongLoadByAlbum: the songs of the selection could not be read: "},
      {"SongLoadByPlaylist", 2, {In("Playlist", "Late")}, -2, "Error occurred when searching by Playlist",
       "SongLoadByPlaylist: the songs of the selection could not be read: "},
      {"SearchResultsByGenre", 0, with({In("Genre", "Pop")}, found), -2, "Error occurred when searching by Genre",
       "SearchResultsByGenre: the songs found could not be read: "},
      {"SearchResultsByArtist", 0, with({In("Artist", "Cora Vale")}, found), -2,
       "Error occurred when searching by Artist", "SearchResultsByArtist: the songs found could not be read: "},
      {"SearchResultsByAlbum", 0, with({In("Album", "Dust")}, found), -2, "Error occurred when searching by Album",
       "SearchResultsByAlbum: the songs found could not be read: "},
      {"SearchResultsByPlaylist", 0, with({In("Playlist", "Early")}, found), -2,
       "Error occurred when searching by Playlist", "SearchResultsByPlaylist: the songs found could not be read: "},
      {"SearchResultsByCustomCriteria", 0, with({In("Artist", "Cora")}, found), -2,
       "Error occurred when performing custom search",
       "SearchResultsByCustomCriteria: the songs found could not be read: "},
      {"SearchResultsByArtistAlbum", 0,
       {In("SearchByArtistFlag", "Y"), Out("SearchResultsText"), Out("SearchArtistsText"), Out("SearchArtistCount"),
        Out("SearchResultsCount")},
       -2, "Error occurred when searching by Artist", "SearchResultsByArtistAlbum: the artist index could not be read: "},
      {"SearchResultsByArtistAlbum", 0,
       {Out("SearchResultsText"), Out("SearchArtistsText"), Out("SearchArtistCount"), Out("SearchResultsCount")}, -2,
       "Error occurred when searching by Album", "SearchResultsByArtistAlbum: the album index could not be read: "},
  };
  for (const ReadCase& c : cases) {
    // Asked twice: the second refusal is answered and logged as the first.
    for (int time = 1; time <= 2; ++time) {
      const Outcome outcome = Run(c.action, c.subDevice, c.args);
      EXPECT_EQ(outcome.code, c.code) << c.logged << " time " << time;
      const std::string reason = LibraryReasonOf(outcome, c.failure);
      EXPECT_FALSE(reason.empty()) << c.logged;
      for (const auto& [name, items] : outcome.lists) EXPECT_TRUE(items.empty()) << c.logged << " " << name;
      EXPECT_EQ(LinesSaying(std::string(c.logged) + reason), time) << c.logged << "\n" << env.LogText();
    }
    if (HasFailure()) {
      ADD_FAILURE() << "stopped after " << c.logged << "; reply: " << LastReply();
      return;
    }
  }
  EXPECT_EQ(env.boxes.size(), 0u) << jukebox::test::BoxTexts(env.boxes);

  // Writable again: the next request rolls the journal back, and the library holds what it held.
  file.Lift();
  const Outcome lists = Run("QryPlaylistCount", 0, {Out("PlayList"), Out("PlayCount")});
  EXPECT_EQ(lists.code, 0) << lists.message;
  EXPECT_EQ(lists.List("PlayList"), (Rows{"Early", "Late"})) << LastReply();
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(State(), before);
}

struct AloneCase {
  const char* label;
  const char* action;
  int subDevice;
  std::vector<Arg> args;
  const char* message;
  std::map<std::string, std::string> values;
  std::map<std::string, Rows> lists;
};

// A result a request asks for is answered on its own: a count or a total asked for without its list,
// and a list without its count.
TEST_F(HttpActions, EveryResultAskedForIsAnsweredAlsoAlone) {
  // No saved play list yet: each empty list is answered as an out argument that received no value.
  const Outcome none = Run("QryPlaylistCount", 0, {Out("PlayList"), Out("PlayCount")});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.Value("PlayList"), "*NONE*") << LastReply();
  EXPECT_EQ(none.Value("PlayCount"), "*NONE*") << LastReply();
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "5"), In("PlaylistName", "Evening"),
                                              In("NewPlaylistFlag", "1")}).code, 0);
  ASSERT_EQ(Run("SongAddToSavedPlaylist", 0, {In("SongNumber", "6"), In("PlaylistName", "Evening")}).code, 0);
  QueueSongs(1, {3, 1, 6});
  const AloneCase cases[] = {
      {"genre counts", "QryGenreListCount", 0, {Out("GenreCount")}, "", {}, {{"GenreCount", {"2", "2", "2"}}}},
      {"play list counts", "QryPlaylistCount", 0, {Out("PlayCount")}, "", {}, {{"PlayCount", {"2"}}}},
      {"play list total", "QryCurrentPlaylist", 1, {Out("CurrentSearchResultsTotal")}, "OK",
       {{"CurrentSearchResultsTotal", "3"}}, {}},
      {"play list ids", "QryCurrentPlaylist", 1, {In("RowCount", "2"), Out("CurrentSearchResultsID")}, "OK", {},
       {{"CurrentSearchResultsID", {"3", "1"}}}},
      {"genre search count", "SearchResultsByGenre", 0, {In("Genre", "Pop"), Out("SearchResultsCount")}, "OK",
       {{"SearchResultsCount", "2"}}, {}},
      {"artist search count", "SearchResultsByArtist", 0, {In("Artist", "Bela Quint"), Out("SearchResultsCount")},
       "OK", {{"SearchResultsCount", "2"}}, {}},
      {"album search count", "SearchResultsByAlbum", 0,
       {In("Album", "Harbour Lights"), In("Artist", "Ada Brook"), Out("SearchResultsCount")}, "OK",
       {{"SearchResultsCount", "2"}}, {}},
      {"play list search count", "SearchResultsByPlaylist", 0, {In("Playlist", "Evening"), Out("SearchResultsCount")},
       "OK", {{"SearchResultsCount", "2"}}, {}},
      {"custom search count", "SearchResultsByCustomCriteria", 0, {In("Artist", "Cora"), Out("SearchResultsCount")},
       "OK", {{"SearchResultsCount", "2"}}, {}},
      {"genre search ids", "SearchResultsByGenre", 0, {In("Genre", "Rock"), Out("SearchResultsID")}, "OK", {},
       {{"SearchResultsID", {"3", "4"}}}},
      {"page texts", "SearchResultsScrollToIndex", 0, {In("RowIndex", "1"), Out("SearchResultsText")}, "OK", {},
       {{"SearchResultsText", {"Dust Road (Bela Quint)"}}}},
      {"index rows", "SearchResultsByArtistAlbum", 0, {In("SearchByArtistFlag", "Y"), Out("SearchResultsCount")},
       "OK", {{"SearchResultsCount", "3"}}, {}},
      {"index song counts", "SearchResultsByArtistAlbum", 0, {In("SearchCriteria", "H"), Out("SearchArtistCount")},
       "OK", {}, {{"SearchArtistCount", {"2"}}}},
  };
  for (const AloneCase& c : cases) {
    const Outcome outcome = Run(c.action, c.subDevice, c.args);
    EXPECT_EQ(outcome.code, 0) << c.label;
    EXPECT_EQ(outcome.message, c.message) << c.label;
    for (const auto& [name, value] : c.values) EXPECT_EQ(outcome.Value(name), value) << c.label << " " << name;
    for (const auto& [name, items] : c.lists) EXPECT_EQ(outcome.List(name), items) << c.label << " " << name;
    if (HasFailure()) {
      ADD_FAILURE() << "stopped after " << c.label << "; reply: " << LastReply();
      return;
    }
  }
}

struct ArtistCase {
  const char* label;
  const char* action;
  int subDevice;
  std::vector<Arg> args;
  std::function<void(const Outcome&)> found;
};

// The import stores an artist without a leading "The" and the blanks after it (however many); a request
// that names the artist with it (or without it, in any case) finds the songs, whichever action names the
// artist. A song whose row holds "The " (a library older than that rule, a converted one) is found the
// same way and keeps its artist through a SongUpdate that leaves the artist as stored; a SongUpdate that
// changes the artist stores it as the import does, one artist with the imported one.
TEST_F(HttpActions, AnArtistIsFoundWithOrWithoutALeadingThe) {
  const std::string folder = env.Sandbox().HostPath("D/Music");
  const std::string make = "sox -q -n -r 44100 -c 2 -b 16 '" + folder +
                           "/q.wav' synth 3 sine 330 && lame --quiet -b 128 --tt 'Morning Tide' --ta 'The  Quavers' "
                           "--tl 'House Lights' --tg Jazz '" + folder + "/q.wav' '" + folder + "/quavers.mp3'";
  ASSERT_TRUE(qh::testing::ShellSucceeds(make)) << make;
  ASSERT_TRUE(Master().IndexMp3File("D:\\Music\\quavers.mp3"));
  const LONG quavers = static_cast<LONG>(Library().size()) + 1;
  ASSERT_EQ(StoredSong(quavers).SongName, "Morning Tide");
  ASSERT_EQ(StoredSong(quavers).SongArtist, "Quavers");
  Db().GetDatabase()->Execute("Update Songs Set SongArtist = 'The Larks' Where SongID = 6;", dbFailOnError);
  ASSERT_EQ(StoredSong(6).SongArtist, "The Larks");

  auto queued = [this](int zone, std::vector<LONG> ids) {
    return [this, zone, ids](const Outcome&) { EXPECT_EQ(Queue(zone), ids) << "zone " << zone; };
  };
  auto answered = [](const char* name, Rows items) {
    return [name, items](const Outcome& outcome) { EXPECT_EQ(outcome.List(name), items) << name; };
  };
  const ArtistCase cases[] = {
      {"load with The", "SongLoadByArtist", 1, {In("Artist", "The Quavers")}, queued(1, {quavers})},
      {"load in capitals", "SongLoadByArtist", 2, {In("Artist", "THE QUAVERS"), In("SortByAlbum", "Y")},
       queued(2, {quavers})},
      {"load as stored", "SongLoadByArtist", 1, {In("Artist", "Quavers")}, queued(1, {quavers})},
      {"album of The artist", "SongLoadByAlbum", 2, {In("Album", "House Lights"), In("Artist", "The Quavers")},
       queued(2, {quavers})},
      {"artist search", "SearchResultsByArtist", 0, {In("Artist", "The Quavers"), Out("SearchResultsID")},
       answered("SearchResultsID", {std::to_string(quavers)})},
      {"album search", "SearchResultsByAlbum", 0,
       {In("Album", "House Lights"), In("Artist", "the Quavers"), Out("SearchResultsID")},
       answered("SearchResultsID", {std::to_string(quavers)})},
      {"part of the artist", "SearchResultsByCustomCriteria", 0, {In("Artist", "The Quav"), Out("SearchResultsID")},
       answered("SearchResultsID", {std::to_string(quavers)})},
      {"stored with The, asked with it", "SongLoadByArtist", 1, {In("Artist", "The Larks")}, queued(1, {6})},
      {"stored with The, asked without", "SongLoadByArtist", 2, {In("Artist", "Larks")}, queued(2, {6})},
      {"update keeps the stored artist", "SongUpdate", 0,
       {In("SongNumber", "6"), In("SongName", "Fern Light"), In("SongArtist", "The Larks"), In("SongGenre", "Pop")},
       [this](const Outcome&) { EXPECT_EQ(StoredSong(6).SongArtist, "The Larks"); }},
      {"update of the artist stores it as the import", "SongUpdate", 0,
       {In("SongNumber", "6"), In("SongName", "Fern Light"), In("SongArtist", "The Wrens"), In("SongGenre", "Pop")},
       [this](const Outcome&) { EXPECT_EQ(StoredSong(6).SongArtist, "Wrens"); }},
      {"found after the update", "SongLoadByArtist", 1, {In("Artist", "The Wrens")}, queued(1, {6})},
      {"blanks after The are one separator", "SongUpdate", 0,
       {In("SongNumber", "6"), In("SongName", "Fern Light"), In("SongArtist", "The  Quavers"), In("SongGenre", "Pop")},
       [this](const Outcome&) { EXPECT_EQ(StoredSong(6).SongArtist, "Quavers"); }},
      {"one artist with the imported one", "SearchResultsByArtistAlbum", 0,
       {In("SearchCriteria", "Q"), In("SearchByArtistFlag", "Y"), Out("SearchResultsText"), Out("SearchArtistCount")},
       [](const Outcome& outcome) {
         EXPECT_EQ(outcome.List("SearchResultsText"), Rows{"Quavers"});
         EXPECT_EQ(outcome.List("SearchArtistCount"), Rows{"2"});
       }},
  };
  for (const ArtistCase& c : cases) {
    const Outcome outcome = Run(c.action, c.subDevice, c.args);
    EXPECT_EQ(outcome.code, 0) << c.label << ": " << outcome.message;
    c.found(outcome);
    if (HasFailure()) {
      ADD_FAILURE() << "stopped after " << c.label << "; reply: " << LastReply();
      return;
    }
  }
}

TEST_F(HttpActions, ShutdownIsAnsweredBeforeTheJukeboxEnds) {
  ASSERT_EQ(Zone(0).LoadAndPlaySong(2), 0);
  const HWND window = Master().GetSafeHwnd();
  const Outcome outcome = Run("SvcShutdown", 0);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.message, "OK");
  // The players are shut down and, some ten seconds later, the main window closes.
  EXPECT_TRUE(PumpUntil([window] { return !::IsWindow(window); }, 20000));
}

}  // namespace
}  // namespace remote_test
