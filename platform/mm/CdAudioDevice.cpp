/*
 * Implements one MCI cdaudio device over a CD drive or image. It keeps a cached disc for the
 * drive's current source and a frame position, and it plays a frame range on a background thread.
 * Play clamps the range, ends any running play and starts PlayLoop on player_. PlayLoop runs Feed,
 * which reads chunks of frames and queues them to an SDL audio device, or only sleeps by the clock
 * when no device opened, and keeps position_ on the frame being heard. Stop, Pause, Seek and
 * SetDoor all end playback first by raising stopPlayback_ and joining the thread. The Format, Pack
 * and Parse methods convert frame addresses to and from text and packed values in the current time
 * format.
 */
#include "platform/mm/CdAudioDevice.h"

#include <SDL.h>
#include <cdio/cdio.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/cd/CdSource.h"
#include "platform/cd/DiscId.h"
#include "platform/mm/SdlAudioUse.h"

namespace qh::mm {
namespace {

// Feed reads and queues this many frames per pass; the last chunk of a range is shorter when fewer
// frames remain.
constexpr int kFramesPerChunk = 7;  // about 93 ms: the position moves in steps this small

// The sound device for playback, or none (then playback is paced by the clock alone).
class AudioSink {
 public:
  // Asks for the CD sample layout of 44.1 kHz, 16-bit little-endian stereo. With no obtained spec,
  // SDL converts to the device's own format, so Feed can queue the disc's bytes unchanged. If the
  // audio subsystem did not start, device_ stays 0 and Open() reports false.
  AudioSink() {
    if (!audio_.Started()) return;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 4096;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    // SDL opens devices paused, and queued audio would never sound without this unpause.
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }
  ~AudioSink() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
  }
  bool Open() const { return device_ != 0; }
  void Queue(const std::vector<uint8_t>& bytes) { SDL_QueueAudio(device_, bytes.data(), static_cast<Uint32>(bytes.size())); }
  // Feed subtracts this from the frames it has fed to get the frame actually heard: 1000 fed with
  // 37 still queued gives position 963.
  int32_t QueuedFrames() const { return static_cast<int32_t>(SDL_GetQueuedAudioSize(device_) / cd::kAudioFrameBytes); }
  void Clear() { SDL_ClearQueuedAudio(device_); }

 private:
  SdlAudioUse audio_;
  SDL_AudioDeviceID device_ = 0;
};

// Truncates, so a time that falls between two frames maps to the earlier frame.
int32_t MillisecondsToFrames(long ms) { return static_cast<int32_t>(ms * cd::kFramesPerSecond / 1000); }

}  // namespace

CdAudioDevice::CdAudioDevice(char driveLetter) : letter_(driveLetter) {}

CdAudioDevice::~CdAudioDevice() { StopPlayback(); }

// lock_ guards disc_, discSource_ and doorOpen_ against callers on other threads. While the door
// is open, no disc is offered even when an image is present.
std::shared_ptr<const cd::CdDisc> CdAudioDevice::Disc(MCIERROR* error) {
  std::lock_guard<std::mutex> guard(lock_);
  if (doorOpen_) {
    if (error) *error = MCIERR_DEVICE_NOT_READY;
    return nullptr;
  }
  // The source is looked up on every call, so a drive letter that now maps to another source gets
  // a new disc.
  std::string source = cd::CdSourceForDrive(letter_);
  // A drive's disc may be swapped behind the same source: its table of contents is read again.
  if (!disc_ || source != discSource_ || disc_->MediaChanged()) {
    // Open may yield null; disc_ then stays null and the next call tries again.
    disc_ = cd::CdDisc::Open(source, nullptr);
    discSource_ = source;
  }
  if (!disc_ && error) *error = MCIERR_DEVICE_NOT_READY;
  return disc_;
}

