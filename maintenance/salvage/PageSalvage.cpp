/*
 * Recovers rows from a damaged library file by reading its pages directly, and writes them into an
 * existing target database. SalvagePages reads the whole file into memory, finds its page size and
 * hands a CPageFile to CRowPlacer. CRowPlacer reads every leaf page and follows the trees that the
 * schema entries' root pages name. For leaves no tree reached, it chooses a table by shape, unique
 * keys and references. The placed rows then go into the target inside one transaction, through one
 * INSERT OR REPLACE statement per table, each row counted as saved or refused.
 */
#include "maintenance/salvage/PageSalvage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "dblib/DefaultGenres.h"
#include "dblib/SongDbSchema.h"
#include "maintenance/salvage/RecordMatcher.h"
#include "platform/core/Cp1252.h"
#include "platform/dao/DaoConnection.h"
#include "platform/dao/DaoException.h"

namespace qh::maint {

namespace {

constexpr const char* kSource = "DAO.Workspace";
// The owner given to leaves under trees whose schema name is none of the system's tables. Place
// passes over such leaves.
constexpr int kInternal = -2;

// A value as a key for comparing across rows: texts without case, whole reals as the integers they are.
std::string KeyOf(const RawValue& value) {
  // The kind letter keeps integer 5 ("i5") apart from text "5" ("t5"). A whole real below 9e15 in
  // size, where every whole double is exact, becomes "i5" like the integer. 2.5 gives "r2.500000",
  // and null gives the empty key.
  std::string key(1, ' ');
  switch (value.kind) {
    case RawValue::kNull: return std::string();
    case RawValue::kInteger:
      key[0] = 'i';
      key.append(std::to_string(value.integer));
      break;
    case RawValue::kReal:
      if (value.real == std::floor(value.real) && std::fabs(value.real) < 9e15) {
        key[0] = 'i';
        key.append(std::to_string(static_cast<long long>(value.real)));
      } else {
        key[0] = 'r';
        key.append(std::to_string(value.real));
      }
      break;
    case RawValue::kText:
      key[0] = 't';
      key += AsciiLower(value.bytes);
      break;
    case RawValue::kBlob:
      key[0] = 'b';
      key.append(value.bytes);
      break;
  }
  return key;
}

// Columns whose values name a row of another table: what tells apart tables of one shape.
struct Reference {
  const char* table;
  const char* column;
  const char* target;
  const char* targetColumn;
};
// Put records the target columns' keys of each placed row, and ReferencesVerdict checks the
// referring columns against them.
constexpr Reference kReferences[] = {
    {"SongGenre", "SongID", "Songs", "SongID"},          {"SongGenre", "SongGenre", "SongType", "SongTypeCode"},
    {"PlaylistDetail", "SongID", "Songs", "SongID"},     {"PlaylistDetail", "PlaylistName", "Playlist", "PlaylistName"},
    {"CueList", "SongID", "Songs", "SongID"},            {"DJSequence", "CurrentSong", "Songs", "SongID"},
    {"DJSequence", "NextSong", "Songs", "SongID"},
};

// Assigns each surviving leaf row to one table. It goes first by the tree the row hangs under,
// then by shape. Pages several tables could own are settled last, by unique keys and references.
// Rows it cannot place, or that their table refuses, are added to *m_untold.
class CRowPlacer {
 public:
  CRowPlacer(const CPageFile& pages, long* untold) : m_pages(pages), m_untold(untold) {}

  std::vector<PlacedRow> Place() {
    ReadLeaves();
    WalkTrees();
    // Leaves are visited in page order. An owner of kInternal (below 0) drops the page; no owner
    // means no tree reached it.
    for (auto& [page, rows] : m_leaves) {
      auto owner = m_owner.find(page);
      if (owner == m_owner.end()) PlaceByShape(rows);
      else if (owner->second >= 0) PlaceAll(owner->second, rows);
    }
    // Runs last, so that every other page's rows have already put their keys into m_values.
    ResolveUntold();
    return std::move(m_placed);
  }

 private:
  void ReadLeaves() {
    for (std::uint32_t number = 1; number <= m_pages.PageCount(); ++number) {
      std::vector<RawRow> rows;
      // Pages that are not leaves, or that hold no rows, are not kept.
      if (m_pages.LeafRows(number, &rows) && !rows.empty()) m_leaves[number] = std::move(rows);
    }
  }

