/*
 * Tests the process layer's Windows-style calls: CreateProcess starting small shell scripts
 * written into a temporary folder, program lookup with or without ".exe", command line splitting,
 * the error codes of failed starts, the given directory and environment, TerminateProcess exit
 * codes, and a child that holds no share of the starter's named mutex. ShellExecute is tested
 * through a fake xdg-open script put first on PATH, whose log records what was opened. WriteScript
 * and RunToEnd are shared by the tests, and each fixture gives every test a fresh TempFolder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/core/NamedMutex.h"
#include "platform/core/Process.h"
#include "platform/core/testing/StampedOpener.h"
#include "platform/core/tests/sys/SysTestSupport.h"

namespace {

using qh::testing::ReadText;
using qh::testing::ScopedEnv;
using qh::testing::TempFolder;

// Writes a /bin/sh script with the given body and makes it executable; mode 0755 gives the owner
// read, write and run, and everyone else read and run.
void WriteScript(const std::string& path, const std::string& body) {
  {
    // The inner block closes the stream before chmod, so the whole script is on disk before any
    // test starts it.
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body << "\n";
  }
  chmod(path.c_str(), 0755);
}

// Runs a command line to its end; returns the exit code, or -1 when it could not start.
long RunToEnd(LPCSTR application, std::string commandLine, LPCSTR directory = nullptr, LPVOID environment = nullptr) {
  STARTUPINFO startup;
  PROCESS_INFORMATION info;
  // Fails early with -1, before any handle exists, so a caller can tell "could not start" from an
  // exit code.
  if (!CreateProcess(application, commandLine.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, environment,
                     directory, &startup, &info))
    return -1;
  // Waits at most ten seconds; a child still running then fails the test instead of hanging it.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &exitCode));
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // The DWORD exit code becomes a long: a script ending with "exit 7" gives 7.
  return exitCode;
}

// Each test gets its own TempFolder, so scripts and output files of one test never meet another's.
class Process : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(Process, ProgramNamedWithExeIsFoundWithoutIt) {
  // The file on disk has no ".exe", yet the test expects it found both as the application name and
  // as the quoted first token of the command line; the script exits with its first argument, so
  // the code returned shows which argument arrived.
  WriteScript(folder_.Path() + "/SvcPlayer", "exit $1");
  const std::string application = folder_.Path() + "/SvcPlayer.exe";
  EXPECT_EQ(RunToEnd(application.c_str(), "SvcPlayer.exe 7"), 7);
  EXPECT_EQ(RunToEnd(nullptr, "\"" + application + "\" 5"), 5);
}

TEST_F(Process, BareNameIsFoundInTheProgramFolder) {
  // No folder is named: the helper must be found beside the running test program, and its
  // arguments "exit 3" make it end with 3.
  EXPECT_EQ(RunToEnd(nullptr, "qh_sys_test_helper.exe exit 3"), 3);
}

TEST_F(Process, ArgumentsReachTheProgramSplitAsThePlatformSplitsThem) {
  const std::string script = folder_.Path() + "/args";
  const std::string out = folder_.Path() + "/args.txt";
  // The script writes each argument it received in brackets into the output file, so the file
  // shows exactly how the line was split.
  WriteScript(script, "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out + "'");
  // The C++ literal yields the line: script.exe "two words" c\"d e\\f 12. A backslash before a
  // quote gives a literal quote, and the two backslashes not before a quote stay, giving [c"d] and
  // [e\\f].
  EXPECT_EQ(RunToEnd(nullptr, script + ".exe \"two words\" c\\\"d e\\\\f 12"), 0);
  EXPECT_EQ(ReadText(out), "[two words][c\"d][e\\\\f][12]");
}

TEST(CommandLine, SplitsLikeThePlatformsRunTime) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"prog 1", {"prog", "1"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"C:\\dir\\x.exe \"a b\"", {"C:\\dir\\x.exe", "a b"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},        // 3 backslashes + quote: one backslash, a quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},      // 2 backslashes + quote: one backslash, quote ends
      {"p a\\b\\c", {"p", "a\\b\\c"}},            // backslashes not before a quote stay
      {"p \"a\"\"b\"", {"p", "a\"b"}},            // "" inside quotes is a quote
      {"p \"\"", {"p", ""}},                      // an empty argument
      {"", {}},
  };
  // A failing case prints its line, so the table entry that broke can be seen.
  for (const Case& c : cases) EXPECT_EQ(qh::SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST_F(Process, MissingProgramAndMissingDirectoryFail) {
  std::string line = "NoSuchProgram.exe 1";
  STARTUPINFO startup;
  PROCESS_INFORMATION info;
  // A bare name found nowhere is ERROR_FILE_NOT_FOUND, and the test expects the output's process
  // handle left null.
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(info.hProcess, nullptr);
  WriteScript(folder_.Path() + "/ok", "exit 0");
  const std::string missing = folder_.Path() + "/no-such-folder";
  line = folder_.Path() + "/ok";
  // The program exists but the working folder does not: ERROR_DIRECTORY, not file-not-found, so a
  // caller can tell which of the two was missing.
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, missing.c_str(), &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// A start's errno goes through the one table of the layer (qh::ErrorFromErrno): a file marked as a
// program that holds none is refused as the platform refuses it, access denied.
TEST_F(Process, AFileThatIsNoProgramIsRefused) {
  const std::string path = folder_.Path() + "/not-a-program";
  {
    std::ofstream out(path);
    // The content is neither a known program format nor a script beginning with "#!", though the
    // file is executable.
    out << "\x7f\x01 these bytes are neither a program nor a script\n";
  }
  chmod(path.c_str(), 0755);
  std::string line = path;
  STARTUPINFO startup;
  PROCESS_INFORMATION info;
  // The file is there and may be run, so a missing-file answer would mislead; the refusal must
  // read as access denied.
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(info.hProcess, nullptr);
}

TEST_F(Process, DirectoryAndEnvironmentAreTheGivenOnes) {
  const std::string out = folder_.Path() + "/where.txt";
  WriteScript(folder_.Path() + "/where", "printf '%s|%s' \"$(pwd)\" \"$QH_PROBE\" > '" + out + "'");
  // The environment block is a run of NUL-ended entries closed by an empty one; the literal's own
  // terminating NUL supplies that last NUL, and the block holds just these two variables.
  const char environment[] = "QH_PROBE=given\0PATH=/usr/bin:/bin\0";
  EXPECT_EQ(RunToEnd(nullptr, folder_.Path() + "/where", folder_.Path().c_str(), const_cast<char*>(environment)), 0);
  // The script wrote "directory|QH_PROBE", so both halves come from what was given, not from the
  // test's own directory and environment.
  EXPECT_EQ(ReadText(out), folder_.Path() + "|given");
}

TEST_F(Process, TerminatedProcessEndsWithTheGivenCode) {
  // exec makes sleep replace the shell, so the process terminated is the one that was started, not
  // a parent shell.
  WriteScript(folder_.Path() + "/sleeper", "exec sleep 30");
  std::string line = folder_.Path() + "/sleeper";
  STARTUPINFO startup;
  PROCESS_INFORMATION info;
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_NE(info.dwProcessId, 0u);
  EXPECT_NE(info.dwProcessId, GetCurrentProcessId());
  // A 50 ms wait times out: the process is alive, and its exit code reads STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(info.hProcess, 9));
  // The wait is on the thread handle: the test expects it to be signalled too once the process has
  // ended.
  EXPECT_EQ(WaitForSingleObject(info.hThread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &exitCode));
  EXPECT_EQ(exitCode, 9u);
  // Terminating a process that has already ended fails.
  EXPECT_FALSE(TerminateProcess(info.hProcess, 1));  // already ended
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

TEST_F(Process, ChildDoesNotInheritTheNamedMutex) {
  ScopedEnv lockDir("QH_LOCK_DIR", folder_.Path());
  HANDLE mutex = CreateMutex(nullptr, TRUE, "QuaverhouseFrameWorkMain");
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  WriteScript(folder_.Path() + "/child", "exec sleep 30");
  std::string line = folder_.Path() + "/child";
  STARTUPINFO startup;
  PROCESS_INFORMATION info;
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  // Once the starter has closed its handle, the name must be free again although the child it
  // started still runs.
  CloseHandle(mutex);  // the starter ends its hold while the child lives on
  HANDLE again = CreateMutex(nullptr, TRUE, "QuaverhouseFrameWorkMain");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

class ShellExecuteTest : public ::testing::Test {
 protected:
  // The fake opener appends each of its arguments on its own line to log_ and ends with
  // QH_FAKE_OPEN_STATUS, or 0 when that is unset.
  ShellExecuteTest() {
    WriteScript(folder_.Path() + "/xdg-open", "printf '%s\\n' \"$@\" >> '" + log_ + "'\nexit ${QH_FAKE_OPEN_STATUS:-0}");
  }
  // ShellExecute returns a code in an HINSTANCE: above 32 is success, anything else is an SE_ERR_
  // value.
  static INT_PTR Result(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); }

  // Members are built in declaration order: folder_ first, then log_ and path_, which both use its
  // path; the constructor body runs after all three, so log_ is set when the script is written.
  TempFolder folder_;
  std::string log_ = folder_.Path() + "/opened.txt";
  // Putting the folder ahead of the system folders makes ShellExecute find the fake xdg-open
  // first.
  ScopedEnv path_{"PATH", folder_.Path() + ":/usr/bin:/bin"};
};

TEST_F(ShellExecuteTest, OpensDocumentsAndAddressesThroughXdgOpen) {
  const std::string report = folder_.Path() + "/Report.html";
  std::ofstream(report) << "<html></html>";
  EXPECT_GT(Result(ShellExecute(nullptr, "open", report.c_str(), nullptr, nullptr, 1)), 32);
  // A relative name is resolved against the directory argument: the log shows the full path both
  // times.
  EXPECT_GT(Result(ShellExecute(nullptr, nullptr, "Report.html", nullptr, folder_.Path().c_str(), 1)), 32);
  // An address is handed to the opener unchanged and is not checked as a file.
  EXPECT_GT(Result(ShellExecute(nullptr, "open", "http://127.0.0.1:8080/status", nullptr, nullptr, 1)), 32);
  EXPECT_EQ(ReadText(log_), report + "\n" + report + "\nhttp://127.0.0.1:8080/status\n");
}

TEST_F(ShellExecuteTest, ReportsMissingFilesAndFailingOrMissingHandlers) {
  // A missing file is SE_ERR_FNF and the opener never runs, as the absent log then shows.
  EXPECT_EQ(Result(ShellExecute(nullptr, "open", (folder_.Path() + "/none.html").c_str(), nullptr, nullptr, 1)), SE_ERR_FNF);
  // A verb other than open has no association.
  EXPECT_EQ(Result(ShellExecute(nullptr, "print", folder_.Path().c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  EXPECT_FALSE(std::filesystem::exists(log_));
  {
    ScopedEnv failing("QH_FAKE_OPEN_STATUS", "3");
    // An opener that exits with a non-zero status is reported as no association.
    EXPECT_EQ(Result(ShellExecute(nullptr, "open", folder_.Path().c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  }
  ScopedEnv noOpener("PATH", "/nonexistent");
  // With no xdg-open on PATH at all, the answer is the same SE_ERR_NOASSOC.
  EXPECT_EQ(Result(ShellExecute(nullptr, "open", folder_.Path().c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
}

// A handler that fails only after it started (some half a second in) is told as one that fails at once.
// Nothing here reads how long ShellExecute waits: a wait shorter than the handler takes to fail fails the
// test, and a handler a loaded machine kept from failing before the wait ended passes untold.
TEST_F(ShellExecuteTest, AHandlerThatFailsAfterItStartedIsTold) {
  qh::testing::StampedOpener handler(folder_.Path() + "/late", "sleep 0.5; (exit 3)");
  INT_PTR result = 0;
  const qh::testing::HandingOver call = qh::testing::TimeHandingOver(
      [&] { result = Result(ShellExecute(nullptr, "open", folder_.Path().c_str(), nullptr, nullptr, 1)); });
  EXPECT_TRUE(qh::testing::LateFailureTold(result == SE_ERR_NOASSOC, call, handler, std::chrono::milliseconds(500)))
      << "ShellExecute gave " << result;
  // When the late failure was not reported, the call must still have answered success.
  if (result != SE_ERR_NOASSOC) {
    EXPECT_GT(result, 32) << "a handler still running counts as a viewer that stays open";
  }
}

}  // namespace
