// Trackwright, the recorder and library editor: the program's entry point.
#include <string>

#include "platform/core/FailedStart.h"
#include "platform/core/Module.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/gdi/BitmapResources.h"
#include "recorder/RecorderApp.h"
#include "recorder/RecorderResources.h"

namespace {
CRecorderApp theApp;
}

int main(int argc, char** argv) {
  // A stop signal (SIGTERM, SIGINT, SIGHUP) ends the dialog and the program in order.
  if (!qh::ui::InstallStopSignals()) return qh::FailedStartExitCode();
  std::string error;
  if (!RegisterRecorderDialogs(&error)) {
    qh::ReportFailedStart(CString("a dialog template built into it is malformed: ") + error.c_str() +
                          ". Build the programs again.");
    return qh::FailedStartExitCode();
  }
  // The program's icon (bitmap 128) is copied beside the program by the build.
  qh::gdi::AddBitmapFolder(qh::ProgramHostFolder() + "/resources/recorder/bitmaps");
  return AfxWinMain(argc, argv);
}
