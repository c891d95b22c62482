// Remote action objects, request records and the argument rules every action body shares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "jukebox/remote/ActionArguments.h"
#include "jukebox/remote/RemoteAction.h"
#include "jukebox/remote/RemoteCommand.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

// Builds one argument on the heap with a name, a string value and a direction (in unless given),
// and hands it back as a raw pointer for `AddArgument`.
CActionArgument* MakeArgument(const char* name, const char* value, BYTE direction = ARG_DIRECTION_IN) {
  auto* argument = new CActionArgument;
  argument->SetName(name);
  argument->SetString(value);
  argument->SetDirection(direction);
  return argument;
}

// Whether the thread of this process with the host id `thread` sleeps (state S): waits for something.
bool Sleeps(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');  // the name may hold blanks
  // A stat line reads "id (name) S ...": the state letter sits two characters past the last ')',
  // after one blank. A missing file (the thread has ended) or a short line gives an empty or short
  // text and so false.
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Collects the argument names in the order the Begin/Next/End walk gives them. `EndArguments` must
// come last so that a later walk or copy of the same action can take the lock again.
std::vector<std::string> WalkNames(CRemoteAction& action) {
  std::vector<std::string> names;
  EXPECT_TRUE(action.BeginArguments());
  while (CActionArgument* argument = action.NextArgument()) names.push_back(argument->GetName().str());
  action.EndArguments();
  return names;
}

// A new action reports code 0, an empty message, not done and no arguments.
TEST(RemoteActionTest, FreshActionHasNoOutcome) {
  CRemoteAction action;
  EXPECT_EQ(action.GetReturnCode(), 0);
  EXPECT_TRUE(action.GetReturnMessage().IsEmpty());
  EXPECT_FALSE(action.IsDone());
  EXPECT_EQ(action.GetArgumentCount(), 0);
}

// Lookup matches the whole name in any case: "songid" finds "SongID", but neither the longer
// "SongIDs" nor the prefix "Song" matches.
TEST(RemoteActionTest, LookupIgnoresCase) {
  CRemoteAction action;
  action.SetName("SongLoadPlay");
  ASSERT_TRUE(action.AddArgument("SongID", MakeArgument("SongID", "42")));
  CActionArgument* found = action.FindArgument("songid");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetString(), "42");
  EXPECT_EQ(action.FindArgument("SongIDs"), nullptr);
  EXPECT_EQ(action.FindArgument("Song"), nullptr);
}

// Adding "VOLUME" after "Volume" still returns true, yet the count stays 1 and the first value,
// 10, is kept. A null argument is refused with false and leaves the count unchanged.
TEST(RemoteActionTest, SecondArgumentOfOneNameIsNotStored) {
  CRemoteAction action;
  action.SetName("SetVolumeAbsolute");
  EXPECT_TRUE(action.AddArgument("Volume", MakeArgument("Volume", "10")));
  EXPECT_TRUE(action.AddArgument("VOLUME", MakeArgument("VOLUME", "90")));
  EXPECT_EQ(action.GetArgumentCount(), 1);
  EXPECT_EQ(action.FindArgument("volume")->GetString(), "10");
  EXPECT_FALSE(action.AddArgument("Other", nullptr));
  EXPECT_EQ(action.GetArgumentCount(), 1);
}

// Added as b, A, c, the arguments come back as A, b, c whatever the order they were added in.
TEST(RemoteActionTest, WalkVisitsArgumentsInCaseBlindOrder) {
  CRemoteAction action;
  action.SetName("QrySongInfo");
  for (const char* name : {"b", "A", "c"}) action.AddArgument(name, MakeArgument(name, ""));
  EXPECT_EQ(WalkNames(action), (std::vector<std::string>{"A", "b", "c"}));
}

// Before `SetName` the walk cannot begin even though an argument is stored; after it the same
// action walks.
TEST(RemoteActionTest, WalkNeedsTheLockThatTheNameCreates) {
  CRemoteAction action;
  action.AddArgument("a", MakeArgument("a", ""));
  EXPECT_FALSE(action.BeginArguments());
  action.SetName("XportPlay");
  EXPECT_TRUE(action.BeginArguments());
  action.EndArguments();
}

