/*
 * Provides LoadLibrary, GetProcAddress and FreeLibrary over dlopen, dlsym and dlclose; a module
 * handle is the dlopen handle itself, cast. A bare name ending in ".dll" or ".DLL" becomes a
 * lower-cased ".so" name, tried in each search folder in turn. Any other name goes to dlopen
 * unchanged. Failures set the last error and return null or FALSE.
 */
#include "platform/core/DynamicLibrary.h"

#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/core/Module.h"
#include "platform/core/Paths.h"

namespace {

// "ShDocVw.DLL" becomes "shdocvw.so". The size check leaves a bare ".dll" as ".dll.so".
std::string SharedObjectName(const std::string& name) {
  std::string base = AsciiLower(qh::NameOf(name));
  if (base.size() > 4 && base.ends_with(".dll")) base.resize(base.size() - 4);
  return base + ".so";
}

// The program's own folder comes first, then the QH_LIBRARY_PATH entries in order, with empty
// entries skipped: "a::b:" adds a and b.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  const std::string own = qh::ProgramHostFolder();
  if (!own.empty()) folders.push_back(own);
  if (const char* extra = std::getenv("QH_LIBRARY_PATH")) {
    std::string list = extra;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return folders;
}

// Only slash-free names with exactly ".dll" or ".DLL" count; "x.Dll" goes to dlopen as it stands.
bool IsSystemName(const std::string& name) {
  return name.size() > 4 && name.find('/') == std::string::npos &&
         (name.compare(name.size() - 4, 4, ".dll") == 0 || name.compare(name.size() - 4, 4, ".DLL") == 0);
}

}  // namespace

HMODULE LoadLibrary(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string name = fileName;
  void* handle = nullptr;
  if (IsSystemName(name)) {
    const std::string object = SharedObjectName(name);
    for (const std::string& folder : SearchFolders()) {
      // RTLD_NOW binds every symbol at load time, so a missing dependency fails here rather than
      // on a later call.
      handle = dlopen((folder + "/" + object).c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
    }
  } else {
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle) {
    // The loader says why only in its text: a library that cannot be opened for the open-file limit
    // is there, and must not be taken for a missing one.
    const char* why = dlerror();
    // Matches the host's own text for EMFILE inside the loader's message.
    const bool noDescriptor = why && std::strstr(why, std::strerror(EMFILE)) != nullptr;
    SetLastError(noDescriptor ? ERROR_TOO_MANY_OPEN_FILES : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(reinterpret_cast<void*>(module), procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}
