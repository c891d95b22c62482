/*
 * Checks how a DAO exception becomes a report. The composed text is a fixed heading followed by
 * each error's code, source and description; some codes replace it with one message of their own
 * at stop severity; a null exception reports nothing; and with no reporter, the text goes to
 * standard error. The fixture records each text and severity its reporter receives, and fails any
 * test that puts up a message box.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <vector>

#include "dblib/DaoErrorReport.h"
#include "platform/core/ErrorReporter.h"
#include "platform/dao/DaoException.h"
#include "platform/ui/MessageBox.h"

namespace {

const std::string kHeading =
    "A database error has occurred. Please write down this message before calling Tech Support.\n";

// Adds one error per code, in the given order, each described as 'Description of' plus its code,
// so the expected texts can be written from the codes alone.
CDaoException* MakeException(std::initializer_list<long> codes) {
  auto* e = new CDaoException();
  for (long code : codes) e->AddError(code, CString("Description of ") + CString(std::to_string(code)), "DAO.Database");
  return e;
}

// The library hands its texts to the program's reporter and never shows a box of its own.
class DaoErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook records each box the library requests, so TearDown can check that none was asked
    // for.
    qh::ui::SetMessageBoxLogHook([this](const qh::ui::MessageBoxRequest& box) { boxes.push_back(box.text); });
  }
  void TearDown() override {
    qh::ui::SetMessageBoxLogHook(nullptr);
    // The streamed message is evaluated only when the expectation fails, so front() is read only
    // when boxes holds an entry.
    EXPECT_TRUE(boxes.empty()) << "the library put up a box: " << boxes.front();
  }

  qh::ScopedErrorReporter reporter{[this](qh::ReportSeverity severity, const CString& text) {
    shown.push_back(text.str());
    severities.push_back(severity);
  }};
  std::vector<std::string> shown;
  std::vector<qh::ReportSeverity> severities;
  std::vector<std::string> boxes;
};

TEST_F(DaoErrorReportTest, ListsEveryErrorUnderTheHeading) {
  CDaoException* e = MakeException({3022, 3314});
  EXPECT_EQ(kHeading + "Dao error: [3022] [DAO.Database]\n[Description of 3022]\n" +
                "Dao error: [3314] [DAO.Database]\n[Description of 3314]\n",
            ComposeDaoExceptionMessage(e).str());
  e->Delete();
}

struct OwnTextCase {
  long code;
  const char* text;
};
class DaoErrorOwnTextTest : public DaoErrorReportTest, public ::testing::WithParamInterface<OwnTextCase> {};

TEST_P(DaoErrorOwnTextTest, AnErrorWithItsOwnTextReplacesTheWholeMessage) {
  // The code with its own text sits between two ordinary codes, which shows that its text wins
  // wherever it falls in the list.
  ReportDaoException(MakeException({3021, GetParam().code, 3022}));
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(GetParam().text, shown[0]);
  EXPECT_EQ(qh::ReportSeverity::kStop, severities[0]);
}

// Several codes share this one damaged-database text.
const char kDamaged[] = "The database may be corrupted. Please run the 'Repair' option of the Quaverhouse Administrator.";
INSTANTIATE_TEST_SUITE_P(
    Codes, DaoErrorOwnTextTest,
    ::testing::Values(
        OwnTextCase{3024,
                    "The database file (Quaverhouse.qhd) was not found. Please restore a backup copy of the database "
                    "or use the Quaverhouse Administrator to create a new one."},
        OwnTextCase{3045,
                    "The database is being used by another program. Please exit the other program before continuing."},
        OwnTextCase{3197, kDamaged}, OwnTextCase{3343, kDamaged}, OwnTextCase{3049, kDamaged}));

TEST_F(DaoErrorReportTest, EmptyErrorListShowsTheHeadingAlone) {
  ReportDaoException(new CDaoException());
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(kHeading, shown[0]);
}

TEST_F(DaoErrorReportTest, NoExceptionShowsNothing) {
  ReportDaoException(nullptr);
  EXPECT_TRUE(shown.empty());
}

// A program that installed no reporter (a tool, a service) still hears of the error: on standard error,
// the whole text, and no box waits for anyone.
TEST_F(DaoErrorReportTest, WithoutAReporterTheTextGoesToStandardError) {
  qh::ScopedErrorReporter none{nullptr};
  ::testing::internal::CaptureStderr();
  ReportDaoException(MakeException({3022}));
  const std::string said = ::testing::internal::GetCapturedStderr();
  // program_invocation_short_name comes from errno.h and supplies the prefix expected on standard
  // error.
  EXPECT_EQ(std::string(program_invocation_short_name) + ": error: " + kHeading +
                "Dao error: [3022] [DAO.Database]\n[Description of 3022]\n",
            said);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