// The main thread holds the walk while a second thread asks for it; the second `BeginArguments`
// may only return after the main thread's `EndArguments`.
TEST(RemoteActionTest, WalkWaitsForAnotherThreadsWalk) {
  CRemoteAction action;
  action.SetName("QryStreamState");
  action.AddArgument("a", MakeArgument("a", ""));
  ASSERT_TRUE(action.BeginArguments());
  // Holds the kernel thread id from `gettid`, which `Sleeps` needs; 0 means the thread has not
  // started yet.
  std::atomic<pid_t> secondThread{0};
  std::atomic<bool> secondDone{false};
  std::thread other([&] {
    secondThread = gettid();
    EXPECT_TRUE(action.BeginArguments());
    secondDone = true;
    action.EndArguments();
  });
  // The second walk waits: its thread has gone to sleep without getting past the lock. A pause instead
  // could end before the thread ran at all on a loaded machine, and so pass with a lock that holds nothing.
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return secondDone || (secondThread != 0 && Sleeps(secondThread)); }))
      << "the second walk neither waited nor went through";
  // If the wait above ended because the second walk had already got through, this fails: the first
  // walk's lock did not hold it back.
  EXPECT_FALSE(secondDone);
  action.EndArguments();
  other.join();
  EXPECT_TRUE(secondDone);
}

// A second `SetResult` replaces both the code and the message, so -2 with its message gives way to
// 0 "OK".
TEST(RemoteActionTest, ResultReplacesEarlierOutcome) {
  CRemoteAction action;
  action.SetResult(-2, "Error occurred when loading song");
  action.SetResult(0, "OK");
  EXPECT_EQ(action.GetReturnCode(), 0);
  EXPECT_EQ(action.GetReturnMessage(), "OK");
}

// `CopyFrom` takes the name, transaction, request, action and sub-device numbers, the result and
// the arguments. The done mark is not taken, and the target's own earlier arguments are dropped.
TEST(RemoteActionTest, CopyTakesEverythingButDone) {
  CRemoteAction source;
  source.SetName("SetVolumeAbsolute");
  source.SetTransID(7);
  source.SetRequestNumber(3);
  source.SetActionID(101);
  source.SetSubDevice(2);
  source.SetResult(-1, "Invalid SubDevice");
  source.AddArgument("Volume", MakeArgument("Volume", "55", ARG_DIRECTION_INOUT));
  source.MarkDone();
  CRemoteAction copy;
  // This argument exists only in the target before the copy; its absence afterwards shows the copy
  // replaced the list instead of merging into it.
  copy.AddArgument("Stale", MakeArgument("Stale", "x"));
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetName(), "SetVolumeAbsolute");
  EXPECT_EQ(copy.GetTransID(), 7);
  EXPECT_EQ(copy.GetRequestNumber(), 3);
  EXPECT_EQ(copy.GetActionID(), 101);
  EXPECT_EQ(copy.GetSubDevice(), 2);
  EXPECT_EQ(copy.GetReturnCode(), -1);
  EXPECT_EQ(copy.GetReturnMessage(), "Invalid SubDevice");
  EXPECT_FALSE(copy.IsDone());
  EXPECT_EQ(copy.FindArgument("Stale"), nullptr);
  CActionArgument* volume = copy.FindArgument("volume");
  ASSERT_NE(volume, nullptr);
  // The copy holds its own argument object, not the source's pointer, with the same value and the
  // in-out direction.
  EXPECT_NE(volume, source.FindArgument("Volume"));
  EXPECT_EQ(volume->GetString(), "55");
  EXPECT_EQ(volume->GetDirection(), ARG_DIRECTION_INOUT);
  // The source can still be walked: the copy released its lock.
  EXPECT_EQ(WalkNames(source), (std::vector<std::string>{"Volume"}));
}

