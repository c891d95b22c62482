/*
 * Reads and changes one song's CueList rows through the library. LoadCuePoints walks the library's
 * cue-list cursor, while SaveCueOffset and SwapCueNumbers run UPDATE statements with dbFailOnError
 * on the library's DAO database. The swap puts its two updates in one transaction, which rolls
 * back unless each update hits exactly one row.
 */
#include "recorder/CueListStore.h"

#include "dblib/QHDb.h"
#include "dblib/TextUtil.h"
#include "platform/dao/DaoDatabase.h"

namespace {

// Returns the number of rows the update changed, so the caller can require exactly one.
LONG SetNumber(CDaoDatabase& database, LONG songId, const CString& name, SHORT number) {
  CString sql;
  sql.Format("Update CueList Set CueNumber = %d Where SongID = %ld And CueDescription = '%s';", number,
             static_cast<long>(songId), SqlQuoteText(name).GetString());
  database.Execute(sql, dbFailOnError);
  return database.GetRecordsAffected();
}

// Undoes the open transaction when the swap does not reach its commit.
class SwapTransaction {
 public:
  explicit SwapTransaction(tQHDb& db) : m_db(db), m_open(db.BeginTrans() == 1) {}
  ~SwapTransaction() {
    if (m_open) m_db.Rollback();
  }
  bool Commit() {
    // Cleared before the commit is tried, so the destructor does not roll back afterwards, even
    // when the commit itself fails.
    m_open = false;
    return m_db.CommitTrans() == 1;
  }

 private:
  tQHDb& m_db;
  bool m_open;
};

}  // namespace

bool LoadCuePoints(tQHDb& db, LONG songId, std::vector<tCuePoint>& points) {
  points.clear();
  // NextCuePoint gives a positive value for each point, 0 at the end and a negative value on
  // failure. Only a walk that ends at 0 counts as a full read; a failed LoadCueList starts at -1
  // and ends as false.
  int read = db.LoadCueList(songId) != 0 ? 1 : -1;
  tCuePoint point;
  while (read > 0 && (read = db.NextCuePoint(point.name, point.number, point.offset)) > 0) points.push_back(point);
  db.CloseCueList();
  if (read == 0) return true;
  points.clear();
  return false;
}

int SaveCueOffset(tQHDb& db, LONG songId, const CString& name, const CString& offset) {
  CString sql;
  sql.Format("Update CueList Set CueOffset = '%s' Where SongID = %ld And CueDescription = '%s';",
             SqlQuoteText(offset).GetString(), static_cast<long>(songId), SqlQuoteText(name).GetString());
  db.GetDatabase()->Execute(sql, dbFailOnError);
  return db.GetDatabase()->GetRecordsAffected() > 0 ? 1 : 0;
}

int SwapCueNumbers(tQHDb& db, LONG songId, const CString& first, const CString& second) {
  SHORT firstNumber = 0, secondNumber = 0;
  if (db.GetCueNumber(songId, first, firstNumber) != 1 || db.GetCueNumber(songId, second, secondNumber) != 1) return 0;
  SwapTransaction transaction(db);
  // Leaving here with the transaction still open lets the SwapTransaction destructor undo a first
  // update that did succeed.
  if (SetNumber(*db.GetDatabase(), songId, first, secondNumber) != 1 ||
      SetNumber(*db.GetDatabase(), songId, second, firstNumber) != 1)
    return 0;
  return transaction.Commit() ? 1 : 0;
}
