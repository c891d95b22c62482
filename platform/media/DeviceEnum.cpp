/*
 * Builds the device lists for the audio renderer and legacy filter categories. The SDL sound
 * outputs are probed once, cached under their own lock and reused by every enumeration and by the
 * two sound queries. Wave-file renderers and renderer factories live in process-wide lists that
 * share one mutex. QH_WAVE_RENDERERS is read again at every renderer enumeration, so its entries
 * are never stored. Each list entry holds a creation lambda that makes a new filter only when it
 * is called.
 */
#include "platform/media/DeviceEnum.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/media/AudioSinks.h"
#include "platform/media/Ladspa.h"
#include "platform/media/MediaFilter.h"
#include "platform/mm/SdlAudioUse.h"

namespace qh::media {
namespace {

// Guards both the wave-file list and the factory list.
std::mutex& WaveMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::pair<CString, std::string>>& WaveRenderers() {
  static std::vector<std::pair<CString, std::string>> list;
  return list;
}

std::vector<std::pair<CString, std::function<std::unique_ptr<AudioSink>()>>>& Factories() {
  static std::vector<std::pair<CString, std::function<std::unique_ptr<AudioSink>()>>> list;
  return list;
}

// "Name=/path;Name2=/path2" from QH_WAVE_RENDERERS.
std::vector<std::pair<CString, std::string>> WaveRenderersFromEnvironment() {
  std::vector<std::pair<CString, std::string>> list;
  const char* text = std::getenv("QH_WAVE_RENDERERS");
  if (text == nullptr) return list;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ';')) {
    const size_t equals = item.find('=');
    // Skips items without a name or path. For example, "A=" and "=/p" are dropped, while "A=/p"
    // becomes name A with path /p.
    if (equals == std::string::npos || equals == 0 || equals + 1 == item.size()) continue;
    list.emplace_back(CString(item.substr(0, equals)), item.substr(equals + 1));
  }
  return list;
}

struct SoundOutputs {
  bool defaultOutput = false;      // SDL opens a default output device
  std::vector<std::string> names;  // the devices listed by name
};

// What SDL offers, read once (a device added later needs a restart). SDL's audio runs only for the
// read: each device that plays holds it again while it is open.
SoundOutputs ReadSoundOutputs() {
  SoundOutputs outputs;
  const char* choice = std::getenv("QH_SOUND");
  if (choice != nullptr && std::strcmp(choice, "none") == 0) return outputs;
  // The scoped use keeps SDL audio started only while the devices are read.
  const mm::SdlAudioUse audio;
  if (!audio.Started()) return outputs;
  // SDL's file-writing driver counts only when asked for by name (QH_SOUND=sdl, for tests).
  const bool forced = choice != nullptr && std::strcmp(choice, "sdl") == 0;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver == nullptr || (std::strcmp(driver, "disk") == 0 && !forced)) return outputs;
  const int count = SDL_GetNumAudioDevices(0);
  // The dummy driver is chosen only by SDL_AUDIODRIVER: it is the default output then, listed by no name.
  outputs.defaultOutput = count > 0;
  if (std::strcmp(driver, "dummy") == 0) return outputs;
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) outputs.names.emplace_back(name);
  return outputs;
}

struct SoundProbe {
  std::mutex lock;
  std::optional<SoundOutputs> outputs;
};

SoundProbe& TheSoundProbe() {
  static SoundProbe probe;
  return probe;
}

// The first caller probes SDL under the lock, and later callers get the cached result. The
// reference stays valid until testing::ForgetSoundOutputs resets it.
const SoundOutputs& ProbeSoundOutputs() {
  SoundProbe& probe = TheSoundProbe();
  std::lock_guard guard(probe.lock);
  if (!probe.outputs) probe.outputs = ReadSoundOutputs();
  return *probe.outputs;
}

IBaseFilter* NewDefaultRenderer() {
  // Without an SDL output, the default renderer writes to the null sink.
  return NewRenderer(ProbeSoundOutputs().defaultOutput ? NewSdlSink(std::string()) : NewNullSink());
}

