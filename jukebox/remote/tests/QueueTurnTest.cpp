// The action queue over real connections while an action runs on: a volume ramp on a zone holds every
// later request back until its player reports the ramp's end, and a request whose client has gone by
// then has its answer dropped; while the main window walks song files, the requests behind the ramp
// are refused at once and the ramp runs on to its own answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "jukebox/player/PlayerMessages.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/remote/tests/ActionTestSupport.h"
#include "jukebox/remote/tests/RawHttpClient.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

namespace remote_test {
namespace {

using remote::test::RawClient;

// Long enough for a loaded machine to see the ramp running and a connection end meanwhile.
constexpr int kRampMs = 4000;

class QueueTurns : public JukeboxActions {
 protected:
  void SetUp() override {
    overHttp = true;
    JukeboxActions::SetUp();
    if (HasFatalFailure()) return;
    // Zone 0 at a volume a ramp down takes its full time from.
    ASSERT_EQ(Run("SetVolumeRampTime", 0, {In("RampMS", std::to_string(kRampMs))}).code, 0);
    ASSERT_EQ(Run("SetVolumeAbsolute", 0, {In("Volume", "60")}).code, 0);
  }
  CRemoteControl& Control() { return *static_cast<CRemoteControl*>(Master().GetRemotePort()); }
  WORD Port() { return Control().GetBoundPort(); }
  // Reads a reply on another thread while this one keeps the main window's messages flowing.
  std::string ReadPumping(RawClient& client) {
    std::string reply;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      reply = client.ReadReply();
      done = true;
    });
    PumpUntil([&] { return done.load(); }, 25000);
    reader.join();
    return reply;
  }
  // The first action's outcome of a reply with headers.
  static Outcome OutcomeOf(const std::string& reply) {
    Outcome outcome;
    const size_t head = reply.find("\r\n\r\n");
    EXPECT_NE(head, std::string::npos) << reply;
    if (head != std::string::npos) {
      EXPECT_TRUE(ReadResponse(reply.substr(head + 4), outcome)) << reply;
    }
    return outcome;
  }
};

const std::string kRampDown = ActionDocument("SetVolumeRampDown", 0, {});
const std::string kStateOfZone0 = ActionDocument("QryStreamState", 0, {Out("CurVolume")});

TEST_F(QueueTurns, ARequestArrivingDuringARampRunsOnlyAfterItsEnd) {
  RawClient ramping(Port()), asking(Port());
  ASSERT_TRUE(ramping.Connected() && asking.Connected());
  ASSERT_TRUE(ramping.PostDocument(kRampDown));
  ASSERT_TRUE(PumpUntil([&] { return Control().PendingRequestCount() == 1; }, 10000)) << "the ramp's request is filed";
  ASSERT_GT(Zone(0).GetVolume(), 0) << "the ramp is still running";
  ASSERT_TRUE(asking.PostDocument(kStateOfZone0));
  ASSERT_TRUE(PumpUntil([&] { return Control().QueuedActionCount() == 1; }, 10000)) << "the query waits in the queue";
  EXPECT_EQ(Control().PendingRequestCount(), 2u);

  const Outcome asked = OutcomeOf(ReadPumping(asking));
  // The query ran after the ramp had ended: it finds the volume the ramp came down to.
  EXPECT_EQ(asked.code, 0);
  EXPECT_EQ(asked.Value("CurVolume"), "0");
  const Outcome ramped = OutcomeOf(ReadPumping(ramping));
  EXPECT_EQ(ramped.code, 0);
  EXPECT_EQ(ramped.message, "OK");
  EXPECT_EQ(Control().PendingRequestCount(), 0u);
  EXPECT_EQ(Control().QueuedActionCount(), 0u);
  EXPECT_NE(env.LogText().find("Swallowed next command request because a command is still executing - TransID: "),
            std::string::npos)
      << env.LogText();
}

TEST_F(QueueTurns, TheAnswerForAClientThatHasGoneIsDropped) {
  RawClient client(Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.PostDocument(kRampDown));
  ASSERT_TRUE(PumpUntil([&] { return Control().PendingRequestCount() == 1; }, 10000));
  // The client gives up before the ramp has ended; its connection's handler ends.
  client.Reset();
  ASSERT_TRUE(PumpUntil([&] { return Control().ConnectionCount() == 0; }, 10000));
  ASSERT_EQ(Control().PendingRequestCount(), 1u);
  ASSERT_GT(Zone(0).GetVolume(), 0) << "the ramp is still running";
  ASSERT_TRUE(PumpUntil([&] { return Control().PendingRequestCount() == 0; }, 20000));
  const std::string log = env.LogText();
  EXPECT_TRUE(std::regex_search(log, std::regex("Handler thread 0x[0-9a-f]+ is gone or refused the reply; the reply is dropped\\.")))
      << log;
  // The queue goes on: the next client is answered.
  RawClient next(Port());
  ASSERT_TRUE(next.Connected());
  ASSERT_TRUE(next.PostDocument(kStateOfZone0));
  const Outcome asked = OutcomeOf(ReadPumping(next));
  EXPECT_EQ(asked.code, 0);
  EXPECT_EQ(asked.Value("CurVolume"), "0");
}

