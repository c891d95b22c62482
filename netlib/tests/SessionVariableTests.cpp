// The variable store of a session: names without case, copies, arrays and their limit, the text
// forms, enumeration order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "netlib/Sessions.h"
#include "platform/core/testing/ThreadSleeps.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

// Fixture that gives each test its own session, initialised before the test body runs, so no
// variable carries over from one test to the next.
class SessionVariables : public testing::Test {
 protected:
  void SetUp() override { session.Init(1, 1765371000, nullptr); }
  CSession session;
};

// Setting "abc" and then "ABC" leaves a single entry: the value becomes "two", but enumeration
// reports the name as first spelled, "abc", and then ends.
TEST_F(SessionVariables, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(session.SetStringVariable("abc", "one"));
  EXPECT_STREQ(session.GetVariableText("ABC"), "one");
  ASSERT_TRUE(session.SetStringVariable("ABC", "two"));
  EXPECT_EQ(session.GetVariableCount(), 1);
  ASSERT_TRUE(session.BeginEnumVariables());
  CString name;
  CValueNode value;
  ASSERT_TRUE(session.GetNextVariable(name, value));
  EXPECT_STREQ(name, "abc");
  EXPECT_STREQ(value.GetString(), "two");
  EXPECT_FALSE(session.GetNextVariable(name, value));
}

// A number variable of -42 has no string text, so GetVariableText gives "". GetHostVariableText
// renders it as "-42". An unknown name also gives "" rather than a failure.
TEST_F(SessionVariables, NumbersHaveNoStringTextButAHostText) {
  ASSERT_TRUE(session.SetNumberVariable("Count", -42));
  EXPECT_STREQ(session.GetVariableText("count"), "");
  EXPECT_STREQ(session.GetHostVariableText("count"), "-42");
  EXPECT_STREQ(session.GetHostVariableText("missing"), "");
}

// Assigning index 5 of an absent array creates it with 6 items, 0 to 5. Items 0 to 4 become empty
// values of the assigned item's type, so item 2 reads "" and item 0 is a string. Index 6 is past
// the end and fails.
TEST_F(SessionVariables, AssigningAnElementGrowsTheArrayWithEmptyValuesOfItsType) {
  CValueNode value;
  value.SetString("five");
  ASSERT_TRUE(session.AssignArrayItem("List", 5, value));
  EXPECT_EQ(session.CountArrayItems("LIST"), 6);
  CString text;
  ASSERT_TRUE(session.GetArrayItemText("list", 5, text));
  EXPECT_STREQ(text, "five");
  ASSERT_TRUE(session.GetArrayItemText("list", 2, text));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(session.GetArrayItemText("list", 6, text));
  CValueNode whole;
  ASSERT_TRUE(session.GetVariable("list", whole));
  CValueNode element;
  ASSERT_TRUE(whole.GetItem(0, element));
  EXPECT_EQ(element.GetType(), ARGTYPE_STRING);
}

TEST_F(SessionVariables, IndexesOutsideTheLimitAreRefusedAndChangeNothing) {
  CValueNode value;
  value.SetString("x");
  // -1, the limit itself and a far larger index are all refused, and none of them creates the
  // variable, so the count stays 0.
  for (int index : {-1, CSession::kMaxArrayItems, 2000000000}) {
    EXPECT_FALSE(session.AssignArrayItem("L", index, value)) << index;
  }
  EXPECT_EQ(session.GetVariableCount(), 0);
  // The highest index accepted is kMaxArrayItems - 1, which gives an array of exactly
  // kMaxArrayItems items.
  EXPECT_TRUE(session.AssignArrayItem("L", CSession::kMaxArrayItems - 1, value));
  EXPECT_EQ(session.CountArrayItems("L"), CSession::kMaxArrayItems);
  auto* huge = new CValueNode;
  // Setting index kMaxArrayItems gives a value one item over the limit. SetArrayVariable refuses
  // it, so the test deletes it itself.
  huge->SetArrayItem(CSession::kMaxArrayItems, value);
  EXPECT_FALSE(session.SetArrayVariable("H", huge)) << "the caller keeps a refused value";
  delete huge;
}

TEST_F(SessionVariables, SetVariableCopiesTheWholeValueAndNeedsASource) {
  CValueNode value;
  value.SetString("a");
  session.AssignArrayItem("src", 1, value);
  // Copying from a name that does not exist fails and creates no destination; only "src" remains.
  EXPECT_FALSE(session.SetVariable("dst", "nothing"));
  EXPECT_EQ(session.GetVariableCount(), 1);
  ASSERT_TRUE(session.SetVariable("DST", "SRC"));
  EXPECT_EQ(session.CountArrayItems("dst"), 2);
  // Overwriting the source with a string leaves the destination with its own two items.
  session.SetStringVariable("src", "changed");
  EXPECT_EQ(session.CountArrayItems("dst"), 2) << "a copy, not a reference";
}

