// The programs as a service manager runs them: in a session of their own, without a terminal, their
// output in a file. What an operator must hear of there: a refused start ends non-zero, SIGHUP stops
// in order as SIGTERM does, a closed output pipe does not end a program, a control port that cannot be
// opened ends the jukebox non-zero, a full log disk tears no line and says what it lost, a log writer
// registered where it no longer is says so, and the controller never calls a jukebox that ended at
// once started. Each program also finds its own files from whatever folder it was started in.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/FreePort.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/ScopedEnv.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/WaitUntil.h"
#include "tests/display/StartedProgram.h"
#include "tests/display/Venue.h"

using namespace qh::programs::testing;
using qh::testing::ScopedEnv;
namespace fs = std::filesystem;

namespace {

constexpr auto kLimit = std::chrono::seconds(120);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The jukebox's day files of a folder, one after the other.
std::string JukeboxLog(const std::string& folder) {
  std::string text;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.path().filename().string().rfind("QHLog", 0) == 0) text += ReadFile(entry.path().string());
  return text;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = kLimit) {
  return qh::testing::WaitUntil(done, limit, std::chrono::milliseconds(100));
}

bool Listens(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

std::string Dword(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%08x", value);
  return text;
}

// curl's arguments for a query of the jukebox's control port.
std::string JukeboxQuery(int port) {
  return "-H 'Content-Type: text/xml' --data-binary '<actionList><action><actionName>"
         "QryStreamState</actionName><transID>1</transID><actionID>1</actionID><subDevice>0</subDevice><argument>"
         "<name>StreamState</name><direction>out</direction></argument></action></actionList>' "
         "http://127.0.0.1:" + std::to_string(port) + "/control";
}

// A query of the jukebox's control port, sent by curl; the reply's body.
std::string QueryJukebox(int port) {
  return qh::testing::RunShell("curl -s --max-time 30 " + JukeboxQuery(port), qh::testing::ShellOutput::kStandardOutputOnly)
      .output;
}

// Whether a process holds the flock of `path` (as /proc/locks lists it): a look that takes no lock.
bool LockHeld(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// Another program listens on `port` while the result lives.
std::shared_ptr<void> TakePort(int port) {
  const int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  EXPECT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(blocker, 4), 0);
  return std::shared_ptr<void>(nullptr, [blocker](void*) { close(blocker); });
}

// The lines of a program's output that say a failed start.
std::vector<std::string> FailedStartLines(const std::string& output, const std::string& program) {
  std::vector<std::string> lines;
  std::istringstream text(output);
  for (std::string line; std::getline(text, line);)
    if (line.rfind(program + ": cannot start: ", 0) == 0) lines.push_back(line);
  return lines;
}

class WithoutTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = venue_.MakeLibrary();
    if (!why.empty()) GTEST_SKIP() << why;
    // A venue runs without boxes: what the programs have to say goes to the log and standard error.
    venue_.SetValue("Jukebox", "ErrorMessageBox", "dword:00000000");
    port_ = qh::testing::FreePort();
    venue_.SetValue("Remote", "SocketNumber", Dword(port_));
    logs_ = venue_.startFolder() + "/Logs";
    ASSERT_NO_FATAL_FAILURE(RegisterLogWriter(std::string(QH_BIN_DIR) + "/Quillmark.so"));
  }

  // Registers `module` as a user does, with qhregsvr; what the tool says of a failure is in the test's.
  void RegisterLogWriter(const std::string& module) {
    const std::string why = venue_.RegisterLogWriter(module);
    ASSERT_TRUE(why.empty()) << why;
  }

  std::unique_ptr<StartedProgram> Start(const char* program, std::vector<std::string> arguments,
                                        const std::string& name, std::string folder = {}) {
    return std::make_unique<StartedProgram>(program, arguments, folder.empty() ? venue_.startFolder() : folder,
                                            venue_.root() + "/" + name + ".out", StartedProgram::kOwnSession);
  }

  // The store's library folder taken out (the venue's key functions name keys below the system's own).
  void RemoveSongDbPath() {
    const std::string store = venue_.root() + "/registry.txt";
    std::istringstream lines(ReadFile(store));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("\"SongDbPath\"=", 0) != 0) kept += line + "\n";
    std::ofstream(store, std::ios::trunc) << kept;
  }

  // The jukebox started and listening on its control port.
  std::unique_ptr<StartedProgram> StartJukebox(const std::string& name = "tonebarn", std::string folder = {}) {
    auto jukebox = Start(QH_TONEBARN, {"1"}, name, folder);
    const bool up = WaitFor([&] { return Listens(port_) || !jukebox->Running(); });
    EXPECT_TRUE(up && jukebox->Running()) << jukebox->Output();
    return jukebox;
  }

  // The controller's port, as the venue's store names it.
  int ControllerPort() const {
    const std::string text = ReadFile(venue_.root() + "/registry.txt");
    const size_t at = text.find("\"WebSocketNumber\"=dword:");
    return at == std::string::npos ? 0 : static_cast<int>(std::stoul(text.substr(at + 24, 8), nullptr, 16));
  }

  Venue venue_;
  int port_ = 0;
  std::string logs_;
};

// ---- Refusals ----

struct Refusal {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
};

TEST_F(WithoutTerminal, EveryProgramRefusedBecauseAnotherRunsEndsNonZero) {
  auto jukebox = StartJukebox();
  const Refusal refusals[] = {{"Tonebarn", QH_TONEBARN, {"1"}},
                              {"Trackwright", QH_TRACKWRIGHT, {}},
                              {"Ledgerkeep", QH_LEDGERKEEP, {}},
                              {"Shiftover", QH_SHIFTOVER, {}}};
  const std::string lock = "another program of the system runs: it holds the lock " + venue_.root() + "/locks/";
  for (const Refusal& refusal : refusals) {
    auto second = Start(refusal.program, refusal.arguments, std::string("second-") + refusal.name);
    const std::optional<int> code = second->WaitForExit(kLimit);
    ASSERT_TRUE(code.has_value()) << refusal.name << " still runs";
    EXPECT_EQ(*code, 1) << refusal.name << ":\n" << second->Output();
    const std::vector<std::string> said = FailedStartLines(second->Output(), refusal.name);
    ASSERT_EQ(said.size(), 1u) << second->Output();
    EXPECT_EQ(second->Output(), said[0] + "\n") << "the refusal's line is all it says there";
    EXPECT_NE(said[0].find(lock + "quaverhouseglobalmutex.lock"), std::string::npos) << said[0];
  }
  EXPECT_TRUE(jukebox->Running());
  // The controller refuses a second copy of itself the same way.
  auto controller = Start(QH_HALLWARDEN, {}, "hallwarden");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(logs_ + "/HallwardenLog.txt").find("is STARTING") != std::string::npos; }));
  auto secondController = Start(QH_HALLWARDEN, {}, "second-hallwarden");
  const std::optional<int> code = secondController->WaitForExit(kLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1) << secondController->Output();
  const std::vector<std::string> said = FailedStartLines(secondController->Output(), "Hallwarden");
  ASSERT_EQ(said.size(), 1u) << secondController->Output();
  EXPECT_EQ(secondController->Output(), said[0] + "\n");
  EXPECT_NE(said[0].find("The Quaverhouse Control Program is already running: it holds the lock " + venue_.root() +
                         "/locks/quaverhouseframeworkmain.lock"),
            std::string::npos)
      << said[0];
  kill(controller->pid(), SIGTERM);
  EXPECT_EQ(controller->WaitForExit(kLimit), 0);
  kill(jukebox->pid(), SIGTERM);
  EXPECT_EQ(jukebox->WaitForExit(kLimit), 0) << jukebox->Output();
}

