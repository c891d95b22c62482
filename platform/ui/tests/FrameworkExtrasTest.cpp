// Smaller pieces of the framework the programs call: the IP address control, system menus (and how the
// user opens them) and WM_SYSCOMMAND, WM_WINDOWPOSCHANGED on show, and formatted string-table texts.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/StringTable.h"
#include "platform/ui/AfxCmnCtrls.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;

namespace {

TEST(IpAddress, TypedAddressesFillTheFieldsAndBlankIsTold) {
  RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
  CIPAddressCtrl address;
  ASSERT_TRUE(address.Create(WS_VISIBLE, CRect(0, 0, 120, 20), CWnd::FromHandle(parent.hwnd()), 1286));
  EXPECT_TRUE(address.IsBlank());
  address.SetFocus();
  qh::ui::InjectText("192.168.1.20");
  PumpPending();
  BYTE b1 = 0, b2 = 0, b3 = 0, b4 = 0;
  // GetAddress returns the number of fields that are not blank: all four here.
  EXPECT_EQ(address.GetAddress(b1, b2, b3, b4), 4);
  EXPECT_EQ(b1, 192);
  EXPECT_EQ(b2, 168);
  EXPECT_EQ(b3, 1);
  EXPECT_EQ(b4, 20);
  CString text;
  address.GetWindowText(text);
  EXPECT_EQ(text, CString("192.168.1.20"));
  address.ClearAddress();
  EXPECT_TRUE(address.IsBlank());
  address.SetWindowText("10.0..7");
  DWORD value = 0;
  EXPECT_EQ(address.GetAddress(value), 3);  // the third field is blank
  // The blank third field counts as 0 in the packed value.
  EXPECT_EQ(value, MAKEIPADDRESS(10, 0, 0, 7));
  // A field over 255 makes WM_SETTEXT return FALSE.
  EXPECT_FALSE(address.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("300.1.1.1")));
}

// The address box edits as every text field: entering a part selects it, typing goes in at the caret,
// and the editing keys move and erase across the parts. Each case starts on "127.0.0.1" with the box
// just given the focus; keys are a virtual key each, or text typed.
constexpr int kSelectAll = -1;  // Ctrl+A
// The implicit constructors let one braced list mix typed strings and virtual keys. Exactly one of
// `text` and `key` is set, and a non-null `text` marks typed text. kSelectAll becomes the largest
// UINT, which is what the loop compares against.
struct AddressStep {
  AddressStep(const char* typed) : text(typed) {}
  AddressStep(int virtualKey) : key(static_cast<UINT>(virtualKey)) {}
  UINT key = 0;
  const char* text = nullptr;
};
struct AddressKeys {
  const char* name;
  std::vector<AddressStep> keys;
  const char* shown;
};

TEST(IpAddress, TypingEditsThePartsAsATextField) {
  const AddressKeys cases[] = {
      {"typing replaces the part entered", {"10.0.0.5"}, "10.0.0.5"},
      {"a second address typed after Home", {"127.0.0.1", VK_HOME, "127.0.0.2"}, "127.0.0.2"},
      {"a digit in the middle of a full part is refused", {VK_HOME, "9"}, "127.0.0.1"},
      {"End then Backspace erases the last digit", {VK_END, VK_BACK, "2"}, "127.0.0.2"},
      {"Delete at Home erases the first digit", {VK_HOME, VK_DELETE, "2"}, "227.0.0.1"},
      {"a dot moves on and selects the next part", {".5"}, "127.5.0.1"},
      {"Right leaves the selection, then moves into the next part", {VK_RIGHT, VK_RIGHT, "1"}, "127.10.0.1"},
      {"Backspace at a part's start goes back into the part before", {VK_END, VK_BACK, VK_BACK, "5"}, "127.0.5."},
      {"Left at a part's start goes back", {".", VK_LEFT, VK_LEFT, VK_BACK, "8"}, "128.0.0.1"},
      {"a value over 255 is refused", {"30", "0", ".1"}, "30.1.0.1"},
      {"a full part moves on", {"10", VK_RIGHT, VK_DELETE, "192168"}, "10.192.168.1"},
      {"Ctrl+A then an address replaces the whole", {VK_END, kSelectAll, "10.0.0.5"}, "10.0.0.5"},
      {"Ctrl+A then Delete blanks the address", {".", kSelectAll, VK_DELETE}, "..."},
  };
  for (const AddressKeys& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own parent and control, so caret and selection never carry over from
    // the case before.
    RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
    CIPAddressCtrl address;
    ASSERT_TRUE(address.Create(WS_VISIBLE, CRect(0, 0, 120, 20), CWnd::FromHandle(parent.hwnd()), 1286));
    address.SetWindowText("127.0.0.1");
    address.SetFocus();
    PumpPending();
    for (const AddressStep& step : c.keys) {
      if (step.text) {
        qh::ui::InjectText(step.text);
      } else if (step.key == static_cast<UINT>(kSelectAll)) {
        qh::ui::InjectKey(VK_CONTROL, true);
        qh::ui::InjectKey('A', true);
        qh::ui::InjectKey('A', false);
        qh::ui::InjectKey(VK_CONTROL, false);
      } else {
        qh::ui::InjectKey(step.key, true);
        qh::ui::InjectKey(step.key, false);
      }
      // Pumping after every step lets each injected key or text be handled before the next one
      // arrives.
      PumpPending();
    }
    CString text;
    address.GetWindowText(text);
    EXPECT_EQ(text, CString(c.shown));
  }
}

