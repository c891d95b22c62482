// A program that must not run beside another holds a named mutex while it runs: the jukebox, the
// recorder, the administrator and the converter share one name (one program of the song library at a
// time), the controller has its own (one copy of itself). A refused Acquire is a failed start
// (qh::ReportFailedStart): said on standard error, and the program ends non-zero (qh::ProgramExitCode),
// so whoever started it (a script, a service manager) sees it without a screen. The program's own box
// or log line comes beside it.
#pragma once

#include "platform/core/WinTypes.h"

// The name the jukebox, the recorder, the administrator and the converter hold. The programs that
// load it from their string tables carry the same text there; their tests hold each table to it.
inline constexpr char kSongLibraryMutexName[] = "QuaverhouseGlobalMutex";

class CSingleInstance {
 public:
  CSingleInstance() = default;
  ~CSingleInstance() { Release(); }
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // Takes the name; false, the failed start reported, when another program holds it already (`whoRuns`
  // names it, qh::AnotherProgramRunsText). A name that cannot be made at all (no lock folder) does not
  // keep the program from running.
  bool Acquire(LPCSTR name, LPCSTR whoRuns = nullptr);
  void Release();

 private:
  HANDLE m_hMutex = nullptr;
  bool m_owned = false;
};
