// The jukebox reads the remote control's own files while it starts and empties them when it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/services/RemotePort.h"
#include "jukebox/app/tests/JukeboxTestSupport.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/remote/RemoteDefinitions.h"

namespace {

using jukebox::test::BoxTexts;
using jukebox::test::JukeboxEnvironment;
using jukebox::test::Pump;

// Builds a start-up list holding one `SetVolumeRampTime` action whose in argument "RampMS" is the
// given number of milliseconds.
std::string RampTimeList(int milliseconds) {
  return "<actionList><action><actionName>SetVolumeRampTime</actionName><argument><name>RampMS</name><value>" +
         std::to_string(milliseconds) + "</value><direction>in</direction></argument></action></actionList>";
}

class RemoteFilesStartup : public ::testing::Test {
 protected:
  // The definitions are installed and a database is made before each start, so every test begins
  // from the same files.
  void SetUp() override {
    InstallRemoteDefinitions();
    env.MakeDatabase();
  }
  // The jukebox is stopped before the shared definitions and start-up actions are cleared, so the
  // next test does not see this one's devices or actions.
  void TearDown() override {
    env.Stop();
    SetRemotePortFactory(nullptr);
    RemoteDefinitions().ClearDefinitions();
    RemoteDefinitions().FreeStartupActions();
  }
  void Write(const std::string& relative, const std::string& content) {
    qh::testing::WriteHostFile(env.Sandbox().HostPath("C/" + relative), content);
  }
  // Copies the definition shipped with the sources into the sandbox's sysdevices folder, under the
  // name made from `kOwnDeviceId`.
  void ShipOwnDefinition() {
    const std::string name = std::string(COwnDeviceDefinition::kOwnDeviceId) + ".xml";
    std::filesystem::create_directories(env.Sandbox().HostPath("C/sysdevices"));
    std::filesystem::copy_file(std::string(QH_TEST_SOURCE_DIR) + "/resources/jukebox/sysdevices/" + name,
                               env.Sandbox().HostPath("C/sysdevices/" + name));
  }

