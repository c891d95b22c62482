/*
 * Loads songs by id, fills the genre and report-kind combos for the list editors, and builds and
 * drives a DirectShow preview graph for one song. CSongPreview::Open first tears down any earlier
 * graph with Stop. Build then creates the graph, chains the source, the decoders picked by
 * compression code and the first audio renderer, and takes the control, event and seeking
 * interfaces; Play also runs the graph. The four interface pointers are the only state: every
 * transport call tests them for null, Stop releases all of them, and a failure that goes through
 * Report releases them the same way.
 */
#include "recorder/SongPicks.h"

#include "dblib/QHDb.h"
#include "platform/media/DShow.h"
#include "platform/media/DeviceEnum.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/MessageBox.h"


std::unique_ptr<tSong> LoadSongById(tQHDb* db, tStorage* storage, LONG songId, bool* unreadable) {
  // The flag is cleared first, so a caller sees false for every outcome but the unreadable one; an
  // Attach failure returns null with no box.
  if (unreadable != nullptr) *unreadable = false;
  auto song = std::make_unique<tSong>();
  if (song->Attach(db, storage) < 0) return nullptr;
  const int loaded = song->LoadById(songId);
  // Only the unreadable result is said in a box; whatever the result, a value of zero or below
  // yields null, so the caller can tell the cases apart only through the flag.
  if (loaded == tSong::kLibraryUnreadable) {
    CString what;
    what.Format("Song %ld", static_cast<long>(songId));
    SayLibraryUnreadable(*db, what);
    if (unreadable != nullptr) *unreadable = true;
  }
  if (loaded <= 0) return nullptr;
  return song;
}

void FillGenreCombo(tQHDb* db, CComboBox* combo, const CString& first) {
  combo->ResetContent();
  if (!first.IsEmpty()) combo->AddString(first);
  // read starts at 1 only when the type list opened; a failed open starts it at -1, so the loop is
  // skipped and the unreadable branch runs. The loop ends at the first result of zero (end of
  // list) or below (read error).
  int read = db->OpenSongTypes("") != 0 ? 1 : -1;
  CString code, description;
  SHORT minBpm = 0, maxBpm = 0;
  LONG reserved = 0;
  while (read > 0 && (read = db->NextSongType(code, description, minBpm, maxBpm, reserved)) > 0)
    combo->AddString(code);
  // A read error drops any codes already added, so a partial list is never offered; only `first`
  // is kept.
  if (read < 0) {
    combo->ResetContent();
    if (!first.IsEmpty()) combo->AddString(first);
    SayLibraryUnreadable(*db, "The genres");
  }
  // Called on every path, the failed open included.
  db->CloseSongTypes();
  // Selects `first` when it was given, else the first code; an empty combo gets no selection.
  if (combo->GetCount() > 0) combo->SetCurSel(0);
}

void SayLibraryUnreadable(tQHDb& db, const CString& what) {
  AfxMessageBox(db.UnreadableText(what), MB_OK | MB_ICONEXCLAMATION);
}

void FillReportKinds(CComboBox* combo) {
  combo->AddString("Summary");
  combo->AddString("Detail");
  combo->SetCurSel(0);
}

namespace {

// Walks the pins in enumeration order and returns the first one in the wanted direction, keeping
// the reference Next handed out, which the caller must release; each non-matching pin is released
// at once. Null when the filter is null, enumeration fails or no pin matches.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  IEnumPins* pins = nullptr;
  if (filter == nullptr || FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
      found = pin;
    else
      pin->Release();
  }
  pins->Release();
  return found;
}

// Adds the filter to the graph and joins the upstream output to its input; its output pin (a new
// reference), or null with the failing result in `hr`.
IPin* AddStage(IGraphBuilder* graph, IBaseFilter* filter, const char* name, IPin* upstream, HRESULT& hr) {
  // Builtin gives null when the object cannot be created; that becomes E_FAIL, so the caller's
  // loop stops.
  if (filter == nullptr) {
    hr = E_FAIL;
    return nullptr;
  }
  hr = graph->AddFilter(filter, name);
  IPin* input = SUCCEEDED(hr) ? FirstPin(filter, PINDIR_INPUT) : nullptr;
  if (SUCCEEDED(hr) && input == nullptr) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = graph->ConnectDirect(upstream, input, nullptr);
  SafeRelease(input);
  IPin* output = SUCCEEDED(hr) ? FirstPin(filter, PINDIR_OUTPUT) : nullptr;
  // The caller's reference to the filter is consumed on every path after the null check; once
  // AddFilter succeeded the graph holds its own reference, so the filter lives on inside the
  // graph.
  filter->Release();
  return output;
}

