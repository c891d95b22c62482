/*
 * Builds a new song database file from the schema data. The steps run in a fixed order: tables,
 * then indexes and parameter rows, then default song types, then stored queries. They run inside
 * one workspace transaction that InOneTransaction commits or rolls back. Every step writes through
 * DAO objects, and a DAO failure throws out to the caller; nothing is caught here. The schema
 * constants are checked at compile time against DAO's own numbers, so the header can describe
 * fields without including DAO.
 */
#include "dblib/SongDbSchema.h"

#include "dblib/DefaultGenres.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"
#include "platform/dao/DaoQueryDef.h"
#include "platform/dao/DaoRecordset.h"
#include "platform/dao/DaoTableDef.h"
#include "platform/dao/DaoWorkspace.h"

// The header repeats DAO's type and attribute numbers so its users need no DAO headers; these
// asserts stop the build if the two sets ever differ.
static_assert(kSchemaBoolean == dbBoolean && kSchemaInteger == dbInteger && kSchemaLong == dbLong &&
              kSchemaDouble == dbDouble && kSchemaDate == dbDate && kSchemaText == dbText);
static_assert(kSchemaFixed == dbFixedField && kSchemaVariable == dbVariableField);

namespace {

// Turns one schema row into the DAO description of a field. Every field gets ordinal 0 and the
// general sort order.
CDaoFieldInfo FieldInfo(const SchemaField& field) {
  CDaoFieldInfo info;
  info.m_strName = field.name;
  info.m_nType = field.type;
  info.m_lSize = field.size;
  info.m_lAttributes = field.attributes;
  info.m_nOrdinalPosition = 0;
  info.m_bRequired = field.required ? TRUE : FALSE;
  info.m_bAllowZeroLength = field.allowZeroLength ? TRUE : FALSE;
  info.m_lCollatingOrder = dbSortGeneral;
  return info;
}

constexpr SHORT kDefaultMinBpm = 50;
constexpr SHORT kDefaultMaxBpm = 200;

}  // namespace

void CreateDatabaseTables(CDaoDatabase* database) {
  // Tables are created in the order of kSongDbTables. Each one is appended only after all its
  // fields are defined. Indexes are not made here; the statements step makes them later and needs
  // the tables to exist.
  for (const SchemaTable& table : kSongDbTables) {
    CDaoTableDef definition(database);
    definition.Create(table.name);
    for (const SchemaField& field : table.fields) definition.CreateField(FieldInfo(field));
    definition.Append();
    definition.Close();
  }
}

void ExecuteSchemaStatements(CDaoDatabase* database, const std::function<void(int)>& beforeEach) {
  // The loop stops at the first entry whose text equals the end marker, so the marker must be the
  // last entry. beforeEach gets 1 for the first statement, before it runs.
  for (int index = 0; CString(kSongDbStatements[index]) != kSongDbStatementEnd; ++index) {
    if (beforeEach) beforeEach(index + 1);
    // dbFailOnError makes a failed statement throw rather than go on quietly.
    database->Execute(kSongDbStatements[index], dbFailOnError);
  }
}

void CreateDefaultSongTypes(CDaoDatabase* database) {
  CDaoRecordset types(database);
  // SetFieldValue below picks fields by their position in this select list: code, description, min
  // BPM, max BPM, reserved.
  types.Open(dbOpenDynaset,
             "Select SongTypeCode, SongTypeDescription, MinBpm, MaxBpm, ReservedCode From SongType; ",
             dbAppendOnly);
  // Each default genre name serves as both the code and the description of its song type.
  // SongTypeCode already has its unique index from the statements step, so a repeated name makes
  // Update throw.
  for (int index = 0; CString(kDefaultGenres[index]) != kDefaultGenreEnd; ++index) {
    types.AddNew();
    types.SetFieldValue(0, COleVariant(kDefaultGenres[index]));
    types.SetFieldValue(1, COleVariant(kDefaultGenres[index]));
    types.SetFieldValue(2, COleVariant(kDefaultMinBpm, VT_I2));
    types.SetFieldValue(3, COleVariant(kDefaultMaxBpm, VT_I2));
    types.SetFieldValue(4, COleVariant::FromBool(true));
    types.Update();
  }
  types.Close();
}

void CreateStoredQueries(CDaoDatabase* database) {
  for (const StoredQuery& query : kSongDbQueries) {
    CDaoQueryDef definition(database);
    definition.Create(query.name, query.sql);
    definition.Append();
    definition.Close();
  }
}

void CreateSongDatabase(const CString& filePath, const std::function<void(int)>& beforeEachStatement) {
  CDaoDatabase database;
  database.Create(filePath, kSongDbLocale);
  // One transaction: the file is written once, and a failure leaves an empty file rather than one
  // that carries the version row without its song types or queries.
  InOneTransaction(&database, [&] {
    CreateDatabaseTables(&database);
    ExecuteSchemaStatements(&database, beforeEachStatement);
    CreateDefaultSongTypes(&database);
    CreateStoredQueries(&database);
  });
  // Close is reached only after a commit; any exception from the transaction leaves this function
  // first.
  database.Close();
}

void InOneTransaction(CDaoDatabase* database, const std::function<void()>& body) {
  CDaoWorkspace* workspace = database->m_pWorkspace;
  workspace->BeginTrans();
  try {
    body();
    workspace->CommitTrans();
  } catch (...) {
    // A CDaoException thrown by the rollback itself is deleted here, so the rethrow below passes
    // on the exception that the body threw.
    try {
      workspace->Rollback();
    } catch (CDaoException* e) {
      e->Delete();
    }
    throw;
  }
}