// A refused format leaves timeFormat_ unchanged.
MCIERROR CdAudioDevice::SetTimeFormat(DWORD format) {
  if (format != MCI_FORMAT_MILLISECONDS && format != MCI_FORMAT_MSF && format != MCI_FORMAT_TMSF) {
    return MCIERR_OUTOFRANGE;
  }
  timeFormat_ = format;
  return 0;
}

// Playback is ended before the disc is dropped. Clearing disc_ and discSource_ makes the next Disc
// call reread the contents after the door closes.
MCIERROR CdAudioDevice::SetDoor(bool open) {
  StopPlayback();
  std::lock_guard<std::mutex> guard(lock_);
  std::string source = cd::CdSourceForDrive(letter_);
  disc_.reset();
  discSource_.clear();
  doorOpen_ = open;
  // An image has no tray; a drive's tray really moves (a drive without one answers as it can).
  if (!source.empty() && source.rfind("/dev/", 0) == 0) {
    if (open) cdio_eject_media_drive(source.c_str());
    else cdio_close_tray(source.c_str(), nullptr);
  }
  return 0;
}

MCIERROR CdAudioDevice::Play(int32_t from, int32_t to) {
  MCIERROR error = 0;
  auto disc = Disc(&error);
  if (!disc) return error;
  const cd::DiscToc& toc = disc->Toc();
  // A negative `from` continues from position_, which is how resume continues after Pause.
  int32_t start = from >= 0 ? from : position_.load();
  int32_t end = to >= 0 ? to : toc.leadOutFrame;
  // A start before the first track is raised to it: if the first track starts at frame 150, `from`
  // 0 becomes 150.
  if (start < toc.tracks.front().startFrame) start = toc.tracks.front().startFrame;
  // start >= end is refused, for example when resuming with the position already at the end.
  if (end > toc.leadOutFrame || start >= end) return MCIERR_OUTOFRANGE;
  // The old thread must be joined before position_ and the flags are reset, or its Feed could
  // still write position_ or clear playing_ afterwards.
  StopPlayback();
  position_ = start;
  // Cleared only after the join, or the new loop would see the old stop request and end at once.
  stopPlayback_ = false;
  paused_ = false;
  playing_ = true;
  // The lambda holds its own shared_ptr to the disc, so the disc outlives a later replacement of
  // disc_ by Disc().
  if (player_.Start([this, disc, start, end] { PlayLoop(disc, start, end); })) return 0;
  playing_ = false;  // no thread to play on: the play is refused
  return MCIERR_OUT_OF_MEMORY;
}

void CdAudioDevice::PlayLoop(std::shared_ptr<const cd::CdDisc> disc, int32_t from, int32_t to) {
  Feed(*disc, from, to);
  // SDL keeps data of its own for every thread that calls it (its error text, at least) and frees it only
  // when asked: a thread SDL did not start must ask before it ends, or each play leaves it behind.
  SDL_TLSCleanup();
}

