/*
 * Runs a dispatch-style control that copies audio CD tracks to files on a worker thread and
 * reports through an event sink. Invoke checks argument counts and types, then routes each
 * dispatch id to SelectDrive, SetCopyType, TrackStart, TrackLength, ExtractTrack, Stop or
 * LastTrackEnd. ExtractTrack validates the disc, the track and the target synchronously before
 * starting Run. Run fires running, progress, stopped and track-done events, and records the
 * outcome in lastEnd_. running_ and stop_ are shared between the caller and the worker. The sink
 * is replaced and called under sinkLock_.
 */
#include "platform/cd/CdExtractionControl.h"

#include "platform/cd/CdSource.h"
#include "platform/com/Bstr.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"

namespace qh::cd {

const GUID CLSID_CdExtractionControl = {
    0x9F5F61C9, 0x83A0, 0x11D2, {0xA8, 0x00, 0x00, 0xA0, 0xCC, 0x20, 0xD7, 0x81}};

namespace {

// Accepts a two-byte or four-byte integer. A four-byte value is narrowed by cast, and other
// variant types are refused.
bool ShortArgument(const VARIANT& value, SHORT* out) {
  if (value.vt == VT_I2) *out = value.iVal;
  else if (value.vt == VT_I4) *out = static_cast<SHORT>(value.lVal);
  else return false;
  return true;
}

// A null result pointer means the caller wants no return value, so the value is dropped.
void SetShort(VARIANT* result, SHORT value) {
  if (result == nullptr) return;
  result->vt = VT_I2;
  result->iVal = value;
}

void SetLong(VARIANT* result, LONG value) {
  if (result == nullptr) return;
  result->vt = VT_I4;
  result->lVal = value;
}

// A write failure is reported as a full disk only when its errno maps to ERROR_DISK_FULL. Read
// failures and non-audio tracks both count as unreadable.
LONG TrackEndOf(ExtractResult result, int writeError) {
  switch (result) {
    case ExtractResult::Done: return CdExtractionControl::kTrackWhole;
    case ExtractResult::Stopped: return CdExtractionControl::kTrackStopped;
    case ExtractResult::WriteFailed:
      return qh::ErrorFromErrno(writeError) == ERROR_DISK_FULL ? CdExtractionControl::kTrackDiskFull
                                                               : CdExtractionControl::kTrackNotWritten;
    case ExtractResult::ReadFailed:
    case ExtractResult::NotAudio: break;
  }
  return CdExtractionControl::kTrackUnreadable;
}

}  // namespace

CdExtractionControl::~CdExtractionControl() {
  // stop_ is set before the join so a running extraction can end early, and the worker never
  // outlives the object.
  stop_ = true;
  JoinWorker();
}

void CdExtractionControl::SetEventSink(EventSink sink) {
  std::lock_guard<std::mutex> lock(sinkLock_);
  sink_ = std::move(sink);
}

void CdExtractionControl::Fire(DISPID event, LONG value) {
  std::lock_guard<std::mutex> lock(sinkLock_);
  // Holding the lock while calling keeps SetEventSink from replacing the sink during a call.
  if (sink_) sink_(event, value);
}

HRESULT CdExtractionControl::Invoke(DISPID dispId, const DISPPARAMS* params, VARIANT* result) {
  UINT count = params != nullptr ? params->cArgs : 0;
  // Dispatch arguments arrive last-first, so arg(0) is rgvarg[count-1].
  auto arg = [&](UINT index) -> const VARIANT& { return params->rgvarg[count - 1 - index]; };
  SHORT number = 0;
  switch (dispId) {
    case 4:
    case 34:
    case 16:
    case 17:
      // These ids take one integer argument, and each writes its own result type.
      if (count != 1) return DISP_E_BADPARAMCOUNT;
      if (!ShortArgument(arg(0), &number)) return DISP_E_TYPEMISMATCH;
      if (dispId == 4) SetShort(result, SelectDrive(number));
      if (dispId == 34) SetShort(result, SetCopyType(number));
      if (dispId == 16) SetLong(result, TrackStart(number));
      if (dispId == 17) SetLong(result, TrackLength(number));
      return S_OK;
    case 6:
      if (count != 2) return DISP_E_BADPARAMCOUNT;
      if (!ShortArgument(arg(0), &number) || arg(1).vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      SetShort(result, ExtractTrack(number, BstrToAnsi(arg(1).bstrVal).GetString()));
      return S_OK;
    case 14:
      if (count != 0) return DISP_E_BADPARAMCOUNT;
      SetShort(result, Stop());
      return S_OK;
    case 20:
      if (count != 0) return DISP_E_BADPARAMCOUNT;
      SetLong(result, LastTrackEnd());
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

SHORT CdExtractionControl::SelectDrive(SHORT index) {
  // The drive cannot change while an extraction runs. Indexes outside the list of drive letters
  // are refused with the in-use code.
  if (running_) return kErrorBusy;
  std::string letters = CdDriveLetters();
  if (index < 0 || static_cast<size_t>(index) >= letters.size()) return kErrorDriveInUse;
  std::unique_ptr<CdDisc> disc = CdDisc::Open(CdSourceForDrive(letters[static_cast<size_t>(index)]), nullptr);
  if (!disc) return kErrorDriveInUse;
  // Joining the finished worker before disc_ is replaced keeps a thread that is still ending from
  // meeting a swapped disc.
  JoinWorker();
  disc_ = std::move(disc);
  return 0;
}

SHORT CdExtractionControl::SetCopyType(SHORT copyType) {
  // Only copy types 0 to 2 are accepted, and any other value returns kErrorNoDigitalAudio.
  if (copyType < 0 || copyType > 2) return kErrorNoDigitalAudio;
  copyType_ = static_cast<CopyType>(copyType);
  return 0;
}

LONG CdExtractionControl::TrackStart(SHORT track) {
  const TocTrack* entry = disc_ ? disc_->Toc().Track(track) : nullptr;
  // Starts are reported relative to the lead-in. With no disc or no such track the result is -1.
  return entry != nullptr ? entry->startFrame - kLeadInFrames : -1;
}

LONG CdExtractionControl::TrackLength(SHORT track) {
  if (!disc_ || disc_->Toc().Track(track) == nullptr) return -1;
  return disc_->Toc().TrackFrames(track);
}

SHORT CdExtractionControl::ExtractTrack(SHORT track, const std::string& path) {
  if (running_) return kErrorBusy;
  // An extraction that does not start leaves no word of a track ended before it.
  lastEnd_ = kTrackRunning;
  if (!disc_) return kErrorDriveInUse;
  const TocTrack* entry = disc_->Toc().Track(track);
  if (entry == nullptr || !entry->audio) return kErrorNoSuchTrack;
  // One frame is read up front, so a drive that cannot return digital audio is refused before any
  // file is created.
  std::vector<uint8_t> probe(kAudioFrameBytes);
  if (!disc_->ReadAudio(entry->startFrame, 1, probe.data())) return kErrorNoDigitalAudio;
  ExtractRequest request;
  request.track = track;
  request.hostPath = qh::HostPathOf(path.c_str());
  if (request.hostPath.empty()) return kErrorTarget;
  // The target is created (or truncated) now, so an unwritable path is reported synchronously.
  FILE* file = std::fopen(request.hostPath.c_str(), "wb");
  if (file == nullptr) return kErrorTarget;
  std::fclose(file);
  request.copyType = copyType_;
  // A previous worker is joined before stop_ is cleared, so its stop request cannot leak into the
  // new run. running_ is set before Start so a second call sees kErrorBusy.
  JoinWorker();
  stop_ = false;
  running_ = true;
  if (worker_.Start([this, request = std::move(request)]() mutable { Run(std::move(request)); })) return 0;
  // No thread to extract on: refused as when the CD layer cannot be had at all.
  running_ = false;
  return kErrorAspiManager;
}

SHORT CdExtractionControl::Stop() {
  // Returns only after the worker has ended, and also when nothing was running.
  stop_ = true;
  JoinWorker();
  return 0;
}

void CdExtractionControl::JoinWorker() {
  worker_.Join();
}

void CdExtractionControl::Run(ExtractRequest request) {
  Fire(kEventRunning, 0);
  // Progress is reported in thousandths, and stop_ is passed by address so the extraction can see
  // a stop request while it runs.
  request.progress = [this](long permille) { Fire(kEventProgress, static_cast<LONG>(permille)); };
  request.stop = &stop_;
  int writeError = 0;
  const ExtractResult result = qh::cd::ExtractTrack(*disc_, request, &writeError);
  // Known before the events go out: the host reads it when the track-done event reaches it.
  lastEnd_ = TrackEndOf(result, writeError);
  // running_ clears before the final events, so a handler may start the next track.
  running_ = false;
  Fire(kEventStopped, 0);
  // A stopped extraction gets no track-done event. Its end state is still readable through
  // LastTrackEnd.
  if (result != ExtractResult::Stopped) Fire(kEventTrackDone, 0);
}

}  // namespace qh::cd