// A click enters the part under the pointer, selected: typing replaces it.
TEST(IpAddress, AClickSelectsThePartUnderThePointer) {
  RecordingWindow parent(nullptr, WS_POPUP | WS_VISIBLE);
  CIPAddressCtrl address;
  ASSERT_TRUE(address.Create(WS_VISIBLE, CRect(0, 0, 120, 20), CWnd::FromHandle(parent.hwnd()), 1286));
  address.SetWindowText("127.0.0.1");
  // x 116 of the 120-pixel box falls in the last part, and x 3 in the first; the expected texts
  // show which part each click replaced.
  qh::ui::InjectMouseAt(address.m_hWnd, WM_LBUTTONDOWN, 116, 10, MK_LBUTTON);
  qh::ui::InjectMouseAt(address.m_hWnd, WM_LBUTTONUP, 116, 10);
  PumpPending();
  EXPECT_EQ(GetFocus(), address.m_hWnd);
  qh::ui::InjectText("9");
  PumpPending();
  CString text;
  address.GetWindowText(text);
  EXPECT_EQ(text, CString("127.0.0.9"));
  qh::ui::InjectMouseAt(address.m_hWnd, WM_LBUTTONDOWN, 3, 10, MK_LBUTTON);
  qh::ui::InjectMouseAt(address.m_hWnd, WM_LBUTTONUP, 3, 10);
  qh::ui::InjectText("10");
  PumpPending();
  address.GetWindowText(text);
  EXPECT_EQ(text, CString("10.0.0.9"));
}

// Records each WM_SYSCOMMAND id before passing it on, so SC_CLOSE still closes the window. Records
// each WM_WINDOWPOSCHANGED flag set without calling the base handler.
class SysCommandWindow : public CWnd {
 public:
  std::vector<UINT> commands;
  std::vector<UINT> positionFlags;
  afx_msg void OnSysCommand(UINT id, LPARAM lParam) {
    commands.push_back(id);
    CWnd::OnSysCommand(id, lParam);
  }
  afx_msg void OnWindowPosChanged(WINDOWPOS* position) { positionFlags.push_back(position->flags); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SysCommandWindow, CWnd)
ON_WM_SYSCOMMAND()
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

TEST(SystemMenu, AnAddedEntryComesBackAsASystemCommandAndCloseCloses) {
  SysCommandWindow window;
  ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "w", WS_POPUP | WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr));
  window.ShowWindow(SW_SHOW);
  ASSERT_FALSE(window.positionFlags.empty());
  // The first recorded change must carry SWP_SHOWWINDOW: showing the window is reported as a
  // position change.
  EXPECT_TRUE(window.positionFlags.front() & SWP_SHOWWINDOW);  // the first show is told
  CMenu* menu = window.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  UINT before = menu->GetMenuItemCount();
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, 16, "&About...");
  EXPECT_EQ(menu->GetMenuItemCount(), before + 2);
  // Asking again returns the same CMenu object, so the entries added above are still there.
  EXPECT_EQ(window.GetSystemMenu(FALSE), menu);
  // With an answerer set, TrackPopupMenu returns 16 without any user, thanks to TPM_RETURNCMD. The
  // answerer is cleared straight after so later menus are not answered.
  qh::ui::SetMenuAnswerer([](const qh::ui::MenuRequest&) -> UINT { return 16; });
  UINT chosen = static_cast<UINT>(menu->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &window));
  qh::ui::SetMenuAnswerer(nullptr);
  window.SendMessage(WM_SYSCOMMAND, chosen);
  window.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  PumpPending();
  EXPECT_EQ(window.commands, (std::vector<UINT>{16, SC_CLOSE}));
  // Destroying the window leaves the CWnd with a null handle, which is how the test tells it
  // closed.
  EXPECT_EQ(window.m_hWnd, nullptr);  // closed
}

