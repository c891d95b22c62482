// Ledgerkeep's Check and Repair and Shiftover's conversion, started on a real display in a library
// large enough to act in their middle, stopped by SIGTERM, by Escape and by the window manager's close:
// a signal is taken at once (within a second unloaded) and ends the program with no question answered
// (a fake desktop viewer notes any report it is asked to show); Escape stops the run and leaves the
// program open, a close stops it and ends the program; each says on standard error how far it came, and
// the library is left as it was (a stopped conversion leaves the 02.70 file in place and no work file,
// and Shiftover ends with the exit code of a stopped run). Shiftover's exit code after a conversion
// that ended by itself says whether it finished. And Ledgerkeep's Erase, pressed on a library that
// cannot be written, says so and changes nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/convert/tests/OldLibraryBuilder.h"
#include "maintenance/files/tests/MaintenanceTestSupport.h"
#include "platform/core/FailedStart.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "platform/ui/gdi/tests/XWindowManager.h"
#include "tests/display/Desktop.h"
#include "tests/display/ScreenSettle.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"
#include "tests/display/XWindowLookup.h"

using namespace qh::programs::testing;
using namespace qh::maint::testing;
using namespace std::chrono_literals;
using qh::gdi::testing::XDisplaySession;
using qh::gdi::testing::XWindowManager;
namespace fs = std::filesystem;

namespace {

constexpr long kCheckSongs = 60000;    // every one's file missing: the check finds errors and would ask
constexpr long kConvertSongs = 30000;  // a conversion that lasts seconds on a loaded machine
// Unloaded a stop is taken within a second; the bound is generous for a loaded machine. A run that took
// no stop says no stop line, whatever the time it took, and that is what tells it.
constexpr auto kStopBound = std::chrono::seconds(10);

enum class StopBy { kSignal, kEscape, kClose };
enum class Run { kCheck, kRepair, kConvert };

struct StopCase {
  const char* name;
  Run run;
  StopBy stop;
  bool windowManager;
};

// A display (a window manager on it where the case asks for one) and a venue whose library is `library`
// in `folder`.
struct VenueOnDisplay {
  XDisplaySession session;
  std::optional<XWindowManager> manager;
  Venue venue;
  std::string folder, library;

