// qhregsvr: registers an in-process server module in the registry store (or removes it with /u).
//   qhregsvr [/u] [/s] <module>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/ComRuntime.h"
#include "platform/core/Registry.h"

int main(int argc, char** argv) {
  bool unregister = false;
  bool silent = false;
  const char* module = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/u") == 0 || std::strcmp(argv[i], "-u") == 0) {
      unregister = true;
    } else if (std::strcmp(argv[i], "/s") == 0 || std::strcmp(argv[i], "-s") == 0) {
      silent = true;
    } else if (!module) {
      module = argv[i];
    } else {
      module = nullptr;
      break;
    }
  }
  if (!module) {
    std::fprintf(stderr, "usage: qhregsvr [/u] [/s] <module>\n");
    return 2;
  }
  HRESULT hr = ComRegisterServerModule(module, unregister);
  if (FAILED(hr)) {
    // A registration the store did not take carries the store's error: said in words.
    const bool storeError = ((static_cast<unsigned>(hr) >> 16) & 0x7FFF) == 7;
    const std::string reason =
        storeError ? std::string(": ") + qh::RegistryErrorText(static_cast<LONG>(hr & 0xFFFF)).GetString() : std::string();
    std::fprintf(stderr, "qhregsvr: %s of %s failed (0x%08X)%s\n", unregister ? "DllUnregisterServer" : "DllRegisterServer",
                 module, static_cast<unsigned>(hr), reason.c_str());
    return 1;
  }
  if (!silent) std::printf("qhregsvr: %s of %s succeeded\n", unregister ? "DllUnregisterServer" : "DllRegisterServer", module);
  return 0;
}
