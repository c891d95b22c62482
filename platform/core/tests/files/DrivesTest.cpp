/*
 * Tests the drive layer, which gives letters to host folders. It covers parsing drive-table text,
 * building the default table from a mount-info listing, and the volume calls
 * (GetVolumeInformation, GetDriveType, GetLogicalDrives, GetDiskFreeSpaceEx) that answer from the
 * current table. Each test's TestSandbox provides C: with kSystemSerial and the label SYSTEM, and
 * AddDrive and RemoveDrive change the table. The QH_DRIVES variable names the table file that is
 * read, and DriveTable::Reload forces a fresh read. QueryVolume gathers one call's result and last
 * error so each test can check them together. Host facts from statvfs and findmnt are compared
 * where the machine gives them.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/Drives.h"
#include "platform/core/FileApi.h"
#include "platform/core/File.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/TestSandbox.h"

using qh::Drive;
using qh::DriveTable;
using qh::testing::TestSandbox;
using qh::testing::WriteHostFile;

namespace {

// Runs a command and returns its standard output without the final newline.
std::string CommandOutput(const std::string& command) {
  // Both '\n' and '\r' are stripped, so a command that printed only a newline yields an empty
  // string, which callers take as "no answer".
  std::string output = qh::testing::RunShell(command, qh::testing::ShellOutput::kStandardOutputOnly).output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// The whole outcome of one GetVolumeInformation call, including the last error read straight after
// it.
struct VolumeInfo {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::string label;
  DWORD serial = 0;
  std::string fileSystem;
};

VolumeInfo QueryVolume(const char* root) {
  VolumeInfo info;
  // The buffers are zeroed, so if the call writes nothing the label and file-system strings come
  // out empty rather than holding stack garbage.
  char label[129] = {}, fileSystem[64] = {};
  DWORD maxComponent = 0, flags = 0;
  // Clearing the last error first means a call that sets none reads back as 0 instead of a stale
  // code from an earlier call.
  SetLastError(0);
  info.ok = GetVolumeInformation(root, label, sizeof label, &info.serial, &maxComponent, &flags, fileSystem,
                                 sizeof fileSystem);
  info.error = GetLastError();
  info.label = label;
  info.fileSystem = fileSystem;
  return info;
}

}  // namespace

TEST(DriveTableText, ReadsEachFieldAndRefusesBadLines) {
  // The first six data lines are valid and show what the parser accepts. Space separators work as
  // well as tabs, a lower-case letter is made upper case, a trailing slash is trimmed, and a 0x
  // prefix, a dash inside the serial and a CRLF ending are all allowed. A line that stops after
  // the serial gets an empty label and a fixed type. A bare number as the type is read as the
  // Win32 drive-type value, so "4" means DRIVE_REMOTE.
  const char* text =
      "# comment\n"
      "\n"
      "C:\t/srv/system\t1A2B3C4D\tSYSTEM\tfixed\n"
      "d\t/srv/music/\t0x0000BEEF\tMy Music\tremote\n"
      "E /media/stick 12345678 STICK removable\n"
      "F\t/media/cd\tCAFE-F00D\tDISC\tcdrom\r\n"
      "G\t/srv/g\t00000001\n"
      "H\t/srv/h\t2\t\t4\n"
      "1\t/srv/x\t1\tBAD\tfixed\n"         // not a letter
      "I\trelative/path\t1\tBAD\tfixed\n"  // not absolute
      "J\t/srv/j\tXYZ\tBAD\tfixed\n"       // serial not hexadecimal
      "K\t/srv/k\t123456789\tBAD\tfixed\n" // more than 32 bits
      "L\t/srv/l\t1\tBAD\tfloppy\n"        // unknown type
      "C\t/srv/again\t1\tBAD\tfixed\n"     // letter listed twice
      "M\t/srv/m\n";                       // no serial
  std::vector<std::string> problems;
  auto drives = DriveTable::ParseTable(text, &problems);

  struct Expected {
    char letter;
    const char* folder;
    DWORD serial;
    const char* label;
    UINT type;
  };
  const Expected expected[] = {
      {'C', "/srv/system", 0x1A2B3C4D, "SYSTEM", DRIVE_FIXED},
      {'D', "/srv/music", 0x0000BEEF, "My Music", DRIVE_REMOTE},
      {'E', "/media/stick", 0x12345678, "STICK", DRIVE_REMOVABLE},
      {'F', "/media/cd", 0xCAFEF00D, "DISC", DRIVE_CDROM},
      {'G', "/srv/g", 1, "", DRIVE_FIXED},
      {'H', "/srv/h", 2, "", DRIVE_REMOTE},
  };
  // Only the six good lines become drives, in the order of the text. For the letter given twice,
  // only its first line is kept.
  ASSERT_EQ(drives.size(), std::size(expected));
  for (size_t i = 0; i < drives.size(); ++i) {
    SCOPED_TRACE(expected[i].letter);
    EXPECT_EQ(drives[i].letter, expected[i].letter);
    EXPECT_EQ(drives[i].hostFolder, expected[i].folder);
    EXPECT_EQ(drives[i].serial, expected[i].serial);
    EXPECT_EQ(drives[i].label, expected[i].label);
    EXPECT_EQ(drives[i].type, expected[i].type);
  }
  // One problem is reported per refused line, seven in all. The comment line and the blank line
  // are skipped silently.
  EXPECT_EQ(problems.size(), 7u);
}

TEST(DriveTableText, LabelsAreKeptInCodePage1252) {
  // The label arrives in the table text as UTF-8 and is stored converted to code page 1252, so it
  // comes back shorter by one byte.
  auto drives = DriveTable::ParseTable("D\t/srv/d\t1\tMUS\xC3\x89\x45\tfixed\n", nullptr);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].label, "MUS\xC9\x45");
}

TEST(DriveTableDefault, SkipsPseudoFileSystemsAndGivesLettersInMountOrder) {
  TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("mnt/music dir"));
  std::filesystem::create_directories(sandbox.HostPath("mnt/net"));
  std::filesystem::create_directories(sandbox.HostPath("mnt/proc"));
  WriteHostFile(sandbox.HostPath("mnt/hosts"), "not a folder");
  std::string root = sandbox.Root();
  // The mount lines cover the root, a proc mount, a folder name escaped with \040, a mount point
  // that is a regular file, a tmpfs mount, an nfs4 share, and a mount point whose folder does not
  // exist.
  std::string mountInfo =
      "21 1 0:20 / / rw - ext4 /dev/sda1 rw\n"
      "22 21 0:5 / " + root + "/mnt/proc rw - proc proc rw\n"
      "23 21 0:6 / " + root + "/mnt/music\\040dir rw shared:1 - ext4 /dev/sdb1 rw\n"
      "24 21 0:7 / " + root + "/mnt/hosts rw - ext4 /dev/sda1 rw\n"
      "25 21 0:8 / /dev/shm rw - tmpfs tmpfs rw\n"
      "26 21 0:9 / " + root + "/mnt/net rw - nfs4 server:/export rw\n"
      "27 21 0:10 / " + root + "/mnt/gone rw - ext4 /dev/sdc1 rw\n";
  auto mounts = DriveTable::ParseMountInfo(mountInfo);
  // ParseMountInfo keeps every line whatever its file system type; choosing which mounts become
  // drives is left to DefaultTable.
  ASSERT_EQ(mounts.size(), 7u);
  // The octal escape in the mount point is turned back into a space.
  EXPECT_EQ(mounts[2].mountPoint, root + "/mnt/music dir");

  // Only three mounts get letters, starting at C in mount order: the root, the ext4 folder and the
  // nfs4 share, which is typed remote. The proc and tmpfs mounts, the file and the missing folder
  // get no letter.
  auto drives = DriveTable::DefaultTable(mounts);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].hostFolder, "/");
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].hostFolder, root + "/mnt/music dir");
  EXPECT_EQ(drives[1].type, DRIVE_FIXED);
  EXPECT_EQ(drives[2].letter, 'E');
  EXPECT_EQ(drives[2].hostFolder, root + "/mnt/net");
  EXPECT_EQ(drives[2].type, DRIVE_REMOTE);

  // The serial comes from the file system's id, so reading the table again gives the same one.
  struct statvfs info {};
  ASSERT_EQ(statvfs("/", &info), 0);
  // The serial folds the 64-bit file-system id into 32 bits by XOR-ing its halves. For example, id
  // 0x0000000500000003 gives 3 ^ 5 = 6. When statvfs reports no id, this check is skipped.
  unsigned long long id = info.f_fsid;
  if (id != 0) {
    EXPECT_EQ(drives[0].serial, static_cast<DWORD>(id ^ (id >> 32)));
  }
  // Building the table a second time from the same mounts gives D the same serial, so the serial
  // does not vary between reads.
  EXPECT_EQ(DriveTable::DefaultTable(mounts)[1].serial, drives[1].serial);
}

TEST(DriveTableDefault, TheMachineTableHasCOnTheHostRootWithAStableSerial) {
  TestSandbox sandbox;
  // With the variable unset, the machine's own mount table is read instead of a table file. Reload
  // makes the change take effect at once.
  unsetenv("QH_DRIVES");
  DriveTable::Reload();
  // A lower-case letter finds the same drive as the upper-case one.
  auto system = DriveTable::Find('c');
  ASSERT_TRUE(system);
  EXPECT_EQ(system->hostFolder, "/");
  VolumeInfo first = QueryVolume("C:\\");
  DriveTable::Reload();
  // The reload between the two queries shows the serial survives a fresh read of the table and
  // matches what Find reported.
  VolumeInfo second = QueryVolume("C:\\");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.serial, second.serial);
  EXPECT_EQ(first.serial, system->serial);
  // Bit 2 of the logical-drive mask is C (bit 0 is A).
  EXPECT_NE(GetLogicalDrives() & (1u << 2), 0u);
}

TEST(DriveTableFile, MapsLettersSerialsLabelsAndTypesAsConfigured) {
  TestSandbox sandbox;
  sandbox.AddDrive('D', 0x1234ABCD, "MUSIC");
  sandbox.AddDrive('N', 0x0BADF00D, "SHARE", DRIVE_REMOTE);
  sandbox.AddDrive('R', 0x00C0FFEE, "STICK", DRIVE_REMOVABLE);
  sandbox.AddDrive('S', 0xCD000001, "DISC", DRIVE_CDROM);

  struct Case {
    const char* root;
    DWORD serial;
    const char* label;
    UINT type;
  };
  // The roots come in several forms: a lower-case letter, a bare "N:" with no separator, and a
  // forward slash. All must reach the same drive. D was added without a type and reads as fixed.
  const Case cases[] = {
      {"C:\\", TestSandbox::kSystemSerial, "SYSTEM", DRIVE_FIXED},
      {"d:\\", 0x1234ABCD, "MUSIC", DRIVE_FIXED},
      {"N:", 0x0BADF00D, "SHARE", DRIVE_REMOTE},
      {"R:/", 0x00C0FFEE, "STICK", DRIVE_REMOVABLE},
      {"S:\\", 0xCD000001, "DISC", DRIVE_CDROM},
  };
  std::string expectedFileSystem;
  // The host's file-system type for the sandbox folder is upper-cased to match the name
  // GetVolumeInformation gives. If findmnt is missing or prints nothing, that comparison is
  // skipped.
  std::string findmnt = CommandOutput("findmnt -n -o FSTYPE --target '" + sandbox.Root() + "' 2>/dev/null");
  for (char& ch : findmnt) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    VolumeInfo info = QueryVolume(c.root);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.serial, c.serial);
    EXPECT_EQ(info.label, c.label);
    EXPECT_EQ(GetDriveType(c.root), c.type);
    if (!findmnt.empty()) {
      EXPECT_EQ(info.fileSystem, findmnt);
    }
  }
  // The mask has exactly the five registered letters. C, D, N, R and S are bits 2, 3, 13, 17 and
  // 18.
  EXPECT_EQ(GetLogicalDrives(), (1u << ('C' - 'A')) | (1u << ('D' - 'A')) | (1u << ('N' - 'A')) |
                                    (1u << ('R' - 'A')) | (1u << ('S' - 'A')));
  // An unregistered letter is not a root, and neither is a folder below a real root.
  EXPECT_EQ(GetDriveType("Q:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveType("C:\\Songs"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveType(nullptr), DRIVE_FIXED);  // the current directory is on C:
}

TEST(DriveTableFile, SmallBuffersAndUnknownDrivesAreRefused) {
  TestSandbox sandbox;
  char label[4];
  // The label buffer holds four bytes, too few for SYSTEM and its terminator (seven bytes), so the
  // whole call fails rather than cutting the label short.
  EXPECT_FALSE(GetVolumeInformation("C:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  VolumeInfo unknown = QueryVolume("Q:\\");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  DWORD serial = 0;
  // A null root means the current directory's drive, which is C:.
  EXPECT_TRUE(GetVolumeInformation(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(serial, TestSandbox::kSystemSerial);
}

TEST(DriveTableFile, ADriveWhoseFolderIsMissingIsNotMounted) {
  TestSandbox sandbox;
  std::string folder = sandbox.AddDrive('E', 0x0E0E0E0E, "AWAY");
  WriteHostFile(folder + "/QHVolume/Songs/Song0000000001.wav", "RIFF");
  ASSERT_NE(GetFileAttributes("E:\\QHVolume\\Songs\\Song0000000001.wav"), INVALID_FILE_ATTRIBUTES);
  // The disk goes away: its letter stays registered, its folder is gone.
  std::filesystem::rename(folder, sandbox.HostPath("E-elsewhere"));

  // The letter is still in the table, but with its folder gone it drops out of the mask and every
  // volume query reports the drive as not ready.
  EXPECT_EQ(GetLogicalDrives() & (1u << ('E' - 'A')), 0u);
  EXPECT_EQ(GetDriveType("E:\\"), DRIVE_NO_ROOT_DIR);
  VolumeInfo info = QueryVolume("E:\\");
  EXPECT_FALSE(info.ok);
  EXPECT_EQ(info.error, static_cast<DWORD>(ERROR_NOT_READY));
  ULARGE_INTEGER available{}, total{};
  EXPECT_FALSE(GetDiskFreeSpaceEx("E:\\", &available, &total, nullptr));
  EXPECT_EQ(GetFileAttributes("E:\\QHVolume\\Songs\\Song0000000001.wav"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  // Nothing may be written to it: neither a folder nor a file appears anywhere.
  EXPECT_FALSE(CreateDirectory("E:\\QHVolume", nullptr));
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open("E:\\QHVolume\\new.wav", CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::hardIO);
  // Neither the failed CreateDirectory nor the failed Open brought the host folder back into
  // being.
  EXPECT_FALSE(std::filesystem::exists(folder));

  // The disk comes back under the same folder: the drive is mounted again.
  std::filesystem::rename(sandbox.HostPath("E-elsewhere"), folder);
  EXPECT_NE(GetLogicalDrives() & (1u << ('E' - 'A')), 0u);
  EXPECT_TRUE(QueryVolume("E:\\").ok);
}

TEST(DriveTableFile, RemovedDrivesDisappearAndAChangedVariableIsFollowed) {
  TestSandbox sandbox;
  sandbox.AddDrive('D', 0xD, "D");
  // RemoveDrive takes effect on the next Find without an explicit Reload.
  ASSERT_TRUE(DriveTable::Find('D'));
  sandbox.RemoveDrive('D');
  EXPECT_FALSE(DriveTable::Find('D'));
  EXPECT_EQ(GetDriveType("D:\\"), DRIVE_NO_ROOT_DIR);

  // Another table file named by the variable is read without an explicit reload.
  std::string other = sandbox.HostPath("other-drives.txt");
  // The new table maps only X, onto the sandbox's C folder, so C itself is no longer listed once
  // the variable points at it.
  WriteHostFile(other, "X\t" + sandbox.HostPath("C") + "\t00000042\tOTHER\tfixed\n");
  setenv("QH_DRIVES", other.c_str(), 1);
  auto x = DriveTable::Find('X');
  ASSERT_TRUE(x);
  EXPECT_EQ(x->serial, 0x42u);
  EXPECT_FALSE(DriveTable::Find('C'));

  // A table file that cannot be read is an empty table, never the machine's drives.
  setenv("QH_DRIVES", sandbox.HostPath("missing.txt").c_str(), 1);
  // The table is empty, and the unreadable file is reported through LoadProblems rather than
  // silently ignored.
  EXPECT_TRUE(DriveTable::All().empty());
  EXPECT_FALSE(DriveTable::LoadProblems().empty());
}

TEST(DriveTableFile, FreeSpaceIsTheHostFileSystemsOfEachDrive) {
  TestSandbox sandbox;
  std::string folder = sandbox.AddDrive('D', 0xD, "D");
  for (const char* root : {"C:\\", "D:\\"}) {
    SCOPED_TRACE(root);
    ULARGE_INTEGER available{}, total{}, free{};
    // Both C and D are folders in one sandbox on one host file system, so each drive's total is
    // compared with statvfs of D's folder. Total is f_blocks times f_frsize; for example, 1000
    // blocks of 4096 bytes give 4,096,000.
    ASSERT_TRUE(GetDiskFreeSpaceEx(root, &available, &total, &free));
    struct statvfs info {};
    ASSERT_EQ(statvfs(folder.c_str(), &info), 0);
    EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(info.f_blocks) * info.f_frsize);
    EXPECT_LE(available.QuadPart, free.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);
  }
  // A null root stands for the current drive, and every output pointer may be null.
  EXPECT_TRUE(GetDiskFreeSpaceEx(nullptr, nullptr, nullptr, nullptr));
  // A folder that does not exist under a valid root fails with FILE_NOT_FOUND, not PATH_NOT_FOUND.
  EXPECT_FALSE(GetDiskFreeSpaceEx("D:\\no such folder", nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
