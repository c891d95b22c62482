// The project file, device descriptions and the service programs started for the devices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "controller/ControllerLog.h"
#include "controller/ProjectDevices.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WaitUntil.h"

namespace {

// Fixture for the project tests. Each test gets its own sandbox holding three device description
// files and an executable script, svc.sh. The log and the CProjectDevices are fields, so every
// test starts with no devices read.
class Project : public testing::Test {
 protected:
  void SetUp() override {
    // This open happens before any Logs folder is written. The tests that read the log first write
    // C/site/Logs/.keep and then open the log again.
    log.Open("C:\\site\\Logs\\HallwardenLog.txt");
    // PLAYER names svc.sh as its service program and has one action, Play, which the first test
    // looks up by name.
    Write("C/site/sysdevices/PLAYER.xml",
          "<root><rootDevice><SVCPROGRAM>svc.sh</SVCPROGRAM></rootDevice><actionList><action><name>Play</name>"
          "<desc>Plays</desc><argumentList/></action></actionList></root>");
    // missing.exe is never written into the sandbox, so starting BROKEN's program fails.
    Write("C/site/sysdevices/BROKEN.xml",
          "<root><rootDevice><SVCPROGRAM>missing.exe</SVCPROGRAM></rootDevice></root>");
    // An empty SVCPROGRAM; the service test expects it to count as a failed start, just like a
    // missing program.
    Write("C/site/sysdevices/EMPTY.xml", "<root><rootDevice><SVCPROGRAM></SVCPROGRAM></rootDevice></root>");
    // The host path of the record file is baked into the script. Each start appends "$0 $*", the
    // script path followed by its arguments, so the test can check which devices started it.
    std::string record = sandbox.HostPath("C/started.txt");
    Write("C/site/svc.sh", "#!/bin/sh\necho \"$0 $*\" >> '" + record + "'\n");
    // 0755 makes the script executable; without it, every start of svc.sh would fail.
    chmod(sandbox.HostPath("C/site/svc.sh").c_str(), 0755);
  }
  // Paths are relative to the sandbox, with drive C as a folder named "C". A path such as
  // "C:\\site" given to the code under test is the sandbox's "C/site".
  void Write(const std::string& relative, const std::string& text) {
    qh::testing::WriteHostFile(sandbox.HostPath(relative), text);
  }
  // One project entry: the number, the name "D" plus the number, and a uid that names the
  // description file in sysdevices. It also has a fixed address, port 12130, and an XML comment
  // that the reader has to pass over.
  static std::string Device(const char* number, const char* uid) {
    return std::string("<device><DEVNUM>") + number + "</DEVNUM><DEVNAME>D" + number + "</DEVNAME><DEVUID>" + uid +
           "</DEVUID><SVCADDRESS>127.0.0.1</SVCADDRESS><SVCPORT>12130</SVCPORT><!-- note --></device>";
  }
  std::string LogText() { return qh::testing::ReadHostFile(sandbox.HostPath("C/site/Logs/HallwardenLog.txt")); }

