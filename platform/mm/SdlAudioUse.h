// One hold on SDL's audio: started when the first hold is taken, stopped when the last is let go (SDL
// counts the starts). Each lister of devices and each open device holds one for as long as it needs
// the audio, and no longer: SDL's audio runs a thread that watches for devices and reads the
// environment, which must not outlive the devices the program uses.
#pragma once

#include <SDL.h>

namespace qh::mm {

class SdlAudioUse {
 public:
  SdlAudioUse() {
    // SDL would otherwise take SIGINT and SIGTERM for an event queue that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  ~SdlAudioUse() {
    if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudioUse(const SdlAudioUse&) = delete;
  SdlAudioUse& operator=(const SdlAudioUse&) = delete;

  bool Started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace qh::mm
