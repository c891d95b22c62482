// What the control port reads of the jukebox application: its log, its library, the settings of the
// port and of the zones, the program's identity, the zone windows and the chooser open on screen. The
// application implements it and installs it for as long as it exists; the control port and its actions
// call nothing else of the application.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CDialog;
class CWnd;
class tQHDb;
class tStorage;

class CControlPortServices {
 public:
  virtual ~CControlPortServices() = default;

  // ---- Log ----
  // Logged when ErrorLog is on, and a message box when ErrorMessageBox is on; returns 1.
  virtual int LogEvent(const CString& severity, const CString& source, const CString& text) = 0;
  // To the log writer only; never a box.
  virtual void WriteErrorLog(const CString& severity, const CString& source, const CString& text) = 0;
  // A failure the jukebox cannot run on: `text` logged ("S") and said on standard error with `remedy`
  // after it, the jukebox stops in order and the program ends with `exitCode`.
  virtual void StopOnFailure(const CString& source, const CString& text, const CString& remedy, int exitCode) = 0;

  // ---- Library (owned by the application for the whole run) ----
  virtual tQHDb* GetSongDatabase() = 0;
  virtual tStorage* GetStorageManager() = 0;

  // ---- Settings and identity ----
  virtual CString GetStartDirectory() const = 0;
  virtual int GetServerPort() const = 0;
  virtual CString GetUploadPath() const = 0;
  // The free space, in bytes, that uploads must leave on the disk of the upload folder (0: none).
  virtual ULONGLONG GetUploadFreeSpaceFloor() const = 0;
  virtual CString GetProgramFileName() const = 0;
  virtual CString GetVersionText() const = 0;  // "%d.%d.%d" of the file version
  virtual CString GetAuthor() const = 0;

  // ---- Zones ----
  // The configured zones and their descriptions (empty for an index that is not a configured one).
  virtual int GetZoneCount() const = 0;
  virtual void GetZoneDesc(int index, CString& text) const = 0;
  // The window of zone `index` (0 to jukebox::kMaxZones - 1), or nullptr where there is none.
  virtual CWnd* GetZoneWindow(int index) = 0;
  // The chooser a zone window runs modally, or nullptr; actions are forwarded to it meanwhile.
  virtual CDialog* GetModalDialog() const = 0;
};

// The application's services for the control port; nullptr while there is no application.
CControlPortServices* ControlPortServices();
// Installs them (nullptr removes them); returns the previous ones.
CControlPortServices* SetControlPortServices(CControlPortServices* services);
