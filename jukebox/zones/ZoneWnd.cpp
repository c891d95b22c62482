/*
 * Both local zone windows handle the plug-ins command alike: without a loaded graph they warn and
 * stop, otherwise they open the plug-in chain editor, then the filter properties.
 */
#include "jukebox/zones/ZoneWnd.h"

#include "jukebox/zones/ZoneTexts.h"
#include "platform/ui/MessageBox.h"

void RunLocalPluginsCommand(CStreamWindow& engine) {
  if (!engine.HasGraph()) {
    AfxMessageBox(StringTableText(IDS_ZONE_LOAD_SONG_FIRST), MB_ICONEXCLAMATION);
    return;
  }
  engine.EditPluginChain();
  engine.ShowFilterProperties();
}

void CZoneWnd::OnPluginsCommand() { RunLocalPluginsCommand(*this); }
void CTVZoneWnd::OnPluginsCommand() { RunLocalPluginsCommand(*this); }