// Creates a filter by class id; null on failure, which AddStage turns into E_FAIL.
IBaseFilter* Builtin(REFCLSID clsid) {
  void* object = nullptr;
  return SUCCEEDED(CoCreateMediaObject(clsid, IID_IBaseFilter, &object)) ? static_cast<IBaseFilter*>(object) : nullptr;
}

// The decoders between the source and the renderer, by compression code.
std::vector<std::pair<const CLSID*, const char*>> DecoderChain(char code) {
  // ' ' and 'V' need only the wave parser; 'A' adds the ACM wrapper and 'M' the MP3 decoder after
  // it; '3' and 'R' put the MPEG-1 splitter ahead of the MP3 decoder. Any other code gives an
  // empty chain, which Build turns into E_FAIL.
  switch (code) {
    case ' ':
    case 'V': return {{&CLSID_WAVEParser, "Wave Parser"}};
    case 'A': return {{&CLSID_WAVEParser, "Wave Parser"}, {&CLSID_ACMWrapper, "ACM Wrapper"}};
    case 'M': return {{&CLSID_WAVEParser, "Wave Parser"}, {&CLSID_MP3Decoder, "MPEG Layer-3 Decoder"}};
    case '3':
    case 'R': return {{&CLSID_MPEG1Splitter, "MPEG-I Stream Splitter"}, {&CLSID_MP3Decoder, "MPEG Layer-3 Decoder"}};
    default: return {};
  }
}

}  // namespace

long CSongPreview::Build(tSong& song) {
  void* object = nullptr;
  HRESULT hr = CoCreateMediaObject(CLSID_FilterGraph, IID_IGraphBuilder, &object);
  if (FAILED(hr)) return hr;
  // The graph is stored before any later step can fail, so a failed Build leaves a partial graph
  // that Open's call to Report releases through Stop.
  m_pGraph = static_cast<IGraphBuilder*>(object);
  auto chain = DecoderChain(song.SongCompression);
  if (chain.empty()) return E_FAIL;
  IBaseFilter* source = nullptr;
  hr = m_pGraph->AddSourceFilter(song.GetMediaFileName(), "Source", &source);
  if (FAILED(hr)) return hr;
  IPin* out = FirstPin(source, PINDIR_OUTPUT);
  // The source's own reference is dropped once its output pin is taken; the graph keeps the
  // filter.
  source->Release();
  // `out` is always the one pin reference still owned, released before it is replaced. A source
  // without an output pin skips AddStage and ends in E_FAIL, because hr is still a success at that
  // point.
  for (auto [clsid, name] : chain) {
    IPin* next = out != nullptr ? AddStage(m_pGraph, Builtin(*clsid), name, out, hr) : nullptr;
    SafeRelease(out);
    out = next;
    if (out == nullptr) return FAILED(hr) ? hr : E_FAIL;
  }
  auto devices = qh::media::EnumerateDevices(CLSID_AudioRendererCategory);
  // Only the first device of the audio renderer category is used; with none listed the renderer
  // stays null and the connect step below yields E_FAIL.
  IBaseFilter* renderer = devices.empty() ? nullptr : devices.front().create();
  const CString name = devices.empty() ? CString() : devices.front().friendlyName;
  if (renderer != nullptr) hr = m_pGraph->AddFilter(renderer, name);
  IPin* input = renderer != nullptr && SUCCEEDED(hr) ? FirstPin(renderer, PINDIR_INPUT) : nullptr;
  // hr is overwritten here, so a failed AddFilter also ends as E_FAIL through the missing input
  // pin.
  hr = input != nullptr ? m_pGraph->ConnectDirect(out, input, nullptr) : E_FAIL;
  SafeRelease(input);
  SafeRelease(renderer);
  SafeRelease(out);
  if (FAILED(hr)) return hr;
  // Control and events are required; seeking is optional, and without it Seek returns false and
  // the position getters return 0.
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaControl, &object))) return hr;
  m_pControl = static_cast<IMediaControl*>(object);
  if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaEventEx, &object))) return hr;
  m_pEvents = static_cast<IMediaEventEx*>(object);
  if (SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaSeeking, &object))) {
    m_pSeeking = static_cast<IMediaSeeking*>(object);
    // Media time counts 100-nanosecond units, which is why Seek multiplies milliseconds by 10000
    // and the getters divide by it.
    m_pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  }
  return S_OK;
}

