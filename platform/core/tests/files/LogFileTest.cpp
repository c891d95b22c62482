// The programs' one log writer against what happens to its file: deleted or renamed away while it is
// written (alone or with its folder, another file put in its place or not), and a file that cannot be
// opened (no folder, a folder in its place, a file nobody may change). Every line after the fault lands,
// and the fault is said in the file and on standard error.
#include "platform/core/LogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "platform/core/tests/files/FolderTest.h"
#include "platform/core/testing/ImmutablePaths.h"
#include "platform/core/testing/TestSandbox.h"

namespace fs = std::filesystem;
using qh::testing::ReadHostFile;
using qh::testing::WriteHostFile;

namespace {

class LogFileTest : public QuaverhouseFolderTest {
 protected:
  static std::string NoteLine(std::time_t, std::string_view text) { return "note: " + std::string(text) + "\n"; }
  std::string Folder() const { return C("Quaverhouse/Logs"); }
  std::string File() const { return Folder() + "/Program.log"; }
  // The log as a program holds it, its lines left to the system's write-back.
  qh::LogFile log{NoteLine, {}};
  const std::time_t now = std::time(nullptr);
};

}  // namespace

// The open file leaves its path: deleted, or renamed aside as a log rotation does (with or without a
// new file put at the path), alone or with its folder. The next line goes to the file at the path, which
// says what happened first; the file that left keeps only the lines written before.
TEST_F(LogFileTest, AFileThatLeftItsPathWhileItIsWrittenIsOpenedAnewThereAtTheNextLineAndSaid) {
  const std::string aside = C("Quaverhouse/Program.log.1");
  const std::string folderAside = C("Quaverhouse/Logs.1");
  struct Case {
    const char* what;
    std::function<void()> leave;
    const char* how;            // what the note says happened
    std::string keptAside;      // where the lines before are to be found afterwards ("" when nowhere)
    std::string alreadyAtPath;  // what the file at the path held before the next line
  };
  const Case cases[] = {
      {"the file deleted", [&] { fs::remove(File()); }, "deleted", "", ""},
      {"its folder deleted", [&] { fs::remove_all(Folder()); }, "deleted", "", ""},
      {"the file renamed", [&] { fs::rename(File(), aside); }, "moved away", aside, ""},
      {"the file renamed and another put in its place",
       [&] {
         fs::rename(File(), aside);
         WriteHostFile(File(), "other\n");
       },
       "moved away", aside, "other\n"},
      {"its folder renamed", [&] { fs::rename(Folder(), folderAside); }, "moved away", folderAside + "/Program.log",
       ""},
      {"the file deleted and another put in its place",
       [&] {
         fs::remove(File());
         WriteHostFile(File(), "other\n");
       },
       "deleted", "", "other\n"},
  };
  const auto contentOf = [](const std::string& path) { return fs::exists(path) ? ReadHostFile(path) : "(no file)"; };
  for (const Case& c : cases) {
    fs::create_directories(Folder());
    log.SetPath(File());
    ASSERT_EQ(log.Append("before\n", now), qh::LogLines::Outcome::Written) << c.what;
    c.leave();
    ::testing::internal::CaptureStderr();
    const auto after = log.Append("after\n", now);
    const auto next = log.Append("next\n", now);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(after, qh::LogLines::Outcome::Written) << c.what;
    EXPECT_EQ(next, qh::LogLines::Outcome::Written) << c.what;
    EXPECT_EQ(contentOf(File()), c.alreadyAtPath + "note: The log file " + File() + " was " + c.how +
                                        " while it was written; the log goes on in this file.\n"
                                        "after\nnext\n")
        << c.what;
    if (!c.keptAside.empty()) {
      EXPECT_EQ(contentOf(c.keptAside), "before\n") << c.what << ": no line went there";
    }
    EXPECT_NE(said.find(": the log file " + File() + " was " + c.how +
                        " while it was written; the log goes on in a new file there.\n"),
              std::string::npos)
        << c.what << ": " << said;
    EXPECT_EQ(log.LinesSinceOpen(), 2) << c.what << ": the note is the log's own";
    log.CloseForGood(now);
    fs::remove_all(Folder());
    fs::remove_all(folderAside);
    fs::remove(aside);
  }
}