// The sink is opened on the player thread and closed when Feed returns.
void CdAudioDevice::Feed(const cd::CdDisc& disc, int32_t from, int32_t to) {
  AudioSink sink;
  std::vector<uint8_t> buffer(static_cast<size_t>(kFramesPerChunk) * cd::kAudioFrameBytes);
  // In silent pacing, the clock advances by each chunk's exact duration and sleep_until waits for
  // it, so oversleeping in one step does not add up over the play.
  auto clock = std::chrono::steady_clock::now();
  int32_t fed = from;
  while (!stopPlayback_ && fed < to) {
    int count = std::min<int32_t>(kFramesPerChunk, to - fed);
    buffer.resize(static_cast<size_t>(count) * cd::kAudioFrameBytes);
    // A data track or an unreadable frame plays as silence; the position still moves on.
    if (!disc.ReadAudio(fed, count, buffer.data())) std::fill(buffer.begin(), buffer.end(), 0);
    if (sink.Open()) {
      sink.Queue(buffer);
      fed += count;
      // Keeps at most about half a second queued. Waiting in 20 ms steps keeps position_ current
      // and notices a stop within one step.
      while (!stopPlayback_ && sink.QueuedFrames() > cd::kFramesPerSecond / 2) {
        position_ = fed - sink.QueuedFrames();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else {
      fed += count;
      clock += std::chrono::microseconds(static_cast<long>(count) * 1000000 / cd::kFramesPerSecond);
      std::this_thread::sleep_until(clock);
    }
    position_ = sink.Open() ? fed - sink.QueuedFrames() : fed;
  }
  // Drains the queue after the last chunk, so playing_ stays true until the sound has actually
  // ended.
  while (!stopPlayback_ && sink.Open() && sink.QueuedFrames() > 0) {
    position_ = fed - sink.QueuedFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On a stop, this drops what is still queued so it does not keep sounding.
  if (sink.Open()) sink.Clear();
  // After a stop, position_ keeps the last heard frame, and Pause then resume continues from
  // there; a play that runs out lands exactly on `to`.
  if (!stopPlayback_) position_ = to;
  // Cleared last, so Mode reports playing until the whole range has been heard.
  playing_ = false;
}

// Join waits for Feed to notice the flag; playing_ is also cleared for the case where no thread
// ran.
void CdAudioDevice::StopPlayback() {
  stopPlayback_ = true;
  player_.Join();
  playing_ = false;
}

MCIERROR CdAudioDevice::Stop() {
  StopPlayback();
  paused_ = false;
  return 0;
}

// paused_ is set only if a play was running, so pausing a stopped device leaves it stopped.
// position_ is kept for a later resume.
MCIERROR CdAudioDevice::Pause() {
  bool wasPlaying = playing_;
  StopPlayback();
  paused_ = wasPlaying;
  return 0;
}

// Unlike Play, the lead-out frame itself is accepted.
MCIERROR CdAudioDevice::Seek(int32_t frame) {
  MCIERROR error = 0;
  auto disc = Disc(&error);
  if (!disc) return error;
  if (frame < disc->Toc().tracks.front().startFrame || frame > disc->Toc().leadOutFrame) return MCIERR_OUTOFRANGE;
  StopPlayback();
  paused_ = false;
  position_ = frame;
  return 0;
}

// The door is checked first, so an open tray reports open rather than not ready.
DWORD CdAudioDevice::Mode() {
  if (doorOpen_) return MCI_MODE_OPEN;
  if (!Disc(nullptr)) return MCI_MODE_NOT_READY;
  if (playing_) return MCI_MODE_PLAY;
  return paused_ ? MCI_MODE_PAUSE : MCI_MODE_STOP;
}

int32_t CdAudioDevice::PositionFrame() { return position_.load(); }

// Takes the last track in list order whose start is at or before the position; before every track
// it gives firstTrack. With tracks starting at 150 and 20000, position 25000 gives the second
// track.
int CdAudioDevice::CurrentTrack() {
  auto disc = Disc(nullptr);
  if (!disc) return 0;
  int current = disc->Toc().firstTrack;
  for (const cd::TocTrack& track : disc->Toc().tracks) {
    if (track.startFrame <= position_) current = track.number;
  }
  return current;
}

// The CDDB disc id of the contents, as eight upper-case hex digits.
std::string CdAudioDevice::Identity() {
  auto disc = Disc(nullptr);
  if (!disc) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%08X", cd::CddbDiscId(disc->Toc()));
  return text;
}

std::string CdAudioDevice::Upc() {
  auto disc = Disc(nullptr);
  return disc ? disc->MediaCatalogNumber() : std::string();
}

// Milliseconds truncate: frames times 1000 divided by kFramesPerSecond. In TMSF the track field is
// CurrentTrack(), and the minutes, seconds and frames count from that track's start; with no disc
// or no such track they count from frame zero.
std::string CdAudioDevice::FormatPosition(int32_t frame) {
  char text[32];
  if (timeFormat_ == MCI_FORMAT_MILLISECONDS) {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(frame) * 1000 / cd::kFramesPerSecond);
    return text;
  }
  if (timeFormat_ == MCI_FORMAT_TMSF) {
    auto disc = Disc(nullptr);
    int track = CurrentTrack();
    const cd::TocTrack* entry = disc ? disc->Toc().Track(track) : nullptr;
    cd::Msf msf = cd::MsfFromFrames(entry ? frame - entry->startFrame : frame);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", track, msf.minutes, msf.seconds, msf.frames);
    return text;
  }
  cd::Msf msf = cd::MsfFromFrames(frame);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", msf.minutes, msf.seconds, msf.frames);
  return text;
}

// A length has no track, so TMSF lengths are written as MSF.
std::string CdAudioDevice::FormatLength(int32_t frames) {
  char text[32];
  if (timeFormat_ == MCI_FORMAT_MILLISECONDS) {
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(frames) * 1000 / cd::kFramesPerSecond);
    return text;
  }
  cd::Msf msf = cd::MsfFromFrames(frames);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", msf.minutes, msf.seconds, msf.frames);
  return text;
}

// The milliseconds product is taken in 64 bits so large frame counts do not overflow. TMSF puts
// the track in the low byte and the packed MSF of the offset into that track in the bytes above
// it.
DWORD CdAudioDevice::PackPosition(int32_t frame) {
  if (timeFormat_ == MCI_FORMAT_MILLISECONDS) return static_cast<DWORD>(static_cast<int64_t>(frame) * 1000 / cd::kFramesPerSecond);
  cd::Msf msf = cd::MsfFromFrames(frame);
  if (timeFormat_ == MCI_FORMAT_TMSF) {
    auto disc = Disc(nullptr);
    int track = CurrentTrack();
    const cd::TocTrack* entry = disc ? disc->Toc().Track(track) : nullptr;
    msf = cd::MsfFromFrames(entry ? frame - entry->startFrame : frame);
    return static_cast<DWORD>(track & 0xFF) | (MCI_MAKE_MSF(msf.minutes, msf.seconds, msf.frames) << 8);
  }
  return MCI_MAKE_MSF(msf.minutes, msf.seconds, msf.frames);
}

DWORD CdAudioDevice::PackLength(int32_t frames) {
  if (timeFormat_ == MCI_FORMAT_MILLISECONDS) return static_cast<DWORD>(static_cast<int64_t>(frames) * 1000 / cd::kFramesPerSecond);
  cd::Msf msf = cd::MsfFromFrames(frames);
  return MCI_MAKE_MSF(msf.minutes, msf.seconds, msf.frames);
}

// Splits the text on colons into at most four all-digit parts. Each part has at most nine digits,
// so stoi cannot overflow. Missing later parts stay zero: in MSF "3" means three minutes, and in
// TMSF it means the start of track 3. A TMSF text such as "02:01:30:00" becomes track 2's start
// plus (1*60+30) seconds of frames.
bool CdAudioDevice::ParsePosition(const std::string& text, int32_t* frame) {
  int parts[4] = {0, 0, 0, 0};
  int count = 0;
  size_t start = 0;
  while (count < 4) {
    size_t colon = text.find(':', start);
    std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    parts[count++] = std::stoi(part);
    if (colon == std::string::npos) break;
    start = colon + 1;
    // Four parts were read and another colon follows: the text has too many fields.
    if (count == 4) return false;
  }
  if (timeFormat_ == MCI_FORMAT_MILLISECONDS) {
    // A millisecond position is a single number with no colons.
    if (count != 1) return false;
    *frame = MillisecondsToFrames(parts[0]);
    return true;
  }
  if (timeFormat_ == MCI_FORMAT_MSF) {
    *frame = (parts[0] * 60 + parts[1]) * cd::kFramesPerSecond + parts[2];
    return true;
  }
  auto disc = Disc(nullptr);
  const cd::TocTrack* track = disc ? disc->Toc().Track(parts[0]) : nullptr;
  if (track == nullptr) return false;
  *frame = track->startFrame + (parts[1] * 60 + parts[2]) * cd::kFramesPerSecond + parts[3];
  return true;
}

}  // namespace qh::mm