  // Why the display or the venue cannot be had here; empty once both are.
  std::string Unusable(bool windowManager) {
    if (std::string why = DesktopUnusable(session, windowManager, manager); !why.empty()) return why;
    if (std::string why = venue.MakeLibrary(); !why.empty()) return why;
    folder = venue.root() + "/D/Quaverhouse";
    library = folder + "/Quaverhouse.qhd";
    return {};
  }
};

bool AnyFileStartingWith(const std::string& folder, const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

class MaintenanceRunOnDisplay : public ::testing::TestWithParam<StopCase> {};

TEST_P(MaintenanceRunOnDisplay, AStopEndsTheRunAfterTheItemUnderWayAndAnswersNoQuestion) {
  const StopCase& c = GetParam();
  VenueOnDisplay place;
  if (const std::string why = place.Unusable(c.windowManager); !why.empty()) GTEST_SKIP() << why;
  auto& [session, manager, venue, folder, library] = place;
  fs::create_directories(folder + "/Backup");
  fs::remove(library);
  if (c.run == Run::kConvert)
    BuildOldLibrary(library.c_str(), ManySongsLibrary(kConvertSongs));
  else
    BuildManySongsLibrary(library.c_str(), kCheckSongs);
  // The desktop's viewer, as the program finds it on its PATH: it notes the report it was asked for.
  const std::string bin = venue.root() + "/bin", viewed = venue.root() + "/viewed.txt";
  fs::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << viewed << "'\n";
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { setenv("PATH", path.c_str(), 1); }
  } restorePath{path};

  const bool convert = c.run == Run::kConvert;
  StartedProgram program(convert ? QH_SHIFTOVER : QH_LEDGERKEEP, {}, venue.startFolder(), venue.root() + "/program.out");
  const std::string title = convert ? "Quaverhouse Database Converter" : "Quaverhouse Administrator";
  std::string failure;
  // The conversion starts by itself; the check and the repair wait for their keys.
  const AtStart start = convert ? AtStart::kRunsAtOnce : AtStart::kSettles;
  ASSERT_TRUE(WaitForWindowReady(session, program.pid(), title, 120s, KeyboardBy::kCaptionClick, failure, start))
      << failure << program.Output();
  // The run under way: the check's report has its header, the repair's or the conversion's work file
  // is there.
  const std::string report = folder + "/DbCheck.txt";
  if (c.run != Run::kConvert) {
    ASSERT_TRUE(session.Xdotool(c.run == Run::kCheck ? "key alt+c" : "key alt+r"));
  }
  const auto underWay = [&] {
    if (c.run == Run::kCheck) return fs::exists(report) && fs::file_size(report) > 0;
    return AnyFileStartingWith(folder, convert ? "QHC" : "QHA");
  };
  ASSERT_TRUE(qh::testing::WaitUntil(underWay, 120s, 5ms)) << "the run did not start:\n" << program.Output();

  const std::string said = convert ? "Shiftover: **ERROR! The conversion stopped (" : "Ledgerkeep: The ";
  const auto stopSaid = [&] { return program.Output().find(said) != std::string::npos; };
  const auto asked = std::chrono::steady_clock::now();
  std::optional<int> code;
  if (c.stop == StopBy::kSignal) {
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    code = program.WaitForExit(60s);
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_TRUE(code.has_value()) << "SIGTERM did not end the program:\n" << program.Output();
    EXPECT_LT(took, kStopBound) << "the stop waited on the run";
    EXPECT_NE(program.Output().find("(the program was asked to stop)"), std::string::npos) << program.Output();
  } else {
    ASSERT_TRUE(session.Xdotool(c.stop == StopBy::kEscape ? "key Escape" : "key alt+F4"));
    ASSERT_TRUE(qh::testing::WaitUntil(stopSaid, 60s)) << "the run did not say it stopped:\n" << program.Output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kStopBound) << "the stop waited on the run";
    const std::string cause = c.stop == StopBy::kEscape ? "(Escape was pressed)" : "(the window was closed)";
    EXPECT_NE(program.Output().find(cause), std::string::npos) << program.Output();
    if (c.stop == StopBy::kClose) {
      code = program.WaitForExit(60s);
      EXPECT_TRUE(code.has_value()) << "the close was not carried out:\n" << program.Output();
    } else {
      // Nothing more comes of the run: no question, and the program waits for its user.
      EXPECT_FALSE(qh::testing::WaitUntil([&] { return !program.Running(); }, 1s)) << program.Output();
      ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
      code = program.WaitForExit(60s);
      EXPECT_TRUE(code.has_value()) << program.Output();
    }
  }
  // However it was stopped, a script that ran the conversion can tell it did not finish.
  if (convert) {
    EXPECT_EQ(code, std::optional<int>(qh::kRunStoppedExitCode)) << program.Output();
  }
  EXPECT_TRUE(stopSaid()) << program.Output();
  EXPECT_FALSE(fs::exists(viewed)) << "a viewer was started for " << qh::testing::ReadHostFile(viewed);
  EXPECT_EQ(program.Output().find("view the error report"), std::string::npos) << "a question was put:\n"
                                                                                << program.Output();
  // The library as it was, and no work file left beside it.
  EXPECT_EQ(qh::testing::Sqlite3(library, "PRAGMA integrity_check;"), "ok\n");
  const long songs = convert ? kConvertSongs : kCheckSongs;
  EXPECT_EQ(qh::testing::Sqlite3(library, "select count(*) from Songs;"), std::to_string(songs) + "\n");
  EXPECT_EQ(qh::testing::Sqlite3(library, "select ParmValue from QuavParms where ParmName = 'DatabaseVersion';"),
            convert ? "02.70\n" : "04.00\n");
  EXPECT_FALSE(AnyFileStartingWith(folder, "QHC")) << "a conversion's work file was left";
  EXPECT_FALSE(AnyFileStartingWith(folder, "QHA")) << "a repair's work file was left";
  if (c.run == Run::kCheck) {
    EXPECT_NE(qh::testing::ReadHostFile(report).find("**The check was stopped here"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, MaintenanceRunOnDisplay,
    ::testing::Values(StopCase{"CheckBySignal", Run::kCheck, StopBy::kSignal, false},
                      StopCase{"CheckByEscape", Run::kCheck, StopBy::kEscape, false},
                      StopCase{"CheckClosedByTheWindowManager", Run::kCheck, StopBy::kClose, true},
                      StopCase{"RepairBySignal", Run::kRepair, StopBy::kSignal, false},
                      StopCase{"ConversionBySignal", Run::kConvert, StopBy::kSignal, false},
                      StopCase{"ConversionByEscape", Run::kConvert, StopBy::kEscape, false},
                      StopCase{"ConversionClosedByTheWindowManager", Run::kConvert, StopBy::kClose, true}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A change cut short in a library that cannot be written (its file made unchangeable, as a disk remounted
// read-only after an I/O error leaves it). Ledgerkeep's Erase Database, pressed on the display and its
// question answered Yes, shows the box that says what cannot be written and that nothing is damaged, and
// changes nothing: the file and its journal byte for byte, no backup copied, no folder made, no song file
// deleted.
TEST(EraseOnDisplay, ALibraryThatCannotBeWrittenIsSaidSoAndLeftAsItWas) {
  VenueOnDisplay place;
  if (const std::string why = place.Unusable(false); !why.empty()) GTEST_SKIP() << why;
  auto& [session, manager, venue, folder, library] = place;
  const std::string journal = CutAChangeShort(library, "UPDATE Songs SET SongName = upper(SongName);");
  ASSERT_TRUE(fs::exists(journal)) << "no change was cut short";
  qh::testing::ImmutablePaths unchangeable({library});
  if (!unchangeable.Active()) GTEST_SKIP() << "skipped: making a file unchangeable (chattr +i) needs root";
  const std::string file = qh::testing::ReadHostFile(library), held = qh::testing::ReadHostFile(journal);
  const std::vector<std::string> before = Listing(folder);
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const std::string& name) {
    return name.find("/Songs/Song") != std::string::npos;
  })) << "the library holds no song file an erase would delete";

  const std::string& display = session.display();
  StartedProgram program(QH_LEDGERKEEP, {}, venue.startFolder(), venue.root() + "/program.out");
  std::string failure;
  ASSERT_TRUE(WaitForWindowReady(session, program.pid(), "Quaverhouse Administrator", 120s, KeyboardBy::kCaptionClick,
                                 failure, AtStart::kSettles))
      << failure << program.Output();
  ASSERT_TRUE(session.Xdotool("key alt+e"));
  const std::optional<XWindowPlace> question = WaitForWindow(display, program.pid(), "Quaverhouse", 30s);
  ASSERT_TRUE(question.has_value()) << "Erase asked no question:\n" << WindowTree(display) << program.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, question->id, 15s)) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key y"));

  // Each box is said on standard error as it is shown: the question, then the box of what the erase met.
  const auto boxesSaid = [&] {
    const std::string output = program.Output();
    int boxes = 0;
    for (std::size_t at = output.find("[Quaverhouse] ("); at != std::string::npos; at = output.find("[Quaverhouse] (", at + 1))
      ++boxes;
    return boxes;
  };
  ASSERT_TRUE(qh::testing::WaitUntil([&] { return boxesSaid() >= 2; }, 60s)) << "no box followed the question:\n"
                                                                            << program.Output();
  const std::string said = "[Quaverhouse] (stop) The library D:\\Quaverhouse\\Quaverhouse.qhd (" + library + ") cannot be opened";
  EXPECT_NE(program.Output().find(said), std::string::npos) << program.Output();
  const std::optional<XWindowPlace> box = WaitForWindow(display, program.pid(), "Quaverhouse", 30s);
  ASSERT_TRUE(box.has_value()) << "the box is not on the screen:\n" << WindowTree(display) << program.Output();
  ASSERT_TRUE(WaitForKeyboardFocus(display, box->id, 15s)) << WindowTree(display);
  ASSERT_TRUE(session.Xdotool("key Return"));
  ASSERT_TRUE(WaitUntilGone(display, box->id, 30s)) << "Return did not close the box:\n" << WindowTree(display);
  EXPECT_TRUE(program.Running()) << program.Output();
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  EXPECT_TRUE(program.WaitForExit(60s).has_value()) << program.Output();

  const std::string output = program.Output();
  for (const std::string& piece : {"because the file " + library + " cannot be written (Operation not permitted)",
                                   std::string("Nothing in the library is damaged")})
    EXPECT_NE(output.find(piece), std::string::npos) << "\"" << piece << "\" is not said:\n" << output;
  for (const char* unsaid : {"is damaged.", "corrupt", "Repair", "backup", "restore", "rename", "copy"})
    EXPECT_EQ(output.find(unsaid), std::string::npos) << "\"" << unsaid << "\" is said:\n" << output;
  EXPECT_EQ(qh::testing::ReadHostFile(library), file) << "the library was changed";
  EXPECT_EQ(qh::testing::ReadHostFile(journal), held) << "the journal was changed";
  EXPECT_EQ(Listing(folder), before) << "a file or folder was made or deleted";
}

// A conversion that ends by itself, closed with its Close key afterwards: Shiftover's exit code says
// whether the library is now at the current version (0) or the conversion failed (1), as its log does.
struct EndCase {
  const char* name;
  const char* version;  // the old file's version row
  bool songsOnAMissingDrive;
  int exitCode;
  const char* versionAfter;
};

class ShiftoverExitCode : public ::testing::TestWithParam<EndCase> {};

TEST_P(ShiftoverExitCode, SaysWhetherTheConversionFinished) {
  const EndCase& c = GetParam();
  VenueOnDisplay place;
  if (const std::string why = place.Unusable(false); !why.empty()) GTEST_SKIP() << why;
  auto& [session, manager, venue, folder, library] = place;
  fs::create_directories(folder + "/Backup");
  fs::remove(library);
  OldLibrary old = ManySongsLibrary(3);
  old.version = c.version;
  // The venue's one drive is D:; the old library's songs lie on C:, which it does not have.
  if (!c.songsOnAMissingDrive)
    for (OldSong& song : old.songs) song.path = "D" + song.path.substr(1);
  BuildOldLibrary(library.c_str(), old);

  StartedProgram program(QH_SHIFTOVER, {}, venue.startFolder(), venue.root() + "/program.out");
  std::string failure;
  ASSERT_TRUE(WaitForWindowReady(session, program.pid(), "Quaverhouse Database Converter", 120s,
                                 KeyboardBy::kCaptionClick, failure))
      << failure << program.Output();
  // The dialog stays open with its log once the conversion ended; its Close key ends it. A key that
  // came while a slow machine still converted is not taken (the dialog takes no input then): again.
  ASSERT_TRUE(qh::testing::WaitUntil(
      [&] { return session.Xdotool("key alt+c") && program.WaitForExit(2s).has_value(); }, 60s))
      << "Close did not end the program:\n" << program.Output();
  const std::optional<int> code = program.WaitForExit(0s);
  ASSERT_TRUE(code.has_value()) << program.Output();
  EXPECT_EQ(*code, c.exitCode) << program.Output();
  EXPECT_EQ(program.Output().find("Shiftover: **ERROR! The conversion stopped ("), std::string::npos)
      << "the conversion was stopped, not ended by itself:\n" << program.Output();
  EXPECT_EQ(qh::testing::Sqlite3(library, "select ParmValue from QuavParms where ParmName = 'DatabaseVersion';"),
            std::string(c.versionAfter) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ShiftoverExitCode,
    ::testing::Values(EndCase{"Upgraded", "02.70", false, 0, "04.00"},
                      EndCase{"AlreadyCurrent", "04.00", false, 0, "04.00"},
                      EndCase{"SongsOnAMissingDrive", "02.70", true, qh::kStartFailedExitCode, "04.00"},
                      EndCase{"UnknownVersion", "02.60", false, qh::kStartFailedExitCode, "02.60"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
