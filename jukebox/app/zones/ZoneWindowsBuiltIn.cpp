// The program's kit: the four zone window classes behind the application's kit.
#include "jukebox/app/ZoneWindowKit.h"
#include "jukebox/zones/ZoneWnd.h"

namespace {

// dynamic_cast returns null for a window not derived from CPlayerBase. Every method below then
// does nothing or returns 0, false or FALSE.
CPlayerBase* PlayerOf(CWnd* zone) { return dynamic_cast<CPlayerBase*>(zone); }

class BuiltInZoneWindows : public CZoneWindowKit {
 public:
  // Picks one of four classes from two flags. Exstreamer with TV gives CTVXSZoneWnd, exstreamer
  // alone gives CXSZoneWnd, TV alone gives CTVZoneWnd, and neither gives CZoneWnd. The static_cast
  // gives both arms the common CWnd* type.
  CWnd* Construct(bool tvLayout, bool exstreamer) override {
    if (exstreamer) return tvLayout ? static_cast<CWnd*>(new CTVXSZoneWnd) : new CXSZoneWnd;
    return tvLayout ? static_cast<CWnd*>(new CTVZoneWnd) : new CZoneWnd;
  }
  void Configure(CWnd* zone, int streamNumber, const CString& description, const CString& device) override {
    if (CPlayerBase* player = PlayerOf(zone)) {
      player->SetStreamNumber(streamNumber);
      player->SetStreamName(description);
      player->SetDeviceName(device);
    }
  }
  // The zone is deleted through its CWnd pointer. The object must have come from Construct.
  void Delete(CWnd* zone) override { delete zone; }
  LONG GetCurrentSongId(CWnd* zone) override {
    CPlayerBase* player = PlayerOf(zone);
    return player ? player->GetCurrentSongId() : 0;
  }
  bool IsExstreamer(CWnd* zone) override {
    CPlayerBase* player = PlayerOf(zone);
    return player && player->IsExstreamer();
  }
  // The set is cleared first, so a window that is not a player hands back an empty set.
  void GetStateMap(CWnd* zone, std::set<LONG>& sources) override {
    sources.clear();
    if (CPlayerBase* player = PlayerOf(zone)) player->GetStateMap(sources);
  }
  void SetStateMap(CWnd* zone, const std::set<LONG>& sources) override {
    if (CPlayerBase* player = PlayerOf(zone)) player->SetStateMap(sources);
  }
  BOOL Shutdown(CWnd* zone, CWnd* notify) override {
    CPlayerBase* player = PlayerOf(zone);
    return player ? player->Shutdown(notify) : FALSE;
  }
  void SetStatusText(CWnd* zone, const CString& text) override {
    if (CPlayerBase* player = PlayerOf(zone)) player->SetStatusText(text);
  }
  // Recomputes the uptime and storage totals, then repaints without erasing the background.
  void RefreshTotals(CWnd* zone) override {
    if (CPlayerBase* player = PlayerOf(zone)) {
      player->StampStartTime();
      player->Invalidate(FALSE);
    }
  }
  void ShowStoredSong(CWnd* zone, LONG songId) override {
    if (CPlayerBase* player = PlayerOf(zone)) player->ShowStoredSong(songId);
  }
};

}  // namespace

// A function-local static gives one kit per process, built on the first call.
CZoneWindowKit& BuiltInZoneWindowKit() {
  static BuiltInZoneWindows kit;
  return kit;
}
