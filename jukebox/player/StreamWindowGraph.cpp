// The local engine's filter graph: creation, the chain for each compression code, the renderers of
// the zone's devices, seeking and release.
#include <algorithm>

#include "jukebox/services/JukeboxServices.h"
#include "jukebox/player/StreamWindow.h"
#include "platform/media/DecodeProbe.h"
#include "platform/media/DeviceEnum.h"
#include "platform/media/FilterRefusal.h"

namespace {

// One row per standard filter: the member that holds it, its class, the name it takes in the graph
// and the label of its log lines. CreateFilter walks the table twice, once to create every filter
// and once to add them.
struct StandardFilter {
  IBaseFilter* CStreamWindow::*member;
  const CLSID* clsid;
  const char* graphName;
  const char* label;
};

}  // namespace

void CStreamWindow::CreateGraph() {
  // Interfaces left from a graph before are released first, so a new graph never mixes with old
  // ones.
  if (m_pGraph != nullptr || m_pControl != nullptr || m_pEvent != nullptr || m_pSeeking != nullptr) ReleaseGraph();
  void* object = nullptr;
  const HRESULT hr = CoCreateMediaObject(CLSID_FilterGraph, IID_IGraphBuilder, &object);
  m_pGraph = static_cast<IGraphBuilder*>(object);
  if (m_pGraph == nullptr) {
    ReleaseGraph();
    LogGraphText("E", IDS_PLAYER_NO_DIRECTX, static_cast<unsigned>(hr));
    return;
  }
  // The results are not checked: an interface the graph does not give stays null, and each user of
  // it tests for null first.
  m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
  m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvent));
  m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
  if (m_pEvent != nullptr)
    m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), WM_PLAYER_GRAPHEVENT, 0);
  // Every position in this class is in these 100-ns units, 10000 to the millisecond.
  if (m_pSeeking != nullptr) m_pSeeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  // When a standard filter cannot be made or added, no plug-ins are added and m_pAudio stays null,
  // so volume changes do nothing on this graph.
  if (!CreateFilter()) return;
  AddFilterByName();
  m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pAudio));
}

bool CStreamWindow::CreateFilter() {
  static const StandardFilter kFilters[] = {
      {&CStreamWindow::m_pTee, &CLSID_InfTee, "Infinite Pin Tee Filter", "InfPin"},
      {&CStreamWindow::m_pLayer3Decoder, &CLSID_MP3Decoder, "MPEG Layer-3 Decoder", "Layer3Decoder"},
      {&CStreamWindow::m_pMpegDecoder, &CLSID_CMpegAudioCodec, "MPEG Audio Decoder", "MpegDecoder"},
      {&CStreamWindow::m_pMpeg1Splitter, &CLSID_MPEG1Splitter, "MPEG-I Stream Splitter", "MPEG1Splitter"},
      {&CStreamWindow::m_pWaveParser, &CLSID_WAVEParser, "Wave Parser", "WaveParser"},
      {&CStreamWindow::m_pAcmWrapper, &CLSID_ACMWrapper, "ACM Wrapper", "ACMWrapper"},
  };
  // All filters are created before any is added; a failure stops at that filter, and those made
  // before it stay in their members for ReleaseGraph.
  for (const StandardFilter& f : kFilters) {
    void* object = nullptr;
    const HRESULT hr = CoCreateMediaObject(*f.clsid, IID_IBaseFilter, &object);
    this->*f.member = static_cast<IBaseFilter*>(object);
    if (FAILED(hr) || object == nullptr) {
      LogGraphText("E", IDS_PLAYER_TRANSFORM_CREATE, static_cast<unsigned>(hr), f.label);
      return false;
    }
  }
  for (const StandardFilter& f : kFilters) {
    const HRESULT hr = m_pGraph->AddFilter(this->*f.member, f.graphName);
    if (FAILED(hr)) {
      LogGraphText("E", IDS_PLAYER_TRANSFORM_ADD, static_cast<unsigned>(hr), f.graphName);
      return false;
    }
  }
  return true;
}

