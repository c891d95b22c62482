/*
 * Builds a new song database in a sandbox with CreateSongDatabase, then checks the file from two
 * sides. The sqlite3 tool reads the raw tables, indexes and rows, and the DAO layer reads field
 * definitions, stored queries and rule violations. SetUp gives each test a fresh file and
 * collects, through the creator's callback, the number passed for each statement it runs. Lines
 * turns the tool's text output into a set, so checks do not depend on row order. The last tests
 * open the file through tQHDb and try to create it again over itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dblib/DefaultGenres.h"
#include "dblib/QHDb.h"
#include "dblib/SongDbSchema.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/Sqlite3Tool.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/dao/Dao.h"
#include "platform/dao/tests/DaoTestSupport.h"

using qh::dao::testing::DaoErrorOf;
using qh::testing::Sqlite3;

namespace {

// The distinct lines of the tool's answer.
std::set<std::string> Lines(const std::string& text) {
  // A set removes repeats and order, so the tool's rows can be looked up one by one. getline also
  // reads a last line that has no newline.
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The same Windows-style path the fixture uses; HostPathOf gives the sandbox file that the sqlite3
// tool reads.
constexpr const char* kDbPath = "C:\\Quaverhouse\\Quaverhouse.qhd";

class SongDbSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse"));
    // Every number the creator passes is appended in arrival order;
    // StatementsRunInOrderUpToTheEndMarker checks that list.
    CreateSongDatabase(kDbPath, [this](int number) { statementNumbers.push_back(number); });
    hostFile = qh::HostPathOf(kDbPath);
  }
  qh::testing::TestSandbox sandbox;
  std::string hostFile;
  std::vector<int> statementNumbers;
};

TEST_F(SongDbSchemaTest, FileIsASoundSqliteDatabaseWithEveryTable) {
  // integrity_check answers exactly "ok" and a newline when the file is sound.
  EXPECT_EQ("ok\n", Sqlite3(hostFile, "PRAGMA integrity_check;"));
  std::set<std::string> tables = Lines(Sqlite3(hostFile, "select name from sqlite_master where type='table';"));
  for (const SchemaTable& table : kSongDbTables) EXPECT_TRUE(tables.count(table.name)) << table.name;
  // All 148 SongType rows must carry the reserved code -1 and the 50 to 200 BPM range.
  EXPECT_EQ("148\n", Sqlite3(hostFile, "select count(*) from SongType where ReservedCode = -1 and MinBpm = 50 "
                                             "and MaxBpm = 200;"));
  // Ordering by name gives the two parameter rows in a fixed order for the exact text comparison.
  EXPECT_EQ("DatabaseVersion|04.00\nVersionJukebox|YES\n",
            Sqlite3(hostFile, "select ParmName, ParmValue from QuavParms order by ParmName;"));
}

// Each index statement, read back from the file: table, uniqueness and columns in order.
TEST_F(SongDbSchemaTest, EveryIndexOfTheStatementListIsInTheFile) {
  // For each index sqlite made from a CREATE INDEX statement (origin 'c'), this gives one line of
  // the form table|unique flag|columns. The columns are joined by commas without blanks, in seqno
  // order.
  std::set<std::string> present = Lines(Sqlite3(
      hostFile,
      "select m.name || '|' || il.\"unique\" || '|' || (select group_concat(ii.name, ',') from "
      "(select name from pragma_index_info(il.name) order by seqno) ii) from sqlite_master m, pragma_index_list(m.name) il "
      "where m.type = 'table' and il.origin = 'c';"));
  // Matches only index statements. The groups are the optional UNIQUE, the index name, the table
  // and the column list.
  const std::regex statement(R"(CREATE (UNIQUE )?\s*INDEX (\w+) ON (\w+)\(([^)]*)\);)");
  int indexes = 0;
  // The list ends with the kSongDbStatementEnd marker and not with a null entry, so each entry's
  // text is compared with it.
  for (int i = 0; std::string(kSongDbStatements[i]) != kSongDbStatementEnd; ++i) {
    std::cmatch match;
    if (!std::regex_match(kSongDbStatements[i], match, statement)) continue;
    // Blanks are removed from the column list so that "A, B" compares equal to sqlite's "A,B".
    std::string columns = std::regex_replace(match[4].str(), std::regex(R"(\s+)"), "");
    std::string expected = match[3].str() + "|" + (match[1].matched ? "1" : "0") + "|" + columns;
    EXPECT_TRUE(present.count(expected)) << expected;
    ++indexes;
  }
  // The statement list holds 25 index statements and the file holds 25 statement-made indexes:
  // none is missing and there is no extra one.
  EXPECT_EQ(25, indexes);
  EXPECT_EQ(25u, present.size());
}

TEST_F(SongDbSchemaTest, StatementsRunInOrderUpToTheEndMarker) {
  // The callback must have run 27 times, with the numbers 1 to 27 in that order.
  ASSERT_EQ(27u, statementNumbers.size());
  for (int i = 0; i < 27; ++i) EXPECT_EQ(i + 1, statementNumbers[i]);
}

TEST_F(SongDbSchemaTest, FieldsCarryTheirTypesSizesAndRules) {
  CDaoDatabase database;
  database.Open(kDbPath);
  for (const SchemaTable& table : kSongDbTables) {
    CDaoTableDef definition(&database);
    definition.Open(table.name);
    // Comparing the field counts first stops the loop from reading past the end of the definition
    // when a field is missing or extra.
    ASSERT_EQ(static_cast<short>(table.fields.size()), definition.GetFieldCount()) << table.name;
    for (size_t i = 0; i < table.fields.size(); ++i) {
      const SchemaField& field = table.fields[i];
      CDaoFieldInfo info;
      definition.GetFieldInfo(static_cast<int>(i), info, AFX_DAO_ALL_INFO);
      SCOPED_TRACE(std::string(table.name) + "." + field.name);
      EXPECT_EQ(field.name, info.m_strName.str());
      EXPECT_EQ(field.type, info.m_nType);
      // Size, and below it zero-length permission, are compared only for text fields; required is
      // compared for every field.
      if (field.type == dbText) {
        EXPECT_EQ(field.size, info.m_lSize);
      }
      EXPECT_EQ(field.required, info.m_bRequired != FALSE);
      if (field.type == dbText) {
        EXPECT_EQ(field.allowZeroLength, info.m_bAllowZeroLength != FALSE);
      }
    }
    definition.Close();
  }
}

TEST_F(SongDbSchemaTest, StoredQueriesAreInTheFile) {
  CDaoDatabase database;
  database.Open(kDbPath);
  // The number of stored queries must match exactly, and each query's SQL must match its text
  // character for character.
  ASSERT_EQ(kSongDbQueryCount, database.GetQueryDefCount());
  for (const StoredQuery& query : kSongDbQueries) {
    CDaoQueryDefInfo info;
    database.GetQueryDefInfo(query.name, info, AFX_DAO_ALL_INFO);
    EXPECT_EQ(query.sql, info.m_strSQL.str()) << query.name;
  }
  CDaoQueryDef detail(&database);
  detail.Open("qryGetSongDetail");
  EXPECT_EQ(1, detail.GetParameterCount());
}

TEST_F(SongDbSchemaTest, NewFilePassesTheVersionCheckAndIsEmpty) {
  tQHDb db;
  ASSERT_EQ(1, db.Open(kDbPath, TRUE, FALSE));
  // A fresh file passes tQHDb's open checks and holds no songs and no volumes.
  EXPECT_EQ(0, db.CountSongs(""));
  EXPECT_EQ(-3, db.OpenCategoryCounts(6, "@"));
  ASSERT_EQ(1, db.OpenVolumes());
  LONG serial = 0, high = 0, low = 0;
  CString letter, label, path;
  EXPECT_EQ(0, db.NextVolume(serial, letter, label, path, high, low));
  ASSERT_EQ(1, db.OpenSongTypes(""));
  CString code, description;
  SHORT minBpm = 0, maxBpm = 0;
  LONG reserved = 0;
  int types = 0;
  while (db.NextSongType(code, description, minBpm, maxBpm, reserved) == 1) ++types;
  // The song types that are present are exactly the default genres.
  EXPECT_EQ(kDefaultGenreCount, types);
}

TEST_F(SongDbSchemaTest, RulesOfTheFieldsAreEnforced) {
  CDaoDatabase database;
  database.Open(kDbPath);
  const char* insert =
      "Insert Into Songs (SongID, SongName, SongArtist, SongGUID) Values (%d, 'Same', 'Same', '%s');";
  // Inserts a song with only four columns set. Name and artist repeat across rows, so only the
  // GUID index can refuse one.
  auto song = [&](int id, const char* guid) {
    CString sql;
    sql.Format(insert, id, guid);
    database.Execute(sql, dbFailOnError);
  };
  EXPECT_EQ(0, DaoErrorOf([&] { song(1, "{A}"); }));
  EXPECT_EQ(0, DaoErrorOf([&] { song(2, "{B}"); })) << "two songs of the same name and artist are accepted";
  // '{b}' differs from the second row's GUID only in case.
  EXPECT_EQ(3022, DaoErrorOf([&] { song(3, "{b}"); })) << "GUIDs are unique, without case";
  EXPECT_EQ(3315, DaoErrorOf([&] {
              // This statement and the next two each break one field rule: an empty drive letter,
              // a two-character compression code, and a QuavParms row without a ParmName.
              database.Execute("Insert Into VolserList (DriveVolser, DriveLetter, DrivePath) Values (1, '', 'x');");
            }));
  EXPECT_EQ(3163, DaoErrorOf([&] { database.Execute("Update Songs Set SongCompression = 'AB' Where SongID = 1;"); }));
  EXPECT_EQ(3314, DaoErrorOf([&] { database.Execute("Insert Into QuavParms (ParmValue) Values ('x');"); }));
}

TEST_F(SongDbSchemaTest, AnExistingFileIsNotOverwritten) {
  // Creating over the existing file must fail with a DAO error and leave the file sound.
  long code = DaoErrorOf([] { CreateSongDatabase(kDbPath); });
  EXPECT_EQ(3204, code);
  EXPECT_EQ("ok\n", Sqlite3(hostFile, "PRAGMA integrity_check;"));
}

}  // namespace