// ---- Failed starts ----

std::string ProgramName(const char* path) { return fs::path(path).filename().string(); }

// A fault of the venue that keeps a program from starting, and what the program must say of it on
// standard error: one line that names the file or setting at fault and what to do.
class FailedStartWithoutTerminal;
struct FailedStartCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  // Makes the fault in the test's venue; what it returns is held while the program runs.
  std::function<std::shared_ptr<void>(FailedStartWithoutTerminal&)> fault;
  bool boxes;                       // the jukebox's message boxes on (shown headless), else off
  std::vector<std::string> said;    // pieces of the line, the venue's folder written as {venue}
  std::vector<std::string> unsaid;  // pieces the line must not hold
  int exitCode;
  const char* box = nullptr;        // the box the program shows beside the line, as the headless box writes it
  bool windowWaitsFirst = false;    // its main window runs before the start fails (the controller's port)
};

void PrintTo(const FailedStartCase& c, std::ostream* out) { *out << c.name; }

class FailedStartWithoutTerminal : public WithoutTerminal, public ::testing::WithParamInterface<FailedStartCase> {
 public:
  using WithoutTerminal::RemoveSongDbPath;
  Venue& venue() { return venue_; }
  int port() const { return port_; }
  std::string Library() const { return venue_.root() + "/D/Quaverhouse/Quaverhouse.qhd"; }
  void Sql(const std::string& statement) {
    ASSERT_TRUE(qh::testing::Sqlite3Succeeds(Library(), statement)) << statement;
  }
  using WithoutTerminal::ControllerPort;
  // The settings store moved to `store` while the result lives.
  static std::shared_ptr<void> StoreAt(const std::string& store) {
    return std::make_shared<ScopedEnv>("QH_REGISTRY", store);
  }
};

TEST_P(FailedStartWithoutTerminal, SaysWhyInOneLineOnStandardErrorAndEndsNonZero) {
  const FailedStartCase& c = GetParam();
  venue_.SetValue("Jukebox", "ErrorMessageBox", c.boxes ? "dword:00000001" : "dword:00000000");
  // The controller would start the jukebox through its link.
  fs::remove(venue_.startFolder() + "/Tonebarn");
  const std::shared_ptr<void> held = c.fault(*this);
  // A failed start ends the program by itself, a dialog program's too: nobody is there to close it. One
  // whose window would wait for a click stops itself there and says so, and the test fails at once.
  std::unique_ptr<StartedProgram> program;
  {
    ScopedEnv stopWhereItWaits("QH_MODAL_STOP_AT", c.windowWaitsFirst ? "" : "waiting");
    program = Start(c.program, c.arguments, c.name);
  }
  const std::string name = ProgramName(c.program);
  const char* const waits = "QH_MODAL_STOP_AT: stopped at step waiting";
  WaitFor([&] { return !program->Running() || program->Output().find(waits) != std::string::npos; });
  const std::optional<int> code = program->WaitForExit(std::chrono::milliseconds(0));
  ASSERT_TRUE(code.has_value()) << c.name << " still runs:\n" << program->Output();
  EXPECT_EQ(*code, c.exitCode) << program->Output();
  const std::vector<std::string> lines = FailedStartLines(program->Output(), name);
  ASSERT_EQ(lines.size(), 1u) << program->Output();
  // The line is all a program says there, a dialog program's boxes of its failed start included.
  if (!c.box) {
    EXPECT_EQ(program->Output(), lines[0] + "\n");
  }
  for (std::string piece : c.said) {
    if (const size_t at = piece.find("{venue}"); at != std::string::npos) piece.replace(at, 7, venue_.root());
    EXPECT_NE(lines[0].find(piece), std::string::npos) << "\"" << piece << "\" is not said in:\n" << lines[0];
  }
  for (const std::string& piece : c.unsaid)
    EXPECT_EQ(lines[0].find(piece), std::string::npos) << "\"" << piece << "\" is said in:\n" << lines[0];
  if (c.box) {
    EXPECT_NE(program->Output().find(c.box), std::string::npos) << program->Output();
  }
}

using Fixture = FailedStartWithoutTerminal;

std::shared_ptr<void> NoLibraryFile(Fixture& t) {
  fs::remove(t.Library());
  return nullptr;
}
std::shared_ptr<void> NoSystemRows(Fixture& t) {
  t.Sql("DELETE FROM QuavParms;");
  return nullptr;
}
std::shared_ptr<void> OlderVersion(Fixture& t) {
  t.Sql("UPDATE QuavParms SET ParmValue = '02.70' WHERE ParmName = 'DatabaseVersion';");
  return nullptr;
}
std::shared_ptr<void> NoLibraryFolder(Fixture& t) {
  t.RemoveSongDbPath();
  return nullptr;
}
// QH_REGISTRY naming the store's folder instead of the store.
std::shared_ptr<void> StoreIsAFolder(Fixture& t) {
  fs::create_directories(t.venue().root() + "/settings");
  return Fixture::StoreAt(t.venue().root() + "/settings");
}
// QH_REGISTRY naming another file: the library.
std::shared_ptr<void> StoreIsNoStore(Fixture& t) { return Fixture::StoreAt(t.Library()); }
std::shared_ptr<void> ControlPortTaken(Fixture& t) { return TakePort(t.port()); }

const std::vector<std::string> kLibraryGone = {"D:\\Quaverhouse\\Quaverhouse.qhd ({venue}/D/Quaverhouse/Quaverhouse.qhd)",
                                               "SongDbPath", "Ledgerkeep's Change PRIMARY location"};
const std::vector<std::string> kRowsLost = {"D:\\Quaverhouse\\Quaverhouse.qhd", "DatabaseVersion", "QuavParms",
                                            "Run Repair Database in Ledgerkeep"};
const std::vector<std::string> kStoreAFolder = {"the settings store {venue}/settings is a folder, not the store's file",
                                                "Name the file with QH_REGISTRY"};
const std::vector<std::string> kStoreNoStore = {
    "the settings store {venue}/D/Quaverhouse/Quaverhouse.qhd is not a settings store", "QH_REGISTRY"};
const std::vector<std::string> kNoFolder = {"SongDbPath", "{venue}/registry.txt", "Ledgerkeep's Erase Database"};