bool CStreamWindow::AddFilterByName() {
  bool allAdded = true;
  // Each name is looked up as a device by its friendly name; one not found or not added is skipped
  // and makes the result false, while the others still go in.
  for (const CString& name : m_pluginNames) {
    IBaseFilter* filter = FindDeviceByFriendlyName(name);
    if (filter == nullptr || FAILED(m_pGraph->AddFilter(filter, name))) {
      SafeRelease(filter);
      allAdded = false;
      continue;
    }
    // The chain is keyed by name, so emplace refuses a name already there.
    if (m_pluginChain.emplace(name, filter).second) continue;  // the chain keeps the creation reference
    // A second filter of a name stays out of the chain and out of the graph.
    m_pGraph->RemoveFilter(filter);
    filter->Release();
  }
  return allAdded;
}

// ---- Pins ----

// The first pin of a direction in the filter's pin order, or the first one that is not connected.
static IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, bool unconnectedOnly) {
  if (filter == nullptr) return nullptr;
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  // The walk stops at the first match; each other pin is released, and the one found keeps the
  // reference from Next for the caller to release.
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    // ConnectedTo answers VFW_E_NOT_CONNECTED for a free pin; a connected pin hands back its peer,
    // which is released after the test.
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction &&
        (!unconnectedOnly || pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED))
      found = pin;
    else
      pin->Release();
    SafeRelease(peer);
  }
  pins->Release();
  return found;
}

IPin* CStreamWindow::FindPin(IBaseFilter* filter, PIN_DIRECTION direction) { return FirstPin(filter, direction, false); }

IPin* CStreamWindow::GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  return FirstPin(filter, direction, true);
}

bool CStreamWindow::DisconnectPin(IGraphBuilder* graph, IPin* pin) {
  if (pin == nullptr) return false;
  IPin* peer = nullptr;
  // A pin already free counts as done; otherwise the peer is disconnected first and then the pin,
  // and the failure of either gives false.
  if (pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED) return true;
  const bool done = peer != nullptr && SUCCEEDED(graph->Disconnect(peer)) && SUCCEEDED(graph->Disconnect(pin));
  SafeRelease(peer);
  return done;
}

bool CStreamWindow::ConnectInto(IGraphBuilder* graph, IPin* upstream, IPin* input, const char* label) {
  // Either pin may still be joined to the chain of the song before (a wave parser's output to the tee
  // after a PCM song, where an ADPCM song puts its decoder between them).
  if (upstream == nullptr || input == nullptr || !DisconnectPin(graph, input) || !DisconnectPin(graph, upstream))
    return false;
  // ConnectDirect with no media type lets the two pins agree on one and puts no other filter
  // between them; a refusal is logged with the stage's reason.
  const HRESULT hr = graph->ConnectDirect(upstream, input, nullptr);
  if (FAILED(hr)) {
    LogRefusedConnection(hr, label, input);
    return false;
  }
  return true;
}

std::string CStreamWindow::StageRefusal(IPin* input) {
  PIN_INFO info;
  // No pin, no pin information or no filter give an empty reason; the filter reference
  // QueryPinInfo hands back is released once the reason is read.
  if (input == nullptr || FAILED(input->QueryPinInfo(&info)) || info.pFilter == nullptr) return std::string();
  std::string refusal = qh::media::FilterRefusal(info.pFilter);
  info.pFilter->Release();
  return refusal;
}

IPin* CStreamWindow::ConnectStage(IGraphBuilder* graph, IBaseFilter* filter, IPin* upstream, const char* label,
                                  bool cutOutput) {
  // A stage is joined by its first input pin, and its first output pin is returned with a
  // reference for the caller. With cutOutput an output still joined to the old chain is freed, and
  // one that cannot be freed is released.
  IPin* input = FindPin(filter, PINDIR_INPUT);
  if (input == nullptr) return nullptr;
  const bool connected = ConnectInto(graph, upstream, input, label);
  input->Release();
  if (!connected) return nullptr;
  IPin* output = FindPin(filter, PINDIR_OUTPUT);
  if (output != nullptr && cutOutput && !DisconnectPin(graph, output)) SafeRelease(output);
  return output;
}

