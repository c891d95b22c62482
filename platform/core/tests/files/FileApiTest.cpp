/*
 * Tests the emulated file calls on the sandbox's C: drive: wildcard matching, the errno-to-Win32
 * and errno-to-HRESULT tables, FileExists, the FindFirstFile family, names code page 1252 cannot
 * hold, CopyFile, MoveFile, attributes, folder creation and removal, temporary file names, and
 * moves across host file systems. Tests built on the FileApiTest fixture start with a Songs folder
 * already present. Each test drives the Win32-style calls with paths in any letter case, then
 * checks the host side directly through std::filesystem and stat. Because of that second check, a
 * call that reports success but leaves the host files wrong still fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/tests/files/FolderTest.h"
#include "platform/core/testing/TestSandbox.h"

using qh::testing::ReadHostFile;
using qh::testing::WriteHostFile;

namespace {

class FileApiTest : public QuaverhouseFolderTest {
 protected:
  // Making Songs here gives every fixture test the same starting folder to write songs into.
  void SetUp() override { std::filesystem::create_directories(C("Quaverhouse/Songs")); }

  // Every name FindFirstFile/FindNextFile give for a pattern, in their order.
  static std::vector<std::string> Find(const char* pattern, std::vector<WIN32_FIND_DATA>* data = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATA found;
    HANDLE search = FindFirstFile(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      names.emplace_back(found.cFileName);
      if (data) data->push_back(found);
    } while (FindNextFile(search, &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return names;
  }

  // Lists the host folder directly, bypassing the layer, so any hidden or temporary name left
  // behind would show.
  static std::set<std::string> FolderNames(const std::string& hostFolder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(hostFolder))
      names.insert(entry.path().filename().string());
    return names;
  }
};

}  // namespace

TEST(Wildcards, MatchWithoutCaseAsTheSearchFunctionsDo) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern must match the whole name ("*.mp3" refuses "a.mp3.bak"). '*' takes any run of
  // characters, including an empty one. '?' takes exactly one character, so it refuses both the
  // empty name and two characters. Letter case is ignored, including for code page 1252 letters
  // beyond ASCII.
  const Case cases[] = {
      {"*.mp3", "a.mp3", true},
      {"*.mp3", "A.MP3", true},
      {"*.MP3", "song.Mp3", true},
      {"*.mp3", "a.mp3.bak", false},
      {"*.mp3", "mp3", false},
      {"*.wav", "a.mp3", false},
      {"*", "anything.at.all", true},
      {"Song??????????.wav", "Song0000000001.wav", true},
      {"Song??????????.wav", "SONG0000000001.WAV", true},
      {"Song??????????.wav", "Song000000001.wav", false},
      {"Song??????????.wav", "Song00000000012.wav", false},
      {"Song??????????.wav", "Song0000000001.mp3", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a*", "bab", true},
      {"?", "", false},
      {"?", "ab", false},
      {"Caf\xE9*", "CAF\xC9 NOIR.mp3", true},  // letters beyond ASCII fold in code page 1252
      {"\x9A*", "\x8A\x61", true},              // s caron and S caron
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(qh::MatchesWildcard(c.pattern, c.name), c.matches);
  }
}

// One table for every part of the layer that meets an errno (files, the named mutex's lock files,
// the registry's store): a full disk is a full disk wherever it happens.
TEST(ErrorFromErrno, EveryErrnoHasOneCodeAndTheRestIsTheOperationsFault) {
  struct Case {
    int error;
    DWORD otherwise;
    DWORD expected;
  };
  // Each errno has one code whatever is passed as the fallback. ENOSPC gives DISK_FULL from a read
  // or a write. The fallback is used only for errnos without a code of their own, and errno 0 maps
  // to success.
  const Case cases[] = {
      {0, ERROR_WRITE_FAULT, ERROR_SUCCESS},
      {ENOSPC, ERROR_WRITE_FAULT, ERROR_DISK_FULL},
      {ENOSPC, ERROR_READ_FAULT, ERROR_DISK_FULL},
      {EDQUOT, ERROR_WRITE_FAULT, ERROR_DISK_FULL},
      {ENOENT, ERROR_WRITE_FAULT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_WRITE_FAULT, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_WRITE_FAULT, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_READ_FAULT, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_WRITE_FAULT, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_WRITE_FAULT, ERROR_ACCESS_DENIED},
      {ELOOP, ERROR_WRITE_FAULT, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_WRITE_FAULT, ERROR_ALREADY_EXISTS},
      {ENOTEMPTY, ERROR_WRITE_FAULT, ERROR_DIR_NOT_EMPTY},
      {EMFILE, ERROR_WRITE_FAULT, ERROR_TOO_MANY_OPEN_FILES},
      {ENFILE, ERROR_READ_FAULT, ERROR_TOO_MANY_OPEN_FILES},
      {ENAMETOOLONG, ERROR_WRITE_FAULT, ERROR_FILENAME_EXCED_RANGE},
      {EXDEV, ERROR_WRITE_FAULT, ERROR_NOT_SAME_DEVICE},
      {EBUSY, ERROR_WRITE_FAULT, ERROR_SHARING_VIOLATION},
      {ETXTBSY, ERROR_WRITE_FAULT, ERROR_SHARING_VIOLATION},
      {EINVAL, ERROR_WRITE_FAULT, ERROR_INVALID_PARAMETER},
      {EBADF, ERROR_WRITE_FAULT, ERROR_INVALID_HANDLE},
      {ENOMEM, ERROR_WRITE_FAULT, ERROR_NOT_ENOUGH_MEMORY},
      // What a program start meets: no room for another process, a file that is no program.
      {EAGAIN, ERROR_INVALID_FUNCTION, ERROR_NOT_ENOUGH_MEMORY},
      {ENOEXEC, ERROR_INVALID_FUNCTION, ERROR_ACCESS_DENIED},
      // No code of their own: a failed read is a read fault, anything else a write fault.
      {EIO, ERROR_READ_FAULT, ERROR_READ_FAULT},
      {EIO, ERROR_WRITE_FAULT, ERROR_WRITE_FAULT},
      {EOVERFLOW, ERROR_READ_FAULT, ERROR_READ_FAULT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + " / " + std::to_string(c.otherwise));
    EXPECT_EQ(qh::ErrorFromErrno(c.error, c.otherwise), c.expected);
  }
  // The one-argument form falls back to a write fault, as the EIO case shows.
  EXPECT_EQ(qh::ErrorFromErrno(EIO), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(qh::ErrorFromErrno(ENOSPC), static_cast<DWORD>(ERROR_DISK_FULL));
}

// The interfaces that answer in HRESULTs (the filter graph's file source and WAVE-file renderer) take
// the same table: the facility of Win32 codes over the code, never the errno's number (ENOSPC is 28,
// which as a Win32 code is "the printer is out of paper").
TEST(HresultFromErrno, IsTheWin32ResultOfTheOneTableAndNeverASuccess) {
  struct Case {
    int error;
    DWORD otherwise;
    HRESULT expected;
  };
  // Each expected value is 0x80070000 combined with the Win32 code. For example, ERROR_DISK_FULL
  // is 112, or 0x70, giving 0x80070070, and ERROR_FILE_NOT_FOUND (2) gives 0x80070002. The named
  // constants E_ACCESSDENIED, E_INVALIDARG and E_HANDLE are the same as the facility form of
  // ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER and ERROR_INVALID_HANDLE.
  const Case cases[] = {
      {ENOSPC, ERROR_WRITE_FAULT, static_cast<HRESULT>(0x80070070)},  // ERROR_DISK_FULL
      {EDQUOT, ERROR_WRITE_FAULT, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
      {ENOENT, ERROR_READ_FAULT, static_cast<HRESULT>(0x80070002)},
      {EACCES, ERROR_WRITE_FAULT, E_ACCESSDENIED},
      {ENOMEM, ERROR_WRITE_FAULT, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)},
      {EINVAL, ERROR_WRITE_FAULT, E_INVALIDARG},
      {EBADF, ERROR_READ_FAULT, E_HANDLE},
      {EIO, ERROR_READ_FAULT, HRESULT_FROM_WIN32(ERROR_READ_FAULT)},
      {EIO, ERROR_WRITE_FAULT, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
      // A failure that left no errno is still the operation's fault.
      {0, ERROR_WRITE_FAULT, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + " / " + std::to_string(c.otherwise));
    EXPECT_EQ(qh::HresultFromErrno(c.error, c.otherwise), c.expected);
    // The severity bit is always set, so even errno 0, which ErrorFromErrno calls success, yields
    // a failing HRESULT here.
    EXPECT_TRUE(FAILED(qh::HresultFromErrno(c.error, c.otherwise)));
  }
  EXPECT_NE(qh::HresultFromErrno(ENOSPC), HRESULT_FROM_WIN32(28));
}

TEST_F(FileApiTest, FileExistsOnlyForAFile) {
  WriteHostFile(C("Quaverhouse/Songs/a.mp3"), "a");
  // The path is matched without regard to case, so the lower-case spelling on the next line finds
  // the same file.
  EXPECT_TRUE(qh::FileExists("C:\\Quaverhouse\\Songs\\a.mp3"));
  EXPECT_TRUE(qh::FileExists("c:\\quaverhouse\\songs\\A.MP3"));
  EXPECT_FALSE(qh::FileExists("C:\\Quaverhouse\\Songs"));  // a folder is no file
  EXPECT_FALSE(qh::FileExists("C:\\Quaverhouse\\Songs\\b.mp3"));
  // An empty path and a null path are both answered false instead of failing.
  EXPECT_FALSE(qh::FileExists(""));
  EXPECT_FALSE(qh::FileExists(nullptr));
}

TEST_F(FileApiTest, FindFirstFileListsMatchesWithoutCaseInNameOrder) {
  WriteHostFile(C("Quaverhouse/Songs/b.mp3"), "bb");
  WriteHostFile(C("Quaverhouse/Songs/A.MP3"), "a");
  WriteHostFile(C("Quaverhouse/Songs/c.wav"), "ccc");
  WriteHostFile(C("Quaverhouse/Songs/README"), "");
  std::filesystem::create_directories(C("Quaverhouse/Songs/Sub"));

  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // The order is by name without case: "A.MP3" comes before "b.mp3", and "README" comes after
  // "c.wav". "*.*" also matches names with no dot, such as README and the Sub folder. Forward
  // slashes and a lower-case drive letter resolve the same folder.
  const Case cases[] = {
      {"C:\\Quaverhouse\\Songs\\*.mp3", {"A.MP3", "b.mp3"}},
      {"c:/quaverhouse/songs/*.MP3", {"A.MP3", "b.mp3"}},
      {"C:\\Quaverhouse\\Songs\\*.*", {"A.MP3", "b.mp3", "c.wav", "README", "Sub"}},
      {"C:\\Quaverhouse\\Songs\\*", {"A.MP3", "b.mp3", "c.wav", "README", "Sub"}},
      {"C:\\Quaverhouse\\Songs\\?.wav", {"c.wav"}},
      {"C:\\Quaverhouse\\Songs\\readme.*", {"README"}},
      {"C:\\Quaverhouse\\Songs\\a.mp3", {"A.MP3"}},  // no wildcard: the one name, any case
      {"C:\\Quaverhouse\\Songs\\*.xml", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Find(c.pattern), c.names);
  }

  // In that order, entry 1 is b.mp3 (two bytes, not a folder) and entry 4 is the Sub folder.
  std::vector<WIN32_FIND_DATA> data;
  Find("C:\\Quaverhouse\\Songs\\*.*", &data);
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(data[1].nFileSizeLow, 2u);
  EXPECT_EQ(data[1].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(data[4].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  struct stat st {};
  ASSERT_EQ(stat(C("Quaverhouse/Songs/b.mp3").c_str(), &st), 0);
  // The expected time is built from the host's modification time by the same conversion the layer
  // uses, so both 32-bit halves must match exactly, nanoseconds included.
  FILETIME expected = qh::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  EXPECT_EQ(data[1].ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
  EXPECT_EQ(data[1].ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
}

TEST_F(FileApiTest, FindFirstFileReportsMissingFoldersAndNamesApart) {
  WIN32_FIND_DATA found;
  // An existing folder with no matching name fails with FILE_NOT_FOUND. A missing folder fails
  // with PATH_NOT_FOUND, so callers can tell the two cases apart.
  EXPECT_EQ(FindFirstFile("C:\\Quaverhouse\\Songs\\*.xml", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFile("C:\\Quaverhouse\\Nowhere\\*.*", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A handle that no search returned is refused rather than used.
  EXPECT_FALSE(FindNextFile(reinterpret_cast<HANDLE>(0x1234), &found));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FileApiTest, FindFirstFileLeavesOutNamesCodePage1252CannotHold) {
  WriteHostFile(C("Quaverhouse/Songs/Caf\xC3\xA9.mp3"), "");
  WriteHostFile(C("Quaverhouse/Songs/\xE6\x97\xA5.mp3"), "");
  // Host names are UTF-8. The name that converts to code page 1252 is listed in that code page.
  // The name that has no code page 1252 form is left out entirely rather than mangled.
  EXPECT_EQ(Find("C:\\Quaverhouse\\Songs\\*.mp3"), std::vector<std::string>{"Caf\xE9.mp3"});
}

// What FindFirstFile leaves out is named, files and sub-folders told apart (a link by what it leads to),
// so that a list or a walk of the folder can say what it cannot take.
TEST_F(FileApiTest, TheNamesCodePage1252CannotHoldAreNamedAsFilesOrFolders) {
  WriteHostFile(C("Quaverhouse/Songs/Caf\xC3\xA9.mp3"), "");
  WriteHostFile(C("Quaverhouse/Songs/\xE6\x97\xA5\xE6\x9C\xAC.mp3"), "");
  WriteHostFile(C("Quaverhouse/Songs/\xE6\x9D\xB1/a.mp3"), "");
  // The link points at a folder, so it must be reported as a folder even though it is a symbolic
  // link.
  ASSERT_EQ(symlink(C("Quaverhouse/Songs/\xE6\x9D\xB1").c_str(), C("Quaverhouse/Songs/\xE6\x97\xA5").c_str()), 0);
  std::vector<std::string> all, mp3;
  for (const qh::UnheldName& entry : qh::NamesCp1252CannotHold("C:\\Quaverhouse\\Songs", "*"))
    all.push_back((entry.folder ? "folder " : "file ") + entry.name);
  for (const qh::UnheldName& entry : qh::NamesCp1252CannotHold("C:\\Quaverhouse\\Songs", "*.mp3"))
    mp3.push_back((entry.folder ? "folder " : "file ") + entry.name);
  // Each character that cannot be held shows as '?'. The real folder and the link both appear as
  // folders. The name that converts is not listed. The "*.mp3" pattern keeps only the file.
  EXPECT_EQ(all, (std::vector<std::string>{"folder ?", "folder ?", "file ??.mp3"}));
  EXPECT_EQ(mp3, std::vector<std::string>{"file ??.mp3"});
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(qh::NamesCp1252CannotHold("C:\\Quaverhouse\\Nowhere", "*").empty());
}

TEST_F(FileApiTest, CopyFileHonoursFailIfExistsAndNeverLeavesHalfACopy) {
  std::string source = C("Quaverhouse/source.wav");
  std::string target = C("Quaverhouse/Songs/Song0000000001.wav");
  WriteHostFile(source, std::string(200000, 'S'));
  // An old modification time is set on the source so the test can see whether the copy carries it
  // over.
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime(source.c_str(), &old), 0);

  ASSERT_TRUE(CopyFile("C:\\Quaverhouse\\source.wav", "C:\\Quaverhouse\\Songs\\Song0000000001.wav", TRUE));
  EXPECT_EQ(ReadHostFile(target), ReadHostFile(source));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);  // the copy keeps the last-write time

  WriteHostFile(target, "existing");
  // With fail-if-exists set, an existing target is refused and its contents stay as they were.
  EXPECT_FALSE(CopyFile("C:\\Quaverhouse\\source.wav", "C:\\Quaverhouse\\Songs\\Song0000000001.wav", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadHostFile(target), "existing");
  // The target in another case is the same file.
  EXPECT_FALSE(CopyFile("C:\\Quaverhouse\\source.wav", "C:\\Quaverhouse\\SONGS\\song0000000001.WAV", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  // Without the flag, the same copy overwrites the target.
  ASSERT_TRUE(CopyFile("C:\\Quaverhouse\\source.wav", "C:\\Quaverhouse\\Songs\\Song0000000001.wav", FALSE));
  EXPECT_EQ(ReadHostFile(target), ReadHostFile(source));

  // A read-only target is not overwritten; the source is not copied onto itself.
  ASSERT_TRUE(SetFileAttributes("C:\\Quaverhouse\\Songs\\Song0000000001.wav", FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CopyFile("C:\\Quaverhouse\\source.wav", "C:\\Quaverhouse\\Songs\\Song0000000001.wav", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Copying a file onto itself through a differently cased path is refused. The source still holds
  // all 200000 bytes afterwards, so nothing was written to it.
  EXPECT_FALSE(CopyFile("C:\\Quaverhouse\\source.wav", "c:\\quaverhouse\\SOURCE.WAV", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadHostFile(source), std::string(200000, 'S'));

  // A missing source reports FILE_NOT_FOUND, while a missing target folder reports PATH_NOT_FOUND.
  EXPECT_FALSE(CopyFile("C:\\Quaverhouse\\missing.wav", "C:\\Quaverhouse\\x.wav", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFile("C:\\Quaverhouse\\source.wav", "C:\\Quaverhouse\\Nowhere\\x.wav", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // No work file of the copies is left behind.
  EXPECT_EQ(FolderNames(C("Quaverhouse/Songs")), std::set<std::string>{"Song0000000001.wav"});
  EXPECT_EQ(FolderNames(C("Quaverhouse")), (std::set<std::string>{"Songs", "source.wav"}));
}

TEST_F(FileApiTest, MoveFileNeverReplacesButMayChangeCase) {
  WriteHostFile(C("Quaverhouse/Temp0000000001.mp3"), "new");
  WriteHostFile(C("Quaverhouse/Songs/Song0000000001.mp3"), "old");
  // MoveFile never overwrites: the existing target and the source both keep their contents.
  EXPECT_FALSE(MoveFile("C:\\Quaverhouse\\Temp0000000001.mp3", "C:\\Quaverhouse\\Songs\\Song0000000001.mp3"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadHostFile(C("Quaverhouse/Songs/Song0000000001.mp3")), "old");
  EXPECT_EQ(ReadHostFile(C("Quaverhouse/Temp0000000001.mp3")), "new");

  ASSERT_TRUE(MoveFile("C:\\Quaverhouse\\Temp0000000001.mp3", "C:\\Quaverhouse\\Songs\\Song0000000002.mp3"));
  EXPECT_EQ(ReadHostFile(C("Quaverhouse/Songs/Song0000000002.mp3")), "new");
  EXPECT_FALSE(std::filesystem::exists(C("Quaverhouse/Temp0000000001.mp3")));

  // Renaming to the same name in another case is allowed and changes the name as stored on the
  // host.
  ASSERT_TRUE(MoveFile("C:\\Quaverhouse\\Songs\\Song0000000002.mp3", "C:\\Quaverhouse\\Songs\\SONG0000000002.MP3"));
  EXPECT_TRUE(std::filesystem::exists(C("Quaverhouse/Songs/SONG0000000002.MP3")));
  EXPECT_FALSE(std::filesystem::exists(C("Quaverhouse/Songs/Song0000000002.mp3")));

  // Folders move too, onto another drive's folder when both lie on one host file system.
  sandbox_.AddDrive('D', 0xD, "D");
  // The whole Songs folder moves onto D.
  ASSERT_TRUE(MoveFile("C:\\Quaverhouse\\Songs", "D:\\Songs"));
  EXPECT_TRUE(std::filesystem::exists(sandbox_.HostPath("D/Songs/Song0000000001.mp3")));
  // The source folder is gone after the move, so a second move finds nothing to move.
  EXPECT_FALSE(MoveFile("C:\\Quaverhouse\\Songs", "D:\\Other"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApiTest, AttributesReadOnlyAndDeletion) {
  WriteHostFile(C("Quaverhouse/Songs/Song0000000001.wav"), "x");
  const char* song = "C:\\Quaverhouse\\Songs\\Song0000000001.wav";
  // A regular file reports only ARCHIVE. Folders, including the drive root, report only DIRECTORY.
  EXPECT_EQ(GetFileAttributes(song), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributes("C:\\Quaverhouse\\Songs"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributes("C:\\"), FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_TRUE(SetFileAttributes(song, FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes(song), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  // As on the platform a read-only file is not deleted, whoever runs the program.
  EXPECT_FALSE(DeleteFile(song));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(std::filesystem::exists(C("Quaverhouse/Songs/Song0000000001.wav")));

  // NORMAL clears the read-only bit and leaves ARCHIVE, which makes the file deletable again.
  ASSERT_TRUE(SetFileAttributes(song, FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(song), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFile(song));
  // Deleting the same file again fails with FILE_NOT_FOUND.
  EXPECT_FALSE(DeleteFile(song));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // DeleteFile refuses a folder with ACCESS_DENIED.
  EXPECT_FALSE(DeleteFile("C:\\Quaverhouse\\Songs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetFileAttributes("C:\\Quaverhouse\\none.wav", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApiTest, FoldersAreMadeOnceAndRemovedWhenEmpty) {
  EXPECT_TRUE(CreateDirectory("C:\\Quaverhouse\\Covers", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(C("Quaverhouse/Covers")));
  // The name is matched without case, so a differently cased spelling of an existing folder is
  // refused.
  EXPECT_FALSE(CreateDirectory("C:\\QUAVERHOUSE\\covers", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Missing parent folders are not made along the way.
  EXPECT_FALSE(CreateDirectory("C:\\Quaverhouse\\Missing\\Covers", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WriteHostFile(C("Quaverhouse/Covers/Cover0000000001.jpg"), "jpg");
  EXPECT_FALSE(RemoveDirectory("C:\\Quaverhouse\\Covers"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // RemoveDirectory on a file fails with ERROR_DIRECTORY.
  EXPECT_FALSE(RemoveDirectory("C:\\Quaverhouse\\Covers\\Cover0000000001.jpg"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  ASSERT_TRUE(DeleteFile("C:\\Quaverhouse\\Covers\\Cover0000000001.jpg"));
  EXPECT_TRUE(RemoveDirectory("C:\\Quaverhouse\\Covers"));
  EXPECT_FALSE(std::filesystem::exists(C("Quaverhouse/Covers")));
}

TEST_F(FileApiTest, TemporaryFileNamesAreUniqueAndCreated) {
  char first[MAX_PATH], second[MAX_PATH], formed[MAX_PATH];
  // Only the first three characters of the prefix are used. The name is the folder, the prefix,
  // the unique number in upper-case hex, and ".TMP". For example, a = 0x1F gives QHR1F.TMP. A
  // folder path with or without a trailing backslash gives the same form.
  UINT a = GetTempFileName("C:\\Quaverhouse", "QHRecord", 0, first);
  UINT b = GetTempFileName("C:\\Quaverhouse\\", "QHR", 0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_STRNE(first, second);
  char expected[MAX_PATH];
  std::snprintf(expected, sizeof expected, "C:\\Quaverhouse\\QHR%X.TMP", a);
  EXPECT_STREQ(first, expected);
  // With a unique number of 0, each name is also created on the host as an empty file, which keeps
  // it from being handed out twice.
  for (const char* name : {first, second}) {
    SCOPED_TRACE(name);
    auto resolved = qh::ResolvePath(name);
    ASSERT_TRUE(resolved && resolved->exists);
    EXPECT_EQ(std::filesystem::file_size(resolved->hostPath), 0u);
  }
  // With a number of its own the name is only formed.
  EXPECT_EQ(GetTempFileName("C:\\Quaverhouse", "QHA", 0x1A2B, formed), 0x1A2Bu);
  EXPECT_STREQ(formed, "C:\\Quaverhouse\\QHA1A2B.TMP");
  EXPECT_EQ(GetFileAttributes(formed), INVALID_FILE_ATTRIBUTES);

  // A missing folder returns 0 and sets ERROR_DIRECTORY.
  EXPECT_EQ(GetTempFileName("C:\\Nowhere", "QHR", 0, formed), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));

  char tempPath[MAX_PATH];
  // The returned length excludes the terminator. The path ends with a separator, names an existing
  // folder, and works as a folder for GetTempFileName.
  DWORD length = GetTempPath(sizeof tempPath, tempPath);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof tempPath);
  EXPECT_TRUE(tempPath[length - 1] == '\\' || tempPath[length - 1] == '/');
  EXPECT_EQ(GetFileAttributes(tempPath), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_NE(GetTempFileName(tempPath, "QHT", 0, formed), 0u);
  EXPECT_TRUE(DeleteFile(formed));
}

TEST_F(FileApiTest, FilesMoveAcrossFileSystemsByCopyFoldersDoNot) {
  char pattern[] = "/dev/shm/qh-move-XXXXXX";
  // The test needs a folder on another host file system. It is skipped if the folder cannot be
  // made or turns out to share the sandbox's device.
  if (!mkdtemp(pattern)) GTEST_SKIP() << "no second file system at /dev/shm";
  std::string other = pattern;
  // Removing the folder in a destructor clears it on every exit, including a failed ASSERT or a
  // skip.
  struct RemoveAfter {
    std::string folder;
    ~RemoveAfter() { std::filesystem::remove_all(folder); }
  } removeAfter{other};
  struct stat here {}, there {};
  ASSERT_EQ(stat(C("Quaverhouse").c_str(), &here), 0);
  ASSERT_EQ(stat(other.c_str(), &there), 0);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "/dev/shm is on the sandbox's file system";

  sandbox_.AddDrive('M', other, 0x4D, "MEMORY");
  WriteHostFile(C("Quaverhouse/Songs/Song0000000001.wav"), std::string(70000, 'w'));
  WriteHostFile(other + "/Song0000000002.wav", "kept");
  WriteHostFile(C("Quaverhouse/Songs/Song0000000002.wav"), "moving");

  // A file crosses host file systems by being copied and then deleted from the source. All 70000
  // bytes arrive and the source is gone.
  ASSERT_TRUE(MoveFile("C:\\Quaverhouse\\Songs\\Song0000000001.wav", "M:\\Song0000000001.wav"));
  EXPECT_EQ(ReadHostFile(other + "/Song0000000001.wav"), std::string(70000, 'w'));
  EXPECT_FALSE(std::filesystem::exists(C("Quaverhouse/Songs/Song0000000001.wav")));

  // Moving across file systems still refuses to replace an existing target, and both files keep
  // their contents.
  EXPECT_FALSE(MoveFile("C:\\Quaverhouse\\Songs\\Song0000000002.wav", "M:\\Song0000000002.wav"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadHostFile(other + "/Song0000000002.wav"), "kept");
  EXPECT_EQ(ReadHostFile(C("Quaverhouse/Songs/Song0000000002.wav")), "moving");

  // A folder is not moved across file systems. It stays where it was, and nothing of it appears on
  // M.
  EXPECT_FALSE(MoveFile("C:\\Quaverhouse\\Songs", "M:\\Songs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_TRUE(std::filesystem::is_directory(C("Quaverhouse/Songs")));
  EXPECT_EQ(FolderNames(other), (std::set<std::string>{"Song0000000001.wav", "Song0000000002.wav"}));
}
