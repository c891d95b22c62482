/*
 * Reads, writes and deletes text values under HKEY_CLASSES_ROOT, and converts GUIDs to and from
 * their braced text. The writes judge success through RegistryWriteSucceeded. The delete walks the
 * tree depth first, because RegDeleteKey removes a key only once it has no subkeys.
 */
#include "platform/com/ComRegistryKeys.h"

#include <vector>

#include "platform/core/Guid.h"
#include "platform/core/Registry.h"

bool ComReadClassesRootText(const char* subKey, std::string* text) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query only sizes the value and checks that it is REG_SZ; the buffer gets one extra
  // zero byte so the text is terminated even when the stored data lacks a terminator.
  bool ok = RegQueryValueEx(key, "", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
  if (ok) {
    std::vector<BYTE> data(size + 1, 0);
    ok = RegQueryValueEx(key, "", nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    if (ok) text->assign(reinterpret_cast<const char*>(data.data()));
  }
  RegCloseKey(key);
  return ok;
}

bool ComWriteClassesRootText(const char* subKey, const char* valueName, const std::string& text) {
  HKEY key = nullptr;
  const LONG created =
      RegCreateKeyEx(HKEY_CLASSES_ROOT, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (!qh::RegistryWriteSucceeded(created)) return false;
  const LONG set = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
  return qh::RegistryWriteSucceeded(set);
}

bool ComDeleteClassesRootTree(const char* subKey) {
  HKEY key = nullptr;
  LONG opened = RegOpenKeyEx(HKEY_CLASSES_ROOT, subKey, 0, KEY_READ, &key);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (!qh::RegistryWriteSucceeded(opened)) return false;
  // Collect the children first: deleting while enumerating would shift the indexes.
  std::vector<std::string> children;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name, nameSize);
  }
  RegCloseKey(key);
  bool ok = true;
  // ok is combined after the recursive call, so every child is tried even after one of them fails.
  for (const auto& child : children) ok = ComDeleteClassesRootTree((std::string(subKey) + "\\" + child).c_str()) && ok;
  LONG deleted = RegDeleteKey(HKEY_CLASSES_ROOT, subKey);
  // A key that is already gone counts as deleted.
  return qh::RegistryWriteSucceeded(deleted == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : deleted) && ok;
}

std::string ComGuidText(const GUID& guid) {
  char text[kGuidTextSize];
  StringFromGUID2(guid, text, kGuidTextSize);
  return text;
}

bool ComGuidFromText(const char* text, GUID* guid) { return text && guid && SUCCEEDED(CLSIDFromString(text, guid)); }