  qh::testing::TestSandbox sandbox;
  CControllerLog log;
  CProjectDevices devices;
};

// Two entries share number 7, and number 3's uid has no description file.
TEST_F(Project, DevicesAreReadOnceByNumberWithTheirActions) {
  Write("C/site/Logs/.keep", "");
  log.Open("C:\\site\\Logs\\HallwardenLog.txt");
  Write("C/site/config/project.xml", "<project>" + Device("7", "PLAYER") + Device("7", "BROKEN") +
                                         Device("3", "NOFILE") + "</project>");
  // The count is 2: device 7 (PLAYER, the first entry with that number) and device 3. The second 7
  // is dropped and logged.
  EXPECT_EQ(devices.ReadProjectX("C:\\site", log), 2);
  CDeviceDescription* seven = devices.GetSelectedDevice(7, log);
  ASSERT_NE(seven, nullptr);
  EXPECT_STREQ(seven->GetUid(), "PLAYER") << "the first device of a number stays";
  EXPECT_EQ(seven->GetServicePort(), 12130);
  EXPECT_NE(seven->FindAction("Play"), nullptr);
  CDeviceDescription* three = devices.GetSelectedDevice(3, log);
  ASSERT_NE(three, nullptr) << "a device without a description file is still listed";
  EXPECT_EQ(three->GetActionCount(), 0);
  // Number 4 is not in the project, so the lookup gives null.
  EXPECT_EQ(devices.GetSelectedDevice(4, log), nullptr);
  EXPECT_NE(LogText().find("Duplicate device numbers detected (DeviceID 7). Check your project.xml file."),
            std::string::npos);
}

// A number too large for a device number reads as the largest one: the duplicate it makes is logged
// with the number as the file writes it.
TEST_F(Project, ADuplicateIsLoggedWithItsNumberAsWritten) {
  Write("C/site/Logs/.keep", "");
  log.Open("C:\\site\\Logs\\HallwardenLog.txt");
  Write("C/site/config/project.xml",
        "<project>" + Device("2147483647", "PLAYER") + Device("4294967296", "BROKEN") + "</project>");
  // 2147483647 is the largest 32-bit signed value. 4294967296 reads as that same number, so the
  // second entry is a duplicate and only one device is kept.
  EXPECT_EQ(devices.ReadProjectX("C:\\site", log), 1);
  EXPECT_NE(LogText().find("Duplicate device numbers detected (DeviceID 4294967296). Check your project.xml file."),
            std::string::npos)
      << LogText();
}

// The first read happens before project.xml exists. The second reads a file that has no device
// element.
TEST_F(Project, BrokenProjectFilesAreLogged) {
  Write("C/site/Logs/.keep", "");
  log.Open("C:\\site\\Logs\\HallwardenLog.txt");
  // No project.xml has been written yet, so loading fails and no device is read.
  EXPECT_EQ(devices.ReadProjectX("C:\\site", log), 0);
  Write("C/site/config/project.xml", "<project><nodevice/></project>");
  EXPECT_EQ(devices.ReadProjectX("C:\\site", log), 0);
  std::string text = LogText();
  EXPECT_NE(text.find("ReadProjectX: Error loading project file C:\\site\\config\\project.xml"), std::string::npos);
  EXPECT_NE(text.find("ReadProjectX: Could not find any device tags in project file"), std::string::npos);
}

// Devices 7 and 9 both run svc.sh, 11 names a missing program, and 12 has an empty SVCPROGRAM.
TEST_F(Project, ServiceProgramsStartWithTheirDeviceNumber) {
  Write("C/site/Logs/.keep", "");
  log.Open("C:\\site\\Logs\\HallwardenLog.txt");
  Write("C/site/config/project.xml", "<project>" + Device("7", "PLAYER") + Device("9", "PLAYER") +
                                         Device("11", "BROKEN") + Device("12", "EMPTY") + "</project>");
  devices.ReadProjectX("C:\\site", log);
  // Starting at -1 shows that the call really wrote the failure count.
  LONG failed = -1;
  // The return value is the number started: 7 and 9. The two failures come back through `failed`.
  EXPECT_EQ(devices.StartSvcPrograms("C:\\site", log, failed), 2);
  EXPECT_EQ(failed, 2) << "a missing program and an empty SVCPROGRAM both count as errors";
  std::string started;
  // The scripts run on their own, so the test polls until both lines are in the record.
  qh::testing::WaitUntil([&] {
    started = qh::testing::ReadHostFile(sandbox.HostPath("C/started.txt"));
    return std::count(started.begin(), started.end(), '\n') >= 2;
  });
  // Each program is given its device number as its only argument.
  EXPECT_NE(started.find("svc.sh 7\n"), std::string::npos) << started;
  EXPECT_NE(started.find("svc.sh 9\n"), std::string::npos) << started;
  std::string text = LogText();
  EXPECT_NE(text.find("StartSvcPrograms: Started service program svc.sh OK."), std::string::npos);
  EXPECT_NE(text.find("StartSvcPrograms: Could not start service program missing.exe"), std::string::npos);
  // The platform reaps the finished services: no zombie children stay behind.
  const auto noZombie = [] {
    // This lists the direct children of the main thread. The third field of each child's stat file
    // is its state, and "Z" marks a zombie.
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t child;
    while (children >> child) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string pid, name, state;
      stat >> pid >> name >> state;
      if (state == "Z") return false;
    }
    return true;
  };
  // Polls every 50 ms for up to 30 s.
  EXPECT_TRUE(qh::testing::WaitUntil(noZombie, std::chrono::seconds(30), std::chrono::milliseconds(50)))
      << "a finished service program stays a zombie";
}

