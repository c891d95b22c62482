// What the recorder's tests share: a sandbox with a song database made by the schema creator and the
// recorder started over it, songs with real media files, and a user at the keyboard and mouse who
// drives each modal dialog through injected input (scripts per dialog template) and answers message
// boxes from a list.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/Storage.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/testing/BoxAnswers.h"
#include "platform/ui/testing/DialogUser.h"
#include "recorder/RecorderApp.h"

namespace qh::recorder::testing {

// ---- The user ----
using qh::ui::testing::Choose;
using qh::ui::testing::Click;
using qh::ui::testing::ClickAt;
using qh::ui::testing::ClickEntry;
using qh::ui::testing::ClickRow;
using qh::ui::testing::DoubleClickAt;
using qh::ui::testing::EntriesOf;
using qh::ui::testing::IsEnabled;
using qh::ui::testing::PressKey;
using qh::ui::testing::RowsOf;
using qh::ui::testing::SelectAllText;
using qh::ui::testing::Settle;
using qh::ui::testing::SettleUntil;
using qh::ui::testing::TextOf;
using qh::ui::testing::Type;
// Whether a static control or button paints `expected` as it is: its text as the control draws it (a
// single '&' taken as a shortcut's mark) takes the width of `expected` drawn character for character.
bool PaintsAsIs(CWnd& dialog, int id, const std::string& expected);
// Writes the window to <build>/snapshots/<name>.png and checks that the file was made.
void Snapshot(CWnd& window, const std::string& name);

struct SongSpec {
  std::string name, artist, album = "", genre = "Rock";
  char code = ' ';
  int year = 2001, month = 6, day = 15;
  int hour = 12;
  std::string length = "03:25.500";
  std::string comments, label, attributes, rotation = "GENERAL";
  std::vector<std::string> moreGenres;
  int cdTrack = 1;
};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the recorder over the sandbox's database; false when start-up refused.
  bool StartRecorder();
  tQHDb* Db() const { return app->GetSongDatabase(); }
  tStorage* Storage() const { return app->GetStorage(); }
  LONG AddSong(const SongSpec& spec);
  // A real media file for a song of the primary volume: sox for WAV, lame for native MP3, ffmpeg for
  // MP3 inside a WAV container; a failure names the command and what it said.
  ::testing::AssertionResult MakeMediaFile(LONG songId, char code, double seconds = 1.0);
  std::unique_ptr<tSong> Load(LONG songId);
  std::vector<std::string> PlaylistNames();
  std::vector<LONG> PlaylistSongs(const char* name);

  // The scripts the user follows, each for the next showing of its dialog (FIFO per template id).
  void OnDialog(UINT templateId, std::function<void(CDialog&)> script);
  // Takes back the scripts of a dialog the run did not reach (a step refused before it).
  void ForgetScripts(UINT templateId) { scripts_.erase(templateId); }
  // Answers for the next message boxes (button ids); without one a box gets its default button.
  void AnswerBoxes(const std::vector<int>& answers) { boxes_.Answer(answers); }
  qh::ui::testing::BoxAnswers boxes_;
  std::vector<std::string>& boxTexts = boxes_.texts;
  std::vector<UINT> shownDialogs;

  std::unique_ptr<qh::testing::TestSandbox> sandbox;
  std::unique_ptr<CRecorderApp> app;
  const CString databaseFolder = "C:\\Quaverhouse";

 private:
  std::map<UINT, std::deque<std::function<void(CDialog&)>>> scripts_;
};

using qh::testing::HaveTool;
std::string ReadHostFile(const std::string& path);

}  // namespace qh::recorder::testing
