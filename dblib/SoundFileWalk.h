// The walk of an index run over a folder tree (the jukebox's and the recorder's alike): each folder's
// *.mp3 files, then its *.wav files, then its sub-folders the same way, depth first. A folder reached a
// second time (by device and inode: a link back up the tree) is not walked again, so the walk ends.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <utility>

#include "platform/core/CString.h"

class tSoundFileWalk {
 public:
  // Each sound file in the walk's order; false ends the walk there.
  using FileStep = std::function<bool(const CString& path, bool isMp3)>;
  // Each sub-folder, before it is walked (a second visit included); false ends the walk there.
  using FolderStep = std::function<bool(const CString& folder)>;
  // Each sound file the walk cannot take because code page 1252 cannot hold its name (a Japanese
  // name), with '?' for what it cannot hold, then each sub-folder it cannot walk for the same reason,
  // before the folder's files: the run says it is not taken.
  using UntakenStep = std::function<void(const CString& path)>;

  // False when a step ended the walk.
  bool Walk(const CString& folder, const FileStep& file, const FolderStep& subFolder = nullptr,
            const UntakenStep& untaken = nullptr);

  // How many sound files a walk of `folder` meets (with the files and folders it cannot take, one each),
  // `keepGoing` asked at each folder: the total a run's progress line counts against. Nothing when
  // `keepGoing` said no.
  static bool Count(const CString& folder, size_t& count, const std::function<bool()>& keepGoing);

 private:
  bool FirstVisit(const CString& folder);

  std::set<std::pair<dev_t, ino_t>> m_visited;
};