const FailedStartCase kFailedStarts[] = {
    {"TonebarnWithoutItsLibraryFile", QH_TONEBARN, {"1"}, NoLibraryFile, false, kLibraryGone, {}, 1},
    {"TonebarnWithoutItsLibraryFileBoxesOn", QH_TONEBARN, {"1"}, NoLibraryFile, true, kLibraryGone, {}, 1,
     "[Quaverhouse] (stop) The Quaverhouse database file could not be found."},
    {"TonebarnOnALibraryWithoutItsSystemRows", QH_TONEBARN, {"1"}, NoSystemRows, false, kRowsLost, {"Shiftover"}, 1},
    {"TonebarnOnALibraryWithoutItsSystemRowsBoxesOn", QH_TONEBARN, {"1"}, NoSystemRows, true, kRowsLost, {"Shiftover"}, 1,
     "[Quaverhouse] (stop) Could not initialize the database. Error message: QHDB: The database has lost its "
            "version row (DatabaseVersion in QuavParms), a row the system makes itself. Please run Repair Database in "
            "Ledgerkeep"},
    {"TonebarnOnAnOlderLibraryBoxesOn", QH_TONEBARN, {"1"}, OlderVersion, true,
     {"D:\\Quaverhouse\\Quaverhouse.qhd", "Run Shiftover to upgrade it"}, {"Repair"}, 1,
     "QHDB: The database version is not correct. Please run the Shiftover utility to upgrade the database."},
    {"TonebarnWithoutALibraryFolder", QH_TONEBARN, {"1"}, NoLibraryFolder, false, kNoFolder, {}, 1},
    {"TonebarnOnAStoreThatIsAFolder", QH_TONEBARN, {"1"}, StoreIsAFolder, false, kStoreAFolder, {}, 1},
    {"TonebarnOnAFileThatIsNoStore", QH_TONEBARN, {"1"}, StoreIsNoStore, false, kStoreNoStore, {}, 1},
    {"TonebarnWhosePortIsTaken", QH_TONEBARN, {"1"}, ControlPortTaken, false,
     {"cannot be opened (another program uses it)", "Remote\\SocketNumber"}, {}, 2},
    {"TonebarnWhosePortIsTakenBoxesOn", QH_TONEBARN, {"1"}, ControlPortTaken, true,
     {"cannot be opened (another program uses it)", "Remote\\SocketNumber"}, {}, 2},
    {"TrackwrightWithoutItsLibraryFile", QH_TRACKWRIGHT, {}, NoLibraryFile, false, kLibraryGone, {}, 1},
    {"TrackwrightOnALibraryWithoutItsSystemRows", QH_TRACKWRIGHT, {}, NoSystemRows, false, kRowsLost, {"Shiftover"}, 1},
    {"TrackwrightOnAStoreThatIsAFolder", QH_TRACKWRIGHT, {}, StoreIsAFolder, false, kStoreAFolder, {}, 1},
    {"ShiftoverWithoutItsLibraryFile", QH_SHIFTOVER, {}, NoLibraryFile, false, kLibraryGone, {}, 1},
    {"ShiftoverOnALibraryWithoutItsSystemRows", QH_SHIFTOVER, {}, NoSystemRows, false, kRowsLost, {}, 1},
    {"ShiftoverWithoutALibraryFolder", QH_SHIFTOVER, {}, NoLibraryFolder, false, kNoFolder, {}, 1},
    {"LedgerkeepOnAFileThatIsNoStore", QH_LEDGERKEEP, {}, StoreIsNoStore, false, kStoreNoStore, {}, 1},
    {"HallwardenOnAStoreThatIsAFolder", QH_HALLWARDEN, {}, StoreIsAFolder, false, kStoreAFolder, {}, 1},
    {"HallwardenWhosePortIsTaken", QH_HALLWARDEN, {}, [](Fixture& t) { return TakePort(t.ControllerPort()); },
     false, {"The web port", "cannot be opened (another program uses it)", "FrameWork\\WebSocketNumber"}, {}, 2, nullptr,
     true},
};

