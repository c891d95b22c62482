/*
 * Opens and closes the song database through DAO, checks its version row, runs its transactions
 * and keeps the reason of the last failure. Errors go two ways: SetError takes a "QHDB: " text
 * with code 0, and SetDaoError copies the first DAO error's description and number. Query
 * definitions and recordsets are made lazily in 1-based slots on m_pDatabase, so Close must
 * release them before the database. m_inTransaction is shared by the transaction methods, Close
 * and the rollback helper. The retried helpers wrap opens and action statements in DaoRetry.
 */
#include <cstdarg>
#include <cstdlib>

#include "dblib/QHDbInternal.h"
#include "dblib/QuavParmsSet.h"
#include "platform/core/CrtNumbers.h"

using namespace qh::dblib;

// Indexed by the QHDbError numbers 0 to 11, so the order of these texts must follow the enum.
const char* const kQHDbErrorTexts[12] = {
    "QHDB: An unknown error was encountered. Please contact tech support with this information.",
    "QHDB: The database version is not correct. Please run the Shiftover utility to upgrade the database.",
    "QHDB: Internal error - could not create a unique ID for song identification.",
    "QHDB: Out of memory when performing the last operation.",
    "QHDB: An invalid Song ID was encountered.",
    "QHDB: Internal error - the QHDB class was not properly initialized.",
    "QHDB: Internal error - an invalid parameter was encountered.",
    "QHDB: The requested item was not found in the database.",
    "QHDB: A transaction is already in progress.",
    "QHDB: A transaction has not been started. There is nothing to commit or roll back.",
    "QHDB: Transactions are not supported in this database.",
    "QHDB: The database has lost its version row (DatabaseVersion in QuavParms), a row the system makes itself. "
    "Please run Repair Database in Ledgerkeep, the Quaverhouse Administrator, to make it again.",
};

namespace qh::dblib {
// Formats printf-style into a CString; the arguments go into the statement as given, with no
// quoting here.
CString FormatSql(const char* format, ...) {
  CString sql;
  va_list args;
  va_start(args, format);
  sql.FormatV(format, args);
  va_end(args);
  return sql;
}
}  // namespace qh::dblib

tQHDb::tQHDb() = default;

tQHDb::~tQHDb() { Close(); }

void tQHDb::SetError(int number) {
  // number must lie in 0..11; code 0 marks one of the object's own texts rather than a DAO error.
  m_lastErrorText = kQHDbErrorTexts[number];
  m_lastErrorCode = 0;
}

void tQHDb::SetDaoError(CDaoException* e) {
  if (e->GetErrorCount() == 0) {
    SetError(QHDB_ERR_UNKNOWN);
    return;
  }
  // Loads the first error into m_pErrorInfo; any later errors of the exception are not kept.
  e->GetErrorInfo(0);
  m_lastErrorText = e->m_pErrorInfo->m_strDescription;
  m_lastErrorCode = static_cast<LONG>(e->m_pErrorInfo->m_lErrorCode);
}

// Records text 5 as a side effect, so callers can simply return their failure value.
bool tQHDb::IsClosed() {
  if (m_pDatabase != nullptr) return false;
  SetError(QHDB_ERR_NOT_INITIALIZED);
  return true;
}

bool tQHDb::IsClosedForTransactions() {
  if (!IsClosed()) return false;
  // A closed database cannot hold a transaction, so the flag is dropped.
  m_inTransaction = FALSE;
  return true;
}

bool tQHDb::IsBadSongId(LONG songId) {
  // SongIDs start at 1; 0 and negatives are rejected.
  if (songId >= 1) return false;
  SetError(QHDB_ERR_BAD_SONG_ID);
  return true;
}

LONG tQHDb::GetLastError(CString& text) const {
  text = m_lastErrorText;
  return m_lastErrorCode;
}

CString tQHDb::UnreadableText(const CString& what) const {
  return what + " could not be read from the library: " + m_lastErrorText;
}

