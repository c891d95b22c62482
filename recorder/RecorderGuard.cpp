/*
 * Runs work in one try block that maps each failure kind to its report, and ties the wait cursor
 * to a scope. The database exception is caught before CException, from which it derives in MFC, so
 * it reaches the database reporter; other CExceptions are deleted and shown as unexpected.
 */
#include "recorder/RecorderGuard.h"

#include <new>

#include "dblib/DaoErrorReport.h"
#include "platform/core/Exception.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "recorder/RecorderIds.h"

bool RunRecorderGuarded(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (CDaoException* e) {
    ReportDaoException(e);
  } catch (const std::bad_alloc&) {
    AfxMessageBox(IDS_OUT_OF_MEMORY, MB_OK | MB_ICONSTOP);
  } catch (CException* e) {
    e->Delete();
    AfxMessageBox(IDS_UNEXPECTED, MB_OK | MB_ICONSTOP);
  } catch (...) {
    AfxMessageBox(IDS_UNEXPECTED, MB_OK | MB_ICONSTOP);
  }
  if (CWinApp* app = AfxGetApp()) {
    while (app->m_nWaitCursorCount > 0) app->EndWaitCursor();
  }
  return false;
}

CRecorderWaitCursor::CRecorderWaitCursor() {
  if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
}

CRecorderWaitCursor::~CRecorderWaitCursor() {
  CWinApp* app = AfxGetApp();
  // Checking the count keeps this from ending a cursor the guard already ended.
  if (app != nullptr && app->m_nWaitCursorCount > 0) app->EndWaitCursor();
}

int RecorderMessage(unsigned int stringId, unsigned int type) { return AfxMessageBox(stringId, type); }
