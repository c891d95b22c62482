// A run of a maintenance program's application object as its start and end make it, for the tests of
// what the program decides at start-up (Ledgerkeep's and Shiftover's alike).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/ErrorReporter.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace qh::maint::testing {

// InitInstance, with the program's dialog given to `whileOpen` and then ended, and ExitInstance; the
// boxes shown meanwhile. Checks that after the end the libraries' errors go to standard error and show
// no box: the program's end takes its reporter with it.
inline std::vector<qh::ui::MessageBoxRequest> BoxesOfAProgramRun(CWinApp& app,
                                                                 const std::function<void(CWnd&)>& whileOpen) {
  std::vector<qh::ui::MessageBoxRequest> boxes;
  qh::ui::SetMessageBoxAnswerer([&](const qh::ui::MessageBoxRequest& box) {
    boxes.push_back(box);
    return box.defaultButton;
  });
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    whileOpen(window);
    static_cast<CDialog&>(window).EndDialog(IDOK);
  });
  EXPECT_FALSE(app.InitInstance()) << "a dialog program ends when its dialog closes";
  app.ExitInstance();
  qh::ui::SetDialogAnswerer(nullptr);
  const std::size_t whileRunning = boxes.size();
  ::testing::internal::CaptureStderr();
  qh::ReportError(qh::ReportSeverity::kStop, "after the end");
  const std::string said = ::testing::internal::GetCapturedStderr();
  qh::ui::SetMessageBoxAnswerer(nullptr);
  EXPECT_EQ(boxes.size(), whileRunning) << "a box after the program's end";
  EXPECT_NE(said.find(": error: after the end\n"), std::string::npos) << said;
  boxes.resize(whileRunning);
  return boxes;
}

}  // namespace qh::maint::testing