void AddRenderers(std::vector<MediaDevice>& devices) {
  // The order is default, SDL devices by name, null device, wave files and then factories.
  // CreateAudioRenderer takes the first name that matches, so an earlier entry shadows a later one
  // of the same name.
  devices.push_back({kDefaultAudioDevice, NewDefaultRenderer});
  for (const std::string& name : ProbeSoundOutputs().names)
    devices.push_back({CString(name), [name] { return NewRenderer(NewSdlSink(name)); }});
  devices.push_back({kNullAudioDevice, [] { return NewRenderer(NewNullSink()); }});
  std::vector<std::pair<CString, std::string>> waves;
  {
    std::lock_guard lock(WaveMutex());
    // The registered list is copied under the lock. The environment's entries are then appended
    // without removing duplicates, so a registered name wins over the same name in
    // QH_WAVE_RENDERERS.
    waves = WaveRenderers();
  }
  for (auto& entry : WaveRenderersFromEnvironment()) waves.push_back(entry);
  for (const auto& [name, path] : waves)
    devices.push_back({name, [path] { return NewRenderer(NewWaveFileSink(path)); }});
  // Each factory is copied into its lambda while the lock is held. Calling the lambda later does
  // not take the lock.
  std::lock_guard lock(WaveMutex());
  for (const auto& [name, factory] : Factories())
    devices.push_back({name, [factory] { return NewRenderer(factory()); }});
}

IBaseFilter* Builtin(REFCLSID clsid) {
  void* object = nullptr;
  // A failed creation yields null, as MediaDevice::create promises.
  return SUCCEEDED(CoCreateMediaObject(clsid, IID_IBaseFilter, &object)) ? static_cast<IBaseFilter*>(object) : nullptr;
}

void AddFilters(std::vector<MediaDevice>& devices) {
  devices.push_back({"Infinite Pin Tee Filter", [] { return Builtin(CLSID_InfTee); }});
  devices.push_back({"ACM Wrapper", [] { return Builtin(CLSID_ACMWrapper); }});
  devices.push_back({"MPEG Layer-3 Decoder", [] { return Builtin(CLSID_MP3Decoder); }});
  devices.push_back({"MPEG Audio Decoder", [] { return Builtin(CLSID_CMpegAudioCodec); }});
  devices.push_back({"MPEG-I Stream Splitter", [] { return Builtin(CLSID_MPEG1Splitter); }});
  devices.push_back({"Wave Parser", [] { return Builtin(CLSID_WAVEParser); }});
  // The LADSPA plug-ins follow the built-in filters in the list.
  for (const CString& name : LadspaPluginNames())
    devices.push_back({name, [name] { return CreateLadspaFilter(name); }});
}

}  // namespace

std::vector<MediaDevice> EnumerateDevices(REFCLSID category) {
  std::vector<MediaDevice> devices;
  if (category == CLSID_AudioRendererCategory) AddRenderers(devices);
  else if (category == CLSID_LegacyAmFilterCategory) AddFilters(devices);
  return devices;
}

std::vector<CString> EnumerateAudioTransforms() {
  std::vector<CString> names = LadspaPluginNames();
  names.push_back("Infinite Pin Tee Filter");
  names.push_back("ACM Wrapper");
  return names;
}

void RegisterWaveFileRenderer(const CString& friendlyName, const std::string& hostPath) {
  std::lock_guard lock(WaveMutex());
  // Registering a name again replaces its path instead of adding a second entry.
  for (auto& entry : WaveRenderers())
    if (entry.first == friendlyName) {
      entry.second = hostPath;
      return;
    }
  WaveRenderers().emplace_back(friendlyName, hostPath);
}

void RegisterRendererFactory(const CString& friendlyName, std::function<std::unique_ptr<AudioSink>()> factory) {
  std::lock_guard lock(WaveMutex());
  for (auto& entry : Factories())
    if (entry.first == friendlyName) {
      entry.second = std::move(factory);
      return;
    }
  Factories().emplace_back(friendlyName, std::move(factory));
}

void ClearWaveFileRenderers() {
  std::lock_guard lock(WaveMutex());
  WaveRenderers().clear();
}

IBaseFilter* CreateAudioRenderer(const CString& name) {
  if (name.IsEmpty()) return NewDefaultRenderer();
  // Naming a device rebuilds the whole renderer list, which rereads the environment and probes SDL
  // on first use. Only the matching entry's filter is created.
  for (const MediaDevice& device : EnumerateDevices(CLSID_AudioRendererCategory))
    if (device.friendlyName == name) return device.create();
  return nullptr;
}

// This is false under the dummy driver even when HasSoundOutput is true, because that driver lists
// no names.
bool SoundDevicesEnabled() { return !ProbeSoundOutputs().names.empty(); }

bool HasSoundOutput() { return ProbeSoundOutputs().defaultOutput; }

namespace testing {
// This drops the cached probe so that the next question reads SDL again.
void ForgetSoundOutputs() {
  SoundProbe& probe = TheSoundProbe();
  std::lock_guard guard(probe.lock);
  probe.outputs.reset();
}
}  // namespace testing

}  // namespace qh::media
