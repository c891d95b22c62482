// The desktop's handler as a test hands a document to it: an xdg-open of the test's own, first on PATH,
// that runs the handler the test names (the system's xdg-open, or a script that fails in its own time)
// and writes the moment it ended. ShellExecute may stay silent only about a handler that still ran when
// it stopped waiting for the verdict; the stamp tells such a handler from one whose failure came in time,
// however loaded the machine is.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/testing/ScopedEnv.h"
#include "platform/core/testing/WaitUntil.h"

namespace qh::testing {

// The program of that name the search path finds now; empty when none.
inline std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

class StampedOpener {
 public:
  using Clock = std::chrono::system_clock;

  // The shell text of a handler that is the system's xdg-open (empty when there is none).
  static std::string SystemHandler() {
    const std::string program = ProgramOnPath("xdg-open");
    return program.empty() ? std::string() : "'" + program + "' \"$@\"";
  }

  // `folder` (made when missing) holds the opener and its stamp; `handler` is the shell text the opener
  // runs with its own arguments as "$@", whose status is the opener's.
  StampedOpener(const std::string& folder, const std::string& handler)
      : m_ended(folder + "/ended"), m_path("PATH", folder + ":" + CurrentPath()) {
    std::filesystem::create_directories(folder);
    std::filesystem::remove(m_ended);
    const std::string script = folder + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << handler << "\nstatus=$?\n"
                          << "date +%s%N > '" << m_ended << ".part' && mv '" << m_ended << ".part' '" << m_ended << "'\n"
                          << "exit $status\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  StampedOpener(const StampedOpener&) = delete;
  StampedOpener& operator=(const StampedOpener&) = delete;

  // When the handler ended, waiting up to `limit` for it; none when it still runs then.
  std::optional<Clock::time_point> EndedAt(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    if (!WaitUntil([&] { return std::filesystem::exists(m_ended); }, limit)) return std::nullopt;
    std::ifstream in(m_ended);
    long long nanoseconds = 0;
    if (!(in >> nanoseconds)) return std::nullopt;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds)));
  }

 private:
  static std::string CurrentPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }

  std::string m_ended;
  ScopedEnv m_path;
};

// Between the handler's stamp and the caller seeing its end lie a rename, the shell's exit and the wake of
// the thread that watches the process, each slower on a loaded machine; a handler counts as ended in time
// only when it ended at least this long before the wait did.
inline constexpr std::chrono::milliseconds kOpenerStampSlack{500};

// The moments of one call that hands a document to the handler, as the test saw them.
struct HandingOver {
  StampedOpener::Clock::time_point start, end;
  std::chrono::milliseconds Took() const { return std::chrono::duration_cast<std::chrono::milliseconds>(end - start); }
};
template <typename Call>
HandingOver TimeHandingOver(Call&& call) {
  HandingOver times;
  times.start = StampedOpener::Clock::now();
  call();
  times.end = StampedOpener::Clock::now();
  return times;
}

// Whether a handler that fails `failsAfter` after it starts was told (`told`), or else waited for as
// long as it takes to fail and still ran when the call returned (a loaded machine may delay its failure
// past any wait). Reads no constant of the caller's: a call that stops waiting sooner than the handler
// can fail never passes.
inline ::testing::AssertionResult LateFailureTold(bool told, const HandingOver& call, const StampedOpener& handler,
                                                  std::chrono::milliseconds failsAfter) {
  const auto ended = handler.EndedAt();
  if (told) {
    if (ended) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a failure was told while the handler still ran";
  }
  if (call.Took() < failsAfter)
    return ::testing::AssertionFailure() << "nothing told: the call returned after " << call.Took().count()
                                         << " ms, before the handler could fail (" << failsAfter.count() << " ms)";
  if (ended && *ended + kOpenerStampSlack < call.end)
    return ::testing::AssertionFailure()
           << "nothing told, though the handler failed "
           << std::chrono::duration_cast<std::chrono::milliseconds>(*ended - call.start).count()
           << " ms after the call began and the call returned after " << call.Took().count() << " ms";
  return ::testing::AssertionSuccess();
}

}  // namespace qh::testing