INSTANTIATE_TEST_SUITE_P(Programs, FailedStartWithoutTerminal, ::testing::ValuesIn(kFailedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A library that cannot be written ----

// A change cut short in the library (its program killed half-way: its journal waits beside the file to be
// rolled back), then the file made unchangeable, as a disk remounted read-only after an I/O error leaves
// it too. No program can roll the change back, and none may call the library damaged or send the user to
// a backup: each start says what cannot be written and that nothing is damaged, ends with 1 and changes
// nothing; once the file can be written again the jukebox starts on the whole library.
TEST_F(FailedStartWithoutTerminal, ALibraryThatCannotBeWrittenIsSaidSoNeverCalledDamagedAndKeptWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: making a file unchangeable (chattr +i) needs root";
  const std::string library = Library(), journal = Library() + "-journal";
  // The library as it stands: its songs, its play lists, its tables.
  const std::string whole = "SELECT SongID, SongName FROM Songs ORDER BY 1; SELECT * FROM Playlist ORDER BY 1; "
                            "SELECT * FROM PlaylistDetail ORDER BY 1, 2; SELECT name FROM sqlite_master ORDER BY 1;";
  Sql("INSERT INTO Playlist (PlaylistName, PlaylistComment) VALUES ('Evening', 'kept');");
  Sql("INSERT INTO PlaylistDetail (PlaylistName, PlaylistSequenceNum, SongID) SELECT 'Evening', 1, min(SongID) FROM Songs;");
  const std::string before = qh::testing::Sqlite3(library, whole);
  ASSERT_NE(before.find("Evening|1|1"), std::string::npos) << before;
  // Big enough that pages of the file are written before the end: the journal is what makes it whole.
  const std::string cutShort = "sqlite3 '" + library + "' 'PRAGMA cache_size=2;' 'BEGIN;' "
                               "'CREATE TABLE Unfinished AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 3000) SELECT i, randomblob(300) AS b FROM n;' "
                               "'UPDATE Songs SET SongName = upper(SongName) || SongID;' '.shell kill -9 $PPID'";
  qh::testing::RunShell(cutShort);
  ASSERT_TRUE(fs::exists(journal) && fs::file_size(journal) > 0) << "no change was cut short";
  ASSERT_TRUE(qh::testing::ShellSucceeds("chattr +i '" + library + "'"));
  const auto writable = std::shared_ptr<void>(nullptr, [&](void*) { qh::testing::RunShell("chattr -i '" + library + "'"); });
  const std::string file = ReadFile(library), held = ReadFile(journal);

  struct Opener {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    bool boxes;       // the jukebox's message boxes on
    const char* box;  // the box it shows beside the line, as the headless box writes it
  };
  const std::string named = "The library D:\\Quaverhouse\\Quaverhouse.qhd (" + library + ") cannot be opened";
  const Opener openers[] = {
      {"Tonebarn", QH_TONEBARN, {"1"}, false, nullptr},
      {"TonebarnBoxesOn", QH_TONEBARN, {"1"}, true, "[Quaverhouse] (stop) "},
      {"Trackwright", QH_TRACKWRIGHT, {}, false, nullptr},
      {"Shiftover", QH_SHIFTOVER, {}, false, nullptr},
  };
  const std::vector<std::string> said = {
      "the library D:\\Quaverhouse\\Quaverhouse.qhd (" + library + ") cannot be opened",
      "an unfinished change (its journal " + journal + ") cannot be rolled back",
      "because the file " + library + " cannot be written (Operation not permitted)",
      "Nothing in the library is damaged: make the file, its journal and its folder writable again (chattr -i"};
  for (const Opener& start : openers) {
    SCOPED_TRACE(start.name);
    venue_.SetValue("Jukebox", "ErrorMessageBox", start.boxes ? "dword:00000001" : "dword:00000000");
    std::unique_ptr<StartedProgram> program;
    {
      ScopedEnv stopWhereItWaits("QH_MODAL_STOP_AT", "waiting");
      program = Start(start.program, start.arguments, start.name);
    }
    const std::optional<int> code = program->WaitForExit(kLimit);
    ASSERT_TRUE(code.has_value()) << start.name << " still runs:\n" << program->Output();
    EXPECT_EQ(*code, 1) << program->Output();
    const std::vector<std::string> lines = FailedStartLines(program->Output(), ProgramName(start.program));
    ASSERT_EQ(lines.size(), 1u) << program->Output();
    for (const std::string& piece : said)
      EXPECT_NE(lines[0].find(piece), std::string::npos) << "\"" << piece << "\" is not said in:\n" << lines[0];
    if (start.box) {
      EXPECT_NE(program->Output().find(std::string(start.box) + named), std::string::npos) << program->Output();
    }
    // Nothing it says calls the library damaged or sends the user to a repair or a backup.
    for (const char* unsaid : {"is damaged.", "corrupt", "Repair", "backup", "restore", "Check Database"})
      EXPECT_EQ(program->Output().find(unsaid), std::string::npos) << "\"" << unsaid << "\" is said:\n" << program->Output();
    EXPECT_EQ(ReadFile(library), file) << "the library was changed";
    EXPECT_EQ(ReadFile(journal), held) << "the journal was changed";
  }

  // Writable again: the jukebox rolls the change back, starts and serves; every song and play list is there.
  ASSERT_TRUE(qh::testing::ShellSucceeds("chattr -i '" + library + "'"));
  venue_.SetValue("Jukebox", "ErrorMessageBox", "dword:00000000");
  auto jukebox = StartJukebox("tonebarn-writable");
  ASSERT_TRUE(jukebox->Running());
  EXPECT_NE(QueryJukebox(port_).find("actionResponseList"), std::string::npos) << jukebox->Output();
  kill(jukebox->pid(), SIGTERM);
  EXPECT_EQ(jukebox->WaitForExit(kLimit), 0) << jukebox->Output();
  EXPECT_EQ(qh::testing::Sqlite3(library, whole), before);
  EXPECT_EQ(qh::testing::Sqlite3(library, "PRAGMA integrity_check;"), "ok\n");
  EXPECT_FALSE(fs::exists(journal));
}

// ---- Signals ----

TEST_F(WithoutTerminal, HangUpStopsTheJukeboxAndTheControllerInOrder) {
  auto jukebox = StartJukebox();
  kill(jukebox->pid(), SIGHUP);
  EXPECT_EQ(jukebox->WaitForExit(kLimit), 0) << jukebox->Output();
  const std::string log = JukeboxLog(logs_);
  EXPECT_NE(log.find("Stopping on signal 1 (Hangup)."), std::string::npos) << log;
  EXPECT_NE(log.find("Quaverhouse Jukebox is shutting down"), std::string::npos) << log;

  auto controller = Start(QH_HALLWARDEN, {}, "hallwarden");
  const std::string controllerLog = logs_ + "/HallwardenLog.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(controllerLog).find("Server thread listening") != std::string::npos; }))
      << controller->Output();
  kill(controller->pid(), SIGHUP);
  EXPECT_EQ(controller->WaitForExit(kLimit), 0) << controller->Output();
  EXPECT_NE(ReadFile(controllerLog).find("Hallwarden Control Program is SHUTTING DOWN"), std::string::npos);
}

TEST_F(WithoutTerminal, HangUpEndsADialogProgramThroughItsOwnEnd) {
  const Refusal programs[] = {{"Ledgerkeep", QH_LEDGERKEEP, {}}, {"Trackwright", QH_TRACKWRIGHT, {}}};
  for (const Refusal& dialogProgram : programs) {
    auto program = Start(dialogProgram.program, dialogProgram.arguments, dialogProgram.name);
    // Up once it holds the system's lock.
    ASSERT_TRUE(WaitFor([&] { return LockHeld(venue_.root() + "/locks/quaverhouseglobalmutex.lock") || !program->Running(); }))
        << dialogProgram.name;
    ASSERT_TRUE(program->Running()) << program->Output();
    kill(program->pid(), SIGHUP);
    EXPECT_EQ(program->WaitForExit(kLimit), 0) << dialogProgram.name << ":\n" << program->Output();
  }
}

// Standard error into a pipe whose reader stops after 300 bytes, as `Tonebarn 2>&1 | head -c 300`.
TEST_F(WithoutTerminal, AClosedOutputPipeDoesNotEndTheJukebox) {
  ScopedEnv trace("QH_TRACE", "1");
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    if (chdir(venue_.startFolder().c_str()) != 0) _exit(126);
    execl(QH_TONEBARN, QH_TONEBARN, "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  char head[300];
  size_t read = 0;
  while (read < sizeof head) {
    const ssize_t n = ::read(pipeEnds[0], head + read, sizeof head - read);
    if (n <= 0) break;
    read += static_cast<size_t>(n);
  }
  close(pipeEnds[0]);
  EXPECT_EQ(read, sizeof head);
  int status = 0;
  const bool up = WaitFor([&] { return Listens(port_) || waitpid(pid, &status, WNOHANG) == pid; });
  ASSERT_TRUE(up);
  // Start-up goes on writing its trace into the closed pipe; the jukebox runs on and answers.
  EXPECT_NE(QueryJukebox(port_).find("<actionReturnCode>0</actionReturnCode>"), std::string::npos);
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the jukebox ended: status " << status;
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(JukeboxLog(logs_).find("Quaverhouse Jukebox is shutting down"), std::string::npos);
}

// ---- Failures an operator must hear of ----

// A setting the store cannot give (a line it cannot read, a text where a number is wanted) is said once
// in the jukebox's run, however often the store is read, with its line, and the setting has its default.
TEST_F(WithoutTerminal, ASettingTheStoreCannotGiveIsSaidOnceWithItsLine) {
  const struct {
    const char* value;
    const char* said;
  } cases[] = {{"dword:-5", "is neither a key nor a value"}, {"\"40\"", "is not a number (dword: and 8 hex digits)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    venue_.SetValue("Jukebox", "UploadMinFreeMB", c.value);
    const std::string line = std::string("\"UploadMinFreeMB\"=") + c.value;
    const std::vector<std::string> store = venue_.StoreLines();
    const auto at = std::find(store.begin(), store.end(), line);
    ASSERT_NE(at, store.end());
    auto jukebox = StartJukebox(std::string("tonebarn-") + (c.value[0] == 'd' ? "dword" : "text"));
    EXPECT_NE(QueryJukebox(port_).find("<actionReturnCode>0</actionReturnCode>"), std::string::npos);
    kill(jukebox->pid(), SIGTERM);
    EXPECT_EQ(jukebox->WaitForExit(kLimit), 0) << jukebox->Output();
    std::vector<std::string> said;
    std::istringstream output(jukebox->Output());
    for (std::string text; std::getline(output, text);)
      if (text.rfind("registry: ", 0) == 0) said.push_back(text);
    ASSERT_EQ(said.size(), 1u) << jukebox->Output();
    const std::string where = "registry: line " + std::to_string(at - store.begin() + 1) + " of " + venue_.root() + "/registry.txt";
    EXPECT_EQ(said[0].rfind(where, 0), 0u) << said[0];
    EXPECT_NE(said[0].find(line), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("default"), std::string::npos) << said[0];
  }
}

TEST_F(WithoutTerminal, AJukeboxWhosePortIsTakenSaysSoAndEndsNonZero) {
  std::shared_ptr<void> blocker = TakePort(port_);
  auto jukebox = Start(QH_TONEBARN, {"1"}, "tonebarn");
  const std::optional<int> code = jukebox->WaitForExit(kLimit);
  blocker.reset();
  ASSERT_TRUE(code.has_value()) << "the jukebox runs on without its port";
  EXPECT_EQ(*code, 2);
  const std::string said = "The control port " + std::to_string(port_) + " cannot be opened (another program uses it)";
  EXPECT_NE(jukebox->Output().find(said), std::string::npos) << jukebox->Output();
  const std::string log = JukeboxLog(logs_);
  EXPECT_NE(log.find("[S][MasterWindow] " + said), std::string::npos) << log;
  EXPECT_NE(log.find("Quaverhouse Jukebox is shutting down"), std::string::npos) << log;
}

TEST_F(WithoutTerminal, ALogWriterRegisteredWhereItNoLongerIsIsReported) {
  // Registered from a build folder that was moved away afterwards.
  const std::string moved = venue_.root() + "/oldbuild";
  fs::create_directories(moved);
  fs::copy_file(std::string(QH_BIN_DIR) + "/Quillmark.so", moved + "/Quillmark.so");
  ASSERT_NO_FATAL_FAILURE(RegisterLogWriter(moved + "/Quillmark.so"));
  fs::remove_all(moved);
  auto jukebox = StartJukebox();
  kill(jukebox->pid(), SIGTERM);
  EXPECT_EQ(jukebox->WaitForExit(kLimit), 0);
  const std::string output = jukebox->Output();
  EXPECT_NE(output.find("the log is on but nothing is logged: the log writer's module " + moved + "/Quillmark.so"),
            std::string::npos)
      << output;
  EXPECT_EQ(JukeboxLog(logs_), "");
}

// A log folder on a small file system of its own, filled up while the jukebox runs, then given room.
TEST_F(WithoutTerminal, AFullLogDiskTearsNoLineAndSaysWhatItLost) {
  const std::string disk = venue_.root() + "/logdisk";
  fs::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  venue_.SetValue("Jukebox", "ErrorLogPath", "\"" + disk + "\"");
  auto jukebox = StartJukebox();
  ASSERT_TRUE(WaitFor([&] { return JukeboxLog(disk).find("Server thread listening") != std::string::npos; }))
      << jukebox->Output();
  // The disk fills up to its last bytes: a line is cut short by it.
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  {
    std::ofstream filler(disk + "/filler2", std::ios::binary);
    while (filler.put('x')) {
    }
  }
  // Requests are logged until the log file's last page is full too; the jukebox answers throughout.
  ASSERT_TRUE(WaitFor([&] {
    EXPECT_NE(QueryJukebox(port_).find("<actionReturnCode>0</actionReturnCode>"), std::string::npos);
    return jukebox->Output().find("cannot be written (No space left on device)") != std::string::npos;
  })) << jukebox->Output();
  for (int i = 0; i < 3; ++i) EXPECT_NE(QueryJukebox(port_).find("<actionReturnCode>0</actionReturnCode>"), std::string::npos);
  fs::remove(disk + "/filler");
  fs::remove(disk + "/filler2");
  EXPECT_NE(QueryJukebox(port_).find("<actionReturnCode>0</actionReturnCode>"), std::string::npos);
  kill(jukebox->pid(), SIGTERM);
  EXPECT_EQ(jukebox->WaitForExit(kLimit), 0);
  const std::string log = JukeboxLog(disk);
  EXPECT_NE(jukebox->Output().find("is written again;"), std::string::npos) << jukebox->Output();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[W\]\[Quillmark\] \d+ lines? (was|were) lost between \d\d:\d\d:\d\d and \d\d:\d\d:\d\d: the log could not be written \(No space left on device\)\.\r\n)")))
      << log;
  // Every line whole: its time, severity and source, its text (no second line begun inside it: a line
  // the disk cut short would run on into the next one), its line end.
  const std::regex whole(R"(\d{6}: \[[A-Z]\]\[[^\]\r\n]+\] (?:(?!\d{6}: \[[A-Z]\]\[)[^\r\n])*)");
  size_t start = 0;
  for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_TRUE(std::regex_match(log.substr(start, end - start), whole)) << log.substr(start, end - start);
  EXPECT_EQ(start, log.size()) << "text after the last line end";
}

TEST_F(WithoutTerminal, TheControllerNeverCallsAJukeboxThatEndedAtOnceStarted) {
  // The project's jukebox is the real one; the store has no library, so it ends at once.
  RemoveSongDbPath();
  fs::remove(venue_.startFolder() + "/Tonebarn");
  fs::create_symlink(QH_TONEBARN, venue_.startFolder() + "/Tonebarn");
  auto controller = Start(QH_HALLWARDEN, {}, "hallwarden");
  const std::string log = logs_ + "/HallwardenLog.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("StartSvcPrograms: Service program Tonebarn ended") != std::string::npos; }))
      << ReadFile(log) << controller->Output();
  // Within the settle time it is never called started; a loaded machine can make its end come later,
  // when it is said as well.
  const std::string text = ReadFile(log);
  if (text.find("Started service program Tonebarn OK.") == std::string::npos) {
    EXPECT_NE(text.find("StartSvcPrograms: Service program Tonebarn ended at once with exit code 1; it is not running."),
              std::string::npos)
        << text;
    EXPECT_NE(controller->Output().find("Service program Tonebarn ended at once with exit code 1"), std::string::npos);
  } else {
    EXPECT_NE(text.find("StartSvcPrograms: Service program Tonebarn ended with exit code 1; it is not running."),
              std::string::npos)
        << text;
    EXPECT_NE(controller->Output().find("Service program Tonebarn ended with exit code 1"), std::string::npos);
  }
  kill(controller->pid(), SIGTERM);
  EXPECT_EQ(controller->WaitForExit(kLimit), 0);
}

// ---- Under a task limit ----

// A program a service manager runs as an unprivileged user under a limit on the user's tasks
// (ulimit -u, TasksMax), low enough that a thread it needs at start cannot be made: the start fails as
// a port taken does, at once, in one line, and non-zero.
struct ThreadLimitCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int limit;                      // ulimit -u
  std::vector<std::string> said;  // pieces of the failed start's line
  const char* logged;             // the jukebox's log line, when the program is the jukebox
};

void PrintTo(const ThreadLimitCase& c, std::ostream* out) { *out << c.name; }

class LimitedUser : public WithoutTerminal {
 protected:
  // A user of its own for each test process, so no other process counts against its limit; the venue
  // becomes that user's.
  static int UnprivilegedUser() { return 40000 + static_cast<int>(getpid() % 20000); }

  // `program` run by that user under `limit` (a ulimit command).
  std::unique_ptr<StartedProgram> StartLimited(const char* program, const std::vector<std::string>& programArguments,
                                               const std::string& name, const std::string& limit) {
    const std::string user = std::to_string(UnprivilegedUser());
    EXPECT_TRUE(qh::testing::ShellSucceeds("chown -R " + user + ":" + user + " '" + venue_.root() + "'"));
    // The leak checker of a sanitizer build needs a thread of its own at the end, which the limit refuses.
    std::vector<std::string> arguments = {
        "-c", limit + " || exit 125; export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; "
              "exec setpriv --reuid=" + user + " --regid=" + user + " --clear-groups -- \"$0\" \"$@\"",
        program};
    arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
    return Start("/bin/bash", arguments, name);
  }

  // What `program` (the jukebox or the controller) serves once a limited user starts it: its port, and
  // curl's arguments for a request of it (a query of the control port, the controller's first page).
  struct Service {
    bool jukebox = false;
    int port = 0;
    std::string request;
  };
  Service ServiceOf(const char* program) {
    // The controller would start the jukebox through its link, under its own limit.
    fs::remove(venue_.startFolder() + "/Tonebarn");
    Service service;
    service.jukebox = std::string(program) == QH_TONEBARN;
    service.port = service.jukebox ? port_ : ControllerPort();
    service.request =
        service.jukebox ? JukeboxQuery(service.port) : "http://127.0.0.1:" + std::to_string(service.port) + "/";
    return service;
  }
};

class ThreadLimited : public LimitedUser, public ::testing::WithParamInterface<ThreadLimitCase> {
 protected:
  std::unique_ptr<StartedProgram> StartLimited(const ThreadLimitCase& c) {
    return LimitedUser::StartLimited(c.program, c.arguments, c.name, "ulimit -u " + std::to_string(c.limit));
  }
};

TEST_P(ThreadLimited, AThreadThatCannotBeMadeIsAFailedStart) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: running as another user under a task limit needs root";
  const ThreadLimitCase& c = GetParam();
  auto program = StartLimited(c);
  const std::optional<int> code = program->WaitForExit(kLimit);
  ASSERT_TRUE(code.has_value()) << c.name << " runs on:\n" << program->Output();
  EXPECT_EQ(*code, 1) << program->Output();
  const std::vector<std::string> lines = FailedStartLines(program->Output(), ProgramName(c.program));
  ASSERT_EQ(lines.size(), 1u) << program->Output();
  for (const std::string& piece : c.said)
    EXPECT_NE(lines[0].find(piece), std::string::npos) << "\"" << piece << "\" is not said in:\n" << lines[0];
  EXPECT_NE(lines[0].find("ulimit -u"), std::string::npos) << lines[0];
  EXPECT_EQ(program->Output().find("terminate called"), std::string::npos) << program->Output();
  if (c.logged) {
    const std::string log = JukeboxLog(logs_);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("Quaverhouse Jukebox is shutting down"), std::string::npos) << log;
  }
}

