#include "controller/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/Paths.h"

namespace {

std::string TemporaryOf(const std::string& hostPath) { return hostPath + ".new"; }

bool Failed(std::string* why, int error) {
  if (why) *why = error ? std::strerror(error) : "the file was written short";
  return false;
}

}  // namespace

bool RemoveLeftReplacement(const CString& path) {
  const std::string hostPath = qh::HostPathOf(path);
  return !hostPath.empty() && unlink(TemporaryOf(hostPath).c_str()) == 0;
}

bool ReplaceFileContent(const CString& path, const std::string& content, std::string* why) {
  std::string hostPath = qh::HostPathOf(path);
  if (hostPath.empty()) return Failed(why, ENOENT);
  std::string temporary = TemporaryOf(hostPath);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Failed(why, errno);
  size_t written = 0;
  int error = 0;
  while (written < content.size()) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    written += static_cast<size_t>(n);
  }
  bool ok = written == content.size();
  if (ok && fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporary.c_str());
    return Failed(why, error);
  }
  // The rename itself reaches the disk with its folder.
  std::string folder = hostPath.substr(0, hostPath.find_last_of('/') + 1);
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