// Each action gets a name so its argument lock exists, plus the given id, which orders it inside a
// command.
std::unique_ptr<CRemoteAction> ActionWithId(LONG id) {
  auto action = std::make_unique<CRemoteAction>();
  action->SetName("XportPlay");
  action->SetActionID(id);
  return action;
}

// `Stamp` sets the request number and a nonzero creation time. Actions added as 3, 1, 2 are walked
// as 1, 2, 3, and a command has no handler until an origin is set.
TEST(RemoteCommandTest, ActionsComeInActionIdOrder) {
  CRemoteCommand command;
  command.Stamp(5);
  EXPECT_EQ(command.GetRequestNumber(), 5);
  EXPECT_NE(command.GetCreated(), 0);
  for (LONG id : {3, 1, 2}) EXPECT_TRUE(command.AddAction(id, ActionWithId(id)));
  std::vector<LONG> order;
  for (CRemoteAction* action = command.First(); action; action = command.Next()) order.push_back(action->GetActionID());
  EXPECT_EQ(order, (std::vector<LONG>{1, 2, 3}));
  EXPECT_FALSE(command.HasHandler());
}

// A second action with id 0 is refused by `AddAction` (false), yet `CountOpenActions` counts it:
// it reaches 0 only once both actions are done, and the walk reports the first one only.
TEST(RemoteCommandTest, DuplicateActionIdIsKeptUntilItHasRunButNeverReported) {
  CRemoteCommand command;
  auto first = ActionWithId(0);
  auto second = ActionWithId(0);
  CRemoteAction* firstRaw = first.get();
  CRemoteAction* secondRaw = second.get();
  EXPECT_TRUE(command.AddAction(0, std::move(first)));
  EXPECT_FALSE(command.AddAction(0, std::move(second)));
  EXPECT_EQ(command.CountOpenActions(), 2);
  firstRaw->MarkDone();
  // The duplicate is still queued somewhere: the record must not be answered and deleted yet.
  EXPECT_EQ(command.CountOpenActions(), 1);
  secondRaw->MarkDone();
  EXPECT_EQ(command.CountOpenActions(), 0);
  int reported = 0;
  // Only the first action of id 0 is walked; the refused one never shows up in a reply.
  for (CRemoteAction* action = command.First(); action; action = command.Next()) {
    EXPECT_EQ(action, firstRaw);
    ++reported;
  }
  EXPECT_EQ(reported, 1);
}

// `SetOrigin` records the request path, the handler thread's id and a thread pointer; a non-null
// pointer is enough for `HasHandler` to be true.
TEST(RemoteCommandTest, OriginNamesTheConnection) {
  CRemoteCommand command;
  auto* fakeThread = reinterpret_cast<CHttpConnectionThread*>(0x10);
  command.SetOrigin("/control", 0x1234, fakeThread);
  EXPECT_EQ(command.GetRequestPath(), "/control");
  EXPECT_EQ(command.GetHandlerThreadId(), 0x1234u);
  EXPECT_TRUE(command.HasHandler());
}

struct FlagCase {
  const char* text;
  bool expected;
};

// Only exactly "Y", "y" or "1" count as true. "yes", "11", " 1", an empty text and a missing
// argument are all false, and the name lookup ignores case.
TEST(ActionArgumentsTest, FlagsAreTrueOnlyForYAndOne) {
  const FlagCase cases[] = {{"Y", true}, {"y", true}, {"1", true}, {"N", false}, {"yes", false},
                            {"Yes", false}, {"11", false}, {"", false}, {"true", false}, {" 1", false}};
  for (const FlagCase& c : cases) {
    CRemoteAction action;
    action.SetName("SongLoadByGenre");
    action.AddArgument("Flag", MakeArgument("Flag", c.text));
    EXPECT_EQ(ArgumentFlag(action, "flag"), c.expected) << "text \"" << c.text << "\"";
  }
  CRemoteAction empty;
  EXPECT_FALSE(ArgumentFlag(empty, "Flag"));
}

struct NumberCase {
  const char* text;
  bool taken;
  LONG value;
};

