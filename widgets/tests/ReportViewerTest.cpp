// A report no viewer could show is told to the program's error reporter as a warning naming the file,
// never in a box of the library's own; a viewer that takes the report leaves nothing to tell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/ErrorReporter.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/MessageBox.h"
#include "widgets/ReportViewer.h"
#include "widgets/tests/ViewerCases.h"

namespace {

TEST(ReportViewer, AReportNoViewerShowsIsAWarningToTheProgramsReporter) {
  if (!qh::widgets::testing::XdgOpenInstalled()) GTEST_SKIP() << "xdg-open missing";
  qh::testing::TestSandbox sandbox;
  const std::string opened = sandbox.HostPath("opened.txt"), empty = sandbox.HostPath("nothing");
  std::filesystem::create_directories(empty);
  std::filesystem::create_directories(sandbox.HostPath("C/Reports"));
  qh::testing::WriteHostFile(sandbox.HostPath("C/Reports/Check.htm"), "<html></html>");
  std::vector<std::string> boxes;
  qh::ui::SetMessageBoxLogHook([&](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  std::vector<std::pair<qh::ReportSeverity, std::string>> reports;
  qh::ScopedErrorReporter reporter{[&](qh::ReportSeverity severity, const CString& text) {
    reports.emplace_back(severity, text.str());
  }};
  for (const qh::widgets::testing::ViewerCase& viewer : qh::widgets::testing::ViewerCases(sandbox.HostPath("browsers"), opened)) {
    SCOPED_TRACE(viewer.what);
    reports.clear();
    std::filesystem::remove(opened);
    qh::widgets::testing::ViewerEnvironment environment(viewer, empty);
    bool shown = false;
    const qh::testing::HandingOver call =
        qh::testing::TimeHandingOver([&] { shown = ShowReport("C:\\Reports\\Check.htm", "C:\\Reports"); });
    std::vector<std::string> said;
    for (const auto& [severity, text] : reports) {
      EXPECT_EQ(qh::ReportSeverity::kWarning, severity);
      said.push_back(text);
    }
    if (viewer.shows) {
      EXPECT_TRUE(shown);
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_TRUE(qh::widgets::testing::ReportReachedTheBrowser(opened, sandbox.HostPath("C/Reports/Check.htm")));
    } else {
      EXPECT_EQ(shown, said.empty()) << "the result and the report disagree";
      EXPECT_TRUE(qh::widgets::testing::FailureSaidOrVerdictWaitedOut(
          said,
          "The report could not be shown: no viewer could be started, or the viewer ended with an error.\r\n"
          "The report is in C:\\Reports\\Check.htm.",
          environment, call));
    }
  }
  qh::ui::SetMessageBoxLogHook(nullptr);
  EXPECT_TRUE(boxes.empty()) << "the viewer put up a box of its own: " << boxes.front();
}

// A viewer that fails only after it started (some half a second in) is a warning like one that cannot
// start. Nothing here reads how long the handing over waits for the viewer's verdict: a wait shorter than
// the viewer takes to fail fails the test, and a viewer a loaded machine kept from failing before the
// wait ended passes unsaid.
TEST(ReportViewer, AViewerThatFailsAfterItStartedIsAWarning) {
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Reports"));
  qh::testing::WriteHostFile(sandbox.HostPath("C/Reports/Check.htm"), "<html></html>");
  std::vector<std::pair<qh::ReportSeverity, std::string>> reports;
  qh::ScopedErrorReporter reporter{[&](qh::ReportSeverity severity, const CString& text) {
    reports.emplace_back(severity, text.str());
  }};
  qh::testing::StampedOpener viewer(sandbox.HostPath("viewer"), qh::widgets::testing::kViewerThatFailsLate);
  bool shown = true;
  const qh::testing::HandingOver call =
      qh::testing::TimeHandingOver([&] { shown = ShowReport("C:\\Reports\\Check.htm", "C:\\Reports"); });
  EXPECT_TRUE(qh::testing::LateFailureTold(!reports.empty(), call, viewer, qh::widgets::testing::kViewerFailsAfter));
  EXPECT_EQ(shown, reports.empty()) << "the result and the report disagree";
  for (const auto& [severity, text] : reports) {
    EXPECT_EQ(qh::ReportSeverity::kWarning, severity);
    EXPECT_EQ(text,
              "The report could not be shown: no viewer could be started, or the viewer ended with an error.\r\n"
              "The report is in C:\\Reports\\Check.htm.");
  }
  EXPECT_LE(reports.size(), 1u);
}

}  // namespace