CStreamWindow::ChainStages CStreamWindow::OwnStages() const {
  // The order follows the fields of ChainStages: graph, wave parser, ACM wrapper, Layer-3 decoder,
  // MPEG decoder, splitter.
  return {m_pGraph, m_pWaveParser, m_pAcmWrapper, m_pLayer3Decoder, m_pMpegDecoder, m_pMpeg1Splitter};
}

bool CStreamWindow::AddTee(IPin* upstream) {
  IPin* input = FindPin(m_pTee, PINDIR_INPUT);
  // A missing tee input or upstream pin gives false; an input still joined to the chain before is
  // freed by ConnectInto.
  const bool done = ConnectInto(upstream, input, "Transform::Tee");
  SafeRelease(input);
  return done;
}

bool CStreamWindow::AddPluginChain(IPin* upstream) {
  IPin* input = GetFirstPluginPin();
  if (input == nullptr) return false;
  const bool done = ConnectInto(upstream, input, "Transform::PluginChain");
  input->Release();
  return done;
}

bool CStreamWindow::IsLayer3Output(IPin* pin) {
  IEnumMediaTypes* types = nullptr;
  // A pin whose types cannot be listed counts as Layer-3; otherwise MP3 audio among the offered
  // types sends the splitter's output to the Layer-3 decoder, and anything else to the MPEG audio
  // decoder.
  if (pin == nullptr || FAILED(pin->EnumMediaTypes(&types))) return true;
  bool layer3 = false;
  AM_MEDIA_TYPE* type = nullptr;
  while (!layer3 && types->Next(1, &type, nullptr) == S_OK) {
    layer3 = type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_MP3;
    DeleteMediaType(type);
  }
  types->Release();
  return layer3;
}

// The stages of a compression code from the source's output; the last stage's output pin.
bool CStreamWindow::ConnectStages(const ChainStages& stages, char code, IPin* sourceOutput, IPin** lastOutput) {
  auto stage = [&](IBaseFilter* filter, IPin* upstream, const char* label, bool cutOutput) {
    return ConnectStage(stages.graph, filter, upstream, label, cutOutput);
  };
  auto parsed = [&] { return stage(stages.waveParser, sourceOutput, "Source::WaveParser", false); };
  auto layer3 = [&](IPin* upstream) { return stage(stages.layer3Decoder, upstream, "Source::Layer3Decoder", true); };
  IPin* out = nullptr;
  // ' ' and 'V' use the wave parser alone, 'A' adds the ACM wrapper, 'M' adds the Layer-3 decoder,
  // '3' and 'R' start at the MPEG-1 splitter. Pins between stages are released; any other code, or
  // a stage that refuses, gives a null output and false.
  switch (code) {
    case ' ':
    case 'V': out = parsed(); break;
    case 'A': {
      IPin* wave = parsed();
      out = wave != nullptr ? stage(stages.acmWrapper, wave, "Source::ACMWrapper", false) : nullptr;
      SafeRelease(wave);
      break;
    }
    case 'M': {
      IPin* wave = parsed();
      out = wave != nullptr ? layer3(wave) : nullptr;
      SafeRelease(wave);
      break;
    }
    case '3':
    case 'R': {
      IPin* split = stage(stages.mpeg1Splitter, sourceOutput, "Source::Mpeg1Splitter", true);
      if (split != nullptr)
        out = IsLayer3Output(split) ? layer3(split)
                                    : stage(stages.mpegDecoder, split, "Source::MpegAudioDecoder", true);
      SafeRelease(split);
      break;
    }
    default: break;
  }
  *lastOutput = out;
  return out != nullptr;
}

bool CStreamWindow::BuildGraphChain(char code, const CString& path) {
  // The source takes its path as its graph name. With plug-ins the last stage's output runs
  // through them to the tee (ConnectPluginFilters), without them straight to the tee; renderers
  // are joined only on this first build.
  if (FAILED(m_pGraph->AddSourceFilter(path, path, &m_pSource))) return false;
  IPin* sourceOutput = FindPin(m_pSource, PINDIR_OUTPUT);
  IPin* last = nullptr;
  bool built = ConnectStages(OwnStages(), code, sourceOutput, &last);
  if (built) {
    if (!m_pluginChain.empty()) ConnectPluginFilters(last);
    else built = AddTee(last);
  }
  if (built) built = ConnectRenderer();
  SafeRelease(last);
  SafeRelease(sourceOutput);
  return built;
}