// The user opens a window's system menu: Alt+Space as a test types it (the key with its character), as a
// display reports it (the key, then its text apart) and a press on the caption's icon. The menu shows
// at the window with the commands its state allows, no field types the space, and Close closes.
enum class MenuOpening { AltSpaceTyped, AltSpaceFromADisplay, CaptionIconPress };

class SystemMenuOpening : public ::testing::TestWithParam<MenuOpening> {};

// Runs once for each MenuOpening value listed in the instantiation below.
TEST_P(SystemMenuOpening, ShowsTheCommandsTheWindowAllowsAndCloseClosesIt) {
  SysCommandWindow window;
  ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "Sheet", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 40, 30, 300, 200,
                              nullptr, nullptr));
  window.ShowWindow(SW_SHOW);
  CEdit field;
  ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 200, 30), &window, 100));
  field.SetFocus();
  std::vector<qh::ui::MenuRequest> shown;
  qh::ui::SetMenuAnswerer([&](const qh::ui::MenuRequest& request) -> UINT {
    shown.push_back(request);
    return SC_CLOSE;
  });
  // Its destructor clears the answerer even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { qh::ui::SetMenuAnswerer(nullptr); }
  } restore;

  CRect frame, client;
  window.GetWindowRect(&frame);
  window.GetClientRect(&client);
  // The client rectangle is put in screen coordinates, so it can be compared with the menu's point
  // and used to place the icon press.
  window.ClientToScreen(&client);
  switch (GetParam()) {
    case MenuOpening::AltSpaceTyped:
      qh::ui::InjectKey(VK_MENU, true);
      qh::ui::InjectKey(VK_SPACE, true);
      qh::ui::InjectKey(VK_SPACE, false);
      qh::ui::InjectKey(VK_MENU, false);
      break;
    case MenuOpening::AltSpaceFromADisplay:
      qh::ui::InjectKeyOnly(VK_MENU, true);
      qh::ui::InjectKeyOnly(VK_SPACE, true);
      qh::ui::InjectCharacter(' ');
      qh::ui::InjectKeyOnly(VK_SPACE, false);
      qh::ui::InjectKeyOnly(VK_MENU, false);
      break;
    case MenuOpening::CaptionIconPress: {
      // The x part reduces to client.left + 4. The y part is the middle of the band between the
      // frame's top and the client's top, plus one. For example, frame top 30 and client top 52
      // give y 42.
      const POINT icon{frame.left + (client.left - frame.left) + 4, frame.top + (client.top - frame.top) / 2 + 1};
      qh::ui::InjectMouse(WM_LBUTTONDOWN, icon, MK_LBUTTON);
      qh::ui::InjectMouse(WM_LBUTTONUP, icon);
      break;
    }
  }
  // The handle is kept before pumping, because the window closes while the input is handled.
  const HWND handle = window.m_hWnd;
  PumpPending();
  CString typed;
  // The field is destroyed with its window, so its text is only read while it still exists;
  // otherwise `typed` stays empty.
  if (::IsWindow(field.m_hWnd)) field.GetWindowText(typed);
  EXPECT_EQ(typed, CString("")) << "the space reached the field";

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].owner, handle);
  EXPECT_EQ(shown[0].point.x, client.left) << "below the caption's icon";
  EXPECT_EQ(shown[0].point.y, client.top);
  std::vector<std::pair<std::string, bool>> entries;
  for (const qh::ui::MenuItemView& item : shown[0].items)
    if (!(item.state & MF_SEPARATOR)) entries.emplace_back(item.text, !(item.state & MF_GRAYED));
  // For a shown, unmaximised window without a maximise box, only Minimize and Close are enabled.
  const std::vector<std::pair<std::string, bool>> expected{{"&Restore", false}, {"&Move", false},     {"&Size", false},
                                                           {"Mi&nimize", true}, {"Ma&ximize", false}, {"&Close", true}};
  EXPECT_EQ(entries, expected) << "a shown window without a maximise box";
  EXPECT_EQ(window.commands.back(), static_cast<UINT>(SC_CLOSE));
  EXPECT_FALSE(::IsWindow(handle)) << "Close closed the window";
}

