/*
 * Runs one remote action at a time for the queue. ExecuteAction refuses every action as busy
 * during a library run, hands every action to an open chooser dialog, and otherwise looks the name
 * up in the case-blind action map and dispatches the id to the group body that owns it. The body's
 * ActionEnd decides whether completion is reported to the host, and the queue ends the action
 * after the call only when it was. The helper accessors give the bodies the song database and the
 * player of a zone that exists.
 */
#include "jukebox/remote/RemoteExecutor.h"

#include "dblib/QHDb.h"
#include "jukebox/remote/ActionGroups.h"
#include "jukebox/remote/ActionResults.h"
#include "jukebox/remote/RemoteAction.h"
#include "jukebox/services/ControlPortServices.h"
#include "jukebox/services/JukeboxWindow.h"
#include "platform/ui/AfxWin.h"

namespace {

constexpr LONG kIllegalActionCode = -3;
constexpr const char* kIllegalActionText = "Illegal actionName entered";

// Ids outside every group come back as NotHandled, which ExecuteAction answers as an illegal
// action.
ActionEnd RunGroup(CRemoteExecutor& executor, int id, CRemoteAction& action) {
  switch (GroupOfAction(id)) {
    case RemoteActionGroup::Song: return ExecuteSongAction(executor, id, action);
    case RemoteActionGroup::Search: return ExecuteSearchAction(executor, id, action);
    case RemoteActionGroup::Transport: return ExecuteTransportAction(executor, id, action);
    case RemoteActionGroup::Key: return ExecuteKeyAction(executor, id, action);
    case RemoteActionGroup::Query: return ExecuteQueryAction(executor, id, action);
    case RemoteActionGroup::None: break;
  }
  return ActionEnd::NotHandled;
}

}  // namespace

CRemoteExecutor::CRemoteExecutor(CRemoteExecutorHost& host) : m_host(host) { FillRemoteActionMap(m_remoteActionMap); }

int CRemoteExecutor::FindActionIndex(const CString& name) const {
  auto found = m_remoteActionMap.find(name);
  // A name not in the map gives ACTION_UNKNOWN; ids at or above it never reach a group body.
  return found == m_remoteActionMap.end() ? ACTION_UNKNOWN : found->second;
}

bool CRemoteExecutor::ExecuteAction(CRemoteAction& action) {
  // An import, index run or upload merge serves the port between its files: nothing runs meanwhile,
  // and the caller learns why at once rather than after the whole run.
  if (CJukeboxWindow* window = m_host.MainWindow(); window && window->LibraryRunUnderWay()) {
    remote_results::SetLibraryBusy(action);
    m_host.ActionCompleted();
    return true;
  }
  const int id = FindActionIndex(action.GetName());
  // While a chooser dialog is open every action is a key for it, unknown names included.
  if (CWnd* chooser = m_host.ChooserDialog()) {
    ::PostMessage(chooser->GetSafeHwnd(), jukebox::kMsgChooserRemoteKey, static_cast<WPARAM>(id), 0);
    action.SetResult(0, "OK");
    m_host.ActionCompleted();
    return true;
  }
  const ActionEnd end = id >= ACTION_UNKNOWN ? ActionEnd::NotHandled : RunGroup(*this, id, action);
  switch (end) {
    case ActionEnd::NotHandled:
      action.SetResult(kIllegalActionCode, kIllegalActionText);
      m_host.ActionCompleted();
      break;
    case ActionEnd::Finished: m_host.ActionCompleted(); break;
    // Neither reports completion here: with EndsLater the action stays current until its end is
    // reported later, and with FinishedInline the body has handled the end itself.
    case ActionEnd::EndsLater:
    case ActionEnd::FinishedInline: break;
  }
  return true;
}

CControlPortServices* CRemoteExecutor::App() { return ControlPortServices(); }

tQHDb* CRemoteExecutor::SongDatabase() {
  CControlPortServices* app = App();
  return app ? app->GetSongDatabase() : nullptr;
}

CPlayerBase* CRemoteExecutor::SubDevicePlayer(const CRemoteAction& action) {
  const LONG zone = action.GetSubDevice();
  // The SubDevice is used as a 0-based zone index; e.g. with 2 zones, 0 and 1 give a player, while
  // 2 or -1 give null.
  if (zone < 0 || zone >= m_host.ZoneCount()) return nullptr;
  return m_host.ZonePlayer(static_cast<int>(zone));
}

CPlayerBase* CRemoteExecutor::TargetPlayer(CRemoteAction& action) {
  CPlayerBase* player = SubDevicePlayer(action);
  // On null the action's answer is already set, so the body only has to return.
  if (player == nullptr) action.SetResult(remote_results::kBadTarget, remote_results::kInvalidSubDevice);
  return player;
}

CPlayerBase* CRemoteExecutor::CurrentZonePlayer() {
  const int zone = m_host.CurrentZone();
  if (zone < 0 || zone >= m_host.ZoneCount()) return nullptr;
  return m_host.ZonePlayer(zone);
}