bool CStreamWindow::ReplaceSourceChain(char code, const CString& path) {
  if (m_pSource != nullptr) {
    // The old source leaves the graph first; the stages downstream stay and are rejoined by
    // ConnectInto, and the renderers stay on the tee. If the old source cannot be removed, false
    // comes back with the graph untouched.
    if (FAILED(m_pGraph->RemoveFilter(m_pSource))) return false;
    SafeRelease(m_pSource);
  }
  if (FAILED(m_pGraph->AddSourceFilter(path, path, &m_pSource))) return false;
  IPin* sourceOutput = FindPin(m_pSource, PINDIR_OUTPUT);
  IPin* last = nullptr;
  bool built = ConnectStages(OwnStages(), code, sourceOutput, &last);
  // The plug-in chain is still joined inside itself, so only its first input is rejoined.
  if (built) built = !m_pluginChain.empty() ? AddPluginChain(last) : AddTee(last);
  SafeRelease(last);
  SafeRelease(sourceOutput);
  return built;
}

namespace {

using StageMember = IBaseFilter* CStreamWindow::ChainStages::*;
// The five chain stages with their classes; CreateProbe, ReleaseProbe and ProbeSong walk this
// table, so the probe graph holds one filter of each.
struct StageKind {
  StageMember member;
  const CLSID* clsid;
};
const StageKind kStageKinds[] = {{&CStreamWindow::ChainStages::waveParser, &CLSID_WAVEParser},
                                 {&CStreamWindow::ChainStages::acmWrapper, &CLSID_ACMWrapper},
                                 {&CStreamWindow::ChainStages::layer3Decoder, &CLSID_MP3Decoder},
                                 {&CStreamWindow::ChainStages::mpegDecoder, &CLSID_CMpegAudioCodec},
                                 {&CStreamWindow::ChainStages::mpeg1Splitter, &CLSID_MPEG1Splitter}};

}  // namespace

bool CStreamWindow::CreateProbe() {
  // One probe graph for the zone's life: a graph runs a thread of its own, and making and ending one for
  // every song would hold the window thread until that thread has had its turn.
  void* object = nullptr;
  CoCreateMediaObject(CLSID_FilterGraph, IID_IGraphBuilder, &object);
  m_probe.graph = static_cast<IGraphBuilder*>(object);
  bool ready = m_probe.graph != nullptr;
  // The first failure stops the walk and the probe is released whole; a null name lets the graph
  // name each filter itself.
  for (const StageKind& kind : kStageKinds) {
    if (!ready) break;
    void* filter = nullptr;
    CoCreateMediaObject(*kind.clsid, IID_IBaseFilter, &filter);
    m_probe.*kind.member = static_cast<IBaseFilter*>(filter);
    ready = m_probe.*kind.member != nullptr && SUCCEEDED(m_probe.graph->AddFilter(m_probe.*kind.member, nullptr));
  }
  if (!ready) ReleaseProbe();
  return ready;
}

void CStreamWindow::ReleaseProbe() {
  for (const StageKind& kind : kStageKinds) SafeRelease(m_probe.*kind.member);
  SafeRelease(m_probe.graph);
}