TEST_F(SessionVariables, ClearEmptiesTheStore) {
  session.SetStringVariable("a", "1");
  session.SetNumberVariable("b", 2);
  session.ClearVariables();
  EXPECT_EQ(session.GetVariableCount(), 0);
  ASSERT_TRUE(session.BeginEnumVariables());
  CString name;
  CValueNode value;
  EXPECT_FALSE(session.GetNextVariable(name, value));
  // After ClearVariables, neither GetVariable nor a Reader finds a name that existed before the
  // clear.
  EXPECT_FALSE(session.GetVariable("A", value)) << "a cleared name is found by no look-up";
  {
    CSession::Reader reader(session);
    EXPECT_EQ(reader.Find("b"), nullptr);
  }
  // A name assigned after the clear takes the new spelling, "A", since the old entry is gone.
  session.SetStringVariable("A", "again");
  ASSERT_TRUE(session.GetVariable("a", value));
  EXPECT_STREQ(value.GetString(), "again");
  ASSERT_TRUE(session.BeginEnumVariables());
  ASSERT_TRUE(session.GetNextVariable(name, value));
  EXPECT_EQ(name, CString("A")) << "the spelling of the assignment after the clear";
}

TEST_F(SessionVariables, EnumerationFollowsTheNameOrderWithoutCase) {
  // Enumeration sorts without case: "Alpha" comes before "alphabet" as its prefix, then "beta",
  // then "GAMMA". Each name comes back in its stored spelling.
  for (const char* name : {"beta", "Alpha", "alphabet", "GAMMA"}) session.SetStringVariable(name, name);
  ASSERT_TRUE(session.BeginEnumVariables());
  std::vector<std::string> names;
  CString name;
  CValueNode value;
  while (session.GetNextVariable(name, value)) names.push_back(name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alphabet", "beta", "GAMMA"}));
}

TEST_F(SessionVariables, AReaderFindsNamesFoldedOnceAndHoldsTheStoreStillWhileItReads) {
  // VariableKey lowercases the whole name, brackets and star included. Reader::Find expects such
  // keys, so passing a mixed-case name finds nothing.
  EXPECT_EQ(CSession::VariableKey("Song_TITLE[*]"), "song_title[*]");
  session.SetStringVariable("Song_Title", "Blue");
  session.SetNumberVariable("count", 7);
  CValueNode item;
  item.SetString("second");
  session.AssignArrayItem("Rows", 1, item);
  std::atomic<bool> written{false};
  std::thread writer;
  {
    // While this Reader exists the store is locked, and pointers returned by Find stay valid until
    // the end of the block.
    CSession::Reader reader(session);
    ASSERT_TRUE(reader.IsLocked());
    const CValueNode* title = reader.Find(CSession::VariableKey("SONG_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->GetString(), "Blue");
    EXPECT_EQ(reader.Find("Song_Title"), nullptr) << "the reader is given keys, not names";
    EXPECT_EQ(reader.Find(CSession::VariableKey("missing")), nullptr);
    std::string text;
    reader.Find("count")->AppendText(text);
    reader.Find("rows")->PeekItem(1)->AppendText(text);
    EXPECT_EQ(text, "7second");
    // PeekItem past the last item (index 2 of a two-item array) gives null rather than failing.
    EXPECT_EQ(reader.Find("rows")->PeekItem(2), nullptr);
    std::atomic<pid_t> writerId{0};
    writer = std::thread([&] {
      // The writer publishes its kernel thread id first, so the main thread can see when it is
      // asleep, that is, blocked behind the reader.
      writerId = qh::testing::KernelThreadId();
      session.SetStringVariable("song_title", "Red");
      written = true;
    });
    // The writer waits for the reader's end, asleep: what the reader found stays as it was meanwhile.
    EXPECT_TRUE(qh::testing::WaitUntil([&] { return written || (writerId != 0 && qh::testing::ThreadSleeps(writerId)); }))
        << "the writer neither wrote nor waited";
    // The writer has not written while the reader is held, and the found title still reads "Blue".
    EXPECT_FALSE(written.load());
    EXPECT_STREQ(title->GetString(), "Blue");
  }
  // The reader's scope has ended, which lets the blocked writer finish. The new value "Red" is
  // then visible by any spelling.
  writer.join();
  EXPECT_TRUE(written.load());
  EXPECT_STREQ(session.GetVariableText("SONG_TITLE"), "Red");
}

}  // namespace