// One reply read on a thread of its own.
struct ReplyOnItsWay {
  explicit ReplyOnItsWay(RawClient& client)
      : reader([this, &client] {
          text = client.ReadReply();
          done = true;
        }) {}
  ~ReplyOnItsWay() { reader.join(); }
  std::string text;
  std::atomic<bool> done{false};
  std::thread reader;
};

// A ramp down under way when an index run begins: the request waiting behind it then, and one that comes
// in the middle of the run, are refused at once while the ramp still runs; the ramp's steps go on between
// the files, so it ends in its time and answers itself, in the middle of the run.
TEST_F(QueueTurns, DuringARunTheRequestsBehindARampAreRefusedAtOnceAndTheRampAnswersAtItsEnd) {
  // The longest ramp the jukebox takes: twelve steps of half a second from 60.
  ASSERT_EQ(Run("SetVolumeRampTime", 0, {In("RampMS", "30000")}).code, 0);
  // Noise named as MP3s: each is refused, and its box (shown once the run is over) is seen by the log
  // hook at once, inside the run, where the test keeps the run in step with the ramp.
  constexpr int kFiles = 60;
  const std::string noise = env.Sandbox().HostPath("D/Noise");
  std::filesystem::create_directories(noise);
  for (int i = 0; i < kFiles; ++i)
    qh::testing::WriteHostFile(noise + "/n" + std::to_string(100 + i) + ".mp3", qh::testing::SeededNoise(4000, i + 1));

  RawClient ramping(Port()), waiting(Port()), arriving(Port());
  ASSERT_TRUE(ramping.Connected() && waiting.Connected() && arriving.Connected());
  ASSERT_TRUE(ramping.PostDocument(kRampDown));
  ASSERT_TRUE(PumpUntil([&] { return Control().PendingRequestCount() == 1; }, 10000)) << "the ramp's request is filed";
  ASSERT_TRUE(waiting.PostDocument(kStateOfZone0));
  ASSERT_TRUE(PumpUntil([&] { return Control().QueuedActionCount() == 1; }, 10000)) << "the query waits behind the ramp";
  ReplyOnItsWay ramped(ramping), refusedWaiting(waiting), refusedArriving(arriving);

  const HWND window = Master().GetSafeHwnd();
  const auto posted = [window](UINT message) {
    MSG found;
    return ::PeekMessage(&found, window, message, message, PM_NOREMOVE) != FALSE;
  };
  int refusals = 0;
  bool rampAnsweredInRun = false, gaveUp = false;
  int volumeWhenRefused = -1;  // the ramping zone's volume once both refusals had come
  const auto refused = [&] { return refusedWaiting.done.load() && refusedArriving.done.load(); };
  qh::ui::SetMessageBoxLogHook([&](const qh::ui::MessageBoxRequest&) {
    if (!Master().LibraryRunUnderWay()) return;
    if (++refusals == 1) {
      // A request in the middle of the run, served after this file.
      EXPECT_TRUE(arriving.PostDocument(kStateOfZone0));
      EXPECT_TRUE(qh::testing::WaitUntil([&] { return posted(jukebox::kMsgConnectionNotice); }, std::chrono::seconds(10)));
      return;
    }
    // The ramp does not move while a file is under way: refusals that came only after its end find it
    // at 0.
    if (volumeWhenRefused < 0) {
      if (refusals == 2) qh::testing::WaitUntil(refused, std::chrono::seconds(10));
      if (refused()) volumeWhenRefused = Zone(0).GetVolume();
    }
    // Each further file waits for the ramp's next step, which the run serves after it (once one wait
    // ran out, the rest of the run goes unheld).
    if (!gaveUp)
      gaveUp = !qh::testing::WaitUntil([&] { return ramped.done.load() || posted(WM_PLAYER_RAMPDOWN); },
                                       std::chrono::seconds(10));
    rampAnsweredInRun = rampAnsweredInRun || ramped.done.load();
  });
  qh::ui::SetFolderAnswerer([](const qh::ui::FolderRequest&) { return std::string("D:\\Noise"); });
  Master().IndexFolder();
  qh::ui::SetMessageBoxLogHook(nullptr);
  qh::ui::SetFolderAnswerer(nullptr);
  ASSERT_GE(refusals, 2) << "no file was refused in a box";
  ASSERT_TRUE(PumpUntil([&] { return ramped.done && refusedWaiting.done && refusedArriving.done; }, 25000));

  for (ReplyOnItsWay* reply : {&refusedWaiting, &refusedArriving}) {
    const Outcome outcome = OutcomeOf(reply->text);
    EXPECT_EQ(outcome.code, -4) << reply->text;
    EXPECT_EQ(outcome.message, "The jukebox is indexing or importing songs; try again when it is done");
  }
  EXPECT_GT(volumeWhenRefused, 0) << "the requests waited for the ramp (-1: for the run)";
  const Outcome ramp = OutcomeOf(ramped.text);
  EXPECT_EQ(ramp.code, 0);
  EXPECT_EQ(ramp.message, "OK");
  EXPECT_TRUE(rampAnsweredInRun) << "the ramp stood still while the run went";
  EXPECT_EQ(Zone(0).GetVolume(), 0);
  EXPECT_EQ(Control().PendingRequestCount(), 0u);
  EXPECT_EQ(Control().QueuedActionCount(), 0u);
}

}  // namespace
}  // namespace remote_test
