/*
 * Writes a file whole through a hidden work file beside it, and clears away work files left behind
 * by processes that have ended. CopyWorkName names the work file after the target, the writing
 * process's id and a random tag. ReplaceFileWhole then writes, syncs and renames it over the
 * target. Later, ParseCopyWorkName reads the id back from such names, so EndedCopyWorkFiles and
 * RemoveEndedWorkFiles can find the files whose process no longer runs.
 */
#include "platform/core/WorkFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/core/Paths.h"

namespace qh {

namespace {

// Found with rfind, so a target name that itself contains the marker still parses at its last
// occurrence.
constexpr const char kCopyMarker[] = ".qhcopy-";

std::string NamePart(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The decimal process id at the start of `text`; 0 when there is none.
int LeadingPid(const std::string& text, size_t* used = nullptr) {
  size_t digits = 0;
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (used) *used = digits;
  // "1234-ab" gives 1234 with 4 digits used.
  return digits == 0 ? 0 : std::atoi(text.substr(0, digits).c_str());
}

template <typename Each>
void ForEachName(const std::string& hostFolder, Each&& each) {
  DIR* folder = opendir(hostFolder.c_str());
  if (folder == nullptr) return;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  closedir(folder);
}

}  // namespace

std::string CopyWorkName(const std::string& hostTarget) {
  // Each thread seeds its own generator once, which makes two names from the same process unlikely
  // to collide.
  static thread_local std::mt19937 generator(std::random_device{}());
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "%s%d-%08x", kCopyMarker, static_cast<int>(getpid()),
                static_cast<unsigned>(generator()));
  // Target "/m/a.txt", process 42: "/m/.a.txt.qhcopy-42-" followed by 8 hex digits.
  return HostFolderOf(hostTarget) + "/." + NamePart(hostTarget) + suffix;
}

bool ParseCopyWorkName(const std::string& name, CopyWorkFile& parsed) {
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t marker = name.rfind(kCopyMarker);
  // The marker must sit at index 2 or later, so the target name keeps at least one character.
  if (marker == std::string::npos || marker < 2) return false;
  size_t used = 0;
  const std::string rest = name.substr(marker + sizeof kCopyMarker - 1);
  const int pid = LeadingPid(rest, &used);
  // The id must be followed by '-'; the random part after it is not checked.
  if (pid <= 0 || used >= rest.size() || rest[used] != '-') return false;
  parsed.targetName = name.substr(1, marker - 1);
  parsed.pid = pid;
  return true;
}

bool ProcessHasEnded(int pid) {
  if (pid <= 0 || pid == static_cast<int>(getpid())) return false;
  // An existing process we may not signal fails with EPERM rather than ESRCH, so it does not count
  // as ended.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

std::vector<std::string> EndedCopyWorkFiles(const std::string& hostFolder) {
  std::vector<std::string> found;
  ForEachName(hostFolder, [&](const std::string& name) {
    CopyWorkFile parsed;
    if (ParseCopyWorkName(name, parsed) && ProcessHasEnded(parsed.pid)) found.push_back(hostFolder + "/" + name);
  });
  return found;
}

int RemoveEndedWorkFiles(const std::string& hostFolder, const std::string& prefix) {
  std::vector<std::string> ended;
  ForEachName(hostFolder, [&](const std::string& name) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return;
    size_t used = 0;
    const int pid = LeadingPid(name.substr(prefix.size()), &used);
    if (used > 0 && ProcessHasEnded(pid)) ended.push_back(hostFolder + "/" + name);
  });
  int removed = 0;
  for (const std::string& path : ended)
    if (unlink(path.c_str()) == 0) ++removed;
  return removed;
}

bool IsDanglingLink(const std::string& hostPath) {
  struct stat link {};
  struct stat target {};
  // lstat looks at the link itself, stat at its target.
  return lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && stat(hostPath.c_str(), &target) != 0;
}

int ReplaceFileWhole(const std::string& hostPath, const std::string& workPath, std::string_view content,
                     unsigned mode) {
  const int fd = open(workPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errno;
  size_t written = 0;
  int error = 0;
  while (written < content.size()) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes is reported as ENOSPC rather than retried forever.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // Synced before the rename, so the target never names content that has not reached the disk.
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(workPath.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error) {
    // On any error the work file is removed and the target stays untouched.
    unlink(workPath.c_str());
    return error;
  }
  // The rename itself reaches the disk with its folder.
  const int folder = open(HostFolderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    // A failure to sync the folder is ignored, and the call still returns 0.
    fsync(folder);
    close(folder);
  }
  return 0;
}

}  // namespace qh
