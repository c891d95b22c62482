/*
 * Holds a named mutex while the program runs, so a second program under that name reports a failed
 * start instead of running.
 */
#include "platform/core/SingleInstance.h"

#include "platform/core/FailedStart.h"
#include "platform/core/Handle.h"
#include "platform/core/NamedMutex.h"

bool CSingleInstance::Acquire(LPCSTR name, LPCSTR whoRuns) {
  Release();
  m_hMutex = CreateMutex(nullptr, TRUE, name);
  // A null handle (name not made) skips this and still returns true; only an existing holder
  // refuses.
  if (m_hMutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    qh::ReportFailedStart(qh::AnotherProgramRunsText(name, whoRuns));
    return false;
  }
  m_owned = m_hMutex != nullptr;
  return true;
}

void CSingleInstance::Release() {
  if (m_hMutex == nullptr) return;
  if (m_owned) ReleaseMutex(m_hMutex);
  CloseHandle(m_hMutex);
  m_hMutex = nullptr;
  m_owned = false;
}