bool CSongPreview::Play(tSong& song, CWnd* owner) {
  if (!Open(song, owner)) return false;
  long hr = m_pControl->Run();
  if (SUCCEEDED(hr)) return true;
  // Report stops and releases the graph before its box, so IsPlaying is false afterwards.
  Report(hr);
  return false;
}

bool CSongPreview::Open(tSong& song, CWnd* owner) {
  // Releases any earlier graph, so opening twice does not leave the previous graph's interfaces
  // held.
  Stop();
  long hr = Build(song);
  // Without an owner no window is notified; pending events can still be drained with TakeEvents.
  if (SUCCEEDED(hr) && owner != nullptr)
    hr = m_pEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(owner->m_hWnd), kMsgPreviewEvent, 0);
  if (SUCCEEDED(hr)) return true;
  Report(hr);
  return false;
}

void CSongPreview::Report(long hr) {
  Stop();
  CString text;
  // The failing result as eight hex digits, e.g. E_FAIL shows as "DX Err 80004005".
  text.Format("DX Err %08X", static_cast<unsigned int>(hr));
  AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

void CSongPreview::Run() {
  if (m_pControl != nullptr) m_pControl->Run();
}

void CSongPreview::Halt() {
  if (m_pControl != nullptr) m_pControl->Stop();
}

bool CSongPreview::Seek(LONG milliseconds) {
  if (m_pSeeking == nullptr) return false;
  // E.g. 1500 ms becomes 15,000,000 units of 100 ns; the stop position is left as it is.
  LONGLONG position = static_cast<LONGLONG>(milliseconds) * 10000;
  return SUCCEEDED(m_pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
}

LONG CSongPreview::GetPosition() const {
  LONGLONG position = 0;
  if (m_pSeeking == nullptr || FAILED(m_pSeeking->GetCurrentPosition(&position))) return 0;
  // Truncates to whole milliseconds; a failed read and a missing seeking interface both give 0,
  // the same as the start of the song.
  return static_cast<LONG>(position / 10000);
}

LONG CSongPreview::GetDuration() const {
  LONGLONG duration = 0;
  if (m_pSeeking == nullptr || FAILED(m_pSeeking->GetDuration(&duration))) return 0;
  return static_cast<LONG>(duration / 10000);
}

CString CSongPreview::GetModeText() const {
  OAFilterState state = State_Stopped;
  // A zero timeout does not wait for a state change still under way.
  if (m_pControl == nullptr || FAILED(m_pControl->GetState(0, &state))) return "not ready";
  if (state == State_Running) return "playing";
  return state == State_Paused ? "paused" : "stopped";
}

void CSongPreview::Pause() {
  if (m_pControl != nullptr) m_pControl->Pause();
}

void CSongPreview::Stop() {
  if (m_pControl != nullptr) m_pControl->Stop();
  // Notifications are detached before the event interface goes, so the owner gets no further
  // kMsgPreviewEvent from this graph.
  if (m_pEvents != nullptr) m_pEvents->SetNotifyWindow(0, 0, 0);
  SafeRelease(m_pSeeking);
  SafeRelease(m_pEvents);
  SafeRelease(m_pControl);
  // The graph is released last, after every interface obtained from it.
  SafeRelease(m_pGraph);
}

int CSongPreview::TakeEvents() {
  int result = 0;
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  // A zero timeout drains only what is already queued and never blocks. An end beats an abort:
  // result becomes 1 whenever EC_COMPLETE is seen, while 2 is set only if nothing was found
  // before; each event's parameters are freed as the interface requires.
  while (m_pEvents != nullptr && m_pEvents->GetEvent(&code, &first, &second, 0) == S_OK) {
    if (code == EC_COMPLETE) result = 1;
    if (code == EC_USERABORT && result == 0) result = 2;
    m_pEvents->FreeEventParams(code, first, second);
  }
  return result;
}
