// What a program's failed start says of a library it could not open, for each kind of open failure: a
// library that cannot be written and one the open-file limit keeps closed are whole, so their texts name
// what to make writable or which limit to raise and never send the user to a repair or a backup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dblib/LibraryStartFailure.h"
#include "dblib/QHDb.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/dao/DaoException.h"

namespace {

struct OpenFailureCase {
  const char* name;
  long code;
  const char* text;  // the engine's description
  std::vector<std::string> said;
  std::vector<std::string> unsaid;
  bool ownBox;  // the programs' boxes show the failed-start text (their own texts would misjudge it)
};

void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }

const char kUnwritable[] =
    "Cannot open database 'D:\\Quaverhouse\\Quaverhouse.qhd': an unfinished change (its journal "
    "/srv/Quaverhouse.qhd-journal) cannot be rolled back, because the file /srv/Quaverhouse.qhd cannot be written "
    "(Operation not permitted).";
const char kLimit[] =
    "Cannot open any more databases: the database engine cannot open a file of 'D:\\Quaverhouse\\Quaverhouse.qhd', "
    "the program may open no more files (Too many open files). Raise the open-file limit (ulimit -n, a service "
    "manager's LimitNOFILE).";
const std::vector<std::string> kNoRepairNoBackup = {"is damaged.", "Repair", "backup", "Check Database"};

const OpenFailureCase kOpenFailures[] = {
    {"Missing", kDaoErrFileNotFound, "Could not find file.", {"is not there", "Change PRIMARY location"}, {"damaged"}, false},
    {"InUse", kDaoErrFileInUse, "file already in use.", {"is in use by another program"}, {"damaged"}, false},
    {"Damaged", kDaoErrCorrupt, "It may be corrupt.", {"is damaged. Run Repair Database in Ledgerkeep", "backup"}, {}, false},
    {"NotADatabase", kDaoErrUnrecognizedFormat, "Unrecognized database format.", {"is damaged."}, {}, false},
    {"CannotBeWritten", kDaoErrReadOnly, kUnwritable,
     {kUnwritable, "Nothing in the library is damaged", "make the file, its journal and its folder writable again",
      "chattr -i"},
     kNoRepairNoBackup, true},
    {"OpenFileLimit", kDaoErrCannotOpenMore, kLimit,
     {kLimit, "Nothing in the library is damaged: raise that limit"}, kNoRepairNoBackup, true},
    {"OtherEngineError", kDaoErrIo, "Disk or network error.",
     {"cannot be opened: Disk or network error. (code 3043)", "Ledgerkeep's Check Database says more of it"}, {}, false},
};

class LibraryOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {
 protected:
  qh::testing::TestSandbox sandbox_;
};

TEST_P(LibraryOpenFailure, IsSaidForWhatItIs) {
  const OpenFailureCase& c = GetParam();
  const CString library = "C:\\Quaverhouse\\Quaverhouse.qhd";
  const std::string line = LibraryNotOpenedText(library, c.code, c.text).str();
  EXPECT_EQ(line.rfind("the library C:\\Quaverhouse\\Quaverhouse.qhd (", 0), 0u) << line;
  for (const std::string& piece : c.said) EXPECT_NE(line.find(piece), std::string::npos) << piece << "\n" << line;
  for (const std::string& piece : c.unsaid) EXPECT_EQ(line.find(piece), std::string::npos) << piece << "\n" << line;
  const std::string box = LibraryNotOpenedBoxText(library, c.code, c.text).str();
  if (c.ownBox) {
    EXPECT_EQ(box, "T" + line.substr(1));
  } else {
    EXPECT_EQ(box, "");
  }
  // The same error met after the library opened, and while its volumes are read, is judged alike.
  for (const std::string& later : {LibraryErrorAtStartText("D:\\Quaverhouse", c.code, c.text).str(),
                                   StorageVolumesUnreadText("D:\\Quaverhouse", c.text, c.code).str()}) {
    const bool whole = c.ownBox;
    EXPECT_EQ(later.find("Ledgerkeep's Check Database says more of it") == std::string::npos, whole) << later;
    EXPECT_EQ(later.find("Nothing in the library is damaged") != std::string::npos, whole) << later;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LibraryOpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