// The threads each program makes first: the stop signals' (with the main thread, 2 tasks), the
// jukebox's log writer's (3; without it the log is synced line by line), the server's (the
// controller's third, the jukebox's fourth), the socket watcher's (one more).
const std::vector<std::string> kNoStopSignals = {"the system would not make a thread for its stop signals"};
const std::vector<std::string> kNoServer = {"cannot be opened (the system would not give its server a thread"};

const ThreadLimitCase kThreadLimits[] = {
    {"TonebarnWithoutItsStopSignalsThread", QH_TONEBARN, {"1"}, 1, kNoStopSignals, nullptr},
    {"TonebarnWithoutItsServerThread", QH_TONEBARN, {"1"}, 3, kNoServer, "[S][MasterWindow] The control port"},
    {"TonebarnWithoutItsSocketWatcherThread", QH_TONEBARN, {"1"}, 4, kNoServer, "[S][MasterWindow] The control port"},
    {"HallwardenWithoutItsStopSignalsThread", QH_HALLWARDEN, {}, 1, kNoStopSignals, nullptr},
    {"HallwardenWithoutItsServerThread", QH_HALLWARDEN, {}, 2, {"The web port", kNoServer[0]}, nullptr},
    {"HallwardenWithoutItsSocketWatcherThread", QH_HALLWARDEN, {}, 3, {"The web port", kNoServer[0]}, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Programs, ThreadLimited, ::testing::ValuesIn(kThreadLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// The same programs under each limit in turn, from one too low to start to the first that lets them
// start: below it the start fails in one line that names the limit, with 1 (never the port-taken 2);
// at it the program serves. With its one connection held, the next is answered 503 with Retry-After
// (never reset), the limit is said once on standard error and in the log, and once the held
// connection goes the program serves and says so again. It stops within 15 s.
struct ServingLimitCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  const char* ulimit;  // the option of ulimit
  int from, to;        // the values tried
  const char* named;   // what the program must name
};

void PrintTo(const ServingLimitCase& c, std::ostream* out) { *out << c.name; }

// A connection to the loopback `port` that sends nothing: it holds a connection's thread and
// descriptor in the program until it closes (with the object).
class HeldConnection {
 public:
  explicit HeldConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~HeldConnection() { close(fd_); }
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;
  bool connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

// curl's whole answer (status line and header) to the request of `curlArguments`; empty when the
// connection was reset or closed without one.
std::string Fetch(const std::string& curlArguments) {
  return qh::testing::RunShell("curl -s -i --max-time 30 " + curlArguments, qh::testing::ShellOutput::kStandardOutputOnly)
      .output;
}

bool Served(const std::string& reply) { return reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0; }

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

constexpr const char* kServingAgain = "Accepting incoming connections again";

// A limit is said once until the program serves again: never twice with no "again" between. A
// connection that comes while the last one's thread is still ending may meet the limit for a moment,
// so one run may say it, serve again and say it anew.
bool LimitSaidOnceUntilServingAgain(const std::string& text, const std::string& said) {
  bool saidSinceServing = false;
  for (size_t at = 0;;) {
    const size_t nextSaid = text.find(said, at);
    const size_t nextAgain = text.find(kServingAgain, at);
    if (nextSaid == std::string::npos) return true;
    if (nextAgain < nextSaid) {
      saidSinceServing = false;
      at = nextAgain + 1;
      continue;
    }
    if (saidSinceServing) return false;
    saidSinceServing = true;
    at = nextSaid + 1;
  }
}

// A sanitizer build checks an object's dynamic type by passing its memory through a pipe it makes;
// under the open-file limit it gets none, takes the object for one of a wrong type and ends the
// program. That end is the sanitizer's, not the program's: the next limit is tried.
bool SanitizerHadNoPipe(const std::string& output) {
  return output.find("note: object has invalid vptr") != std::string::npos;
}

class ServingLimited : public LimitedUser, public ::testing::WithParamInterface<ServingLimitCase> {};

TEST_P(ServingLimited, BelowTheLimitTheStartFailsAndAtItTheProgramServesAndSaysWhatItRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: running as another user under a limit needs root";
  const ServingLimitCase& c = GetParam();
  const auto [jukebox, port, request] = ServiceOf(c.program);
  ASSERT_NE(port, 0);
  size_t logStart = 0;  // what earlier runs logged
  const auto log = [&] {
    const std::string text = jukebox ? JukeboxLog(logs_) : ReadFile(logs_ + "/HallwardenLog.txt");
    return text.size() > logStart ? text.substr(logStart) : std::string();
  };
  for (int value = c.from; value <= c.to; ++value) {
    const std::string limit = std::string("ulimit ") + c.ulimit + " " + std::to_string(value);
    logStart = 0;
    logStart = log().size();
    auto program = StartLimited(c.program, c.arguments, std::string(c.name) + std::to_string(value), limit);
    ASSERT_TRUE(WaitFor([&] { return !program->Running() || log().find("Server thread listening") != std::string::npos; }))
        << limit << ":\n" << program->Output();
    if (!program->Running()) {
      const std::optional<int> code = program->WaitForExit(kLimit);
      ASSERT_TRUE(code.has_value());
      if (SanitizerHadNoPipe(program->Output())) continue;
      EXPECT_EQ(*code, 1) << limit << ":\n" << program->Output();
      const std::vector<std::string> lines = FailedStartLines(program->Output(), ProgramName(c.program));
      ASSERT_EQ(lines.size(), 1u) << limit << ":\n" << program->Output();
      EXPECT_NE(lines[0].find(c.named), std::string::npos) << limit << ":\n" << lines[0];
      continue;
    }
    SCOPED_TRACE(limit);
    // Each answer is looked at only once it is known the sanitizer did not end the program for it; one
    // that serves with its last descriptors meets an unchecked type on every later limit as well.
    const auto sanitizerEnded = [&] {
      if (!SanitizerHadNoPipe(program->Output())) return;
      program->WaitForExit(kLimit);
      GTEST_SKIP() << "the sanitizer's type checks need a pipe, which a program out of descriptors cannot make: "
                      "serving under the open-file limit is seen in a build without them";
    };
    // It serves.
    const std::string first = Fetch(request);
    sanitizerEnded();
    if (IsSkipped()) return;
    EXPECT_TRUE(Served(first)) << program->Output();
    // Connections held until two in a row find no thread or descriptor: they are answered, not reset.
    // No connection is made between those two, so the program cannot serve again between them.
    std::vector<std::unique_ptr<HeldConnection>> held;
    std::string refused;
    int refusedInARow = 0;
    while (held.size() < 16 && refusedInARow < 2) {
      if (refusedInARow == 0) {
        held.push_back(std::make_unique<HeldConnection>(port));
        ASSERT_TRUE(held.back()->connected());
      }
      const std::string reply = Fetch(request);
      sanitizerEnded();
      if (IsSkipped()) return;
      EXPECT_TRUE(reply.rfind("HTTP/1.1 ", 0) == 0) << "a connection was closed without an answer, " << held.size()
                                                    << " held:\n" << program->Output();
      const bool busy = reply.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0;
      refusedInARow = busy ? refusedInARow + 1 : 0;
      if (busy) refused = reply;
    }
    ASSERT_EQ(refusedInARow, 2) << "16 connections held and the next were still served";
    EXPECT_NE(refused.find("\r\nRetry-After: 5\r\n"), std::string::npos) << refused;
    // The limit is said, with what to raise, where the operator looks and in the log; not again for
    // the second refusal. The busy answer goes out before the limit is said: the words may come a
    // moment after it.
    const std::string said = "connections are answered 503 (Service Unavailable)";
    EXPECT_TRUE(WaitFor([&] { return Count(program->Output(), said) > 0 && Count(log(), said) > 0; }))
        << program->Output() << "\n" << log();
    EXPECT_TRUE(LimitSaidOnceUntilServingAgain(program->Output(), said)) << program->Output();
    EXPECT_NE(program->Output().find(c.named), std::string::npos) << program->Output();
    EXPECT_TRUE(LimitSaidOnceUntilServingAgain(log(), said)) << log();
    // The held connections go: it serves again, and says so.
    held.clear();
    EXPECT_TRUE(WaitFor([&] { return Served(Fetch(request)) || SanitizerHadNoPipe(program->Output()); })) << program->Output();
    sanitizerEnded();
    if (IsSkipped()) return;
    const auto servingAgainSaid = [&](const std::string& text) {
      return text.find(kServingAgain, text.rfind(said)) != std::string::npos;
    };
    // Said once it has served for a while with nothing refused.
    EXPECT_TRUE(WaitFor([&] { return servingAgainSaid(program->Output()); })) << program->Output();
    EXPECT_TRUE(WaitFor([&] { return servingAgainSaid(log()); })) << log();
    kill(program->pid(), SIGTERM);
    const std::optional<int> code = program->WaitForExit(std::chrono::seconds(15));
    ASSERT_TRUE(code.has_value()) << "the stop took longer than 15 s:\n" << program->Output();
    EXPECT_EQ(*code, 0) << program->Output();
    return;
  }
  ADD_FAILURE() << c.name << " started under none of the limits tried";
}

// Trackwright and Shiftover started under an open-file limit, from one too low to start to the first that
// lets them start (their window would wait then): each start that fails says so in one line that names the
// limit to raise, and never sends the user to Ledgerkeep's Check or calls the library damaged: nothing is
// wrong with it. (A sanitizer build ends the program itself where it makes no pipe for a type check: that
// value is passed over.)
TEST_F(LimitedUser, AFailedStartAtAnOpenFileLimitNamesTheLimitNeverALibraryFault) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: running as another user under a limit needs root";
  const char* const waits = "QH_MODAL_STOP_AT: stopped at step waiting";
  for (const char* path : {QH_SHIFTOVER, QH_TRACKWRIGHT}) {
    const std::string name = ProgramName(path);
    SCOPED_TRACE(name);
    bool started = false;
    for (int value = 4; value <= 40 && !started; ++value) {
      const std::string limit = "ulimit -n " + std::to_string(value);
      SCOPED_TRACE(limit);
      std::unique_ptr<StartedProgram> program;
      {
        ScopedEnv stopWhereItWaits("QH_MODAL_STOP_AT", "waiting");
        program = StartLimited(path, {}, name + std::to_string(value), limit);
      }
      ASSERT_TRUE(WaitFor([&] { return !program->Running() || program->Output().find(waits) != std::string::npos; }))
          << program->Output();
      if (program->Output().find(waits) != std::string::npos) {
        started = true;
        kill(program->pid(), SIGKILL);
        program->WaitForExit(kLimit);
        break;
      }
      const std::optional<int> code = program->WaitForExit(kLimit);
      ASSERT_TRUE(code.has_value());
      if (SanitizerHadNoPipe(program->Output())) continue;
      EXPECT_EQ(*code, 1) << program->Output();
      const std::vector<std::string> lines = FailedStartLines(program->Output(), name);
      ASSERT_EQ(lines.size(), 1u) << program->Output();
      EXPECT_NE(lines[0].find("ulimit -n"), std::string::npos) << lines[0];
      for (const char* unsaid : {"Check Database", "is damaged.", "Repair", "backup"})
        EXPECT_EQ(lines[0].find(unsaid), std::string::npos) << "\"" << unsaid << "\" is said in:\n" << lines[0];
    }
    EXPECT_TRUE(started) << name << " started under none of the limits tried";
  }
}

const ServingLimitCase kServingLimits[] = {
    {"TonebarnUnderATaskLimit", QH_TONEBARN, {"1"}, "-u", 3, 12, "ulimit -u"},
    {"HallwardenUnderATaskLimit", QH_HALLWARDEN, {}, "-u", 2, 12, "ulimit -u"},
    {"TonebarnUnderAnOpenFileLimit", QH_TONEBARN, {"1"}, "-n", 6, 40, "ulimit -n"},
    {"HallwardenUnderAnOpenFileLimit", QH_HALLWARDEN, {}, "-n", 6, 40, "ulimit -n"},
};

INSTANTIATE_TEST_SUITE_P(Programs, ServingLimited, ::testing::ValuesIn(kServingLimits),
                         [](const auto& info) { return std::string(info.param.name); });

// Under every open-file limit, from one too low to start to well above the first that serves, a
// program either fails its start in one line naming the limit or answers its port (200, or 503 with
// Retry-After): never a port that listens and answers nothing.
struct DeafCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
};

void PrintTo(const DeafCase& c, std::ostream* out) { *out << c.name; }

class NeverDeaf : public LimitedUser, public ::testing::WithParamInterface<DeafCase> {};

TEST_P(NeverDeaf, UnderEveryOpenFileLimitTheStartFailsNamingItOrThePortAnswers) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: running as another user under a limit needs root";
  const DeafCase& c = GetParam();
  const auto [jukebox, port, request] = ServiceOf(c.program);
  ASSERT_NE(port, 0);
  int answered = 0;
  for (int value = 6; value <= 16; ++value) {
    const std::string limit = "ulimit -n " + std::to_string(value);
    SCOPED_TRACE(limit);
    auto program = StartLimited(c.program, c.arguments, std::string(c.name) + std::to_string(value), limit);
    ASSERT_TRUE(WaitFor([&] { return !program->Running() || Listens(port); })) << program->Output();
    if (program->Running()) {
      // curl's own bound: a deaf port fails here instead of hanging the test.
      const std::string reply = qh::testing::RunShell("curl -s -i --max-time 10 " + request,
                                                      qh::testing::ShellOutput::kStandardOutputOnly).output;
      if (SanitizerHadNoPipe(program->Output())) {
        program->WaitForExit(kLimit);
        continue;
      }
      const bool served = Served(reply);
      const bool busy = reply.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0 &&
                        reply.find("\r\nRetry-After: 5\r\n") != std::string::npos;
      EXPECT_TRUE(served || busy) << "the port listens and answered:\n" << reply << "\n" << program->Output();
      answered += served || busy;
      kill(program->pid(), SIGTERM);
      ASSERT_TRUE(program->WaitForExit(kLimit).has_value()) << program->Output();
      continue;
    }
    const std::optional<int> code = program->WaitForExit(kLimit);
    ASSERT_TRUE(code.has_value());
    if (SanitizerHadNoPipe(program->Output())) continue;
    EXPECT_EQ(*code, 1) << program->Output();
    const std::vector<std::string> lines = FailedStartLines(program->Output(), ProgramName(c.program));
    ASSERT_EQ(lines.size(), 1u) << program->Output();
    EXPECT_NE(lines[0].find("ulimit -n"), std::string::npos) << lines[0];
  }
  if (answered == 0) GTEST_SKIP() << c.name << " answered under none of the limits tried (a sanitizer build needs more)";
}

