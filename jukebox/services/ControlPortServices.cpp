/*
 * Keeps the installed control port services in one atomic pointer; installing swaps it in and
 * returns the previous one.
 */
#include "jukebox/services/ControlPortServices.h"

#include <atomic>

namespace {
std::atomic<CControlPortServices*> installedServices{nullptr};
}  // namespace

CControlPortServices* ControlPortServices() { return installedServices.load(); }

CControlPortServices* SetControlPortServices(CControlPortServices* services) {
  return installedServices.exchange(services);
}
