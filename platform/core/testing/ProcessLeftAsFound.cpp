// Linked into every test program: after each test, checks that the test left the process as it found it
// where a leftover is known to break later tests run in the same process.
//
// SDL's audio keeps a device-watching thread that reads the environment every few seconds (ALSA expands
// its configuration through getenv). A later test that sets a variable the environment did not hold
// yet makes glibc move the environment's array, and the watching thread then reads freed memory: the
// test program dies at random. A test that starts SDL's audio (a jukebox started without QH_SOUND=none,
// a recording device listed) therefore has to stop it again before it ends.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// SDL is looked up, not linked: most test programs never load it.
bool SdlAudioRunning() {
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (sdl == nullptr) return false;
  using WasInit = std::uint32_t (*)(std::uint32_t);
  auto wasInit = reinterpret_cast<WasInit>(dlsym(sdl, "SDL_WasInit"));
  constexpr std::uint32_t kSdlInitAudio = 0x10;
  const bool running = wasInit != nullptr && (wasInit(kSdlInitAudio) & kSdlInitAudio) != 0;
  dlclose(sdl);
  return running;
}

class LeftoverCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { audioAtStart_ = SdlAudioRunning(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Audio found running was left by an earlier test, which has already been held to account for it.
    if (!audioAtStart_ && SdlAudioRunning())
      ADD_FAILURE() << "the test left SDL's audio running: its device-watching thread reads the environment "
                       "while later tests change it; stop it before the test ends";
  }

 private:
  bool audioAtStart_ = false;
};

// The check goes in before the result printer, so that a failure it adds is printed with its test.
const bool kInstalled = [] {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new LeftoverCheck);
  if (printer != nullptr) listeners.Append(printer);
  return true;
}();

}  // namespace
