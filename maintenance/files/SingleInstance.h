// The rule that only one program of the system runs at a time: the jukebox, the recorder, the
// administrator and the converter all hold the same named mutex while they run. A program that
// refuses to start because another one runs ends with kRefusedExitCode, so whoever started it (a
// script, a service manager) sees the refusal without a screen.
#pragma once

#include "platform/core/WinTypes.h"

class CSingleInstance {
 public:
  static constexpr int kRefusedExitCode = 1;

  CSingleInstance() = default;
  ~CSingleInstance() { Release(); }
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // Takes the name; false when another program holds it already. A name that cannot be made at all
  // (no lock folder) does not keep the program from running.
  bool Acquire(LPCSTR name);
  void Release();
  // The program's exit code: kRefusedExitCode after a refused Acquire, else `code`.
  int ExitCode(int code) const { return m_refused ? kRefusedExitCode : code; }

 private:
  HANDLE m_hMutex = nullptr;
  bool m_owned = false;
  bool m_refused = false;
};
