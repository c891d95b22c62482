/*
 * Keeps the installed port factory in a function-local static, so it exists on first use whatever
 * the order of static initialisation.
 */
#include "jukebox/services/RemotePort.h"

namespace {
RemotePortFactory& Installed() {
  static RemotePortFactory factory;
  return factory;
}
}  // namespace

RemotePortFactory SetRemotePortFactory(RemotePortFactory factory) {
  // The moved-from factory is left valid but unspecified; the next line overwrites it.
  RemotePortFactory previous = std::move(Installed());
  Installed() = std::move(factory);
  return previous;
}

const RemotePortFactory& GetRemotePortFactory() { return Installed(); }
