// The process's error reporter: the default on standard error, an installed one, put back, and
// installed and used from several threads at once.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ErrorReporter.h"

namespace {

struct Report {
  qh::ReportSeverity severity;
  std::string text;
};

TEST(ErrorReporterTest, WithoutAReporterEachSeverityGoesToStandardErrorInUtf8) {
  qh::ScopedErrorReporter none{nullptr};
  const std::string program = program_invocation_short_name;
  struct Case {
    qh::ReportSeverity severity;
    const char* text;  // code page 1252
    std::string said;
  } cases[] = {
      {qh::ReportSeverity::kStop, "The database may be corrupted.", program + ": error: The database may be corrupted.\n"},
      {qh::ReportSeverity::kWarning, "Caf\xE9 report", program + ": warning: Caf\xC3\xA9 report\n"},
      {qh::ReportSeverity::kStop, "Heading.\nDao error: [3022]\n", program + ": error: Heading.\nDao error: [3022]\n"},
      {qh::ReportSeverity::kStop, "", program + ": error: \n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    qh::ReportError(c.severity, c.text);
    EXPECT_EQ(c.said, ::testing::internal::GetCapturedStderr());
  }
}

TEST(ErrorReporterTest, AnInstalledReporterTakesTheTextAndTheOneBeforeComesBack) {
  std::vector<Report> outer, inner;
  qh::ScopedErrorReporter first{[&](qh::ReportSeverity severity, const CString& text) { outer.push_back({severity, text.str()}); }};
  {
    qh::ScopedErrorReporter second{[&](qh::ReportSeverity severity, const CString& text) { inner.push_back({severity, text.str()}); }};
    ::testing::internal::CaptureStderr();
    qh::ReportError(qh::ReportSeverity::kWarning, "to the second");
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << "an installed reporter replaces standard error";
  }
  qh::ReportError(qh::ReportSeverity::kStop, "to the first");
  ASSERT_EQ(1u, inner.size());
  EXPECT_EQ(qh::ReportSeverity::kWarning, inner[0].severity);
  EXPECT_EQ("to the second", inner[0].text);
  ASSERT_EQ(1u, outer.size());
  EXPECT_EQ(qh::ReportSeverity::kStop, outer[0].severity);
  EXPECT_EQ("to the first", outer[0].text);
}

// A reporter may install another (a program ending while it reports): the report under way is not
// blocked by the install and finishes with the reporter it started with.
TEST(ErrorReporterTest, AReporterMayInstallAnotherWhileItReports) {
  std::vector<std::string> firstSaw, secondSaw;
  qh::ScopedErrorReporter scope{nullptr};
  qh::ErrorReporter second = [&](qh::ReportSeverity, const CString& text) { secondSaw.push_back(text.str()); };
  qh::InstallErrorReporter([&](qh::ReportSeverity, const CString& text) {
    firstSaw.push_back(text.str());
    qh::InstallErrorReporter(second);
  });
  qh::ReportError(qh::ReportSeverity::kStop, "one");
  qh::ReportError(qh::ReportSeverity::kStop, "two");
  EXPECT_EQ(std::vector<std::string>{"one"}, firstSaw);
  EXPECT_EQ(std::vector<std::string>{"two"}, secondSaw);
}

// Reports from several threads while the reporter is replaced again and again: each report reaches
// one of the installed reporters whole, and none is lost.
TEST(ErrorReporterTest, ReportsFromManyThreadsWhileReportersChangeAreEachTakenOnce) {
  std::atomic<int> taken{0}, wrong{0};
  auto counting = [&](qh::ReportSeverity severity, const CString& text) {
    if (severity != qh::ReportSeverity::kStop || text.str() != "from a thread") ++wrong;
    ++taken;
  };
  qh::ScopedErrorReporter scope{counting};
  constexpr int kThreads = 4, kReports = 500;
  std::vector<std::thread> reporters;
  for (int t = 0; t < kThreads; ++t)
    reporters.emplace_back([] {
      for (int i = 0; i < kReports; ++i) qh::ReportError(qh::ReportSeverity::kStop, "from a thread");
    });
  for (int i = 0; i < 200; ++i) qh::InstallErrorReporter(counting);
  for (std::thread& thread : reporters) thread.join();
  EXPECT_EQ(kThreads * kReports, taken.load());
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