INSTANTIATE_TEST_SUITE_P(Ways, SystemMenuOpening,
                         ::testing::Values(MenuOpening::AltSpaceTyped, MenuOpening::AltSpaceFromADisplay,
                                           MenuOpening::CaptionIconPress));

// A window without a caption (a kiosk's full-screen window) opens its menu at its top left; a minimised
// window offers Restore and no Minimize.
TEST(SystemMenu, AWindowWithoutACaptionOpensItsMenuAtItsCornerAndAMinimisedOneOffersRestore) {
  SysCommandWindow window;
  ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), "Kiosk", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, 25, 15, 200, 100,
                              nullptr, nullptr));
  window.ShowWindow(SW_SHOW);
  window.SetFocus();
  std::vector<qh::ui::MenuRequest> shown;
  qh::ui::SetMenuAnswerer([&](const qh::ui::MenuRequest& request) -> UINT {
    shown.push_back(request);
    return SC_MINIMIZE;
  });
  struct Restore {
    ~Restore() { qh::ui::SetMenuAnswerer(nullptr); }
  } restore;
  // Here the space key carries its ' ' character in the same call.
  auto altSpace = [] {
    qh::ui::InjectKey(VK_MENU, true);
    qh::ui::InjectKey(VK_SPACE, true, ' ');
    qh::ui::InjectKey(VK_SPACE, false);
    qh::ui::InjectKey(VK_MENU, false);
    PumpPending();
  };
  altSpace();
  ASSERT_EQ(shown.size(), 1u);
  // 25 and 15 are the window's own top left given to CreateEx: with no caption, the menu opens at
  // the corner.
  EXPECT_EQ(shown[0].point.x, 25);
  EXPECT_EQ(shown[0].point.y, 15);
  EXPECT_TRUE(window.IsIconic()) << "Minimize was chosen";
  // Focus is given back after minimising so the second Alt+Space reaches the window.
  window.SetFocus();
  altSpace();
  ASSERT_EQ(shown.size(), 2u);
  // Returns the MF_GRAYED bit of the entry with that id, or 0xFFFF when there is none. This way, a
  // missing Minimize also passes as not offered.
  auto state = [&](UINT command) {
    for (const qh::ui::MenuItemView& item : shown[1].items)
      if (item.id == command) return item.state & MF_GRAYED;
    return 0xFFFFu;
  };
  EXPECT_EQ(state(SC_RESTORE), 0u);
  EXPECT_NE(state(SC_MINIMIZE), 0u);
  window.DestroyWindow();
}

// Each entry is an id, its text and the text's length in characters: "Could not open %1." is 18
// and "%2 of %1" is 8.
const QhStringEntry kTexts[] = {{61239, "Could not open %1.", 18}, {61370, "%2 of %1", 8}};
// A namespace-scope object, so the two texts are registered during static initialisation, before
// any test runs; the count must match kTexts.
QhStringTableRegistration g_texts(kTexts, 2);

TEST(FormatString, ReplacesThePlaceholdersOfAStringTableText) {
  CString text;
  AfxFormatString1(text, 61239, "Songs.qhd");
  EXPECT_EQ(text, CString("Could not open Songs.qhd."));
  // Placeholders go by number, not position: %1 takes "10" and %2 takes "3", giving "3 of 10".
  AfxFormatString2(text, 61370, "10", "3");
  EXPECT_EQ(text, CString("3 of 10"));
}

}  // namespace
