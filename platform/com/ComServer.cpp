/*
 * Writes and removes the registry-store entries through which an in-process server's classes and
 * type libraries are found, and finds the module file that holds a given function. Each register
 * or unregister call clears the last error, runs its store writes or deletes as one short-circuit
 * chain, and hands the chain's result to outcome, which turns any error the store set into the
 * returned HRESULT.
 */
#include "platform/com/ComServer.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/com/ComRegistryKeys.h"
#include "platform/core/Paths.h"

std::string ComModulePathOf(const void* anyFunctionOfIt) {
  Dl_info info{};
  // Asks the dynamic loader which loaded object holds the address, giving an empty text when none
  // does or it has no file name; realpath makes the name absolute where it can, and the loader's
  // own name is kept where it cannot.
  if (!dladdr(anyFunctionOfIt, &info) || !info.dli_fname) return std::string();
  char* absolute = realpath(info.dli_fname, nullptr);
  std::string host = absolute ? absolute : info.dli_fname;
  std::free(absolute);
  return qh::SystemPathFromHost(host);
}

namespace {

// Sets the ProgID key's default value to the description and its CLSID subkey to the class id
// text; the second write runs only if the first succeeded.
bool writeProgId(const char* progId, const ComClassRegistration& registration, const std::string& clsidText) {
  return ComWriteClassesRootText(progId, "", registration.description) &&
         ComWriteClassesRootText((std::string(progId) + "\\CLSID").c_str(), "", clsidText);
}

std::string classKey(const GUID& clsid) { return "CLSID\\" + ComGuidText(clsid); }

std::string typeLibKey(const GUID& libid) { return "TypeLib\\" + ComGuidText(libid); }

// A failure the store reported carries its error out of the module (whose last error the program that
// loaded it cannot read), so the program can say why: a full disk, a store it may not write.
HRESULT outcome(bool ok, HRESULT failure) {
  if (ok) return S_OK;
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : failure;
}

}  // namespace

HRESULT ComRegisterClass(const ComClassRegistration& registration) {
  // Without a module path the store is left untouched.
  if (registration.modulePath.empty()) return SELFREG_E_CLASS;
  const std::string clsidText = ComGuidText(registration.clsid);
  const std::string key = classKey(registration.clsid);
  // Cleared first so that outcome can tell an error the store set from a failure that set none.
  SetLastError(ERROR_SUCCESS);
  // The class key is rewritten whole; the CLSID key above it is shared by every class and stays.
  bool ok = ComDeleteClassesRootTree(key.c_str()) && writeProgId(registration.progId, registration, clsidText) &&
            writeProgId(registration.versionIndependentProgId, registration, clsidText) &&
            ComWriteClassesRootText(key.c_str(), "", registration.description) &&
            ComWriteClassesRootText((key + "\\ProgID").c_str(), "", registration.progId) &&
            ComWriteClassesRootText((key + "\\VersionIndependentProgID").c_str(), "",
                                    registration.versionIndependentProgId) &&
            ComWriteClassesRootText((key + "\\InprocServer32").c_str(), "", registration.modulePath) &&
            ComWriteClassesRootText((key + "\\InprocServer32").c_str(), "ThreadingModel", registration.threadingModel);
  return outcome(ok, SELFREG_E_CLASS);
}

HRESULT ComUnregisterClass(const ComClassRegistration& registration) {
  // Each delete runs only after the one before it succeeded, so a failure leaves the later keys in
  // place.
  SetLastError(ERROR_SUCCESS);
  bool ok = ComDeleteClassesRootTree(registration.progId) &&
            ComDeleteClassesRootTree(registration.versionIndependentProgId) &&
            ComDeleteClassesRootTree(classKey(registration.clsid).c_str());
  return outcome(ok, SELFREG_E_CLASS);
}

HRESULT ComRegisterTypeLib(const ComTypeLibRegistration& registration) {
  // Keys nest as TypeLib\{libid}\version, with the module path under that key's 0\linux subkey.
  const std::string key = typeLibKey(registration.libid) + "\\" + registration.version;
  SetLastError(ERROR_SUCCESS);
  bool ok = ComWriteClassesRootText(key.c_str(), "", registration.helpText) &&
            ComWriteClassesRootText((key + "\\0\\linux").c_str(), "", registration.modulePath);
  return outcome(ok, SELFREG_E_TYPELIB);
}

HRESULT ComUnregisterTypeLib(const ComTypeLibRegistration& registration) {
  SetLastError(ERROR_SUCCESS);
  // Removes the whole TypeLib\{libid} tree, so every version of the library goes, not only
  // registration.version.
  return outcome(ComDeleteClassesRootTree(typeLibKey(registration.libid).c_str()), SELFREG_E_TYPELIB);
}