// Only a whole number is a number: no leading digits of another text, nothing beyond 32 bits.
TEST(ActionArgumentsTest, NumbersAreWholeNumbersOrRefused) {
  // Blanks around the number and a leading sign are accepted. The range is that of a 32-bit signed
  // value, so 2147483648 is refused. Decimals, exponents, hex, grouping and trailing text are
  // refused. The lowest value is written as -2147483647 - 1 because the literal 2147483648 would
  // not fit an int before negation.
  const NumberCase cases[] = {
      {"12", true, 12},       {" 3", true, 3},         {"-7 ", true, -7},      {"+4", true, 4},
      {"2147483647", true, 2147483647},                {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"99999999999", false, 0}, {"3.7", false, 0}, {"1e3", false, 0},
      {"2abc", false, 0},     {"4,5", false, 0},       {"", false, 0},         {"  ", false, 0},
      {"abc", false, 0},      {"0x10", false, 0},      {"1 2", false, 0},
  };
  for (const NumberCase& c : cases) {
    CRemoteAction action;
    action.SetName("SongLoadByIndex");
    action.AddArgument("Index", MakeArgument("Index", c.text));
    // The -99 start value shows that a refused text leaves the output untouched.
    LONG value = -99;
    EXPECT_EQ(ArgumentNumber(action, "index", 5, value), c.taken) << "text \"" << c.text << "\"";
    EXPECT_EQ(value, c.taken ? c.value : -99) << "text \"" << c.text << "\"";
  }
  // With no such argument, `ArgumentNumber` succeeds with the fallback 5, `HasArgument` is false
  // and `ArgumentText` gives an empty text.
  CRemoteAction action;
  LONG value = -99;
  EXPECT_TRUE(ArgumentNumber(action, "RowCount", 5, value));
  EXPECT_EQ(value, 5) << "a missing argument takes its fallback";
  EXPECT_FALSE(HasArgument(action, "RowCount"));
  EXPECT_EQ(ArgumentText(action, "Missing"), "");
}

// Results are written only into out and in-out arguments: the in argument "State" is refused
// unless the last parameter is false, and an absent name gives false. `SetResultI4` and
// `SetResultInt` leave different types behind.
TEST(ActionArgumentsTest, ResultsGoOnlyIntoArgumentsTheRequestAsksFor) {
  CRemoteAction action;
  action.SetName("QryStreamState");
  action.AddArgument("Volume", MakeArgument("Volume", "", ARG_DIRECTION_OUT));
  action.AddArgument("State", MakeArgument("State", "", ARG_DIRECTION_IN));
  action.AddArgument("Name", MakeArgument("Name", "", ARG_DIRECTION_INOUT));
  EXPECT_TRUE(SetResultI4(action, "volume", 80));
  EXPECT_FALSE(SetResultString(action, "State", "PLAYING"));
  EXPECT_TRUE(SetResultString(action, "State", "PLAYING", false));
  EXPECT_TRUE(SetResultInt(action, "Name", 3));
  EXPECT_FALSE(SetResultI4(action, "Shuffle", 1));
  EXPECT_EQ(action.FindArgument("Volume")->GetType(), ARGTYPE_I4);
  EXPECT_EQ(action.FindArgument("Volume")->GetI4(), 80);
  EXPECT_EQ(action.FindArgument("State")->GetString(), "PLAYING");
  EXPECT_EQ(action.FindArgument("Name")->GetType(), ARGTYPE_INT);
}

// Each append adds one item at the next index, so "Rock" sits at 0 and 7 at 1, and both read back
// as text.
TEST(ActionArgumentsTest, ListResultsAppendOneItemPerRow) {
  CActionArgument list;
  EXPECT_TRUE(AppendResultString(list, "Rock"));
  EXPECT_TRUE(AppendResultI4(list, 7));
  ASSERT_EQ(list.GetItemCount(), 2);
  CValueNode item;
  ASSERT_TRUE(list.GetItem(0, item));
  EXPECT_EQ(item.ToText(), "Rock");
  ASSERT_TRUE(list.GetItem(1, item));
  EXPECT_EQ(item.ToText(), "7");
}

}  // namespace
