// The desktop's viewer as the report tests meet it: the real xdg-open without a display, which then
// starts the browser that BROWSER names, in the ways it fails and the way it works.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Process.h"
#include "platform/core/testing/ScopedEnv.h"
#include "platform/core/testing/WaitUntil.h"

namespace qh::widgets::testing {

inline bool XdgOpenInstalled() { return std::system("command -v xdg-open >/dev/null 2>&1") == 0; }

struct ViewerCase {
  std::string what;
  std::string browser;         // the BROWSER setting
  bool xdgOpenOnPath = true;   // false: PATH holds no xdg-open
  bool shows = false;          // the browser takes the report
};

// The cases, their browser scripts written to `folder`; the browser that works writes the path it was
// given to `opened`.
inline std::vector<ViewerCase> ViewerCases(const std::string& folder, const std::string& opened) {
  std::filesystem::create_directories(folder);
  auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  return {
      {"no browser", folder + "/no-such-browser", true, false},
      {"a browser that refuses to run as root",
       script("refusing", "echo 'Running as root without --no-sandbox is not supported.' >&2\nexit 1\n"), true, false},
      {"no xdg-open", script("unused", "exit 0\n"), false, false},
      {"a browser that shows it", script("showing", "printf '%s\\n' \"$1\" > '" + opened + "'\n"), true, true},
  };
}

// What a case that cannot show the report may be said to have done, from the failure texts said while
// the report was handed over (`said`) and how long the handing over took: its failure said as `expected`
// (each text said is it), or nothing said at all when the handing over waited out the handler's verdict
// (xdg-open still running then counts as a viewer that stays open; a loaded machine makes it so).
inline ::testing::AssertionResult FailureSaidOrVerdictWaitedOut(const std::vector<std::string>& said,
                                                                 const std::string& expected,
                                                                 std::chrono::steady_clock::duration took) {
  if (said.empty()) {
    if (took >= std::chrono::milliseconds(kShellHandlerVerdictMilliseconds)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "nothing said, though xdg-open's verdict came within "
                                         << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
  for (const std::string& text : said)
    if (text != expected) return ::testing::AssertionFailure() << "said \"" << text << "\", not \"" << expected << "\"";
  if (said.size() > 1) return ::testing::AssertionFailure() << "said " << said.size() << " times";
  return ::testing::AssertionSuccess();
}

// Whether the browser that shows the report was given `report`'s path (xdg-open hands it over in its
// own time; the program may have counted it as shown before).
inline ::testing::AssertionResult ReportReachedTheBrowser(const std::string& opened, const std::string& report) {
  std::string given;
  const bool reached = qh::testing::WaitUntil([&] {
    std::ifstream in(opened);
    std::getline(in, given);
    return !given.empty();
  });
  if (reached && given == report) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the browser was given \"" << given << "\", not \"" << report << "\"";
}

// For the life of the object: no display, BROWSER as the case says, and PATH `emptyFolder` when the
// case has no xdg-open.
class ViewerEnvironment {
 public:
  ViewerEnvironment(const ViewerCase& viewer, const std::string& emptyFolder)
      : m_display("DISPLAY", ""), m_wayland("WAYLAND_DISPLAY", ""), m_desktop("XDG_CURRENT_DESKTOP", ""),
        m_browser("BROWSER", viewer.browser) {
    if (!viewer.xdgOpenOnPath) m_path.emplace("PATH", emptyFolder);
  }

 private:
  qh::testing::ScopedEnv m_display, m_wayland, m_desktop, m_browser;
  std::optional<qh::testing::ScopedEnv> m_path;
};

}  // namespace qh::widgets::testing
