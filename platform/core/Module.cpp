/*
 * Finds the running program's folder by reading the /proc/self/exe link, as a host path or in the
 * system's path form.
 */
#include "platform/core/Module.h"

#include <unistd.h>

#include <vector>

#include "platform/core/Paths.h"

namespace qh {

std::string ProgramHostFolder() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // A failed read gives an empty folder, which ProgramFolder passes on unconverted.
  if (length <= 0) return {};
  return HostFolderOf(std::string_view(buffer.data(), static_cast<size_t>(length)));
}

std::string ProgramFolder() {
  std::string host = ProgramHostFolder();
  return host.empty() ? host : SystemPathFromHost(host);
}

}  // namespace qh