const DeafCase kDeafCases[] = {
    {"Tonebarn", QH_TONEBARN, {"1"}},
    {"Hallwarden", QH_HALLWARDEN, {}},
};

INSTANTIATE_TEST_SUITE_P(Programs, NeverDeaf, ::testing::ValuesIn(kDeafCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Own files, wherever the program was started ----

TEST_F(WithoutTerminal, TheProgramsFindTheirOwnFilesFromAnotherFolder) {
  const std::string elsewhere = venue_.root() + "/elsewhere";
  fs::create_directories(elsewhere);
  // The jukebox knows its own device definition (its Startup page's commands, its version check).
  {
    ScopedEnv trace("QH_TRACE", "1");
    auto jukebox = StartJukebox("tonebarn-elsewhere", elsewhere);
    kill(jukebox->pid(), SIGTERM);
    EXPECT_EQ(jukebox->WaitForExit(kLimit), 0);
    EXPECT_EQ(jukebox->Output().find("ParseXMLDeviceDef"), std::string::npos) << jukebox->Output();
  }
  // The recorder shows its tips: it notes the tips file's time once it has read it.
  auto recorder = Start(QH_TRACKWRIGHT, {}, "trackwright", elsewhere);
  const std::string store = venue_.root() + "/registry.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFile(store).find("\"TimeStamp\"=") != std::string::npos || !recorder->Running(); }))
      << recorder->Output();
  EXPECT_TRUE(recorder->Running()) << recorder->Output();
  EXPECT_EQ(recorder->Output().find("Tips file does not exist"), std::string::npos) << recorder->Output();
  kill(recorder->pid(), SIGTERM);
  EXPECT_EQ(recorder->WaitForExit(kLimit), 0);
}

}  // namespace
