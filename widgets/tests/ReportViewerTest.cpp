// A report no viewer could show is told to the program's error reporter as a warning naming the file,
// never in a box of the library's own; a viewer that takes the report leaves nothing to tell.
#include <gtest/gtest.h>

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
    qh::widgets::testing::ViewerEnvironment environment(viewer, empty);
    EXPECT_EQ(viewer.shows, ShowReport("C:\\Reports\\Check.htm", "C:\\Reports"));
    if (viewer.shows) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(1u, reports.size());
      EXPECT_EQ(qh::ReportSeverity::kWarning, reports[0].first);
      EXPECT_EQ("The report could not be shown: no viewer could be started, or the viewer ended with an error.\r\n"
                "The report is in C:\\Reports\\Check.htm.",
                reports[0].second);
    }
  }
  qh::ui::SetMessageBoxLogHook(nullptr);
  EXPECT_TRUE(boxes.empty()) << "the viewer put up a box of its own: " << boxes.front();
}

}  // namespace
