/*
 * Runs a worker thread that carries one compression job at a time through the handed-over, working
 * and finishing states and back to idle, one state per pass. Each pass waits on the job event,
 * then holds the job mutex for exactly one Step. The owner's IsBusy, GetStatus and Stop calls
 * therefore get in between steps. A derived worker's AddJob calls AcceptJob, then HandOverJob,
 * under that same lock. A thrown code or exception closes the job and ends the thread with a
 * report to the owner.
 */
#include "recorder/capture/CompressionWorker.h"

#include <new>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/File.h"
#include "platform/core/Paths.h"
#include "recorder/capture/WorkerReport.h"

namespace {

constexpr const char* kUnexpected =
    "An unexpected error has occurred in the Compressor Thread. Please write down what you did before this message "
    "appeared and call Tech Support.";

}  // namespace

CCompressionWorker::CCompressionWorker(HWND owner) : CWinThread(ThreadProc, this), m_owner(owner) {
  // With auto-delete off, the thread object outlives its thread, so the owner deletes it and can
  // still read GetErrorCode after a failure.
  m_bAutoDelete = FALSE;
}

UINT CCompressionWorker::ThreadProc(LPVOID self) {
  static_cast<CCompressionWorker*>(self)->ThreadMain();
  return 0;
}

int CCompressionWorker::IsBusy(int* done) {
  CSingleLock lock(&m_jobLock, TRUE);
  if (done != nullptr) *done = m_done;
  return m_percent;
}

CString CCompressionWorker::GetStatus() {
  CSingleLock lock(&m_jobLock, TRUE);
  return m_status;
}

// Setting the event also wakes an idle thread, so Stop ends the thread whether or not a job is
// running.
BOOL CCompressionWorker::Stop() {
  CSingleLock lock(&m_jobLock, TRUE);
  m_state = kStop;
  m_jobEvent.SetEvent();
  return TRUE;
}

int CCompressionWorker::GetErrorCode() {
  CSingleLock lock(&m_jobLock, TRUE);
  return m_errorCode;
}

bool CCompressionWorker::AcceptJob() {
  if (m_state != kIdle) return false;
  m_done = 0;
  m_percent = 0;
  return true;
}

void CCompressionWorker::HandOverJob() {
  m_state = kHandedOver;
  m_jobEvent.SetEvent();
}

// Returns false only to end the thread: on kStop or on an unknown state.
bool CCompressionWorker::Step() {
  switch (m_state) {
    // The job event is manual-reset, so it stays set while a job runs and each pass steps again;
    // only this reset lets an idle thread block.
    case kIdle:
      m_jobEvent.ResetEvent();
      return true;
    case kHandedOver:
      StartJob();
      m_state = kWorking;
      return true;
    case kWorking:
      if (!WorkStep()) m_state = kFinishing;
      return true;
    case kFinishing:
      FinishJob();
      CloseJob();
      // m_done goes to 1 only here, after the files are closed; a failed or stopped job never sets
      // it.
      m_done = 1;
      m_state = kIdle;
      return true;
    case kStop:
      CloseJob();
      return false;
    default:
      return false;
  }
}

void CCompressionWorker::ThreadMain() {
  for (;;) {
    m_jobEvent.Lock(INFINITE);
    // The lock is released at the end of each pass, on continue too.
    CSingleLock lock(&m_jobLock, TRUE);
    int code = 0;
    const char* failure = nullptr;
    std::optional<CString> diskFull;  // the folder of a write that met a full disk
    bool goOn = false;
    try {
      goOn = Step();
    } catch (int error) {
      code = error;
    } catch (std::bad_alloc&) {
      failure = "Not enough memory to complete the last command. Please reboot the system.";
    } catch (CFileException* exception) {
      // A full disk is the user's to mend, not a fault of the program: say so, with the folder.
      if (exception->m_cause == CFileException::diskFull) diskFull = CString(qh::FolderOf(exception->m_strFileName.view()));
      else failure = kUnexpected;
      exception->Delete();
    } catch (CException* exception) {
      exception->Delete();
      failure = kUnexpected;
    }
    // A full disk has no message of its own, so the empty text only sends it down the error path;
    // its words are built below.
    if (diskFull) failure = "";
    if (code == 0 && failure == nullptr) {
      if (goOn) continue;
      return;
    }
    CloseJob();
    // For example, a step throwing 23 leaves 23, and a memory or MFC exception leaves -1.
    m_errorCode = code != 0 ? code : -1;
    CString text = code != 0 ? ErrorText(code) : CString(failure);
    if (diskFull) text.Format("The disk of folder [%s] is full: the song could not be compressed", diskFull->GetString());
    // Unlocked first, so the report does not hold the job lock.
    lock.Unlock();
    ReportWorkerError(m_owner, m_errorCode, text);
    return;
  }
}
