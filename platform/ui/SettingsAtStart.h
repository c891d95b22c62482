// The settings store as every program of the system meets it at start-up: asked before the first
// setting is read, since a store that cannot be read gives every setting its default (the library's
// folder none, the ports their defaults) and the failure would be said as something else.
#pragma once

namespace qh::ui {

// False when the store cannot give the program its settings (qh::SettingsStoreProblem): the problem is
// reported as the failed start and shown in a stop box. The box is the jukebox's too: whether it shows
// boxes is a setting, and a store without settings has them on.
bool SettingsStoreReadableAtStart();

}  // namespace qh::ui
