// The project's devices: "\config\project.xml" read into a map of device descriptions by device
// number, each with the actions of its "\sysdevices\<uid>.xml"; each device's service program started
// with its device number. The outbound connection that reaches each device is the action client's
// (CDeviceConnections).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "netlib/DeviceDescription.h"
#include "platform/core/CString.h"
#include "platform/core/Sync.h"

class CControllerLog;
class CClientSocketManager;

class CProjectDevices {
 public:
  static constexpr DWORD kServiceSettleMs = 3000;

  CProjectDevices() = default;
  CProjectDevices(const CProjectDevices&) = delete;
  CProjectDevices& operator=(const CProjectDevices&) = delete;
  ~CProjectDevices();

  // Reads start directory + "\config\project.xml"; the number of devices read (0 on a lock time-out).
  LONG ReadProjectX(const CString& startDirectory, CControllerLog& log);
  // Starts every device's service program as "<program> <device number>" from the start directory.
  // Each is watched for kServiceSettleMs: one that ends in that time with a code other than 0 counts as
  // failed (logged and said on standard error), never as started. One still running then is started,
  // and stays watched by CheckSvcPrograms.
  LONG StartSvcPrograms(const CString& startDirectory, CControllerLog& log, LONG& failed);
  // The started service programs that ended since the last call: one that ended with a code other than
  // 0 is logged and said on standard error as not running (a loaded machine can make a failing start
  // outlast the settle time); one that ended with 0 did its work. The number that ended so.
  LONG CheckSvcPrograms(CControllerLog& log);
  bool WatchesSvcPrograms() const { return !m_watched.empty(); }
  CDeviceDescription* GetSelectedDevice(DWORD deviceNumber, CControllerLog& log);
  BOOL BeginDeviceEnum();
  CDeviceDescription* GetNextDevice();
  LONG GetDevicesRead() const { return m_devicesRead; }

  // Ends every outbound connection, then forgets the devices.
  void ClearDeviceMaps(CClientSocketManager& clients);

 private:
  static bool EndedAtOnce(HANDLE process, DWORD& code);
  struct WatchedProgram {
    CString program;
    HANDLE process;
  };
  std::vector<WatchedProgram> m_watched;
  CCriticalSection m_lock;
  std::map<DWORD, std::unique_ptr<CDeviceDescription>> m_devices;
  std::map<DWORD, std::unique_ptr<CDeviceDescription>>::iterator m_cursor = m_devices.end();
  LONG m_devicesRead = 0;
};
