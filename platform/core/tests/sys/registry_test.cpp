/*
 * Tests the registry layer, which keeps keys and values in one text store file named by
 * QH_REGISTRY (the fixture points it into a temporary folder). The file holds bracketed key lines
 * and "name"=type:value lines. The tests cover the readable form and its round trip, names
 * compared without case, query sizes and error codes, keys created with their parents and deleted,
 * values listed in name order, changes made to the file by other writers, two processes writing at
 * once, and failures of the store file with the texts that report them. Profile derives from the
 * Registry fixture, so ProfileStore reads and writes go to that same temporary store, under
 * Software\Tallowmere\Quaverhouse.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/core/testing/FullSettingsDisk.h"
#include "platform/core/tests/sys/SysTestSupport.h"

namespace {

using qh::testing::HelperProcess;
using qh::testing::ReadText;
using qh::testing::ScopedEnv;
using qh::testing::TempFolder;

class Registry : public ::testing::Test {
 protected:
  // The EXPECT records a failure without ending the test, so callers that need the handle ASSERT
  // on it themselves; key stays nullptr if the call never set it.
  HKEY Create(HKEY root, const char* subKey, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition), ERROR_SUCCESS);
    return key;
  }
  // The DWORD is passed by address with its size of 4 bytes, as REG_DWORD needs.
  static LONG SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  // The size counts the terminating NUL: "twelve chars" is 12 characters and is stored as 13
  // bytes, as checked further on.
  static LONG SetString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
  }
  // A missing value and a value of another type both read as nullopt, so a malformed line in the
  // store simply reads as nothing.
  static std::optional<DWORD> GetDword(HKEY key, const char* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return std::nullopt;
    return value;
  }

  TempFolder folder_;
  // storePath_ is built from folder_, which is declared before it; registry_ then points
  // QH_REGISTRY at that path for the whole test.
  std::string storePath_ = folder_.Path() + "/registry";
  ScopedEnv registry_{"QH_REGISTRY", storePath_};
};

TEST_F(Registry, ValuesSurviveInTheStoreFileInReadableForm) {
  // None of the four levels exists yet; all are made by this one call.
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Tallowmere\\Quaverhouse\\Jukebox");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(SetDword(key, "Port", 80), ERROR_SUCCESS);
  // The text holds a backslash, double quotes, a tab and byte 0xE9 of code page 1252, each of
  // which the store must escape or convert.
  EXPECT_EQ(SetString(key, "UploadPath", "D:\\Up \"loads\"\t\xE9"), ERROR_SUCCESS);
  const BYTE blob[] = {0x01, 0x00, 0xFF};
  EXPECT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  const std::string text = ReadText(storePath_);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tallowmere\\Quaverhouse\\Jukebox]"), std::string::npos) << text;
  // 80 is written as eight hex digits, 00000050.
  EXPECT_NE(text.find("\"Port\"=dword:00000050"), std::string::npos) << text;
  // In the file the backslash is doubled, the quotes are escaped, the tab becomes \x09 and 0xE9 is
  // stored as UTF-8 C3 A9; the read below gives back the original single byte.
  EXPECT_NE(text.find("\"UploadPath\"=\"D:\\\\Up \\\"loads\\\"\\x09\xC3\xA9\""), std::string::npos) << text;
  // Binary data is written as lower-case hex pairs separated by commas.
  EXPECT_NE(text.find("\"Blob\"=hex:01,00,ff"), std::string::npos) << text;

  // The key path and the value names are given in other cases than were written, and must still be
  // found.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\tallowmere\\QUAVERHOUSE\\jukebox", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, "PORT"), 80u);
  char buffer[64];
  DWORD type = 0, size = sizeof buffer;
  ASSERT_EQ(RegQueryValueEx(key, "uploadpath", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(buffer, "D:\\Up \"loads\"\t\xE9");
  // For text the size returned counts the terminating NUL.
  EXPECT_EQ(size, std::strlen(buffer) + 1);
  BYTE back[8];
  size = sizeof back;
  ASSERT_EQ(RegQueryValueEx(key, "Blob", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(back, blob, 3), 0);
  RegCloseKey(key);
}

TEST_F(Registry, QueryReportsSizesAndMissingThings) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
  ASSERT_EQ(SetString(key, "Name", "twelve chars"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data buffer asks only for the size: 13 for the twelve characters plus the NUL.
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 13u);
  char small[4];
  size = sizeof small;
  // A 4-byte buffer is too small: the answer is ERROR_MORE_DATA, and size is set to the 13 bytes
  // needed.
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(RegQueryValueEx(key, "Absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  // A handle the layer never returned is refused as an invalid handle.
  EXPECT_EQ(RegQueryValueEx(reinterpret_cast<HKEY>(0x12345), "Name", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(key, "Short", 1) == ERROR_SUCCESS, true);
  const BYTE twoBytes[2] = {};
  // A REG_DWORD given only 2 bytes is refused, and the 4-byte value written just before stays.
  EXPECT_EQ(RegSetValueEx(key, "Short", 0, REG_DWORD, twoBytes, 2), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
  // Closing a handle a second time is an invalid handle.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, KeysAreCreatedWithTheirParentsAndDeletedAsThePlatformDoes) {
  DWORD disposition = 0;
  // All three levels are created at once, and the disposition reports a new key.
  HKEY clsid = Create(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // A null name writes the key's unnamed default value.
  ASSERT_EQ(SetString(clsid, nullptr, "logwriter.so"), ERROR_SUCCESS);  // the unnamed value
  RegCloseKey(clsid);
  // The same key in another case opens the existing one.
  HKEY again = Create(HKEY_CLASSES_ROOT, "clsid\\{11111111-2222-3333-4444-555555555555}", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  char name[64];
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumKeyEx(again, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "InprocServer32");
  // The returned size is the name's length without its NUL: "InprocServer32" has 14 characters.
  EXPECT_EQ(nameSize, 14u);
  nameSize = sizeof name;
  // An index past the last subkey ends the listing.
  EXPECT_EQ(RegEnumKeyEx(again, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // RegDeleteKey refuses a key that still has subkeys; RegDeleteTree removes it along with them.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}"), ERROR_SUCCESS);
  // The handle is still open but its key is gone: writing to it and creating under it both answer
  // ERROR_KEY_DELETED.
  EXPECT_EQ(SetDword(again, "x", 1), ERROR_KEY_DELETED);  // the open handle's key is gone
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyEx(again, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(again);
  HKEY parent = nullptr;
  // Deleting the tree removed only the named key; its parent CLSID stays.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &parent), ERROR_SUCCESS);
  RegCloseKey(parent);
}

TEST_F(Registry, ValuesEnumerateInNameOrderAndDeleteOneByOne) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Enum");
  SetDword(key, "b", 2);
  SetDword(key, "A", 1);
  SetString(key, "c", "three");
  std::vector<std::string> names;
  // Lists values by index until ERROR_NO_MORE_ITEMS.
  for (DWORD i = 0;; ++i) {
    char name[16];
    DWORD nameSize = sizeof name, type = 0;
    const LONG result = RegEnumValue(key, i, name, &nameSize, nullptr, &type, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS);
    names.push_back(name);
  }
  // Written as b, A, c, the values list in name order without regard to case.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));
  // Deleting matches names without case; a second delete of the same value finds nothing.
  EXPECT_EQ(RegDeleteValue(key, "B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "b"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(GetDword(key, "b"));
  EXPECT_EQ(GetDword(key, "a"), 1u);
  RegCloseKey(key);
}

TEST_F(Registry, ChangesByAnotherProgramAreSeenAndUnreadableLinesAreKept) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  ASSERT_EQ(SetDword(key, "Mine", 1), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, "Theirs"), std::nullopt);
  {
    // Another writer is imitated by appending straight to the store file; the open key is not
    // reopened, so the next query must read the file afresh.
    std::ofstream out(storePath_, std::ios::app);
    // The test expects the appended lines to fall under the last key line in the file,
    // Software\Shared.
    out << "\"Theirs\"=dword:00000007\nthis line is not a value\n\"Broken\"=dword:12\n"
        << "\"Greek\"=\"\xCE\xA9\"\n";  // a character code page 1252 has no byte for
  }
  EXPECT_EQ(GetDword(key, "Theirs"), 7u);
  // "dword:12" lacks the eight hex digits, so it does not read as a value.
  EXPECT_EQ(GetDword(key, "Broken"), std::nullopt);
  // Rewriting the store keeps the unreadable lines and the Greek UTF-8 text byte for byte, though
  // code page 1252 has no byte for that character.
  ASSERT_EQ(SetDword(key, "Mine", 2), ERROR_SUCCESS);
  const std::string text = ReadText(storePath_);
  EXPECT_NE(text.find("this line is not a value"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Broken\"=dword:12"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Mine\"=dword:00000002"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Greek\"=\"\xCE\xA9\""), std::string::npos) << text;
  RegCloseKey(key);
}

TEST_F(Registry, TwoProgramsWritingAtOnceLoseNothing) {
  constexpr int kValues = 40;
  // Two helper processes run at once, each writing 40 values under Software\Tallowmere\Race; if
  // either rewrote the file from an old read, the other's values would be missing below.
  HelperProcess first({"registry-write", "First", std::to_string(kValues)});
  HelperProcess second({"registry-write", "Second", std::to_string(kValues)});
  const int firstStatus = first.Reap();
  const int secondStatus = second.Reap();
  ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
  ASSERT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tallowmere\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (int i = 0; i < kValues; ++i) {
    EXPECT_EQ(GetDword(key, ("First" + std::to_string(i)).c_str()), static_cast<DWORD>(i)) << i;
    EXPECT_EQ(GetDword(key, ("Second" + std::to_string(i)).c_str()), static_cast<DWORD>(i)) << i;
  }
  RegCloseKey(key);
}

TEST_F(Registry, AStoreThatCannotBeWrittenIsAnError) {
  {
    std::ofstream out(folder_.Path() + "/file");
    out << "x";
  }
  // The store's path runs below a regular file, so it can never be created: opening a key for
  // writing fails and leaves key null, and a write to the root key fails as well.
  ScopedEnv unwritable("QH_REGISTRY", folder_.Path() + "/file/registry");
  HKEY key = nullptr;
  EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
  EXPECT_NE(SetDword(HKEY_CURRENT_USER, "x", 1), ERROR_SUCCESS);
}

// A store behind a link to a file that is not there (its share not mounted) was not read: no change
// replaces the link with a new store, and the start is told why.
TEST_F(Registry, AStoreBehindALinkToNothingIsNotWrittenOver) {
  const std::string link = folder_.Path() + "/linked-registry";
  // The link points into a folder that does not exist.
  std::filesystem::create_symlink(folder_.Path() + "/share not mounted/registry", link);
  ScopedEnv store("QH_REGISTRY", link);
  ::testing::internal::CaptureStderr();
  // Each write answers ERROR_READ_FAULT; standard error is captured so that whatever the layer
  // prints stays out of the test output.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "x", 1), ERROR_READ_FAULT);
  HKEY key = nullptr;
  EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::testing::internal::GetCapturedStderr();
  // The link is still a link, and the folder it points into was not created.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/share not mounted"));
  EXPECT_EQ(qh::SettingsStoreProblem().str(), "the settings store " + link +
                                                  " cannot be read (it is a link to a file that is not there). Let "
                                                  "this user read and write it, or name another store with QH_REGISTRY.");
}

// A failed step on the store's files is told as access denied, a full disk, or the read or write
// fault, never as another code: a caller takes ERROR_FILE_NOT_FOUND for a missing key or value. Here
// the work file's name is one the file system cannot hold (the store's own name and its lock's can).
TEST_F(Registry, StoreFileFailuresAreToldAsTheStoresOwnErrors) {
  // 248 bytes leaves room below the 255-byte name limit of common Linux file systems for the store
  // and for its ".lock" (253 bytes), but not for the work file's longer name.
  const std::string longName(248, 'r');
  ScopedEnv store("QH_REGISTRY", folder_.Path() + "/" + longName);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "x", 1), ERROR_WRITE_FAULT);
  EXPECT_EQ(qh::RegistryErrorText(ERROR_WRITE_FAULT), folder_.Path() + "/" + longName + ": the file could not be written");
  // The failed write leaves no store file behind.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/" + longName));
}

// Whether the store can give the programs their settings, asked before the first one is read: a
// store that does not exist yet can, and so can one with some lines it cannot read beside its keys.
TEST_F(Registry, AStoreThatCannotGiveSettingsIsSaidWithWhatToDo) {
  struct Case {
    const char* name;
    const char* file;     // written into the folder first (nullptr: nothing)
    const char* content;  // of that file
    std::string store;    // the store's path below the folder
    std::string said;     // the text begins so; empty: the store can give its settings
  } cases[] = {
      {"not there yet", nullptr, nullptr, "/new/registry", ""},
      {"keys and a line of something else", "/kept", "[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:00000001\nnot a value\n",
       "/kept", ""},
      {"a folder", nullptr, nullptr, "", " is a folder, not the store's file. Name the file with QH_REGISTRY"},
      {"another file", "/notes.txt", "first line\nsecond line\n", "/notes.txt",
       " is not a settings store: not one of its 2 lines is a key or a value. Name the store with QH_REGISTRY"},
      {"below a file", "/plain", "x", "/plain/registry",
       " cannot be read (Not a directory). Let this user read and write it, or name another store with QH_REGISTRY."},
  };
  // Each case writes its file, points QH_REGISTRY at the store and asks for the problem text;
  // nothing may reach standard error, and a non-empty expectation is checked as a prefix by rfind
  // at position 0.
  for (const Case& c : cases) {
    if (c.file) std::ofstream(folder_.Path() + c.file) << c.content;
    const std::string store = folder_.Path() + c.store;
    ScopedEnv storeAt("QH_REGISTRY", store);
    ::testing::internal::CaptureStderr();
    const CString problem = qh::SettingsStoreProblem();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name << ": the caller says it";
    if (c.said.empty())
      EXPECT_EQ(problem.str(), "") << c.name;
    else
      EXPECT_EQ(problem.str().rfind("the settings store " + store + c.said, 0), 0u) << c.name << ": " << problem.str();
  }
}

TEST(RegistryPath, FollowsTheEnvironment) {
  // An empty QH_REGISTRY counts as unset, so the path comes from XDG_CONFIG_HOME followed by
  // "/quaverhouse/registry".
  ScopedEnv noExplicit("QH_REGISTRY", "");
  ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config");
  EXPECT_EQ(qh::RegistryStorePath(), "/somewhere/config/quaverhouse/registry");
  ScopedEnv explicitStore("QH_REGISTRY", "/tmp/x/registry");
  EXPECT_EQ(qh::RegistryStorePath(), "/tmp/x/registry");
}

class Profile : public Registry {
 protected:
  // Registry key and profile name together make the application key
  // Software\Tallowmere\Quaverhouse.
  Profile() {
    profile_.SetProfileName("Quaverhouse");
    profile_.SetRegistryKey("Tallowmere");
  }
  ProfileStore profile_;
};

TEST_F(Profile, ReadsDefaultsAndWritesUnderTheApplicationKey) {
  EXPECT_EQ(profile_.GetAppRegistryPath(), "Software\\Tallowmere\\Quaverhouse");
  EXPECT_EQ(profile_.GetProfileInt("Jukebox", "Port", 80), 80u);
  // An empty section means values kept directly under the application key, as the raw read further
  // on shows.
  EXPECT_EQ(profile_.GetProfileString("", "SongDbPath"), "");
  EXPECT_EQ(profile_.GetProfileString("Jukebox", "Skin", "Default"), "Default");

  EXPECT_TRUE(profile_.WriteProfileInt("Jukebox", "Port", 8080));
  // -5 is stored as a DWORD; it reads back as the UINT 4294967291, and casting that to int gives
  // -5 again.
  EXPECT_TRUE(profile_.WriteProfileInt("Jukebox", "Offset", -5));
  EXPECT_TRUE(profile_.WriteProfileString("", "SongDbPath", "C:\\Quaverhouse"));
  EXPECT_EQ(profile_.GetProfileInt("jukebox", "port", 80), 8080u);
  EXPECT_EQ(static_cast<int>(profile_.GetProfileInt("Jukebox", "Offset", 0)), -5);
  // A null section means the same as an empty one.
  EXPECT_EQ(profile_.GetProfileString(nullptr, "SongDbPath"), "C:\\Quaverhouse");

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tallowmere\\Quaverhouse", 0, KEY_READ, &key), ERROR_SUCCESS);
  char path[64];
  DWORD size = sizeof path, type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "SongDbPath", nullptr, &type, reinterpret_cast<LPBYTE>(path), &size), ERROR_SUCCESS);
  EXPECT_STREQ(path, "C:\\Quaverhouse");
  RegCloseKey(key);
}

TEST_F(Profile, AValueOfAnotherTypeReadsAsTheDefault) {
  // The text "81" is not read as a number, nor the number 3 as text: both reads give their
  // defaults.
  EXPECT_TRUE(profile_.WriteProfileString("Remote", "Port", "81"));
  EXPECT_TRUE(profile_.WriteProfileInt("Remote", "Name", 3));
  EXPECT_EQ(profile_.GetProfileInt("Remote", "Port", 80), 80u);
  EXPECT_EQ(profile_.GetProfileString("Remote", "Name", "none"), "none");
}

// However often the store is read and rewritten (a program's start reads it dozens of times), a line it
// cannot read and a value of the wrong type are each said once, with their line.
TEST_F(Profile, ASettingTheStoreCannotGiveIsSaidOnceWithItsLine) {
  std::ofstream(storePath_) << "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Quaverhouse\\Jukebox]\n"
                               "\"UploadMinFreeMB\"=dword:-5\n"
                               "\"ZoneCount\"=\"40\"\n"
                               "\"SkinName\"=dword:00000001\n";
  testing::internal::CaptureStderr();
  // Fifty rounds of reads, each followed by a write that rewrites the store, must still produce
  // just three lines on standard error.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(profile_.GetProfileInt("Jukebox", "UploadMinFreeMB", 1024), 1024u);
    EXPECT_EQ(profile_.GetProfileInt("Jukebox", "ZoneCount", 4), 4u);
    EXPECT_EQ(profile_.GetProfileString("Jukebox", "SkinName", "Classic"), "Classic");
    ASSERT_TRUE(profile_.WriteProfileInt("Jukebox", "Count", i));  // a rewrite moves the lines
  }
  std::istringstream said(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(said, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("registry: line 2 of " + storePath_ + " is neither a key nor a value", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\"UploadMinFreeMB\"=dword:-5"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("registry: line 3 of " + storePath_ + ", \"ZoneCount\"=\"40\" in [", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("is not a number"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("its default 4"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("registry: line 4 of " + storePath_ + ", \"SkinName\"=dword:00000001 in [", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("is not a text (in double quotes), so the setting has its default \"Classic\""), std::string::npos)
      << lines[2];
}

TEST_F(Profile, NullValueDeletesTheEntryAndNullEntryDeletesTheSection) {
  ASSERT_TRUE(profile_.WriteProfileInt("Recorder", "A", 1));
  ASSERT_TRUE(profile_.WriteProfileInt("Recorder", "B", 2));
  ASSERT_TRUE(profile_.WriteProfileString("", "SongDbPath", "C:\\Q"));
  // A null value deletes only that entry: A reads as the default -1 and B keeps 2.
  EXPECT_TRUE(profile_.WriteProfileString("Recorder", "A", nullptr));
  EXPECT_EQ(profile_.GetProfileInt("Recorder", "A", -1), static_cast<UINT>(-1));
  EXPECT_EQ(profile_.GetProfileInt("Recorder", "B", -1), 2u);
  // A null entry deletes the whole section.
  EXPECT_TRUE(profile_.WriteProfileString("Recorder", nullptr, nullptr));
  EXPECT_EQ(profile_.GetProfileInt("Recorder", "B", -1), static_cast<UINT>(-1));
  // An empty section with a null entry would name the application key itself: the call is refused
  // and SongDbPath stays.
  EXPECT_FALSE(profile_.WriteProfileString("", nullptr, nullptr));  // never the whole application key
  EXPECT_EQ(profile_.GetProfileString("", "SongDbPath"), "C:\\Q");
}

// Settings written together are stored in one change of the store, and read back each as written.
TEST_F(Profile, ChangesWrittenTogetherAreAllStored) {
  ASSERT_TRUE(profile_.WriteProfileInt("Jukebox", "TVOutput", 0));
  // The changes are collected first and stored by the one WriteProfileChanges call; TVOutput was
  // written as 0 beforehand, so reading 1 proves it was replaced.
  ProfileChanges changes;
  changes.SetInt("Jukebox", "TVOutput", 1);
  changes.SetString("Jukebox", "RandomPicPath", "D:\\Pictures");
  changes.SetInt("Remote", "SocketNumber", 14000);
  changes.SetString("", "SongDbPath", "E:\\Library");
  EXPECT_TRUE(profile_.WriteProfileChanges(changes));
  EXPECT_EQ(profile_.GetProfileInt("Jukebox", "TVOutput", 5), 1u);
  EXPECT_EQ(profile_.GetProfileString("Jukebox", "RandomPicPath"), "D:\\Pictures");
  EXPECT_EQ(profile_.GetProfileInt("Remote", "SocketNumber", 0), 14000u);
  EXPECT_EQ(profile_.GetProfileString("", "SongDbPath"), "E:\\Library");
  ProfileChanges nameless;
  nameless.SetInt("Jukebox", "", 1);
  // A change with an empty entry name makes the call fail.
  EXPECT_FALSE(profile_.WriteProfileChanges(nameless));
}

// The store on a full tmpfs: every kind of write is refused with the disk-full error, which the user's
// words name with the store; nothing of the store changes, and no partial copy is left beside it.
TEST_F(Profile, WritesOnAFullDiskFailSayWhyAndLeaveTheStoreAsItWas) {
  // These values are written before the disk fills, so the store has content to compare
  // afterwards.
  ASSERT_TRUE(profile_.WriteProfileInt("Jukebox", "CompressOnExit", 1));
  ASSERT_TRUE(profile_.WriteProfileString("Jukebox", "RandomPicPath", "D:\\Old"));
  qh::testing::FullSettingsDisk disk(folder_.Path() + "/small");
  // Mounting the small tmpfs needs root; otherwise the test is skipped.
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string before = disk.StoreText();
  ASSERT_NE(before.find("CompressOnExit"), std::string::npos);
  ProfileChanges changes;
  changes.SetInt("Jukebox", "CompressOnExit", 0);
  changes.SetString("Jukebox", "RandomPicPath", "D:\\New");
  const std::function<BOOL()> writes[] = {
      [&] { return profile_.WriteProfileChanges(changes); },
      [&] { return profile_.WriteProfileInt("Jukebox", "CompressOnExit", 0); },
      [&] { return profile_.WriteProfileString("Jukebox", "RandomPicPath", "D:\\New"); },
      [&] { return profile_.WriteProfileString("Jukebox", "RandomPicPath", nullptr); },
  };
  for (size_t index = 0; index < std::size(writes); ++index) {
    SCOPED_TRACE(index);
    // Clearing the last error first means ERROR_DISK_FULL must come from this write and not an
    // earlier call.
    SetLastError(0);
    EXPECT_FALSE(writes[index]());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  }
  EXPECT_EQ(qh::SettingsNotSavedText(ERROR_DISK_FULL),
            "The settings could not be saved in " + disk.StorePath() + ": the disk is full. They are as they were before.");
  // The store's text is the same as before, and the reads give the old values.
  EXPECT_EQ(disk.StoreText(), before);
  EXPECT_EQ(profile_.GetProfileInt("Jukebox", "CompressOnExit", 5), 1u);
  EXPECT_EQ(profile_.GetProfileString("Jukebox", "RandomPicPath"), "D:\\Old");
  // Only the store, its lock and the file named filler may be in the folder: no partial copy was
  // left beside the store.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() + "/small"))
    EXPECT_TRUE(entry.path().filename() == "registry" || entry.path().filename() == "registry.lock" ||
                entry.path().filename() == "filler")
        << entry.path();
}

TEST_F(Registry, ProfileWithoutRegistryKeyHasNoStore) {
  // Without SetRegistryKey the profile has no store: reads give their defaults, writes fail, and
  // no store file is created.
  ProfileStore profile;
  profile.SetProfileName("Quaverhouse");
  EXPECT_EQ(profile.GetProfileInt("Jukebox", "Port", 80), 80u);
  EXPECT_FALSE(profile.WriteProfileInt("Jukebox", "Port", 81));
  EXPECT_FALSE(std::filesystem::exists(storePath_));
}

}  // namespace
