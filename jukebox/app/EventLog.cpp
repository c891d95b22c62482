// The event log and message boxes: every part of the jukebox reports through LogEvent (log and box,
// each by its own switch) or WriteErrorLog (log only), the shared libraries through ReportLibraryError,
// the error reporter start-up installs. The log file is written by the log writer Quillmark, created
// through COM by its program id. Started from a terminal, the program also traces every entry to
// standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "jukebox/app/JukeboxApp.h"
#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/JukeboxOptions.h"
#include "jukebox/app/MasterWindow.h"
#include "logwriter/ITSLLogWriter.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComRegistryKeys.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Variant.h"
#include "platform/core/FailedStart.h"
#include "platform/core/FileApi.h"
#include "platform/core/StringTable.h"
#include "platform/ui/MessageBox.h"

namespace {

VARIANT BstrVariant(const CString& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = AnsiToBstr(text.GetString());
  return value;
}

// False when standard error is gone (a closed pipe: SIGPIPE is ignored, the write fails with EPIPE).
bool Trace(const CString& severity, const CString& source, const CString& text) {
  return std::fprintf(stderr, "Tonebarn %s %s: %s\n", severity.GetString(), source.GetString(), text.GetString()) >= 0 &&
         std::fflush(stderr) == 0;
}

}  // namespace

UINT CJukeboxApp::IconForSeverity(const CString& severity) {
  if (severity.CompareNoCase("S") == 0) return MB_ICONHAND;
  if (severity.CompareNoCase("E") == 0) return MB_ICONEXCLAMATION;
  if (severity.CompareNoCase("W") == 0) return MB_ICONQUESTION;
  return MB_ICONASTERISK;
}

// A trace whose reader went away (the pipe into `head` closed) stops tracing: the log goes on.
void CJukeboxApp::TraceLine(const CString& severity, const CString& source, const CString& text) {
  if (!Trace(severity, source, text)) m_traceToStderr = false;
}

int CJukeboxApp::LogEvent(const CString& severity, const CString& source, const CString& text) {
  LogAndShow(severity, source, text, IconForSeverity(severity));
  return TRUE;
}

void CJukeboxApp::LogWarning(const CString& source, const CString& text) {
  LogAndShow("W", source, text, MB_ICONEXCLAMATION);
}

void CJukeboxApp::LogAndShow(const CString& severity, const CString& source, const CString& text, UINT icon) {
  if (m_errorLog) WriteLogLine(severity, source, text);
  else if (m_traceToStderr) TraceLine(severity, source, text);
  if (m_errorMessageBox) ::MessageBox(nullptr, text.GetString(), "Quaverhouse", MB_OK | icon);
}

void CJukeboxApp::ReportLibraryError(qh::ReportSeverity severity, const CString& text) {
  if (IsRunningOnThisThread() && !qh::ui::BoxesPutOff()) {
    qh::ui::ShowErrorInBox(severity, text);
    return;
  }
  const CString letter = severity == qh::ReportSeverity::kStop ? "S" : "E";
  // Standard error always, the log when it is on: with tracing on the log line is traced there itself.
  if (!m_traceToStderr) Trace(letter, "Library", text);
  WriteLogLine(letter, "Library", text);
}

void CJukeboxApp::WriteErrorLog(const CString& severity, const CString& source, const CString& text) {
  WriteLogLine(severity, source, text);
}

BOOL CJukeboxApp::WriteLogLine(const CString& severity, const CString& source, const CString& text) {
  if (m_traceToStderr) TraceLine(severity, source, text);
  if (!m_logWriter) return FALSE;
  VARIANT level = BstrVariant(severity), component = BstrVariant(source), message = BstrVariant(text);
  const HRESULT result = m_logWriter->WriteString(level, component, message);
  VariantClear(&level);
  VariantClear(&component);
  VariantClear(&message);
  return SUCCEEDED(result) ? TRUE : FALSE;
}

void CJukeboxApp::StopOnFailure(const CString& source, const CString& text, const CString& remedy, int exitCode) {
  // The only such failure is the control port's, which opens once, at start-up.
  qh::ReportFailedStart(text + " " + remedy, exitCode);
  WriteLogLine("S", source, text);
  if (m_masterWindow && !m_masterWindow->IsShuttingDown()) m_masterWindow->ShutdownServer();
}

BOOL CJukeboxApp::RefuseStart(const CString& severity, const CString& text, const CString& why) {
  LogEvent(severity, "Main", text);
  qh::ReportFailedStart(why);
  return FALSE;
}

// Why the log writer could not be made, for a person to mend: the registration is missing, or the
// module it names (the build's absolute path) is gone, moved with a rebuilt or moved build folder.
static CString LogWriterFailure(HRESULT result, const CLSID* clsid) {
  CString text;
  std::string module;
  if (clsid) ComReadClassesRootText(("CLSID\\" + ComGuidText(*clsid) + "\\InprocServer32").c_str(), &module);
  if (!clsid || result == REGDB_E_CLASSNOTREG) {
    text.Format("the log writer %s is not registered in the settings store", kLogWriterProgId);
  } else if (result == CO_E_DLLNOTFOUND) {
    text.Format("the log writer's module %s, as registered, cannot be loaded (moved, removed or rebuilt elsewhere?)",
                module.c_str());
  } else {
    text.Format("the log writer %s (%s) could not be made: error %08lX", kLogWriterProgId, module.c_str(),
                static_cast<unsigned long>(result));
  }
  return text;
}

BOOL CJukeboxApp::OpenErrorLog() {
  CLSID clsid;
  HRESULT result = CLSIDFromProgID(kLogWriterProgId, &clsid);
  const bool known = SUCCEEDED(result);
  ITSLLogWriter* writer = nullptr;
  if (known)
    result = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITSLLogWriter, reinterpret_cast<void**>(&writer));
  if (FAILED(result) || !writer) {
    // The log is on and nothing will be written: said where an operator without the log looks.
    std::fprintf(stderr, "Tonebarn: the log is on but nothing is logged: %s. Register it again with "
                         "qhregsvr /s <build>/bin/Quillmark.so.\n",
                 LogWriterFailure(result, known ? &clsid : nullptr).GetString());
    return FALSE;
  }
  m_logWriter = writer;

  CString folder = ReadStoredOptions().errorLogPath;
  if (!IsErrorLogFolder(folder)) folder = m_startDirectory + "\\Logs";
  VARIANT folderValue = BstrVariant(folder);
  m_logWriter->SetLogFolder(folderValue);
  VariantClear(&folderValue);

  WriteStartupLines();
  return TRUE;
}

void CJukeboxApp::WriteStartupLines() {
  WriteLogLine("I", "Main", jukebox::kLogFrameLine);
  WriteLogLine("I", "Main", StringTableFormat(jukebox::IDS_STARTING, m_longVersion.GetString()));
  CString built;
  built.Format("Built on %s at %s", __DATE__, __TIME__);
  WriteLogLine("I", "Main", built);
  WriteLogLine("I", "Main", m_copyright);
}
