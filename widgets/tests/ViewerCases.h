// The desktop's viewer as the report tests meet it: xdg-open without a display, which then starts the
// browser that BROWSER names, in the ways it fails and the way it works, and a viewer that fails only
// after it started. The xdg-open on PATH is the test's own (platform/core/testing/StampedOpener.h): it
// runs the real one, or the late failing handler, and stamps when it ended.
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
#include "platform/core/testing/RunProgram.h"
#include "platform/core/testing/StampedOpener.h"
#include "platform/core/testing/WaitUntil.h"

namespace qh::widgets::testing {

inline bool XdgOpenInstalled() { return qh::testing::HaveTool("xdg-open"); }

struct ViewerCase {
  std::string what;
  std::string browser;         // the BROWSER setting
  bool xdgOpenOnPath = true;   // false: PATH holds no xdg-open
  bool shows = false;          // the browser takes the report
  std::string handler;         // the shell text the xdg-open on PATH runs (StampedOpener)
  std::string handlerFolder;   // where that xdg-open and its stamp are written
};

// The late failing viewer: it fails after about half a second.
inline constexpr std::chrono::milliseconds kViewerFailsAfter{500};
inline constexpr const char* kViewerThatFailsLate = "sleep 0.5; (exit 4)";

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
  // Each case's xdg-open stamps into a folder of its own: one an earlier case left running stamps no
  // later case's.
  const std::string xdgOpen = qh::testing::StampedOpener::SystemHandler();
  return {
      {"no browser", folder + "/no-such-browser", true, false, xdgOpen, folder + "/handler1"},
      {"a browser that refuses to run as root",
       script("refusing", "echo 'Running as root without --no-sandbox is not supported.' >&2\nexit 1\n"), true, false,
       xdgOpen, folder + "/handler2"},
      {"no xdg-open", script("unused", "exit 0\n"), false, false, xdgOpen, folder + "/handler3"},
      {"a browser that shows it", script("showing", "printf '%s\\n' \"$1\" > '" + opened + "'\n"), true, true, xdgOpen,
       folder + "/handler4"},
      {"a viewer that fails after it started", folder + "/no-such-browser", true, false, kViewerThatFailsLate,
       folder + "/handler5"},
  };
}

// For the life of the object: no display, BROWSER as the case says, and PATH `emptyFolder` when the
// case has no xdg-open, else the case's own xdg-open first on it.
class ViewerEnvironment {
 public:
  ViewerEnvironment(const ViewerCase& viewer, const std::string& emptyFolder)
      : m_display("DISPLAY", ""), m_wayland("WAYLAND_DISPLAY", ""), m_desktop("XDG_CURRENT_DESKTOP", ""),
        m_browser("BROWSER", viewer.browser) {
    if (viewer.xdgOpenOnPath)
      m_handler.emplace(viewer.handlerFolder, viewer.handler);
    else
      m_path.emplace("PATH", emptyFolder);
  }
  // The xdg-open the case put on PATH; none when it has none.
  const qh::testing::StampedOpener* Handler() const { return m_handler ? &*m_handler : nullptr; }

 private:
  qh::testing::ScopedEnv m_display, m_wayland, m_desktop, m_browser;
  std::optional<qh::testing::ScopedEnv> m_path;
  std::optional<qh::testing::StampedOpener> m_handler;
};

// What a case that cannot show the report may be said to have done, from the failure texts said while
// the report was handed over (`said`): its failure said as `expected` (each text said is it, once), or
// nothing said at all when the handler still ran when the call stopped waiting for its verdict (the
// verdict was due kShellHandlerVerdictMilliseconds after the call began at the earliest, and the
// handler's own stamp says when it ended; a loaded machine makes xdg-open that slow). A case without a
// handler, or whose handler ended in time, must be said.
inline ::testing::AssertionResult FailureSaidOrVerdictWaitedOut(const std::vector<std::string>& said,
                                                                 const std::string& expected,
                                                                 const ViewerEnvironment& environment,
                                                                 const qh::testing::HandingOver& call) {
  if (said.empty()) {
    const auto verdictDue = call.start + std::chrono::milliseconds(kShellHandlerVerdictMilliseconds);
    if (call.end < verdictDue)
      return ::testing::AssertionFailure() << "nothing said, though the call returned after " << call.Took().count()
                                           << " ms, before the handler's verdict was due";
    const qh::testing::StampedOpener* handler = environment.Handler();
    if (handler == nullptr) return ::testing::AssertionFailure() << "nothing said, though no xdg-open could be started";
    const auto ended = handler->EndedAt();
    if (ended && *ended + qh::testing::kOpenerStampSlack < verdictDue)
      return ::testing::AssertionFailure()
             << "nothing said, though xdg-open ended "
             << std::chrono::duration_cast<std::chrono::milliseconds>(*ended - call.start).count()
             << " ms after the call began, before its verdict was due";
    return ::testing::AssertionSuccess();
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

}  // namespace qh::widgets::testing
