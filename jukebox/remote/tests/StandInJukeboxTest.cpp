// The control port over a stand-in main window and a stand-in application: what the port asks of the
// jukebox around it goes through the services room only, so these run without the application linked.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jukebox/remote/ActionArguments.h"
#include "jukebox/remote/RemoteAction.h"
#include "jukebox/remote/RemoteControl.h"
#include "jukebox/remote/RemoteExecutor.h"
#include "jukebox/services/ControlPortServices.h"
#include "jukebox/services/JukeboxWindow.h"
#include "netlib/ThreadBlocks.h"
#include "platform/ui/AfxWin.h"

namespace {

// StandInWindow records each zone move and each shutdown in calls, in order. SetCurrentZone and
// SelectZone both change currentZone, and status texts are collected per zone in shown. libraryRun
// stands for a run over the song files.
class StandInWindow : public CJukeboxWindow {
 public:
  CWnd& Window() override { return window; }
  int GetZoneCount() const override { return zoneCount; }
  int GetCurrentZone() const override { return currentZone; }
  void SetCurrentZone(int zone) override {
    calls.push_back("SetCurrentZone " + std::to_string(zone));
    currentZone = zone;
  }
  void SelectZone(int zone) override {
    calls.push_back("SelectZone " + std::to_string(zone));
    currentZone = zone;
  }
  // Each upload raises the count by one and returns the new value, which becomes the "Count" in
  // the status text.
  int NoteUploadReceived() override { return ++uploads; }
  void ShowZoneStatus(int zone, const CString& text) override { shown.emplace_back(zone, text.str()); }
  void ShutdownServer() override { calls.push_back("ShutdownServer"); }
  bool LibraryRunUnderWay() const override { return libraryRun; }

  CWnd window;  // never created: nothing here is posted to it
  int zoneCount = 3;
  int currentZone = 0;
  int uploads = 0;
  bool libraryRun = false;
  std::vector<std::string> calls;
  std::vector<std::pair<int, std::string>> shown;
};

// StandInApplication writes each log event as "severity source: text" into log and answers 1. It
// holds no database or storage. Its program name and version are the values the identity test
// expects back.
class StandInApplication : public CControlPortServices {
 public:
  int LogEvent(const CString& severity, const CString& source, const CString& text) override {
    WriteErrorLog(severity, source, text);
    return 1;
  }
  void WriteErrorLog(const CString& severity, const CString& source, const CString& text) override {
    log.push_back(severity.str() + " " + source.str() + ": " + text.str());
  }
  void StopOnFailure(const CString&, const CString&, const CString&, int) override {}
  tQHDb* GetSongDatabase() override { return nullptr; }
  tStorage* GetStorageManager() override { return nullptr; }
  CString GetStartDirectory() const override { return "/nowhere"; }
  int GetServerPort() const override { return 0; }
  CString GetUploadPath() const override { return "/nowhere/Upload"; }
  ULONGLONG GetUploadFreeSpaceFloor() const override { return 0; }
  CString GetProgramFileName() const override { return "tonebarn.exe"; }
  CString GetVersionText() const override { return "4.1.7"; }
  CString GetAuthor() const override { return "the stand-in"; }
  // The application reports two zones, while the window reports three; the key cases follow the
  // window's count.
  int GetZoneCount() const override { return 2; }
  void GetZoneDesc(int index, CString& text) const override { text = index == 0 ? "Bar" : "Terrace"; }
  CWnd* GetZoneWindow(int) override { return nullptr; }
  CDialog* GetModalDialog() const override { return nullptr; }

  std::vector<std::string> log;
};

// Installs the stand-in application for one test and puts back what was there.
class StandInJukebox : public ::testing::Test {
 protected:
  void SetUp() override { previous = SetControlPortServices(&application); }
  void TearDown() override { SetControlPortServices(previous); }

  StandInWindow window;
  StandInApplication application;
  CControlPortServices* previous = nullptr;
};

// The executor's surroundings over the stand-in window, as the remote control gives them.
class WindowHost : public CRemoteExecutorHost {
 public:
  // WindowHost takes the zone count and current zone from the window, offers no players, dialog or
  // subscriptions, and forwards shutdown to the window, where it is recorded.
  explicit WindowHost(StandInWindow& window) : m_window(window) {}
  CJukeboxWindow* MainWindow() override { return &m_window; }
  int ZoneCount() override { return m_window.GetZoneCount(); }
  int CurrentZone() override { return m_window.GetCurrentZone(); }
  CPlayerBase* ZonePlayer(int) override { return nullptr; }
  CWnd* ChooserDialog() override { return nullptr; }
  void ActionCompleted() override {}
  void FinishNow() override {}
  void ShutdownServer() override { m_window.ShutdownServer(); }
  CEventSubscriptions* Subscriptions() override { return nullptr; }
  bool IsEventDevice(LONG) override { return false; }

