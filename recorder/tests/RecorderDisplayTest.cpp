// Trackwright on a real display: a private X server, the SDL back end, the main dialog and the search
// read back from the screen as they look headless, and the user's clicks made with the X server's own
// mouse: the search button opens the search, whose Search lists the songs on the screen.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/core/testing/WaitUntil.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/gdi/Snapshot.h"
#include "platform/ui/gdi/tests/XDisplaySession.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/tests/RecorderTestSupport.h"

namespace qh::recorder::testing {
namespace {

using qh::gdi::Surface;
using qh::gdi::testing::InkPixels;
using qh::gdi::testing::SameShare;

// Control ids the test finds and clicks: the main dialog's search button, and the search dialog's
// Search button and result list.
constexpr int kSearchButton = 1113, kRunSearch = 1042, kFoundList = 1041;

// A dialog as it came up, taken on its own thread for the user's: where it stands and its picture.
struct ShownDialog {
  HWND window = nullptr;
  // Screen rectangle from GetWindowRect; its top-left is added to control rectangles to place
  // clicks and grabs on the X screen.
  RECT rect{};
  // Picture from SnapshotWindow on the dialog's own thread; when it is empty, the answerer cancels
  // the dialog and the test is skipped.
  std::optional<Surface> headless;
  // Rectangles relative to the dialog window; an id the dialog lacks is simply absent.
  std::map<int, RECT> controls;  // the ones the user looks at or clicks
  // An unrecorded id yields an all-zero RECT, so a click on it lands on the dialog's top-left
  // corner.
  RECT Control(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? RECT{} : it->second;
  }
};

// What the dialogs' thread lets the user's thread see.
struct Seen {
  // Guards every field below: the dialogs' thread writes them (answerer and timer) while the
  // user's thread reads them.
  std::mutex lock;
  std::map<UINT, ShownDialog> dialogs;
  CDialog* search = nullptr;
  std::vector<std::string> listed;
  std::optional<Surface> listedPicture;  // the search as it looks headless once it lists songs
};
// The timer callback is a bare function with no context, so it reaches the fixture's Seen through
// this pointer, set just before DoModal.
Seen* g_seen = nullptr;

// Ticks on the search's thread: its list and its picture as they stand.
void WatchTheSearch(HWND, UINT, UINT_PTR, DWORD) {
  // Taken for the whole tick so the user's thread never sees a half-rebuilt list or a picture that
  // does not match it.
  std::lock_guard<std::mutex> guard(g_seen->lock);
  if (!g_seen->search) return;
  // Rebuilt from the list's first column on every tick, so it always holds the rows as they stand
  // now.
  g_seen->listed.clear();
  for (const auto& row : RowsOf(*g_seen->search, kFoundList, 1)) g_seen->listed.push_back(row[0]);
  // Snapshotted only once rows exist, so listedPicture stays empty until Search has filled the
  // list; the grab of the list waits on that.
  if (!g_seen->listed.empty()) g_seen->listedPicture = qh::gdi::SnapshotWindow(g_seen->search->m_hWnd);
}

class RecorderOnDisplay : public RecorderTest {
 protected:
  // g_seen points at this fixture's member, so it is cleared before the fixture goes away.
  void TearDown() override {
    g_seen = nullptr;
    RecorderTest::TearDown();
  }
  // The user's side: waits for a dialog to be up.
  std::optional<ShownDialog> WaitFor(UINT templateId) {
    std::optional<ShownDialog> shown;
    // Polls every 100 ms for up to 30 s and copies the entry under the lock; an empty result means
    // the dialog never came up.
    qh::testing::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> guard(seen.lock);
          if (auto it = seen.dialogs.find(templateId); it != seen.dialogs.end()) shown = it->second;
          return shown.has_value();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    return shown;
  }
  std::optional<Surface> GrabAsHeadless(const ShownDialog& shown) {
    const RECT& r = shown.rect;
    // Grabs the dialog's screen area repeatedly until more than 97% of its pixels match the
    // headless picture, i.e. the X server shows what SDL painted.
    return session->GrabWhen(r.left, r.top, r.right - r.left, r.bottom - r.top, [&](const Surface& s) {
      return SameShare(s, *shown.headless, 0, 0, s.width(), s.height()) > 0.97;
    });
  }
  void ClickOn(const ShownDialog& shown, int id) {
    const RECT c = shown.Control(id);
    // Aims at the control's centre in screen coordinates: window left 100 with control left 10 and
    // right 90 gives x = 150; the 0.3 s pauses let the dialog see the pointer arrive and the
    // press.
    session->Xdotool("mousemove " + std::to_string(shown.rect.left + (c.left + c.right) / 2) + " " +
                     std::to_string(shown.rect.top + (c.top + c.bottom) / 2) + " sleep 0.3 click 1 sleep 0.3");
  }

