/*
 * Tests the compiled string table and its tools. QhLookupString finds raw text by id, and
 * LoadString and CString::LoadString copy it. StringTableText and StringTableFormat fall back to
 * naming the id when it is missing. Extra tables can be registered for the lifetime of a
 * registration object. The compiler fixture writes a source file into a fresh temporary folder and
 * runs the compiler through the shell. It then checks the exit status and messages, and whether
 * the generated C++ file exists and what it holds.
 */
#include "platform/core/StringTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/core/CString.h"
#include "platform/core/testing/RunShell.h"

namespace {

// Missing ids map to a marker, so a missing id can be told apart from an id whose text is empty.
std::string lookup(UINT id) {
  const char* text = nullptr;
  size_t length = 0;
  if (!QhLookupString(id, &text, &length)) return "<absent>";
  return std::string(text, length);
}

// The sample table of this folder is compiled into this program.
TEST(StringTable, CompiledTableIsFoundById) {
  EXPECT_EQ(lookup(61204), "Quaverhouse Jukebox");
  EXPECT_EQ(lookup(57344), "Quaverhouse");
  EXPECT_EQ(lookup(61230), "A fatal error has occurred.\r\nDetails follow: [%s].");
  EXPECT_EQ(lookup(61301), "Tab\there, quote \" and backslash \\");
  // Id 7 exists with empty text, while ids 61205 and 0 are not in the table.
  EXPECT_EQ(lookup(7), "");
  EXPECT_EQ(lookup(61205), "<absent>");
  EXPECT_EQ(lookup(0), "<absent>");
}

TEST(StringTable, SourceTextIsStoredInCodePage1252) {
  // The expected value is written byte by byte, so storing the source text in any other encoding
  // would fail this check.
  EXPECT_EQ(lookup(61300), "Caf\xE9 \x96 \x93quoted\x94 \x80 \x81");
}

TEST(StringTable, LoadStringCopiesWhatFits) {
  char buffer[64];
  // The return value counts the characters copied, without the terminator. A buffer of 6 holds 5
  // characters and the NUL. A missing id writes empty text and returns 0.
  EXPECT_EQ(LoadString(nullptr, 57344, buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "Quaverhouse");
  EXPECT_EQ(LoadString(nullptr, 57344, buffer, 6), 5);
  EXPECT_STREQ(buffer, "Quave");
  EXPECT_EQ(LoadString(nullptr, 99, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(LoadString(nullptr, 57344, buffer, 0), 0);
  // A buffer of size 0 or a null buffer both return 0.
  EXPECT_EQ(LoadString(nullptr, 57344, nullptr, 10), 0);
}

TEST(StringTable, CStringLoadsFromTheTable) {
  CString text("unchanged");
  // A failed load leaves the CString's previous text in place.
  EXPECT_FALSE(text.LoadString(12345));
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(text.LoadString(61204));
  EXPECT_EQ(text, "Quaverhouse Jukebox");
}

// What a box or a log line shows: the text, or the id's number when no table holds it.
TEST(StringTable, TextsForBoxesNameAMissingIdInsteadOfStayingEmpty) {
  CString expected;
  ASSERT_TRUE(expected.LoadString(61204));
  EXPECT_EQ(StringTableText(61204), expected);
  // A missing id falls back to "Message " followed by the id.
  EXPECT_EQ(StringTableText(12345), CString("Message 12345"));
}

struct FormattedCase {
  const char* what;
  CString text;
  const char* expected;
};

// The formatted form keeps that rule: a missing id still names its number (with no field to fill), and
// an empty text stays empty.
TEST(StringTable, FormattedTextsFillTheFieldsOfTheTableText) {
  // For a missing id the fallback text is used and the extra argument is ignored.
  const FormattedCase cases[] = {
      {"fields filled", StringTableFormat(61230, "disk full"),
       "A fatal error has occurred.\r\nDetails follow: [disk full]."},
      {"no fields", StringTableFormat(57344), "Quaverhouse"},
      {"missing id", StringTableFormat(12345, "unused"), "Message 12345"},
      {"empty text", StringTableFormat(7), ""},
  };
  for (const FormattedCase& c : cases) EXPECT_EQ(c.text, CString(c.expected)) << c.what;
}

TEST(StringTable, LaterTablesAddAndLeaveWhenUnregistered) {
  // Each entry is an id, its text and the text's length. Id 61204 is already in the compiled
  // table.
  static const QhStringEntry extra[] = {{5, "five", 4}, {61204, "shadowed", 8}};
  {
    QhStringTableRegistration registration(extra, 2);
    EXPECT_EQ(lookup(5), "five");
    EXPECT_EQ(lookup(61204), "Quaverhouse Jukebox");  // the first table registered wins
  }
  // Once the registration goes out of scope, its table no longer answers lookups.
  EXPECT_EQ(lookup(5), "<absent>");
}

// ---- the compiler ----

class StringTableCompiler : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the folder name is read from the buffer after the
    // call. If the folder cannot be made, the ASSERT stops the test before it runs.
    char pattern[] = "/tmp/qh-strc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Compiles `source`; returns the exit status and fills `messages` with what the compiler said.
  int compile(const std::string& source, std::string* messages) {
    const std::string input = m_folder + "/strings.txt";
    // The source is written in binary mode, so line endings such as \r\n reach the compiler
    // exactly as written.
    std::ofstream(input, std::ios::binary) << source;
    // The compiler path comes from the build through QH_STRING_COMPILER. The two paths are
    // single-quoted for the shell.
    qh::testing::ShellRun run = qh::testing::RunShell(std::string(QH_STRING_COMPILER) + " '" + input + "' '" + output() + "'");
    *messages = std::move(run.output);
    return run.exitCode;
  }
  std::string output() const { return m_folder + "/table.cpp"; }

 private:
  std::string m_folder;
};

// A source the compiler must refuse, the line it must blame, and a phrase its message must
// contain.
struct BadSource {
  const char* source;
  int line;
  const char* reason;
};

// Each row breaks exactly one rule. The line number shows whether the compiler counts lines from
// the top of the file, including comment lines.
const BadSource kBadSources[] = {
    {"1 \"a\"\n1 \"b\"\n", 2, "appears twice"},
    {"1 \"a\\q\"\n", 1, "unknown escape"},
    {"1 \"never closed\n", 1, "no closing quote"},
    {"# ok\n2 \"\xCE\xB1lpha\"\n", 2, "cannot hold"},
    {"65536 \"too big\"\n", 1, "above 65535"},
    {"3 \"nul \\x00 byte\"\n", 1, "NUL"},
    {"3 \"bad \\x4\"\n", 1, "two hexadecimal digits"},
    {"   \"orphan\"\n", 1, "needs an entry above it"},
    {"4 text without quotes\n", 1, "quoted text must follow"},
    {"5 \"a\" trailing\n", 1, "after the closing quote"},
    {"abc \"x\"\n", 1, "starts with its string id"},
    {"6\"x\"\n", 1, "blanks must separate"},
};

TEST_F(StringTableCompiler, RefusesBadSourcesNamingTheLine) {
  for (const auto& bad : kBadSources) {
    std::string messages;
    EXPECT_EQ(compile(bad.source, &messages), 1) << bad.source;
    // Messages name the source file and the line in the form strings.txt:N: .
    EXPECT_NE(messages.find("strings.txt:" + std::to_string(bad.line) + ": "), std::string::npos) << messages;
    EXPECT_NE(messages.find(bad.reason), std::string::npos) << messages;
    // A refused source must leave no table behind, so a stale or half-written file cannot be built
    // in.
    EXPECT_NE(access(output().c_str(), F_OK), 0) << "no table is written for " << bad.source;
  }
}

TEST_F(StringTableCompiler, WritesSortedEntriesWithSafeEscapes) {
  std::string messages;
  // The source uses \r\n line endings, lists id 20 before id 10, and has a blank after a closing
  // quote. All of these are accepted.
  ASSERT_EQ(compile("20 \"b?\"\r\n10 \"a\\x80\" \r\n", &messages), 0) << messages;
  std::ifstream in(output());
  const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The output is sorted by id. The byte above 127 and the question mark are written as
  // three-digit octal escapes, and each length counts the bytes after unescaping, 2 here.
  const auto first = code.find("{10u, \"a\\200\", 2u}");
  const auto second = code.find("{20u, \"b\\077\", 2u}");
  ASSERT_NE(first, std::string::npos) << code;
  ASSERT_NE(second, std::string::npos) << code;
  EXPECT_LT(first, second);
}

}  // namespace
