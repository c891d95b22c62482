// Hallwarden's entry point.
#include <cstdlib>
#include <string>

#include "controller/MainApp.h"
#include "platform/core/FailedStart.h"
#include "platform/core/Module.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/gdi/BitmapResources.h"

extern const char* const kHallwardenDialogs;

CMainApp theApp;

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP close the status dialog, so a service manager ends the controller
  // through its normal shutdown.
  if (!qh::ui::InstallStopSignals()) return qh::FailedStartExitCode();
  // Without TZ the C library looks at /etc/localtime again on every local-time conversion (each log
  // line, each planned occurrence); naming it reads it once.
  setenv("TZ", ":/etc/localtime", 0);
  std::string error;
  if (!qh::ui::LoadDialogTemplates(kHallwardenDialogs, &error)) {
    qh::ReportFailedStart(CString("a dialog template built into it is malformed: ") + error.c_str() +
                          ". Build the programs again.");
    return qh::FailedStartExitCode();
  }
  // The program's picture (icon 128) is copied beside the program by the build.
  qh::gdi::AddBitmapFolder(qh::ProgramHostFolder() + "/resources/controller/bitmaps");
  return AfxWinMain(argc, argv);
}