int tQHDb::Open(LPCTSTR path, BOOL exclusive, BOOL readOnly) {
  // All three results are 0, so any exception during the open gives 0 with its reason kept.
  return Guarded(0, 0, 0, [&]() -> LONG {
    // Opening again must not leak the database and cursors of the earlier open.
    Close();
    m_pDatabase = new CDaoDatabase();
    m_pDatabase->Open(path, exclusive, readOnly, "");
    // An exact comparison: a row reading "4.0" gives 4.0 and success, while "3.5" gives text 1. A
    // missing row yields 0.0, and HasVersionRow then picks text 11 or text 1.
    if (GetDatabaseVersion() == m_expectedVersion) return 1;
    SetError(HasVersionRow(m_pDatabase) ? QHDB_ERR_VERSION : QHDB_ERR_NO_VERSION_ROW);
    return 0;
  });
}

double tQHDb::GetDatabaseVersion() {
  CDaoRecordset parms(m_pDatabase);
  parms.Open(dbOpenSnapshot, "Select ParmName, ParmValue from QuavParms Where ParmName = 'DatabaseVersion' ; ",
             dbForwardOnly);
  double version = 0.0;
  CString text;
  // Without a row, or with an unreadable value, the version stays 0.0.
  if (!parms.IsEOF() && ReadText(parms.GetFieldValue(1), text)) version = qh_atof(text);
  parms.Close();
  return version;
}

int tQHDb::Close() {
  int result = 1;
  // An error from Close is recorded and makes the result 0, but the object is still deleted and
  // its slot nulled, so cleanup continues. The last error wins.
  auto closeQuietly = [&](auto*& object) {
    if (object == nullptr) return;
    try {
      if (object->IsOpen()) object->Close();
    } catch (CDaoException* e) {
      SetDaoError(e);
      e->Delete();
      result = 0;
    } catch (...) {
      qh::dblib::DeleteCaughtFrameworkException();
      SetError(QHDB_ERR_UNKNOWN);
      result = 0;
    }
    delete object;
    object = nullptr;
  };
  // A transaction begun through BeginTrans ends with the database: the workspace outlives this
  // object and must not stay inside it.
  if (m_inTransaction) RollbackWorkspace();
  // Recordsets and query definitions were made on m_pDatabase and are released before it.
  for (CDaoRecordset*& set : m_recordsets) closeQuietly(set);
  for (CDaoQueryDef*& query : m_queries) closeQuietly(query);
  closeQuietly(m_pDatabase);
  m_inTransaction = FALSE;
  return result;
}

CString tQHDb::GetEngineVersion() {
  CString version;
  if (IsClosed()) return version;
  Guarded(0, 0, 0, [&]() -> LONG {
    // The guard's result is ignored; on failure the empty version is returned and the reason is
    // kept.
    version = m_pDatabase->m_pWorkspace->GetVersion();
    return 1;
  });
  return version;
}

int tQHDb::BeginTrans() {
  if (IsClosedForTransactions()) return 0;
  if (m_inTransaction) {
    SetError(QHDB_ERR_IN_TRANSACTION);
    return 0;
  }
  if (!m_pDatabase->CanTransact()) {
    SetError(QHDB_ERR_NO_TRANSACTIONS);
    m_inTransaction = FALSE;
    return 0;
  }
  // Set TRUE only after the workspace's BeginTrans succeeds, so an exception leaves no transaction
  // recorded.
  m_inTransaction = FALSE;
  return Guarded(0, 0, 0, [&]() -> LONG {
    m_pDatabase->m_pWorkspace->BeginTrans();
    m_inTransaction = TRUE;
    return 1;
  });
}

// Clears the flag first and swallows every exception, because it runs from Close and after a
// failed commit without touching the error already recorded.
void tQHDb::RollbackWorkspace() {
  m_inTransaction = FALSE;
  if (m_pDatabase == nullptr) return;
  try {
    m_pDatabase->m_pWorkspace->Rollback();
  } catch (CDaoException* e) {
    e->Delete();
  } catch (...) {
    qh::dblib::DeleteCaughtFrameworkException();
  }
}

int tQHDb::CommitTrans() {
  if (IsClosedForTransactions()) return 0;
  if (!m_inTransaction) {
    SetError(QHDB_ERR_NO_TRANSACTION);
    return 0;
  }
  // If the commit throws, RollbackWorkspace runs after the handler, so a failed commit leaves no
  // open transaction while keeping the commit's error.
  return Guarded(
      0, 0, 0,
      [&]() -> LONG {
        m_pDatabase->m_pWorkspace->CommitTrans();
        m_inTransaction = FALSE;
        return 1;
      },
      &tQHDb::RollbackWorkspace);
}