  // The list of tables' own leaves name each table's first page; the tree below it holds its rows.
  void WalkTrees() {
    std::vector<std::set<std::uint32_t>> roots(m_matcher.TableCount());
    std::set<std::uint32_t> internalRoots;
    for (const auto& [page, rows] : m_leaves)
      for (const RawRow& row : rows) {
        SchemaRoot root;
        // Schema entries whose root page lies outside the file are passed over.
        if (!AsTableEntry(row, &root) || root.rootPage < 1 || root.rootPage > m_pages.PageCount()) continue;
        int table = m_matcher.TableIndex(root.name);
        if (table >= 0) roots[table].insert(static_cast<std::uint32_t>(root.rootPage));
        else internalRoots.insert(static_cast<std::uint32_t>(root.rootPage));
      }
    m_whole.assign(m_matcher.TableCount(), false);
    // These trees are walked first, so a page also reached from a system table's tree is already
    // visited and marks that table as not intact.
    for (std::uint32_t root : internalRoots) Walk(root, kInternal);
    for (int table = 0; table < m_matcher.TableCount(); ++table) {
      // A table counts as whole only when exactly one root names it and its walk met no fault.
      // m_visited is shared, so a page that two trees reach belongs to the first walk.
      bool intact = roots[table].size() == 1;
      for (std::uint32_t root : roots[table]) intact = Walk(root, table) && intact;
      m_whole[table] = intact;
    }
  }

  // Marks the leaves under `root` as the table's; true when every page reached was a table page seen once.
  bool Walk(std::uint32_t root, int table) {
    bool intact = true;
    std::vector<std::uint32_t> pending{root};
    while (!pending.empty()) {
      std::uint32_t page = pending.back();
      pending.pop_back();
      // A page met a second time (a loop, or a page two parents name) is not walked again, which
      // also keeps a looping tree from running forever.
      if (!m_visited.insert(page).second) {
        intact = false;
        continue;
      }
      std::uint8_t kind = m_pages.PageKind(page);
      std::vector<std::uint32_t> children;
      // Leaves get the owner and readable interior pages add their children. Any other page marks
      // the tree as broken.
      if (kind == kTableLeafPage) m_owner[page] = table;
      else if (m_pages.InteriorChildren(page, &children)) pending.insert(pending.end(), children.begin(), children.end());
      else intact = false;
    }
    return intact;
  }

  void Put(int table, RawRow& row) {
    // Within one table, the first row with a given rowid wins. A later copy is dropped without
    // being counted as untold.
    if (!m_rowids[table].insert(row.rowid).second) return;
    // Only the columns references name are kept as keys: a large library's every value would not fit.
    for (const Reference& reference : kReferences) {
      // Keys are kept for this table's columns that references point at: a Songs row with SongID
      // 42 adds "i42" to the keys of Songs.SongID.
      if (m_matcher.TableIndex(reference.target) != table) continue;
      int column = m_matcher.ColumnIndex(table, reference.targetColumn);
      if (column >= 0 && column < static_cast<int>(row.values.size()))
        m_values[{table, column}].insert(KeyOf(row.values[column]));
    }
    m_placed.push_back({table, std::move(row)});
  }

  void PlaceAll(int table, std::vector<RawRow>& rows) {
    for (RawRow& row : rows) {
      if (m_matcher.Admits(table, row)) Put(table, row);
      else ++*m_untold;
    }
  }