  JukeboxEnvironment env;
};

// Two devices are read from the project (only device 3 names a port, 9000), along with the shipped
// definition's actions and the two start-up actions. `Stop` then empties all three.
TEST_F(RemoteFilesStartup, TheFilesAreReadAtStartAndEmptiedAtTheEnd) {
  Write("config/project.xml", "<project><device><DEVNUM>3</DEVNUM><SVCADDRESS>127.0.0.1</SVCADDRESS>"
                              "<SVCPORT>9000</SVCPORT></device><device><DEVNUM>4</DEVNUM></device></project>");
  ShipOwnDefinition();
  Write("config/jbstartup.xml", "<actionList><action><actionName>XportPlay</actionName></action>"
                                "<action><actionName>SetShuffleOn</actionName></action></actionList>");
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  EXPECT_TRUE(env.boxes.empty()) << "the shipped definition is the program's version: " << BoxTexts(env.boxes);
  EXPECT_EQ(RemoteDefinitions().Devices().GetCount(), 2);
  EXPECT_EQ(RemoteDefinitions().Devices().Find(3)->GetServicePort(), 9000);
  EXPECT_NE(RemoteDefinitions().FindActionDescription("SongLoadByPlaylist"), nullptr);
  EXPECT_EQ(RemoteDefinitions().StartupActions().Actions().size(), 2u);
  env.Stop();
  EXPECT_EQ(RemoteDefinitions().Devices().GetCount(), 0);
  EXPECT_EQ(RemoteDefinitions().FindActionDescription("SongLoadByPlaylist"), nullptr);
  EXPECT_TRUE(RemoteDefinitions().StartupActions().Actions().empty());
}

// With no files, start-up still succeeds without boxes; the only trace is the log line naming the
// own definition's path under "C:\".
TEST_F(RemoteFilesStartup, MissingFilesLeaveTheJukeboxRunningWithoutThem) {
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  EXPECT_TRUE(env.boxes.empty()) << BoxTexts(env.boxes);
  EXPECT_EQ(RemoteDefinitions().Devices().GetCount(), 0);
  EXPECT_TRUE(RemoteDefinitions().OwnDefinition().Actions().empty());
  EXPECT_TRUE(RemoteDefinitions().StartupActions().Actions().empty());
  EXPECT_NE(env.LogText().find(std::string("ParseXMLDeviceDef: Error loading device definition ") +
                               COwnDeviceDefinition::DefinitionPath("C:\\").str()),
            std::string::npos);
}

// A definition of version 3.9 against the program's 4.0 brings up one box with both versions, and
// its actions are still loaded.
TEST_F(RemoteFilesStartup, ADefinitionOfAnotherVersionIsShownAndStillRead) {
  Write(std::string("sysdevices/") + COwnDeviceDefinition::kOwnDeviceId + ".xml",
        "<root><svcVersion><MAJOR>3</MAJOR><MINOR>9</MINOR></svcVersion><action><NAME>XportPlay</NAME></action></root>");
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  ASSERT_EQ(env.boxes.size(), 1u) << BoxTexts(env.boxes);
  EXPECT_EQ(env.boxes[0].text,
            "ParseXMLDeviceDef: Version mismatch between program and device definition file: Program 4.0, Device "
            "definition file: 3.9");
  EXPECT_NE(RemoteDefinitions().FindActionDescription("XportPlay"), nullptr);
}

// Start-up actions run from the action queue on a timer; the file is read again when the timer
// fires.
TEST_F(RemoteFilesStartup, TenSecondsAfterTheStartTheFileAsItIsThenRunsThroughTheActionQueue) {
  InstallRemoteControl();
  Write("config/jbstartup.xml", RampTimeList(2500));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  CJukeboxApp& app = *env.App();
  // The ramp time before the timer fires; 3500 must differ from it so the change made by the
  // rewritten file can be seen.
  const int initial = app.GetVolumeRampTime();
  ASSERT_NE(initial, 3500);
  // What runs is the file when the time comes, not the list read at start.
  Write("config/jbstartup.xml", RampTimeList(3500));
  // The timer is set when the window is made, after `started`: the change is seen no earlier than ten
  // seconds after it. (A fixed pause from here would reach the tenth second itself when start-up is
  // slow on a loaded machine.)
  Pump(60000, [&] { return app.GetVolumeRampTime() != initial; });
  // Measured from before `Start`, so the earliest allowed time is 9900 ms, which leaves 100 ms of
  // slack for clock reading.
  const auto seenAfter = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(app.GetVolumeRampTime(), 3500) << "the start-up actions did not run within a minute";
  EXPECT_GE(seenAfter, std::chrono::milliseconds(9900)) << "the start-up actions ran before ten seconds";
  // The list read at start still holds 2500: the timer ran the file's new content, not this list.
  EXPECT_EQ(RemoteDefinitions().StartupActions().Actions().at(1)->FindArgument("RampMS")->GetString().str(), "2500");
}

TEST_F(RemoteFilesStartup, AStartupActionThatFailsIsToldInTheLogAndTheOthersStillRun) {
  InstallRemoteControl();
  // An unknown command with action id 1 and sub-device 2, followed by the ramp action from
  // `RampTimeList` with its opening tag cut off, so both stand in one list.
  Write("config/jbstartup.xml", "<actionList><action><actionName>NoSuchCommand</actionName><actionID>1</actionID>"
                                "<subDevice>2</subDevice></action>" +
                                    RampTimeList(4000).substr(std::string("<actionList>").size()));
  ASSERT_TRUE(env.Start()) << BoxTexts(env.boxes);
  CJukeboxApp& app = *env.App();
  // The start-up timer's tick now: the test above waits out its ten seconds.
  app.GetMainWindow()->SendMessage(WM_TIMER, jukebox::kTimerStartupActions, 0);
  Pump(15000, [&] { return app.GetVolumeRampTime() == 4000; });
  EXPECT_EQ(app.GetVolumeRampTime(), 4000);
  // The failing action is logged with code -3, and the ramp time of 4000 seen above shows the
  // action after it still ran.
  const std::string failure = "Start-up action NoSuchCommand (stream 3) failed: -3 ";
  Pump(30000, [&] { return env.LogText().find(failure) != std::string::npos; });
  EXPECT_NE(env.LogText().find(failure), std::string::npos) << env.LogText();
}

}  // namespace
