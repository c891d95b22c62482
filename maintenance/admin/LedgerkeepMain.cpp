// Ledgerkeep, the administrator.
#include <string>

#include "maintenance/admin/AdminApp.h"
#include "platform/core/FailedStart.h"
#include "platform/core/Module.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/gdi/BitmapResources.h"

CAdminApp theApp;

int main(int argc, char** argv) {
  // A stop signal (SIGTERM, SIGINT, SIGHUP) ends the dialog and the program in order.
  if (!qh::ui::InstallStopSignals()) return qh::FailedStartExitCode();
  // The program's icon (bitmap 128) is copied beside the program by the build.
  qh::gdi::AddBitmapFolder(qh::ProgramHostFolder() + "/resources/ledgerkeep/bitmaps");
  return AfxWinMain(argc, argv);
}