  // A leaf outside every tree found. All its rows belong to one table: the tables that admit every row
  // of the page, less those whose whole tree was found (this page was freed from them).
  void PlaceByShape(std::vector<RawRow>& rows) {
    std::vector<int> common;
    bool first = true;
    for (const RawRow& row : rows) {
      // Rows the matcher calls internal, and rows no table admits, take no part in choosing the
      // table.
      if (m_matcher.IsInternal(row)) continue;
      std::vector<int> candidates = m_matcher.Candidates(row);
      if (candidates.empty()) continue;
      if (first) common = candidates;
      else common.erase(std::remove_if(common.begin(), common.end(),
                                       [&](int t) { return std::find(candidates.begin(), candidates.end(), t) == candidates.end(); }),
                        common.end());
      first = false;
    }
    if (first) return;  // no row of the system's tables on it
    common.erase(std::remove_if(common.begin(), common.end(), [&](int t) { return m_whole[t]; }), common.end());
    // PlaceAll still tests each row, so rows no table admits are counted as untold there.
    if (common.size() == 1) return PlaceAll(common[0], rows);
    // If every row's candidates are whole tables (a row with no candidates counts too), the page
    // is a freed leaf and is dropped without counting.
    bool freed = std::all_of(rows.begin(), rows.end(), [&](const RawRow& row) {
      std::vector<int> candidates = m_matcher.Candidates(row);
      return std::all_of(candidates.begin(), candidates.end(), [&](int t) { return m_whole[t]; });
    });
    if (freed) return;
    if (common.empty()) {
      // Rows of several shapes on one page: each row that only one table admits goes there.
      for (RawRow& row : rows) {
        std::vector<int> candidates = m_matcher.Candidates(row);
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](int t) { return m_whole[t]; }),
                         candidates.end());
        if (candidates.size() == 1) Put(candidates[0], row);
        else if (!candidates.empty()) ++*m_untold;
      }
      return;
    }
    // The pointer stays valid because m_leaves is a map that nothing changes after ReadLeaves.
    m_undecided.push_back({common, &rows});
  }

  // Pages more than one table admits, decided once every other page is placed: a table whose unique key
  // repeats on the page is out, and of the rest the one whose references all name rows found wins.
  void ResolveUntold() {
    // The default genre codes join the found keys of SongType's column 0, as if their rows had
    // been placed.
    for (int k = 0; k < kDefaultGenreCount; ++k) {
      RawValue code;
      code.kind = RawValue::kText;
      code.bytes = kDefaultGenres[k];
      m_values[{m_matcher.TableIndex("SongType"), 0}].insert(KeyOf(code));
    }
    for (auto& [candidates, rows] : m_undecided) {
      std::vector<int> left;
      for (int table : candidates)
        if (!RepeatsUniqueKey(table, *rows)) left.push_back(table);
      std::vector<int> supported, open;
      for (int table : left) {
        int verdict = ReferencesVerdict(table, *rows);
        if (verdict > 0) supported.push_back(table);
        if (verdict >= 0) open.push_back(table);
      }
      // Supported means every reference is met; open means none is broken. Say the candidates are
      // A and B, A repeats a unique key and B has no references: B is then the only open table and
      // gets the page. Two supported tables, or no single open one, leave every row untold.
      if (supported.size() == 1) PlaceAll(supported[0], *rows);
      else if (open.size() == 1) PlaceAll(open[0], *rows);
      else *m_untold += static_cast<long>(rows->size());
    }
  }

  bool RepeatsUniqueKey(int table, const std::vector<RawRow>& rows) const {
    for (const std::vector<int>& key : m_matcher.UniqueKeys(table)) {
      std::set<std::string> seen;
      for (const RawRow& row : rows) {
        std::string composite;
        bool hasNull = false;
        for (int column : key) {
          // A key column the row lacks means the table cannot be ruled out.
          if (column < 0 || column >= static_cast<int>(row.values.size())) return false;
          hasNull = hasNull || row.values[column].kind == RawValue::kNull;
          // The separator keeps ("ab", "c") apart from ("a", "bc"). Keys containing a null are
          // never compared.
          composite += KeyOf(row.values[column]) + '\x1f';
        }
        if (!hasNull && !seen.insert(composite).second) return true;
      }
    }
    return false;
  }

  // 1: the table has references and every one names a row found; -1: one names nothing found; 0: none.
  int ReferencesVerdict(int table, const std::vector<RawRow>& rows) const {
    int verdict = 0;
    for (const Reference& reference : kReferences) {
      if (m_matcher.TableIndex(reference.table) != table) continue;
      int column = m_matcher.ColumnIndex(table, reference.column);
      int target = m_matcher.TableIndex(reference.target);
      auto known = m_values.find({target, m_matcher.ColumnIndex(target, reference.targetColumn)});
      for (const RawRow& row : rows) {
        if (column < 0 || column >= static_cast<int>(row.values.size()) || row.values[column].kind == RawValue::kNull) continue;
        // One missing target rules the table out at once. A null reference names nothing and is
        // skipped.
        if (known == m_values.end() || !known->second.count(KeyOf(row.values[column]))) return -1;
        verdict = 1;
      }
    }
    return verdict;
  }

  const CPageFile& m_pages;
  long* m_untold;
  CRecordMatcher m_matcher;
  std::map<std::uint32_t, std::vector<RawRow>> m_leaves;
  std::map<std::uint32_t, int> m_owner;
  std::set<std::uint32_t> m_visited;
  std::vector<bool> m_whole;
  std::vector<PlacedRow> m_placed;
  std::map<int, std::set<long long>> m_rowids;
  std::map<std::pair<int, int>, std::set<std::string>> m_values;
  std::vector<std::pair<std::vector<int>, std::vector<RawRow>*>> m_undecided;
};

// Wraps a schema name in double quotes as an SQL identifier.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

