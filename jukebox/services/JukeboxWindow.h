// What the control port asks of the main window: the window its notices and queue messages are posted
// to, the zones on show and the current one, the received-upload count, the orderly shut-down and whether a
// run over the library's files goes. The
// main window implements it; the control port never sees the window's class.
#pragma once

#include "platform/core/CString.h"

class CWnd;

class CJukeboxWindow {
 public:
  // What the jukebox answers a request, and tells its user, that comes while it walks song files.
  static constexpr const char* kLibraryRunText = "The jukebox is indexing or importing songs; try again when it is done";

  // The window itself: the server's and the connections' notices and the action queue's messages
  // (jukebox/services/JukeboxMessages.h) are posted to it.
  virtual CWnd& Window() = 0;
  // The zones on show, and the one selected, 0-based.
  virtual int GetZoneCount() const = 0;
  virtual int GetCurrentZone() const = 0;
  // Makes `zone` the current index without showing it (the channel keys do, then select it: a zone
  // whose button is disabled stays current but hidden).
  virtual void SetCurrentZone(int zone) = 0;
  virtual void SelectZone(int zone) = 0;
  // One more upload was received; returns how many have been since the last merge.
  virtual int NoteUploadReceived() = 0;
  // Shows `text` in the status line of zone `zone`'s window, when that zone has one.
  virtual void ShowZoneStatus(int zone, const CString& text) = 0;
  // Shuts the jukebox down as its own shut-down does (SvcShutdown).
  virtual void ShutdownServer() = 0;
  // True while the window thread walks song files (an import, an index run, an upload merge): the
  // port's messages are served between files then, and every action is refused rather than run.
  virtual bool LibraryRunUnderWay() const = 0;

 protected:
  ~CJukeboxWindow() = default;
};