// The open file renamed aside and its path made unusable (a link that loops): no line goes to the file
// that left; the lines are lost with a word, as for any file that cannot be opened, until the path is
// mended.
TEST_F(LogFileTest, AFileThatLeftForAPathThatCannotBeOpenedLosesItsLinesWithAWordUntilItCan) {
  const std::string aside = C("Quaverhouse/Program.log.1");
  fs::create_directories(Folder());
  log.SetPath(File());
  ASSERT_EQ(log.Append("before\n", now), qh::LogLines::Outcome::Written);
  fs::rename(File(), aside);
  fs::create_symlink("Program.log", File());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(log.Append("lost\n", now), qh::LogLines::Outcome::Lost);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(": the log " + File() + " cannot be written (Too many levels of symbolic links)"),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadHostFile(aside), "before\n");
  fs::remove(File());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(log.Append("kept\n", now), qh::LogLines::Outcome::Written);
  said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("is written again; 1 line was lost."), std::string::npos) << said;
  EXPECT_TRUE(std::regex_match(ReadHostFile(File()),
                               std::regex("note: 1 line was lost between .*\\(Too many levels of symbolic links\\)\\.\n"
                                          "kept\n")))
      << ReadHostFile(File());
  EXPECT_EQ(ReadHostFile(aside), "before\n");
}

// A file that cannot be opened loses its lines: standard error says so once with the reason, every line
// tries again, and the first line the file takes is preceded by a note of what was lost. A folder that was
// never there is not made.
TEST_F(LogFileTest, AFileThatCannotBeOpenedIsSaidOnceAndWrittenAgainOnceItCan) {
  struct Case {
    const char* what;
    std::function<bool()> spoil;  // false when this machine cannot make the fault
    std::function<void()> mend;
    const char* reason;
  };
  std::unique_ptr<qh::testing::ImmutablePaths> unchangeable;
  const Case cases[] = {
      {"no folder", [] { return true; }, [&] { fs::create_directories(Folder()); }, "No such file or directory"},
      {"a folder in the file's place",
       [&] {
         fs::create_directories(File());
         return true;
       },
       [&] { fs::remove(File()); }, "Is a directory"},
      {"a file nobody may change (chattr +i)",
       [&] {
         fs::create_directories(Folder());
         WriteHostFile(File(), "");
         unchangeable = std::make_unique<qh::testing::ImmutablePaths>(std::vector<std::string>{File()});
         return unchangeable->Active();
       },
       [&] { unchangeable.reset(); }, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    fs::remove_all(Folder());
    if (!c.spoil()) {
      std::printf("(%s: not made here, needs root and a file system that keeps the attribute)\n", c.what);
      continue;
    }
    qh::LogFile fresh(NoteLine, {});
    fresh.SetPath(File());
    EXPECT_FALSE(fresh.Open(now)) << c.what;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fresh.Append("lost\n", now), qh::LogLines::Outcome::Lost) << c.what;
    std::string said = ::testing::internal::GetCapturedStderr();
    const std::string cannot = ": the log " + File() + " cannot be written (" + c.reason +
                               "): its lines are lost, and counted, until it can.\n";
    EXPECT_NE(said.find(cannot), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.find("cannot be written"), said.rfind("cannot be written")) << c.what << ": said once: " << said;
    if (c.reason == std::string("No such file or directory")) {
      EXPECT_FALSE(fs::exists(Folder())) << "a folder that was never there is not made";
    }
    c.mend();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fresh.Append("kept\n", now), qh::LogLines::Outcome::Written) << c.what;
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is written again; 3 lines were lost."), std::string::npos) << c.what << ": " << said;
    EXPECT_TRUE(std::regex_match(ReadHostFile(File()),
                                 std::regex("note: 3 lines were lost between \\d\\d:\\d\\d:\\d\\d and \\d\\d:\\d\\d:"
                                            "\\d\\d: the log could not be written \\(" +
                                            std::string(c.reason) + "\\)\\.\nkept\n")))
        << c.what << ": " << ReadHostFile(File());
  }
}

// A path set since the file was opened is where the next line goes: the open file is closed, and a
// folder of the new path that is not there is not made.
TEST_F(LogFileTest, ANewPathTakesTheNextLineAndItsMissingFolderIsNotMade) {
  fs::create_directories(Folder());
  log.SetPath(File());
  ASSERT_EQ(log.Append("first\n", now), qh::LogLines::Outcome::Written);
  log.SetPath(C("Quaverhouse/Elsewhere/Program.log"));
  EXPECT_FALSE(log.IsOpen());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(log.Append("second\n", now), qh::LogLines::Outcome::Lost);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(C("Quaverhouse/Elsewhere")));
  EXPECT_EQ(ReadHostFile(File()), "first\n");
}
