/*
 * The code walks a folder tree depth first and hands each .mp3 and .wav file to one callback, with
 * a flag that says whether it is an MP3. Each sub-folder goes to a second callback before the walk
 * enters it. An optional third callback first receives the files and folders whose names Cp1252
 * cannot hold. Any callback that answers false ends the whole walk, and Walk then returns false.
 * The set of device and inode pairs makes a folder that is reached twice, through a link for
 * example, be walked once per tSoundFileWalk. Count builds a fresh walker for each call.
 */
#include "dblib/SoundFileWalk.h"

#include <sys/stat.h>

#include <vector>

#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"

namespace {

// Each entry of `folder` that matches `pattern` until `action` says stop; false then.
template <typename Action>
bool EachEntry(const CString& folder, const char* pattern, Action&& action) {
  // When no entry matches, the search handle is invalid and this counts as finishing, so the
  // result is true.
  const CString search(qh::JoinName(folder.view(), pattern));
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(search.GetString(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool goOn = true;
  do goOn = action(data);
  while (goOn && FindNextFile(find, &data));
  FindClose(find);
  return goOn;
}

}  // namespace

// A folder that has no host path or cannot be stat'ed counts as new, so it is still walked. The
// insert fails only for a device and inode pair already seen.
bool tSoundFileWalk::FirstVisit(const CString& folder) {
  struct stat info{};
  const std::string host = qh::HostPathOf(folder.GetString());
  if (host.empty() || stat(host.c_str(), &info) != 0) return true;
  return m_visited.insert({info.st_dev, info.st_ino}).second;
}

bool tSoundFileWalk::Walk(const CString& folder, const FileStep& file, const FolderStep& subFolder,
                          const UntakenStep& untaken) {
  if (!FirstVisit(folder)) return true;
  if (untaken) {
    // The sound files first, then the sub-folders, whose files the walk cannot reach.
    for (const char* pattern : {"*.mp3", "*.wav"})
      for (const qh::UnheldName& entry : qh::NamesCp1252CannotHold(folder.GetString(), pattern))
        if (!entry.folder) untaken(CString(qh::JoinName(folder.view(), entry.name)));
    for (const qh::UnheldName& entry : qh::NamesCp1252CannotHold(folder.GetString(), "*"))
      if (entry.folder) untaken(CString(qh::JoinName(folder.view(), entry.name)));
  }
  // All MP3 files come before all WAV files. Folders whose names match a pattern are skipped.
  for (const bool isMp3 : {true, false}) {
    const bool goOn = EachEntry(folder, isMp3 ? "*.mp3" : "*.wav", [&](const WIN32_FIND_DATA& entry) {
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return true;
      return file(CString(qh::JoinName(folder.view(), entry.cFileName)), isMp3);
    });
    if (!goOn) return false;
  }
  // Sub-folders are collected first, and their find handle is closed before any recursion, so only
  // one search handle is open at a time.
  std::vector<CString> subFolders;
  EachEntry(folder, "*.*", [&](const WIN32_FIND_DATA& entry) {
    const CString name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
      subFolders.push_back(CString(qh::JoinName(folder.view(), name.view())));
    return true;
  });
  for (const CString& sub : subFolders) {
    // A false answer from the folder callback stops the entire walk, not just that sub-folder.
    if (subFolder && !subFolder(sub)) return false;
    if (!Walk(sub, file, subFolder, untaken)) return false;
  }
  return true;
}

// count is reset before keepGoing is first asked. Untaken files and folders each add one, so two
// MP3s, one WAV and one untaken name give 4. keepGoing is checked once at the start and again
// before each sub-folder.
bool tSoundFileWalk::Count(const CString& folder, size_t& count, const std::function<bool()>& keepGoing) {
  count = 0;
  tSoundFileWalk walk;
  return keepGoing() && walk.Walk(
                            folder,
                            [&](const CString&, bool) {
                              ++count;
                              return true;
                            },
                            [&](const CString&) { return keepGoing(); }, [&](const CString&) { ++count; });
}
