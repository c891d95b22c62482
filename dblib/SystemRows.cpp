/*
 * Checks and remakes a song database's system rows. The version shown by the Songs table's column
 * names decides which parameter rows are expected and whether the stored queries are checked.
 * InspectSystemRows only reports. RemakeSystemRows rewrites inside one transaction and checks each
 * row again itself, using nothing from the state but its layoutVersion. Stored queries count as
 * sound when their text matches the schema's after whitespace is collapsed and the letters are
 * lower-cased.
 */
#include "dblib/SystemRows.h"

#include <cctype>
#include <string_view>

#include "dblib/SongDbSchema.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"
#include "platform/dao/DaoQueryDef.h"
#include "platform/dao/DaoRecordset.h"
#include "platform/dao/DaoTableDef.h"

namespace {

// These strings serve both as the values written into DatabaseVersion and as the versions
// LayoutVersion returns.
constexpr const char* kCurrentVersion = "04.00";
constexpr const char* kUpgradableVersion = "02.70";

struct ParameterRow {
  const char* name;
  const char* value;
};
// The rows each layout's libraries were made with; the upgradable layout had its version row only.
constexpr ParameterRow kCurrentRows[] = {{"DatabaseVersion", kCurrentVersion}, {"VersionJukebox", "YES"}};
constexpr ParameterRow kUpgradableRows[] = {{"DatabaseVersion", kUpgradableVersion}};

// An empty or unknown layout expects no rows, so the repair writes nothing for it, not even
// DatabaseVersion.
std::vector<ParameterRow> ExpectedRows(const CString& layoutVersion) {
  if (layoutVersion == kCurrentVersion) return {std::begin(kCurrentRows), std::end(kCurrentRows)};
  if (layoutVersion == kUpgradableVersion) return {std::begin(kUpgradableRows), std::end(kUpgradableRows)};
  return {};
}

// The version the Songs table's columns show.
CString LayoutVersion(CDaoDatabase* database) {
  // A library without a readable Songs table gets an empty layout; its exception is deleted, not
  // passed on.
  CDaoTableDef songs(database);
  try {
    songs.Open("Songs");
  } catch (CDaoException* error) {
    error->Delete();
    return CString();
  }
  std::vector<CString> names;
  for (short index = 0; index < songs.GetFieldCount(); ++index) {
    CDaoFieldInfo info;
    songs.GetFieldInfo(index, info);
    names.push_back(info.m_strName);
  }
  songs.Close();
  auto has = [&](const char* name) {
    for (const CString& field : names)
      if (field.CompareNoCase(name) == 0) return true;
    return false;
  };
  // The layout is current when every Songs field of the schema is present and SongTypeCode is
  // absent. Extra columns do not change that.
  bool current = true;
  for (const SchemaTable& table : kSongDbTables)
    if (CString(table.name) == "Songs")
      for (const SchemaField& field : table.fields) current = current && has(field.name);
  if (current && !has("SongTypeCode")) return kCurrentVersion;
  // The upgradable layout still has the old SongTypeCode and SongPath columns but no SongVolser.
  if (has("SongTypeCode") && has("SongPath") && !has("SongVolser")) return kUpgradableVersion;
  return CString();
}

// The row's value; false when there is no row or it holds no text.
bool ReadParameter(CDaoDatabase* database, const char* name, CString* value) {
  CDaoRecordset row(database);
  // Only the first row with the name is looked at.
  row.Open(dbOpenSnapshot, CString("Select ParmValue From QuavParms Where ParmName = '") + name + "'; ", dbForwardOnly);
  bool found = false;
  if (!row.IsEOF()) {
    const COleVariant text = row.GetFieldValue(0);
    // A NULL value, a value that is not text, or an empty text all count as missing, so the repair
    // writes the row again.
    found = text.vt == VT_BSTR && text.Text()[0] != '\0';
    if (found) *value = text.Text();
  }
  row.Close();
  return found;
}

// Blanks and letter case aside: the converter stores the same queries with tabs and other case.
CString Comparable(const CString& sql) {
  std::string text;
  for (char c : std::string_view(sql.GetString())) {
    // Each run of whitespace becomes one space and leading whitespace is dropped. For example,
    // "SELECT\t\t*  FROM x " becomes "select * from x".
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return CString(text);
}

enum class QueryState { kSound, kMissing, kDamaged };

QueryState StateOf(CDaoDatabase* database, const StoredQuery& query) {
  CDaoQueryDef definition(database);
  try {
    // Only a failed Open counts as missing; an error from GetSQL reaches the caller.
    definition.Open(query.name);
  } catch (CDaoException* error) {
    error->Delete();
    return QueryState::kMissing;
  }
  const bool same = Comparable(definition.GetSQL()) == Comparable(query.sql);
  definition.Close();
  return same ? QueryState::kSound : QueryState::kDamaged;
}

CString QueryLine(const char* name, const char* how) {
  CString line;
  line.Format("The stored query %s %s.", name, how);
  return line;
}

}  // namespace

SystemRowsState InspectSystemRows(CDaoDatabase* database) {
  SystemRowsState state;
  state.layoutVersion = LayoutVersion(database);
  CString value;
  // The version row is checked whatever the layout, so an unknown layout still reports it missing.
  // The loop below skips it so it is not reported twice.
  if (!ReadParameter(database, "DatabaseVersion", &value)) {
    state.versionRowMissing = true;
    state.missing.push_back("The parameter row DatabaseVersion (the library's version) is missing.");
  }
  for (const ParameterRow& row : ExpectedRows(state.layoutVersion)) {
    if (CString(row.name) == "DatabaseVersion" || ReadParameter(database, row.name, &value)) continue;
    CString line;
    line.Format("The parameter row %s is missing.", row.name);
    state.missing.push_back(line);
  }
  // The stored queries belong to this schema's libraries only; an old library has none to lose.
  if (state.layoutVersion != kCurrentVersion) return state;
  for (const StoredQuery& query : kSongDbQueries) {
    switch (StateOf(database, query)) {
      case QueryState::kSound: break;
      case QueryState::kMissing: state.missing.push_back(QueryLine(query.name, "is missing")); break;
      case QueryState::kDamaged: state.missing.push_back(QueryLine(query.name, "is damaged")); break;
    }
  }
  return state;
}

std::vector<CString> RemakeSystemRows(CDaoDatabase* database, const SystemRowsState& state) {
  std::vector<CString> made;
  // Each row is checked again inside the transaction, so a row written since the inspection is
  // left as it is.
  InOneTransaction(database, [&] {
    CString value;
    for (const ParameterRow& row : ExpectedRows(state.layoutVersion)) {
      if (ReadParameter(database, row.name, &value)) continue;
      // The delete clears a row left with an empty or NULL value, which ReadParameter reports as
      // missing, so the insert never leaves two rows with the same name.
      database->Execute(CString("Delete From QuavParms Where ParmName = '") + row.name + "'; ", dbFailOnError);
      database->Execute(CString("Insert Into QuavParms (ParmName, ParmValue) Values ('") + row.name + "', '" + row.value + "'); ",
                        dbFailOnError);
      CString line;
      if (CString(row.name) == "DatabaseVersion")
        line.Format("The parameter row DatabaseVersion was made again as %s, the version the layout of the songs shows.", row.value);
      else
        line.Format("The parameter row %s was made again.", row.name);
      made.push_back(line);
    }
    // As in InspectSystemRows, queries are handled only for the current layout.
    if (state.layoutVersion != kCurrentVersion) return;
    for (const StoredQuery& query : kSongDbQueries) {
      const QueryState queryState = StateOf(database, query);
      if (queryState == QueryState::kSound) continue;
      // A damaged query is removed first, so its name is free for the definition appended next. A
      // missing one is only created.
      if (queryState == QueryState::kDamaged) database->DeleteQueryDef(query.name);
      CDaoQueryDef definition(database);
      definition.Create(query.name, query.sql);
      definition.Append();
      definition.Close();
      made.push_back(QueryLine(query.name, "was made again"));
    }
  });
  return made;
}