int tQHDb::Rollback() {
  if (IsClosedForTransactions()) return 0;
  if (!m_inTransaction) {
    SetError(QHDB_ERR_NO_TRANSACTION);
    return 0;
  }
  // Cleared before the rollback, so even a failed rollback ends the transaction for this object.
  m_inTransaction = FALSE;
  return Guarded(0, 0, 0, [&]() -> LONG {
    m_pDatabase->m_pWorkspace->Rollback();
    return 1;
  });
}

CDaoQueryDef* tQHDb::StoredQuery(QuerySlot slot, LPCTSTR name) {
  // Slots are 1-based: kQueryGenres 5 maps to index 4 of the five entries.
  CDaoQueryDef*& query = m_queries[slot - 1];
  if (query == nullptr) {
    auto* made = new CDaoQueryDef(m_pDatabase);
    // A failed Open deletes the new object and rethrows, leaving the slot null so the next call
    // tries again.
    try {
      made->Open(name);
    } catch (...) {
      delete made;
      throw;
    }
    query = made;
  }
  return query;
}

CDaoRecordset* tQHDb::CachedRecordset(RecordsetSlot slot) {
  CDaoRecordset*& set = m_recordsets[slot - 1];
  // Made unopened; ReopenCached opens it.
  if (set == nullptr) set = new CDaoRecordset(m_pDatabase);
  return set;
}

// Creates nothing: nullptr when the family was never opened.
CDaoRecordset* tQHDb::ExistingRecordset(RecordsetSlot slot) const { return m_recordsets[slot - 1]; }

void tQHDb::ReopenCached(RecordsetSlot slot, int type, const CString& sql, int options) {
  OpenRetried(*CachedRecordset(slot), type, sql, options);
}

void tQHDb::OpenRetried(CDaoRecordset& set, int type, const CString& sql, int options, DaoRetry* callRetry) {
  DaoRetry ownRetry;
  // A caller's DaoRetry lets one limit cover several retried steps.
  DaoRetry& retry = callRetry != nullptr ? *callRetry : ownRetry;
  retry.Run([&] {
    // Each attempt starts from a closed cursor, both after a failed try and when a cached family
    // is reopened.
    if (set.IsOpen()) set.Close();
    set.Open(type, sql, options);
  });
}

void tQHDb::OpenRetried(CDaoRecordset& set, CDaoQueryDef* query, int type, int options, DaoRetry* callRetry) {
  DaoRetry ownRetry;
  DaoRetry& retry = callRetry != nullptr ? *callRetry : ownRetry;
  retry.Run([&] {
    if (set.IsOpen()) set.Close();
    set.Open(query, type, options);
  });
}

LONG tQHDb::ExecuteRetried(const CString& statement) {
  DaoRetry retry;
  retry.Run([&] { m_pDatabase->Execute(statement, dbFailOnError); });
  // Read after the last, successful run of the statement.
  return m_pDatabase->GetRecordsAffected();
}

int tQHDb::CloseFamily(RecordsetSlot slot) {
  // No database and a never-made slot both count as not initialized.
  CDaoRecordset* set = m_pDatabase != nullptr ? ExistingRecordset(slot) : nullptr;
  if (set == nullptr) {
    SetError(QHDB_ERR_NOT_INITIALIZED);
    return 0;
  }
  return Guarded(0, 0, 0, [&]() -> LONG {
    if (set->IsOpen()) set->Close();
    return 1;
  });
}

LONG tQHDb::CountRows(CDaoRecordset* set) {
  // DAO's record count covers only the rows visited, so the cursor moves to the end first (250
  // rows gives 250) and then back to the first row. Forward-only or empty sets give kNoRows.
  if (!set->CanScroll() || set->IsBOF() || set->IsEOF()) return kNoRows;
  set->MoveLast();
  LONG count = set->GetRecordCount();
  set->MoveFirst();
  return count;
}