bool CStreamWindow::ProbeSong(char code, const CString& path, std::string& reason) {
  // Four frames of an MP3: a file whose audio cannot be decoded gives none, a good one gives them at once.
  constexpr long kProbeFrames = 4608;
  if (m_probe.graph == nullptr && !CreateProbe()) {
    reason = "no graph could be made to try it on";
    return false;
  }
  IBaseFilter* source = nullptr;
  // Unlike the zone's graph, the source here takes no name.
  if (FAILED(m_probe.graph->AddSourceFilter(path, nullptr, &source))) {
    reason = "its file cannot be opened as a source";
    return false;
  }
  IPin* sourceOutput = FindPin(source, PINDIR_OUTPUT);
  IPin* last = nullptr;
  // Cleared so the reason comes only from a refusal in this probe, which LogRefusedConnection
  // records.
  m_lastStageRefusal.clear();
  const bool connected = ConnectStages(m_probe, code, sourceOutput, &last);
  // Frames are read only from a chain that connected; more than 0 counts as decoding.
  const bool decodes = connected && qh::media::ReadDecodedFrames(last, kProbeFrames) > 0;
  if (!connected)
    reason = m_lastStageRefusal.empty() ? "a stage of its player's chain refused it" : m_lastStageRefusal;
  else if (!decodes)
    reason = "its audio decodes to no samples";
  SafeRelease(last);
  SafeRelease(sourceOutput);
  // Every filter leaves the graph and comes back unconnected, so the next probe starts from nothing.
  m_probe.graph->RemoveFilter(source);
  SafeRelease(source);
  for (const StageKind& kind : kStageKinds) {
    IBaseFilter* filter = m_probe.*kind.member;
    // A filter that cannot leave and come back makes the whole probe be released rather than be
    // left half joined.
    if (FAILED(m_probe.graph->RemoveFilter(filter)) || FAILED(m_probe.graph->AddFilter(filter, nullptr))) {
      ReleaseProbe();
      break;
    }
  }
  return decodes;
}

int CStreamWindow::ConnectPluginFilters(IPin* upstream) {
  if (upstream == nullptr) return 0;
  // The extra reference lets the loop release the pin it holds at each step without touching the
  // caller's. Plug-ins are joined in the map's name order: with two, A and B, the chain runs
  // upstream, A, B, tee and 2 comes back. A plug-in that fails ends the walk there, and the tee is
  // then not joined.
  upstream->AddRef();
  int connected = 0;
  for (auto& [name, filter] : m_pluginChain) {
    IPin* input = FindPin(filter, PINDIR_INPUT);
    const bool joined = input != nullptr && DisconnectPin(input) && SUCCEEDED(m_pGraph->ConnectDirect(upstream, input, nullptr));
    SafeRelease(input);
    IPin* output = joined ? FindPin(filter, PINDIR_OUTPUT) : nullptr;
    if (output == nullptr || !DisconnectPin(output)) {
      SafeRelease(output);
      upstream->Release();
      return connected;
    }
    upstream->Release();
    upstream = output;
    ++connected;
  }
  AddTee(upstream);
  upstream->Release();
  return connected;
}

// ---- Renderers ----

IBaseFilter* CStreamWindow::CreateRendererByName(const CString& name) { return qh::media::CreateAudioRenderer(name); }

bool CStreamWindow::ConnectRenderer() {
  // Renderers joined before are removed first. A device without a name or without a renderer is
  // skipped; a renderer the graph refuses ends with false, and a missing pin or refused connection
  // removes that renderer and stops the loop, while those joined before it still count.
  DisconnectRenderers();
  if (m_deviceSet.empty()) {
    m_messageText = "There is no playback device for this stream. Please reset the audio matrix before attempting to "
                    "play this stream";
    LogMessageText("E");
    return false;  // a song without any output never ends: it does not count as started
  }
  CJukeboxServices* app = JukeboxServices();
  for (LONG index : m_deviceSet) {
    const CString name = app != nullptr ? app->GetZoneDevice(index) : CString();
    if (name.IsEmpty()) continue;
    IBaseFilter* renderer = CreateRendererByName(name);
    if (renderer == nullptr) continue;
    HRESULT hr = m_pGraph->AddFilter(renderer, name);
    if (FAILED(hr)) {
      LogGraphText("E", IDS_PLAYER_DEVICE_ERROR, static_cast<unsigned>(hr), name.GetString());
      renderer->Release();
      return false;
    }
    IPin* teeOutput = GetUnconnectedPin(m_pTee, PINDIR_OUTPUT);
    IPin* input = FindPin(renderer, PINDIR_INPUT);
    bool stop = false;
    if (teeOutput == nullptr || input == nullptr) {
      LogGraphText("E", IDS_PLAYER_PIN_MISSING, teeOutput == nullptr ? "Tee::Output" : "Renderer::Input");
      stop = true;
    } else if (FAILED(hr = m_pGraph->ConnectDirect(teeOutput, input, nullptr))) {
      LogGraphText("E", IDS_PLAYER_RENDERER_CONNECT, static_cast<unsigned>(hr), m_deviceName.GetString());
      stop = true;
    }
    if (stop) m_pGraph->RemoveFilter(renderer);
    SafeRelease(teeOutput);
    SafeRelease(input);
    renderer->Release();
    if (stop) break;
  }
  // Without a renderer nothing would be heard and no end of song would ever come.
  if (CountRenderers() == 0) {
    m_messageText.Format("No sound device of stream %d [%s] could be opened.", m_streamNumber + 1,
                         m_deviceName.GetString());
    LogMessageText("E");
    return false;
  }
  return true;
}

