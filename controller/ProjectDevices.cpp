/*
 * Loads the project's device list from its XML file into a map keyed by device number, and manages
 * each device's service program from start to end. ReadProjectX fills the map, and
 * StartSvcPrograms then walks it to launch one program per device. Programs still running after
 * the settle wait go into a watch list that CheckSvcPrograms polls and the destructor closes.
 * Lookups, project reads and ClearDeviceMaps share one critical section. BeginDeviceEnum and
 * GetNextDevice share a cursor that walks the map in ascending device-number order.
 */
#include "controller/ProjectDevices.h"

#include <cstdio>

#include "controller/ControllerLog.h"
#include "netlib/ClientSocketManager.h"
#include "platform/core/CrtNumbers.h"
#include "platform/core/Process.h"
#include "platform/xml/XmlDom.h"

// Only the handles of programs still watched are closed; closing a handle does not end the
// process.
CProjectDevices::~CProjectDevices() {
  for (const WatchedProgram& watched : m_watched) CloseHandle(watched.process);
}

namespace {

struct ProjectFields {
  CString number, name, description, uid, address, port, parameters;
};

// Only the seven known child tags are kept and others are ignored; a repeated tag keeps its last
// text, and a missing one stays empty.
ProjectFields ReadFields(const IXMLDOMNode& device) {
  ProjectFields fields;
  IXMLDOMNodeList children = device.childNodes();
  for (long i = 0; i < children.length(); ++i) {
    IXMLDOMNode child = children.item(i);
    CString name = child.nodeName();
    if (name == "DEVNUM") fields.number = child.text();
    else if (name == "DEVNAME") fields.name = child.text();
    else if (name == "DEVDESC") fields.description = child.text();
    else if (name == "DEVUID") fields.uid = child.text();
    else if (name == "SVCADDRESS") fields.address = child.text();
    else if (name == "SVCPORT") fields.port = child.text();
    else if (name == "CONNECTIONPARMS") fields.parameters = child.text();
  }
  return fields;
}

}  // namespace

LONG CProjectDevices::ReadProjectX(const CString& startDirectory, CControllerLog& log) {
  CSingleLock lock(&m_lock);
  // A lock time-out answers 0 rather than the running count.
  if (!lock.Lock(qh::kDeviceLockTimeout)) return 0;
  CString path = startDirectory + "\\config\\project.xml";
  try {
    DOMDocument document;
    if (!document.load(path)) {
      log.WriteLog("ReadProjectX: Error loading project file " + path);
      // m_devicesRead is not reset here, so every return gives the total over all calls.
      return m_devicesRead;
    }
    IXMLDOMNodeList devices = document.getElementsByTagName("device");
    if (devices.length() == 0) {
      log.WriteLog("ReadProjectX: Could not find any device tags in project file");
      return m_devicesRead;
    }
    for (long i = 0; i < devices.length(); ++i) {
      IXMLDOMNode node = devices.item(i);
      if (!node) {
        log.WriteLog("ReadProjectX: Error getting node from project file");
        // A missing node stops the loop; the devices already placed in the map stay.
        break;
      }
      ProjectFields fields = ReadFields(node);
      auto device = std::make_unique<CDeviceDescription>();
      auto number = static_cast<DWORD>(qh_atol(fields.number));
      device->SetProjectInfo(static_cast<LONG>(number), fields.name, fields.description, fields.uid, fields.address,
                             qh_atoi(fields.port), fields.parameters);
      if (m_devices.count(number)) {
        // The number as written: one too large for a device number reads as another one.
        log.WriteLog("Duplicate device numbers detected (DeviceID " + fields.number +
                     "). Check your project.xml file.");
        // The description built above is dropped by continue, so the first device with a number
        // wins.
        continue;
      }
      ++m_devicesRead;
      device->AssignText(startDirectory);
      device->Read();
      m_devices.emplace(number, std::move(device));
    }
  } catch (...) {
    // The devices read so far stay.
  }
  return m_devicesRead;
}

namespace {
// A service program that ended with a code other than 0 is not running: logged and said on standard
// error, where a service manager's operator looks.
void ReportServiceEnded(CControllerLog& log, const CString& program, const char* when, DWORD code) {
  CString text;
  text.Format("StartSvcPrograms: Service program %s ended%s with exit code %lu; it is not running.",
              program.GetString(), when, static_cast<unsigned long>(code));
  log.WriteLog(text);
  std::fprintf(stderr, "Hallwarden: %s\n", text.GetString());
}
}  // namespace

