/*
 * Answers refused actions with the song database's last error as the reason. The same reason also
 * goes to the error log, and SetZoneOutcome sends a zone's library failure through the same path.
 */
#include "jukebox/remote/LibraryRefusal.h"

#include "dblib/QHDb.h"
#include "jukebox/player/PlayerBase.h"
#include "jukebox/remote/ActionResults.h"
#include "jukebox/remote/RemoteExecutor.h"
#include "jukebox/services/ControlPortServices.h"

void RefuseForLibrary(CRemoteExecutor& executor, CRemoteAction& action, LONG code, const char* failure,
                      const CString& what) {
  CString reason;
  if (tQHDb* database = executor.SongDatabase()) database->GetLastError(reason);
  // The fallback text covers both a missing database and a database that reports an empty error.
  if (reason.IsEmpty()) reason = "the library gave no reason";
  action.SetResult(code, CString(failure) + ": " + reason);
  if (CControlPortServices* app = executor.App())
    app->WriteErrorLog("E", "MasterWindow", action.GetName() + ": " + what + ": " + reason);
}

void SetZoneOutcome(CRemoteExecutor& executor, CRemoteAction& action, int result, const char* failure,
                    const CString& what) {
  // Only kLibraryUnreadable takes this path. A result of 0 answers OK, and any other value answers
  // -2 with `failure`.
  if (result == CPlayerBase::kLibraryUnreadable)
    RefuseForLibrary(executor, action, remote_results::kFailed, failure, what);
  else
    remote_results::SetPlayerOutcome(action, result, failure);
}
