// Tonebarn, the Quaverhouse jukebox.
#include <cstdio>
#include <string>

#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/app/dialogs/AudioMatrixDlg.h"
#include "jukebox/app/dialogs/DlgOptMain.h"
#include "jukebox/app/dialogs/JukeboxZoneDialogs.h"
#include "jukebox/app/dialogs/MediaDialogRunners.h"
#include "jukebox/app/program/DemoDriver.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/remote/RemoteDefinitions.h"
#include "platform/core/FailedStart.h"
#include "platform/core/Module.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/StopSignals.h"
#include "platform/ui/gdi/BitmapResources.h"

namespace {

// Installs the jukebox's dialog runners, remote control and definitions before the base start-up,
// then starts the demo driver and stop handling only once start-up succeeded.
class CTonebarnApp : public CJukeboxApp {
 public:
  BOOL InitInstance() override {
    // Templates and bitmaps are loaded before anything can open a dialog.
    LoadResources();
    InstallJukeboxZoneDialogs();
    InstallMediaDialogRunners();
    InstallOptionsSheetRunner();
    InstallAudioMatrixRunner();
    InstallRemoteControl();
    InstallRemoteDefinitions();
    m_started = CJukeboxApp::InitInstance();
    if (m_started) {
      m_driver.Start(GetMainWindow());
      // Routes stop requests to the main window as kMsgStopRequest.
      qh::ui::NoteStopWindow(GetMainWindow()->GetSafeHwnd(), jukebox::kMsgStopRequest);
    }
    return m_started;
  }
  int ExitInstance() override {
    // Stop routing ends first, so no request reaches a window that is being torn down.
    qh::ui::NoteStopWindow(nullptr, 0);
    m_driver.Stop();
    return CJukeboxApp::ExitInstance();
  }
  bool Started() const { return m_started != FALSE; }

 private:
  // The bitmaps and dialog templates are copied beside the program by the build.
  static void LoadResources() {
    const std::string folder = qh::ProgramHostFolder() + "/resources/jukebox";
    qh::gdi::AddBitmapFolder(folder + "/bitmaps");
    std::string error;
    if (!qh::ui::LoadDialogTemplateFolder(folder + "/dialogs", &error))
      std::fprintf(stderr, "Tonebarn: dialog templates: %s\n", error.c_str());
  }

  // Kept for main, which reads it through Started() after AfxWinMain has returned.
  BOOL m_started = FALSE;
  CDemoDriver m_driver;
};

CTonebarnApp theApp;

}  // namespace

int main(int argc, char** argv) {
  // Stop signals are installed before the app runs; if that fails, the exit code is the
  // failed-start one.
  if (!qh::ui::InstallStopSignals()) return qh::FailedStartExitCode();
  const int code = AfxWinMain(argc, argv);
  // Every refusal says why as a failed start; a start-up that stopped without one still ends non-zero.
  if (!theApp.Started() && qh::FailedStartExitCode() == 0)
    qh::ReportFailedStart("its start-up stopped without a reason given. QH_TRACE=1 traces its steps to standard error.");
  // The app's code is passed through ProgramExitCode, which gives the final exit status.
  return qh::ProgramExitCode(code);
}