  Seen seen;
  std::unique_ptr<qh::gdi::testing::XDisplaySession> session;
};

TEST_F(RecorderOnDisplay, TheSearchButtonOpensTheSearchAndItsSearchListsTheSongs) {
  session = std::make_unique<qh::gdi::testing::XDisplaySession>();
  // No X server or xdotool: the test cannot run and says why.
  if (!session->Unavailable().empty()) GTEST_SKIP() << session->Unavailable();
  ASSERT_TRUE(StartRecorder());
  AddSong({.name = "Danny Boy", .artist = "O'Brien", .genre = "Folk"});
  AddSong({.name = "Blue Train", .artist = "Coltrane", .genre = "Jazz"});
  // Set before the modal loop starts, since the search's timer may fire as soon as that dialog
  // exists.
  g_seen = &seen;
  // Cleared when SDL is not drawing or no snapshot came; each dialog is then cancelled, and the
  // test is skipped after the join.
  std::atomic<bool> onDisplay{true};
  // Replaces the base fixture's scripted answerer and runs on the dialogs' thread as each modal
  // dialog comes up.
  qh::ui::SetDialogAnswerer([&](CWnd& window) {
    auto* dialog = dynamic_cast<CDialog*>(&window);
    if (!dialog) return;
    // Lets the dialog paint before its picture and rectangles are taken.
    Settle();
    ShownDialog shown;
    shown.window = window.m_hWnd;
    window.GetWindowRect(&shown.rect);
    shown.headless = qh::gdi::SnapshotWindow(window.m_hWnd);
    for (int id : {kSearchButton, kRunSearch, kFoundList, static_cast<int>(IDOK), static_cast<int>(IDCANCEL)})
      if (HWND control = ::GetDlgItem(window.m_hWnd, id)) shown.controls[id] = qh::gdi::testing::RectInWindow(window.m_hWnd, control);
    if (!qh::ui::DisplayActive() || !shown.headless) {
      onDisplay = false;
      dialog->EndDialog(IDCANCEL);
      return;
    }
    std::lock_guard<std::mutex> guard(seen.lock);
    // Timer 1 ticks every 100 ms on the search's own window and thread, so RowsOf reads the list
    // where it lives.
    if (dialog->m_nTemplateId == IDD_SEARCH) {
      seen.search = dialog;
      SetTimer(window.m_hWnd, 1, 100, WatchTheSearch);
    }
    // Published last, under the lock, so WaitFor finds the search only after its watching has
    // started.
    seen.dialogs[dialog->m_nTemplateId] = shown;
  });

  std::atomic<bool> ended{false};
  std::optional<ShownDialog> main, search;
  std::optional<Surface> mainScreen, searchScreen, listScreen;
  std::optional<Surface> listedPicture;
  // Plays the user through the X server's mouse while this thread sits in the main dialog's modal
  // loop.
  std::thread user([&] {
    session->Xdotool("mousemove 0 0");  // off the dialogs: no hover help
    if ((main = WaitFor(IDD_RECORDER)) && onDisplay) {
      mainScreen = GrabAsHeadless(*main);
      ClickOn(*main, kSearchButton);
      if ((search = WaitFor(IDD_SEARCH))) {
        searchScreen = GrabAsHeadless(*search);
        ClickOn(*search, kRunSearch);
        const RECT list = search->Control(kFoundList);
        const RECT& r = search->rect;
        // Takes a fresh copy of listedPicture on each try, because the timer keeps replacing it;
        // it is done once the list area on screen matches the latest headless list.
        listScreen = session->GrabWhen(r.left, r.top, r.right - r.left, r.bottom - r.top, [&](const Surface& s) {
          std::lock_guard<std::mutex> guard(seen.lock);
          listedPicture = seen.listedPicture;
          return listedPicture && SameShare(s, *listedPicture, list.left, list.top, list.right, list.bottom) > 0.97;
        });
        ClickOn(*search, IDCANCEL);
      }
      ClickOn(*main, IDOK);
    }
    // A click that did nothing fails the test instead of hanging it.
    const auto hasEnded = [&] { return ended.load(); };
    // Each fallback waits another 30 s: first the search is cancelled, then the main dialog is
    // closed, so a lost click ends the modal loop.
    if (!qh::testing::WaitUntil(hasEnded, std::chrono::seconds(30), std::chrono::milliseconds(100)) && search)
      PostMessage(search->window, WM_COMMAND, IDCANCEL, 0);
    if (!qh::testing::WaitUntil(hasEnded, std::chrono::seconds(30), std::chrono::milliseconds(100)) && main)
      PostMessage(main->window, WM_COMMAND, IDOK, 0);
  });
  CRecorderDlg dialog;
  const INT_PTR result = dialog.DoModal();
  ended = true;
  user.join();
  // Skipped only after the join, so the user's thread has finished with the fixture.
  if (!onDisplay) GTEST_SKIP() << "SDL could not open " << session->display();

  ASSERT_TRUE(main && mainScreen);
  const qh::gdi::Pixel face = qh::gdi::PixelFromColor(GetSysColor(COLOR_BTNFACE));
  EXPECT_GT(SameShare(*mainScreen, *main->headless, 0, 0, mainScreen->width(), mainScreen->height()), 0.97);
  const RECT button = main->Control(kSearchButton);
  EXPECT_GT(SameShare(*mainScreen, *main->headless, button.left, button.top, button.right, button.bottom), 0.97);
  // Counts pixels unlike the button face inside the button, inset 3 px from its edges; more than
  // 20 means text was drawn.
  EXPECT_GT(InkPixels(*mainScreen, button.left + 3, button.top + 3, button.right - 3, button.bottom - 3, face), 20)
      << "the search button's caption is drawn";

  ASSERT_TRUE(search && searchScreen) << "the search button opened no search on the screen";
  EXPECT_GT(SameShare(*searchScreen, *search->headless, 0, 0, searchScreen->width(), searchScreen->height()), 0.97);
  std::vector<std::string> listed;
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    listed = seen.listed;
  }
  // Sorted because the list's order is not what is checked.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ((std::vector<std::string>{"Blue Train", "Danny Boy"}), listed);
  ASSERT_TRUE(listScreen && listedPicture);
  const RECT list = search->Control(kFoundList);
  EXPECT_GT(SameShare(*listScreen, *listedPicture, list.left, list.top, list.right, list.bottom), 0.97)
      << "the found songs on the screen as headless";
  // The same area must differ from the search as it first came up, showing that the screen itself
  // changed.
  EXPECT_LT(SameShare(*listScreen, *search->headless, list.left, list.top, list.right, list.bottom), 0.99)
      << "the list changed on the screen";
  const qh::gdi::Pixel paper = qh::gdi::PixelFromColor(GetSysColor(COLOR_WINDOW));
  // Starting 20 px below the list's top, the listed screen must hold at least 100 more non-paper
  // pixels than before Search was clicked.
  EXPECT_GT(InkPixels(*listScreen, list.left + 2, list.top + 20, list.right - 2, list.bottom - 2, paper),
            InkPixels(*searchScreen, list.left + 2, list.top + 20, list.right - 2, list.bottom - 2, paper) + 100)
      << "the rows' texts are drawn";
  EXPECT_EQ(IDOK, result) << "Exit on the screen ends the main dialog";
}

}  // namespace
}  // namespace qh::recorder::testing