// A service program may outlast the settle time and still fail to start (a loaded machine slows a
// jukebox that ends for want of its library): its end is seen later, said, and counted.
TEST_F(Project, AServiceProgramThatEndsAfterTheSettleTimeIsSaidAsNotRunning) {
  Write("C/site/Logs/.keep", "");
  log.Open("C:\\site\\Logs\\HallwardenLog.txt");
  const std::string go = sandbox.HostPath("C/go");
  // LATEFAIL exits with code 3 and LATEOK with 0. Both wait until the file C/go exists.
  for (const auto& [uid, code] : {std::pair{"LATEFAIL", 3}, std::pair{"LATEOK", 0}}) {
    Write(std::string("C/site/sysdevices/") + uid + ".xml",
          std::string("<root><rootDevice><SVCPROGRAM>") + uid + ".sh</SVCPROGRAM></rootDevice></root>");
    // Runs until the test lets it end, so it is surely running when the settle time is over.
    Write(std::string("C/site/") + uid + ".sh",
          "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.05; done\nexit " + std::to_string(code) + "\n");
    chmod(sandbox.HostPath(std::string("C/site/") + uid + ".sh").c_str(), 0755);
  }
  Write("C/site/config/project.xml", "<project>" + Device("21", "LATEFAIL") + Device("22", "LATEOK") + "</project>");
  devices.ReadProjectX("C:\\site", log);
  LONG failed = -1;
  // Both programs are still running when the settle time ends, so both count as started and none
  // as failed.
  EXPECT_EQ(devices.StartSvcPrograms("C:\\site", log, failed), 2);
  EXPECT_EQ(failed, 0);
  // Programs still running after their start are watched until their ends are seen.
  EXPECT_TRUE(devices.WatchesSvcPrograms());
  // CheckSvcPrograms returns how many watched programs ended with a nonzero code since its last
  // call.
  EXPECT_EQ(devices.CheckSvcPrograms(log), 0) << "both still run";
  // Creating the go file lets both scripts exit.
  Write("C/go", "");
  LONG ended = 0;
  // The failures are summed over the polls. Watching stops once both ends have been seen.
  EXPECT_TRUE(qh::testing::WaitUntil([&] {
    ended += devices.CheckSvcPrograms(log);
    return !devices.WatchesSvcPrograms();
  })) << "the service programs' ends were not seen";
  EXPECT_EQ(ended, 1) << "only the one that ended with a code other than 0 failed";
  const std::string text = LogText();
  EXPECT_NE(text.find("StartSvcPrograms: Started service program LATEFAIL.sh OK."), std::string::npos) << text;
  EXPECT_NE(text.find("StartSvcPrograms: Service program LATEFAIL.sh ended with exit code 3; it is not running."),
            std::string::npos)
      << text;
  // A program that ends with code 0 writes no end line.
  EXPECT_EQ(text.find("Service program LATEOK.sh ended"), std::string::npos) << text;
}

}  // namespace
