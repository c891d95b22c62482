/*
 * Builds the options property sheet from six pages and seeds the start-up page with zone
 * descriptions. Run copies a JukeboxOptions into the pages, shows the sheet modally, and copies
 * the values back only when the user presses OK. When the start-up list was edited, the edited
 * commands are handed to a deferred writer stored in the options, so the XML file is written only
 * when a caller invokes that writer. InstallOptionsSheetRunner registers a factory that builds and
 * runs a fresh sheet on each call.
 */
#include "jukebox/app/dialogs/DlgOptMain.h"

#include <memory>

#include "jukebox/app/JukeboxApp.h"
#include "jukebox/remote/RemoteDefinitions.h"

CDlgOptMain::CDlgOptMain(CWnd* parent) : CPropertySheet(kCaption, parent) {
  AddPage(&m_general);
  AddPage(&m_zones);
  AddPage(&m_web);
  AddPage(&m_storage);
  AddPage(&m_log);
  AddPage(&m_startup);
  // The loop stops at whichever is smaller, the zone count or the description array; for example,
  // 4 zones with 3 descriptions gives the page 3 entries.
  if (CJukeboxApp* app = JukeboxApp())
    for (int i = 0; i < app->GetZoneCount() && i < app->GetZoneDescriptions().GetSize(); ++i)
      m_startup.m_streamDescriptions.push_back(app->GetZoneDescriptions().GetAt(i));
}

INT_PTR CDlgOptMain::Run(JukeboxOptions& options) {
  m_general.m_strCddbServer = options.cddbServer;
  m_general.m_bCompressOnExit = options.compressOnExit;
  m_general.m_bTVOutput = options.tvOutput;
  m_general.m_strRandomPicPath = options.randomPicPath;
  m_web.m_bWebControlEnable = options.webControlEnable;
  m_web.m_nSocketNumber = static_cast<UINT>(options.socketNumber);
  m_log.m_bErrorLog = options.errorLog;
  m_log.m_bErrorMessageBox = options.errorMessageBox;
  m_log.m_strErrorLogPath = options.errorLogPath;
  const INT_PTR result = DoModal();
  // On Cancel, or any other result, the options are left exactly as they came in.
  if (result != IDOK) return result;
  options.cddbServer = m_general.m_strCddbServer;
  options.compressOnExit = m_general.m_bCompressOnExit;
  options.tvOutput = m_general.m_bTVOutput;
  options.randomPicPath = m_general.m_strRandomPicPath;
  options.webControlEnable = m_web.m_bWebControlEnable;
  options.socketNumber = static_cast<int>(m_web.m_nSocketNumber);
  options.errorLog = m_log.m_bErrorLog;
  options.errorMessageBox = m_log.m_bErrorMessageBox;
  options.errorLogPath = m_log.m_strErrorLogPath;
  options.startupListChanged = m_startup.m_bChanged;
  if (m_startup.m_bChanged) {
    // The page's command map is moved out, not copied, and shared ownership lets the lambda be
    // copied along with the options.
    auto edited = std::make_shared<StartupActionMap>(std::move(m_startup.m_commands));
    options.writeStartupList = [edited](CString* keptAside) -> CString {
      CJukeboxServices* services = JukeboxServices();
      // The writer's result is a text; here it says why nothing could be written.
      if (!services) return "the jukebox has no start directory to write it into";
      return RemoteDefinitions().WriteStartupActionsXml(services->GetStartDirectory(), *edited, keptAside);
    };
  }
  return result;
}

void InstallOptionsSheetRunner() {
  JukeboxDialogRunners& runners = MainWindowDialogs();
  // A runner that is already installed is kept, so a second call changes nothing.
  if (runners.optionsSheet) return;
  runners.optionsSheet = [](CWnd* owner, JukeboxOptions& options) {
    CDlgOptMain sheet(owner);
    return sheet.Run(options);
  };
}
