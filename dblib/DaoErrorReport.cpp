/*
 * Turns engine error codes into the fault kinds named to the user and composes the stop text for
 * an exception. LibraryFileFaultOf maps the codes, and OwnText gives a fixed text for three of the
 * kinds. ComposeDaoExceptionMessage walks the exception's errors and returns the first fixed text
 * it meets; otherwise it returns the heading with one block per error. ReportDaoException composes
 * that text, deletes the exception and then reports.
 */
#include "dblib/DaoErrorReport.h"

#include "platform/core/ErrorReporter.h"
#include "platform/dao/DaoException.h"

namespace {

const char kHeading[] = "A database error has occurred. Please write down this message before calling Tech Support.\n";
const char kNotFoundText[] =
    "The database file (Quaverhouse.qhd) was not found. Please restore a backup copy of the database or use the "
    "Quaverhouse Administrator to create a new one.";
const char kInUseText[] =
    "The database is being used by another program. Please exit the other program before continuing.";
const char kDamagedText[] =
    "The database may be corrupted. Please run the 'Repair' option of the Quaverhouse Administrator.";

const char* OwnText(long code) {
  switch (LibraryFileFaultOf(code)) {
    case LibraryFileFault::kMissing: return kNotFoundText;
    case LibraryFileFault::kInUse: return kInUseText;
    case LibraryFileFault::kDamaged: return kDamagedText;
    // The engine's description says what cannot be written, or which limit was met.
    case LibraryFileFault::kUnwritable:
    case LibraryFileFault::kOpenFileLimit:
    case LibraryFileFault::kOther: break;
  }
  return nullptr;
}

}  // namespace

LibraryFileFault LibraryFileFaultOf(long code) {
  switch (code) {
    case kDaoErrFileNotFound: return LibraryFileFault::kMissing;
    case kDaoErrFileInUse: return LibraryFileFault::kInUse;
    case kDaoErrCorrupt:
    case kDaoErrStoppedByConflict:
    case kDaoErrUnrecognizedFormat: return LibraryFileFault::kDamaged;
    case kDaoErrReadOnly: return LibraryFileFault::kUnwritable;
    case kDaoErrCannotOpenMore: return LibraryFileFault::kOpenFileLimit;
    default: return LibraryFileFault::kOther;
  }
}

CString ComposeDaoExceptionMessage(CDaoException* e) {
  CString message = kHeading;
  for (int index = 0; index < e->GetErrorCount(); ++index) {
    e->GetErrorInfo(index);
    const CDaoErrorInfo* error = e->m_pErrorInfo;
    // Stops at the first error without info and keeps the blocks gathered so far.
    if (error == nullptr) break;
    // A fixed text replaces the whole message, heading and any earlier error blocks included.
    if (const char* own = OwnText(error->m_lErrorCode)) return CString(own);
    message.AppendFormat("Dao error: [%d] [%s]\n[%s]\n", static_cast<LONG>(error->m_lErrorCode),
                         error->m_strSource.GetString(), error->m_strDescription.GetString());
  }
  return message;
}

void ReportDaoException(CDaoException* e) {
  if (e == nullptr) return;
  CString message = ComposeDaoExceptionMessage(e);
  // The exception is deleted before the report, so its text has to be composed first.
  e->Delete();
  qh::ReportError(qh::ReportSeverity::kStop, message);
}
