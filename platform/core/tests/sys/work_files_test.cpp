// Work files a killed program left: the names they carry, whose maker has ended, and the settings
// store's own, which the next write removes while a living writer's stays; and the whole-file
// rewrite that goes through a work file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Registry.h"
#include "platform/core/WorkFiles.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/tests/sys/SysTestSupport.h"

namespace {

namespace fs = std::filesystem;
using qh::testing::ReadText;
using qh::testing::ScopedEnv;
using qh::testing::TempFolder;

// A child process that waits until it is killed; Kill ends it with kill -9, so its id names an ended
// process from then on.
class WaitingChild {
 public:
  WaitingChild() {
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) pause();
    }
  }
  ~WaitingChild() { Kill(); }
  void Kill() {
    if (pid_ <= 0 || killed_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    killed_ = true;
  }
  int Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool killed_ = false;
};

TEST(WorkFiles, ACopysWorkNameTellsItsTargetAndItsMaker) {
  const std::string work = qh::CopyWorkName("/music/Songs/Song0000000017.mp3");
  EXPECT_EQ(work.rfind("/music/Songs/.Song0000000017.mp3.qhcopy-" + std::to_string(getpid()) + "-", 0), 0u) << work;
  qh::CopyWorkFile parsed;
  ASSERT_TRUE(qh::ParseCopyWorkName(fs::path(work).filename().string(), parsed));
  EXPECT_EQ(parsed.targetName, "Song0000000017.mp3");
  EXPECT_EQ(parsed.pid, static_cast<int>(getpid()));
  for (const char* other : {"Song0000000017.mp3", ".qhcopy-12-ab", ".x.qhcopy-", ".x.qhcopy-12", ".x.qhcopy-ab-12", "x.qhcopy-12-ab"})
    EXPECT_FALSE(qh::ParseCopyWorkName(other, parsed)) << other;
}

TEST(WorkFiles, OnlyTheWorkFilesOfEndedProcessesAreTaken) {
  TempFolder folder;
  WaitingChild living, killed;
  ASSERT_GT(living.Pid(), 0);
  ASSERT_GT(killed.Pid(), 0);
  killed.Kill();
  EXPECT_FALSE(qh::ProcessHasEnded(living.Pid()));
  EXPECT_TRUE(qh::ProcessHasEnded(killed.Pid()));
  EXPECT_FALSE(qh::ProcessHasEnded(getpid())) << "the caller itself runs";
  const std::string livingCopy = folder.Path() + "/.a.mp3.qhcopy-" + std::to_string(living.Pid()) + "-00000001";
  const std::string killedCopy = folder.Path() + "/.b.mp3.qhcopy-" + std::to_string(killed.Pid()) + "-00000002";
  std::ofstream(livingCopy) << "being written";
  std::ofstream(killedCopy) << "cut off";
  EXPECT_EQ(qh::EndedCopyWorkFiles(folder.Path()), std::vector<std::string>{killedCopy});
}

// The store is written through "<store>.tmp.<pid>" and a rename; a writer killed between the two left
// its work file. The next write removes it, and leaves the work file of a writer that still runs.
TEST(WorkFiles, TheNextWriteOfTheSettingsStoreRemovesAKilledWritersWorkFile) {
  TempFolder folder;
  const std::string store = folder.Path() + "/registry.txt";
  ScopedEnv registry("QH_REGISTRY", store);
  WaitingChild living, killed;
  killed.Kill();
  const std::string livingWork = store + ".tmp." + std::to_string(living.Pid());
  const std::string killedWork = store + ".tmp." + std::to_string(killed.Pid());
  std::ofstream(livingWork) << "[HKEY_CURRENT_USER\\Software]\n";
  std::ofstream(killedWork) << "[HKEY_CURRENT_USER\\Soft";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Tallowmere\\Quaverhouse", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 7;
  EXPECT_EQ(RegSetValueEx(key, "Zones", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(fs::exists(killedWork));
  EXPECT_TRUE(fs::exists(livingWork));
  EXPECT_TRUE(fs::exists(store));
}

// The one whole-file rewrite of the settings store and the controller's lists: the new content or
// the old, never a part, and no work file left either way.
TEST(ReplaceFileWhole, TheFileHoldsTheOldContentOrTheNewAndNoWorkFileStays) {
  TempFolder folder;
  const std::string target = folder.Path() + "/list.xml";
  const std::string work = target + ".new";
  EXPECT_EQ(qh::ReplaceFileWhole(target, work, "first", 0644), 0);
  EXPECT_EQ(ReadText(target), "first");
  EXPECT_EQ(qh::ReplaceFileWhole(target, work, "second", 0644), 0);
  EXPECT_EQ(ReadText(target), "second");
  EXPECT_FALSE(fs::exists(work));

  // A work name that cannot be made, and a target the rename cannot replace (a folder).
  EXPECT_EQ(qh::ReplaceFileWhole(target, folder.Path() + "/missing/list.new", "third", 0644), ENOENT);
  EXPECT_EQ(ReadText(target), "second");
  fs::create_directories(folder.Path() + "/folder");
  EXPECT_NE(qh::ReplaceFileWhole(folder.Path() + "/folder", work, "fourth", 0644), 0);
  EXPECT_TRUE(fs::is_directory(folder.Path() + "/folder"));
  EXPECT_FALSE(fs::exists(work));
}

TEST(ReplaceFileWhole, AFullDiskIsToldAndLeavesTheOldContent) {
  TempFolder folder;
  fs::create_directories(folder.Path() + "/small");
  qh::testing::SmallDisk disk(folder.Path() + "/small", 64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string target = folder.Path() + "/small/list.xml";
  ASSERT_EQ(qh::ReplaceFileWhole(target, target + ".new", "old", 0644), 0);
  EXPECT_EQ(qh::ReplaceFileWhole(target, target + ".new", std::string(256 * 1024, 'x'), 0644), ENOSPC);
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_FALSE(fs::exists(target + ".new"));
}

}  // namespace