struct TargetFile {
  sqlite3* db = nullptr;
  explicit TargetFile(const std::string& hostPath) {
    // Without SQLITE_OPEN_CREATE, the target must already exist. A failed open raises
    // kDaoErrCorrupt with the message sqlite3 gives.
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      Fail("Cannot open the salvaged database '" + hostPath + "'.");
    sqlite3_extended_result_codes(db, 1);
    // The indexes and triggers of the new file name the library's text order and functions.
    qh::dao::RegisterJetFunctions(db);
  }
  ~TargetFile() { sqlite3_close_v2(db); }
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  [[noreturn]] void Fail(const std::string& what) const {
    ThrowDaoError(kDaoErrCorrupt, CString(what.c_str()), kSource, db ? sqlite3_errmsg(db) : nullptr);
  }
  void Exec(const char* sql) const {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(std::string("Cannot write the salvaged database: ") + sql);
  }
  sqlite3_stmt* InsertInto(int table) const {
    std::string columns, params;
    for (const SchemaField& field : kSongDbTables[table].fields) {
      columns += ", " + Quoted(field.name);
      params += ", ?";
    }
    // Columns follow rowid in schema order. For fields A and B this gives INSERT OR REPLACE INTO
    // "T" (rowid, "A", "B") VALUES (?, ?, ?). OR REPLACE lets a later row with the same rowid or
    // unique value displace the earlier one.
    std::string sql = "INSERT OR REPLACE INTO " + Quoted(kSongDbTables[table].name) + " (rowid" + columns + ") VALUES (?" + params + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail("Cannot write the salvaged database: " + sql);
    return statement;
  }
};

void Bind(sqlite3_stmt* statement, int index, const RawValue& value) {
  switch (value.kind) {
    case RawValue::kNull: sqlite3_bind_null(statement, index); break;
    case RawValue::kInteger: sqlite3_bind_int64(statement, index, value.integer); break;
    case RawValue::kReal: sqlite3_bind_double(statement, index, value.real); break;
    case RawValue::kText:
      sqlite3_bind_text(statement, index, value.bytes.data(), static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
      break;
    case RawValue::kBlob:
      sqlite3_bind_blob(statement, index, value.bytes.data(), static_cast<int>(value.bytes.size()), SQLITE_TRANSIENT);
      break;
  }
}

}  // namespace

long PageSalvageResult::Saved() const {
  long saved = 0;
  for (const Table& table : tables) saved += table.saved;
  return saved;
}

std::vector<PlacedRow> PlaceRows(const CPageFile& pages, long* untold) { return CRowPlacer(pages, untold).Place(); }

PageSalvageResult SalvagePages(const std::string& damagedHostPath, const std::string& targetHostPath) {
  std::ifstream in(damagedHostPath, std::ios::binary);
  if (!in) ThrowDaoError(3024, CString("Could not find file '") + damagedHostPath.c_str() + "'.", kSource);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PageSalvageResult result;
  // There is one entry per schema table in kSongDbTables order, so a placed row's table index is
  // also its entry's index.
  for (const SchemaTable& table : kSongDbTables) result.tables.push_back({table.name, 0});
  std::uint32_t reserved = 0;
  result.pageSize = DetectPageSize(bytes, &reserved);
  // When no page size can be found, the result comes back with empty counts and the target is
  // never opened.
  if (result.pageSize == 0) return result;
  CPageFile pages(bytes, result.pageSize, reserved);
  std::vector<PlacedRow> placed = PlaceRows(pages, &result.untold);

  TargetFile target(targetHostPath);
  std::vector<sqlite3_stmt*> inserts(kSongDbTableCount, nullptr);
  target.Exec("BEGIN");
  try {
    for (const PlacedRow& placedRow : placed) {
      sqlite3_stmt*& insert = inserts[placedRow.table];
      // Each table's statement is prepared at its first row and reused after that.
      if (!insert) insert = target.InsertInto(placedRow.table);
      // Parameter 1 is the rowid, and column k of the row binds to parameter k + 2.
      sqlite3_bind_int64(insert, 1, placedRow.row.rowid);
      for (std::size_t column = 0; column < placedRow.row.values.size(); ++column)
        Bind(insert, static_cast<int>(column) + 2, placedRow.row.values[column]);
      // A value its column refuses (a check, a required field) loses that row only.
      if (sqlite3_step(insert) == SQLITE_DONE) ++result.tables[placedRow.table].saved;
      else ++result.refused;
      // Reset and cleared so the table's next row starts without the last row's values.
      sqlite3_reset(insert);
      sqlite3_clear_bindings(insert);
    }
    for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
    // Cleared before COMMIT so that, if COMMIT raises, the handler below does not finalize the
    // statements a second time.
    inserts.clear();
    target.Exec("COMMIT");
  } catch (...) {
    for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
    // Every row of this run is rolled back, and the error goes on to the caller.
    sqlite3_exec(target.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return result;
}

}  // namespace qh::maint