 private:
  StandInWindow& m_window;
};

// Builds a PUT with the given path as its URL, which is the request form HandleUploadPut takes.
CHttpResponse UploadOf(const char* path) {
  CHttpResponse request;
  request.m_methodText = "PUT";
  request.m_url = path;
  return request;
}

// Each upload answers 200 and shows its text in the window's current zone. The text holds the
// path's last four characters (".mp3", "0007") and the running count from the window. Each upload
// also writes one log line.
TEST_F(StandInJukebox, UploadsAreCountedByTheWindowAndShownInTheCurrentZone) {
  CRemoteControl control(window);
  window.currentZone = 1;
  EXPECT_EQ(control.HandleUploadPut(UploadOf("/Songs/Song&1.mp3")), 200);
  window.currentZone = 2;
  EXPECT_EQ(control.HandleUploadPut(UploadOf("Song0000000007")), 200);
  const std::vector<std::pair<int, std::string>> expected = {{1, "UPLOAD: .mp3 Count: 1"},
                                                             {2, "UPLOAD: 0007 Count: 2"}};
  EXPECT_EQ(window.shown, expected);
  ASSERT_EQ(application.log.size(), 2u);
  EXPECT_EQ(application.log[0], "I WebServer: Remote Upload: File /Songs/Song&1.mp3 uploaded.");
}

struct KeyCase {
  const char* action;
  int startZone;
  LONG returnCode;
  int zoneAfter;
  std::vector<std::string> calls;
};

TEST_F(StandInJukebox, ZoneKeysAndShutDownActOnTheWindow) {
  // IRChUp moves up one zone and IRChDn down one, each calling SetCurrentZone then SelectZone, and
  // nothing happens at either end. IRStream3 selects zone 2 with SelectZone alone. IRStream4 would
  // need a fourth zone and is refused with -1.
  const KeyCase cases[] = {
      {"IRChUp", 0, 0, 1, {"SetCurrentZone 1", "SelectZone 1"}},
      {"IRChUp", 2, 0, 2, {}},  // the last zone: nothing moves
      {"IRChDn", 1, 0, 0, {"SetCurrentZone 0", "SelectZone 0"}},
      {"IRChDn", 0, 0, 0, {}},
      {"IRStream3", 0, 0, 2, {"SelectZone 2"}},
      {"IRStream4", 0, -1, 0, {}},  // the window shows three zones
      {"SvcShutdown", 1, 0, 1, {"ShutdownServer"}},
  };
  for (const KeyCase& c : cases) {
    // A fresh window for each case keeps one case's recorded calls and zone out of the next.
    StandInWindow caseWindow;
    caseWindow.currentZone = c.startZone;
    WindowHost host(caseWindow);
    CRemoteExecutor executor(host);
    CRemoteAction action;
    action.SetName(c.action);
    executor.ExecuteAction(action);
    const std::string label = std::string(c.action) + " from zone " + std::to_string(c.startZone);
    EXPECT_EQ(action.GetReturnCode(), c.returnCode) << label;
    EXPECT_EQ(caseWindow.currentZone, c.zoneAfter) << label;
    EXPECT_EQ(caseWindow.calls, c.calls) << label;
  }
}

// While the window walks song files every action, a name of none included, is answered unrun with the
// code and text that say so.
TEST_F(StandInJukebox, DuringARunOverTheLibraryEveryActionIsRefusedUnrun) {
  // Every name, including one that names no action, gets -4 and the indexing text, and leaves the
  // window with no calls and zone 0.
  for (const char* name : {"IRChUp", "IRStream3", "SvcShutdown", "SvcQryVersion", "NoSuchAction"}) {
    StandInWindow caseWindow;
    caseWindow.libraryRun = true;
    WindowHost host(caseWindow);
    CRemoteExecutor executor(host);
    CRemoteAction action;
    action.SetName(name);
    executor.ExecuteAction(action);
    EXPECT_EQ(action.GetReturnCode(), -4) << name;
    EXPECT_EQ(action.GetReturnMessage().str(), "The jukebox is indexing or importing songs; try again when it is done") << name;
    EXPECT_EQ(caseWindow.currentZone, 0) << name;
    EXPECT_TRUE(caseWindow.calls.empty()) << name;
  }
}

// What the connection thread answers itself, the window thread never asked: during a run every action
// of a request, refused as the executor refuses it; at any time a document that cannot be read and one
// without actions. The rest goes to the window thread, its actions read.
struct ReadCase {
  // status 0 means the read holds no answer, so the request goes on to the window thread. inBody
  // lists parts the answer's body must contain.
  const char* name;
  const char* document;
  bool libraryRun;
  bool closeAsked;
  int status;  // 0: no answer, the window thread answers
  std::vector<const char*> inBody;
};

TEST_F(StandInJukebox, TheConnectionThreadAnswersWhatNeedsNothingOfTheJukebox) {
  // Both actions share transID 5. IRChUp has ActionID 2 and SvcQryVersion has ActionID 1, so ID
  // order reverses document order.
  const std::string two =
      "<actionList><action><actionName>IRChUp</actionName><transID>5</transID><actionID>2</actionID></action>"
      "<action><actionName>SvcQryVersion</actionName><transID>5</transID><actionID>1</actionID></action></actionList>";
  const std::string refusal = "<actionReturnCode>-4</actionReturnCode><actionReturnMsg>The jukebox is indexing or "
                              "importing songs; try again when it is done</actionReturnMsg>";
  // During a run both actions are refused in one 200 answer. Without a run there is no answer,
  // since the window thread answers. A truncated document gets 400 whether or not a run is under
  // way, and an empty list gets an empty response list.
  const ReadCase cases[] = {
      {"two actions during a run", two.c_str(), true, false, 200,
       {"<actionName>SvcQryVersion</actionName>", "<actionName>IRChUp</actionName>", refusal.c_str()}},
      {"the same, closing as asked", two.c_str(), true, true, 200, {refusal.c_str()}},
      {"two actions, no run", two.c_str(), false, false, 0, {}},
      {"a document cut short", "<actionList><action><actionName>IRChUp", false, false, 400, {}},
      {"a document cut short during a run", "<actionList><action>", true, false, 400, {}},
      {"no action", "<actionList></actionList>", false, false, 200, {"<actionResponseList></actionResponseList>"}},
  };
  for (const ReadCase& c : cases) {
    CHttpResponse request;
    request.m_methodCode = HTTP_METHOD_POST;
    request.m_url = "/CONTROL";
    request.m_contentType = "TEXT/XML";
    request.m_body = c.document;
    request.m_close = c.closeAsked;
    // ReadControlRequest returns a read for every action document; only TakeAnswer tells whether
    // the connection thread answered it itself.
    std::unique_ptr<CReadRequest> read = CRemoteControl::ReadControlRequest(request, c.libraryRun);
    ASSERT_NE(read, nullptr) << c.name;
    std::unique_ptr<CHttpResponse> answer = read->TakeAnswer();
    if (c.status == 0) {
      EXPECT_EQ(answer, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(answer, nullptr) << c.name;
    EXPECT_EQ(answer->m_status, c.status) << c.name;
    // The answer closes the connection when the request asked for it or when the status is 400 or
    // higher.
    EXPECT_EQ(answer->m_close, c.closeAsked || c.status >= 400) << c.name;
    // The body is either built on demand by a body maker or held as text, so both forms are
    // checked.
    const std::string body = answer->m_bodyMaker ? answer->m_bodyMaker->Make().str() : answer->m_body.str();
    for (const char* part : c.inBody) EXPECT_NE(body.find(part), std::string::npos) << c.name << ": " << body;
    if (c.libraryRun && c.status == 200) {
      // Both actions, in ActionID order, each refused.
      EXPECT_LT(body.find("SvcQryVersion"), body.find("IRChUp")) << body;
      // Searching again from just past the first refusal must find a second one, so both actions
      // are refused.
      EXPECT_NE(body.find(refusal, body.find(refusal) + 1), std::string::npos) << body;
    }
  }
  // A GET is no action document, so there is no read at all, even during a run.
  CHttpResponse page;
  page.m_methodCode = HTTP_METHOD_GET;
  page.m_url = "/CONTROL";
  EXPECT_EQ(CRemoteControl::ReadControlRequest(page, true), nullptr) << "a request that is no action document";
}

TEST_F(StandInJukebox, TheProgramsIdentityIsReadFromTheApplication) {
  // The version query asks for two out arguments and expects the application's program file name
  // and version text in them.
  WindowHost host(window);
  CRemoteExecutor executor(host);
  CRemoteAction version;
  version.SetName("SvcQryVersion");
  for (const char* name : {"SvcPgmName", "SvcPgmVersion"}) {
    auto* argument = new CActionArgument;
    argument->SetName(name);
    argument->SetDirection(ARG_DIRECTION_OUT);
    ASSERT_TRUE(version.AddArgument(name, argument));
  }
  executor.ExecuteAction(version);
  EXPECT_EQ(version.GetReturnCode(), 0);
  EXPECT_EQ(version.FindArgument("SvcPgmName")->GetString().str(), "tonebarn.exe");
  EXPECT_EQ(version.FindArgument("SvcPgmVersion")->GetString().str(), "4.1.7");
}

}  // namespace
