/*
 * Hands out a test's replacement zone window kit while one is set, else the build's own, and
 * recognises Exstreamer devices by their name prefix.
 */
#include "jukebox/app/ZoneWindowKit.h"

#include <cstring>

CZoneWindowKit& BuiltInZoneWindowKit();  // zones/ZoneWindowsBuiltIn.cpp

namespace {
CZoneWindowKit* g_replacement = nullptr;
}

CZoneWindowKit& ZoneWindowKit() { return g_replacement ? *g_replacement : BuiltInZoneWindowKit(); }

CZoneWindowKit* SetZoneWindowKit(CZoneWindowKit* kit) {
  CZoneWindowKit* previous = g_replacement;
  g_replacement = kit;
  return previous;
}

bool IsExstreamerDevice(const CString& device) {
  // The length check needs at least one character after the prefix, so "__XS:" alone is not an
  // Exstreamer device.
  return device.GetLength() > 5 && std::strncmp(device.GetString(), "__XS:", 5) == 0;
}