int CStreamWindow::CountRenderers() {
  if (m_pTee == nullptr) return 0;
  int count = 0;
  IEnumPins* pins = nullptr;
  if (FAILED(m_pTee->EnumPins(&pins))) return 0;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer))) ++count;
    SafeRelease(peer);
    pin->Release();
  }
  pins->Release();
  return count;
}

bool CStreamWindow::DisconnectRenderers() {
  if (m_pTee == nullptr || m_pGraph == nullptr) return true;
  // All pins are collected before any is disconnected, so the tee changing its pins cannot happen
  // during the walk.
  std::vector<IPin*> outputs;
  IEnumPins* pins = nullptr;
  if (FAILED(m_pTee->EnumPins(&pins))) return true;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) outputs.push_back(pin);
  pins->Release();
  for (IPin* output : outputs) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    if (SUCCEEDED(output->QueryDirection(&d)) && d == PINDIR_OUTPUT && SUCCEEDED(output->ConnectedTo(&peer))) {
      PIN_INFO info;
      peer->QueryPinInfo(&info);
      DisconnectPin(output);
      if (info.pFilter != nullptr) {
        m_pGraph->RemoveFilter(info.pFilter);
        info.pFilter->Release();
      }
    }
    SafeRelease(peer);
    output->Release();
  }
  return true;
}

// ---- Seeking and release ----

int CStreamWindow::SeekToPosition(LONG ms) {
  LONGLONG position = static_cast<LONGLONG>(ms) * 10000;
  // Milliseconds to 100-ns units: 50000 ms gives 500000000, held inside start..stop; a stop below
  // start gives the start.
  position = std::clamp(position, m_startPosition, std::max(m_startPosition, m_stopPosition));
  // The graph is stopped for the seek and then run or paused as before; -3 when there is no
  // control, the stop fails, or the position cannot be set, in which case the graph is still
  // restarted.
  if (m_pControl == nullptr || FAILED(m_pControl->Stop())) return -3;
  // Seeking keeps the song as it was: a paused song stays paused.
  const bool resume = m_state == PLAYER_PLAYING;
  const bool placed = m_pSeeking != nullptr &&
                      SUCCEEDED(m_pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                         AM_SEEKING_NoPositioning));
  if (resume) m_pControl->Run();
  else m_pControl->Pause();
  if (!placed) return -3;
  UpdatePosition();
  UpdateState();
  return 0;
}

void CStreamWindow::ReleaseGraph() {
  // Renderers leave the graph before the tee is released, then the stages and interfaces; the
  // notify window is cleared so no more events are posted to this window, and the graph goes last.
  if (m_pGraph != nullptr && m_pTee != nullptr) DisconnectRenderers();
  SafeRelease(m_pTee);
  SafeRelease(m_pLayer3Decoder);
  SafeRelease(m_pMpegDecoder);
  SafeRelease(m_pMpeg1Splitter);
  SafeRelease(m_pWaveParser);
  SafeRelease(m_pAcmWrapper);
  if (m_pControl != nullptr) m_pControl->Stop();
  SafeRelease(m_pControl);
  SafeRelease(m_pSeeking);
  if (m_pEvent != nullptr) m_pEvent->SetNotifyWindow(0, 0, 0);
  SafeRelease(m_pEvent);
  SafeRelease(m_pSource);
  SafeRelease(m_pAudio);
  SafeRelease(m_pGraph);
  // The chain becomes names again, so the next graph has the same plug-ins.
  if (!m_pluginChain.empty()) {
    ClearPlugins();
    for (auto& [name, filter] : m_pluginChain) {
      AddPlugin(name);
      filter->Release();
    }
    m_pluginChain.clear();
  }
}