// A service program that ends within kServiceSettleMs with a code other than 0 did not start (a jukebox
// without its library ends so); one that ends with 0 did its work; one still running is up.
bool CProjectDevices::EndedAtOnce(HANDLE process, DWORD& code) {
  // Blocks up to kServiceSettleMs for each program: four devices whose programs keep running cost
  // about 12 s in all.
  if (WaitForSingleObject(process, kServiceSettleMs) != WAIT_OBJECT_0) return false;
  // An exit code that could not be read, 0, or STILL_ACTIVE all count as not failed.
  return GetExitCodeProcess(process, &code) && code != 0 && code != STILL_ACTIVE;
}

LONG CProjectDevices::StartSvcPrograms(const CString& startDirectory, CControllerLog& log, LONG& failed) {
  LONG started = 0;
  failed = 0;
  // Runs without the map's lock.
  for (auto& [number, device] : m_devices) {
    if (!device) continue;
    CString program = device->GetServiceProgram();
    CString path = startDirectory + "\\" + program;
    CString commandLine;
    // Device 7 with program "jukebox.exe" gives the command line "jukebox.exe 7", run from start
    // directory + "\jukebox.exe".
    commandLine.Format("%s %lu", program.GetString(), number);
    STARTUPINFO startup;
    PROCESS_INFORMATION process;
    // A writable copy, because CreateProcess takes a non-const command line.
    std::string line = commandLine.str();
    // An empty program name counts as failed without CreateProcess being called.
    BOOL ok = !program.IsEmpty() &&
              CreateProcess(path, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                            &startup, &process);
    if (ok) {
      DWORD code = STILL_ACTIVE;
      const bool endedAtOnce = EndedAtOnce(process.hProcess, code);
      // The platform reaps the process whoever holds its handle; the handle of one still running is
      // kept to see it end.
      CloseHandle(process.hThread);
      if (endedAtOnce) {
        CloseHandle(process.hProcess);
        ++failed;
        ReportServiceEnded(log, program, " at once", code);
        continue;
      }
      // The watch list takes ownership of the process handle; CheckSvcPrograms or the destructor
      // closes it.
      m_watched.push_back({program, process.hProcess});
      ++started;
      log.WriteLog("StartSvcPrograms: Started service program " + program + " OK.");
    } else {
      ++failed;
      log.WriteLog("StartSvcPrograms: Could not start service program " + program);
    }
  }
  return started;
}

LONG CProjectDevices::CheckSvcPrograms(CControllerLog& log) {
  LONG failed = 0;
  for (auto it = m_watched.begin(); it != m_watched.end();) {
    // A zero time-out makes this a poll, so a program still running is passed over without
    // waiting.
    if (WaitForSingleObject(it->process, 0) != WAIT_OBJECT_0) {
      ++it;
      continue;
    }
    DWORD code = 0;
    // A lost status is never 0, so it is reported as failed.
    if (!GetExitCodeProcess(it->process, &code)) code = 0xFFFFFFFFu;  // its status was lost
    if (code != 0) {
      ++failed;
      ReportServiceEnded(log, it->program, "", code);
    }
    CloseHandle(it->process);
    // erase returns the next element, which keeps the walk going after a removal.
    it = m_watched.erase(it);
  }
  return failed;
}

// Null for a lock time-out, an unknown number or an empty entry; only the first and last are
// logged. The pointer stays owned by the map until ClearDeviceMaps.
CDeviceDescription* CProjectDevices::GetSelectedDevice(DWORD deviceNumber, CControllerLog& log) {
  CSingleLock lock(&m_lock);
  if (!lock.Lock(qh::kDeviceLockTimeout)) {
    log.WriteLog("GetSelectedDevice: Timeout locking DeviceDescription map");
    return nullptr;
  }
  auto it = m_devices.find(deviceNumber);
  if (it == m_devices.end()) return nullptr;
  if (!it->second) {
    log.WriteLog("GetSelectedDevice: DeviceDescription map contains invalid entry");
    return nullptr;
  }
  return it->second.get();
}

// Restarts the shared cursor; it takes no lock.
BOOL CProjectDevices::BeginDeviceEnum() {
  m_cursor = m_devices.begin();
  return TRUE;
}

CDeviceDescription* CProjectDevices::GetNextDevice() {
  if (m_cursor == m_devices.end()) return nullptr;
  // Advances the cursor after reading it, so each call gives the next device and then null at the
  // end.
  return (m_cursor++)->second.get();
}

void CProjectDevices::ClearDeviceMaps(CClientSocketManager& clients) {
  // Outbound connections are closed before the descriptions they may use are freed.
  clients.CloseAll();
  CSingleLock lock(&m_lock);
  lock.Lock(qh::kDeviceLockTimeout);
  m_devices.clear();
  // The cursor is reset so that GetNextDevice answers null instead of using a freed element.
  m_cursor = m_devices.end();
}
