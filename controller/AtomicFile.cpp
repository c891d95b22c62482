/*
 * Rewrites a file whole through qh::ReplaceFileWhole, using the host form of the path with ".new"
 * added as the temporary file; a path with no host form fails as ENOENT.
 */
#include "controller/AtomicFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Paths.h"
#include "platform/core/WorkFiles.h"

namespace {

std::string TemporaryOf(const std::string& hostPath) { return hostPath + ".new"; }

bool Failed(std::string* why, int error) {
  if (why) *why = std::strerror(error);
  return false;
}

}  // namespace

bool RemoveLeftReplacement(const CString& path) {
  const std::string hostPath = qh::HostPathOf(path);
  // False also when no temporary file was there, since unlink then fails.
  return !hostPath.empty() && unlink(TemporaryOf(hostPath).c_str()) == 0;
}

bool ReplaceFileContent(const CString& path, const std::string& content, std::string* why) {
  const std::string hostPath = qh::HostPathOf(path);
  if (hostPath.empty()) return Failed(why, ENOENT);
  const int error = qh::ReplaceFileWhole(hostPath, TemporaryOf(hostPath), content, 0644);
  return error == 0 || Failed(why, error);
}
