// The sqlite3 tool as the tests use it on a library file: any SQL text reaches it as written, whatever
// quotes or shell characters it holds, and the answer has one form.
#include "platform/core/testing/Sqlite3Tool.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/testing/TestSandbox.h"

namespace {

using qh::testing::Sqlite3;
using qh::testing::Sqlite3Succeeds;

struct ToolCase {
  const char* what;
  const char* sql;  // read only: each case runs it twice
  bool succeeds;
  const char* answer;
  bool answerHolds;  // the answer holds `answer` (a complaint); else it is `answer`
};

const ToolCase kCases[] = {
    {"rows and columns", "select a, b from t order by a;", true, "1|plain\n2|O'Brien \"Bud\" $HOME `x` \\n\n", false},
    {"single and double quotes and shell characters",
     "select count(*) from t where b = 'O''Brien \"Bud\" $HOME `x` \\n';", true, "1\n", false},
    {"no rows", "select a from t where a > 5;", true, "", false},
    {"a statement that fails", "select nosuch from t;", false, "no such column: nosuch", true},
};

TEST(Sqlite3Tool, TheSqlReachesTheToolAsWrittenAndTheAnswerHasOneForm) {
  qh::testing::TestSandbox sandbox;
  const std::string file = sandbox.HostPath("tool.db");
  ASSERT_TRUE(Sqlite3Succeeds(file, "create table t(a integer, b text); insert into t values (1, 'plain'), "
                                    "(2, 'O''Brien \"Bud\" $HOME `x` \\n');"))
      << Sqlite3(file, "select 1;");
  for (const ToolCase& c : kCases) {
    EXPECT_EQ(Sqlite3Succeeds(file, c.sql), c.succeeds) << c.what;
    const std::string answer = Sqlite3(file, c.sql);
    if (c.answerHolds)
      EXPECT_NE(answer.find(c.answer), std::string::npos) << c.what << ": " << answer;
    else
      EXPECT_EQ(answer, c.answer) << c.what;
  }
}

}  // namespace
