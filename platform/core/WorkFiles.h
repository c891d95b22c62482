// Work files: what a program writes under a name of its own before the result takes its final name.
// A program ended by kill -9 leaves them behind; each program removes the ones it names itself on its
// next run. A work file carries the id of the process that made it, and is removed only when that
// process has ended, so a file another running program still writes is never touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

// The hidden name beside `hostTarget` that a copy is written under before it takes the target's name:
// "<folder>/.<name>.qhcopy-<pid>-<random>".
std::string CopyWorkName(const std::string& hostTarget);

// A copy's work file as found in a folder listing: the final name it was made for and its maker.
struct CopyWorkFile {
  std::string targetName;  // the name in the same folder
  int pid = 0;
};
// True when `name` (a name without folder) has the form of CopyWorkName.
bool ParseCopyWorkName(const std::string& name, CopyWorkFile& parsed);

// True when no process `pid` runs any more (pid 0 and the calling process itself never have ended).
bool ProcessHasEnded(int pid);

// The copy work files in `hostFolder` whose maker has ended, as host paths (not recursive).
std::vector<std::string> EndedCopyWorkFiles(const std::string& hostFolder);

// True when `hostPath` is a symbolic link to a file that is not there (a share not mounted). A store
// read through such a link was not read: it is no missing store, and a new one must not replace the
// link. The words for it: kDanglingLinkText.
bool IsDanglingLink(const std::string& hostPath);
inline constexpr const char kDanglingLinkText[] = "it is a link to a file that is not there";

// Rewrites the file at `hostPath` whole, so that a reader, or the next start after a crash, finds the
// old content or the new, never a part: the content goes to `workPath` (the caller's work name beside
// it), is flushed to the disk and renamed over the file, and the folder is flushed so that the rename
// lasts. 0, or the errno of the step that failed (ENOSPC for a write that took nothing): the file is
// then as it was and the work file is gone.
int ReplaceFileWhole(const std::string& hostPath, const std::string& workPath, std::string_view content,
                     unsigned mode);

// Removes the files in `hostFolder` whose name starts with `prefix` and whose process id, read at once
// after the prefix, belongs to an ended process ("registry.tmp." + pid). The number removed.
int RemoveEndedWorkFiles(const std::string& hostFolder, const std::string& prefix);

}  // namespace qh
