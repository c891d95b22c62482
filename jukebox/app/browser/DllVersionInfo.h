// The version record the web-browser component's DllGetVersion fills, and the form of that function:
// one layout for the component (ShellBrowserVersion.cpp) and the jukebox that loads it by name.
#pragma once

#include <cstdint>

struct DllVersionInfo {
  std::uint32_t cbSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformID;
};

// Returns 0 when it filled the record, a negative HRESULT otherwise.
using DllGetVersionProc = std::int32_t (*)(DllVersionInfo* info);
