// Dialog templates, CDialog and dialog data exchange.
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/core/Cp1252.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/gdi/Gdi.h"

namespace qh::ui {
namespace {

// Registration and lookup both take this lock. FindDialogTemplate returns a copy, so no caller
// keeps a reference into the map once the lock is released.
std::mutex g_templateLock;
// A function-local static, so the map exists before the first registration whatever order other
// translation units initialise in.
std::map<UINT, DialogTemplate>& Templates() {
  static std::map<UINT, DialogTemplate> templates;
  return templates;
}
// Set by SetDialogAnswerer and called through RunDialogAnswerer; neither takes g_templateLock.
DialogAnswerer g_dialogAnswerer;

// Splits a template line into words, keeping quoted texts whole (without their quotes).
bool SplitLine(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted) {
  // Fills `words` and `quoted` in step, one flag per word, so quoted[i] tells whether words[i]
  // came from quotes. Example: `CONTROL 1 BUTTON "Say \"hi\""` gives CONTROL, 1, BUTTON and Say
  // "hi", flagged false, false, false, true.
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Inside quotes a backslash takes the next character as it is, except that `\n` becomes a
        // newline, so `\"` and `\\` give a quote and a backslash. A backslash at the very end of
        // the line is kept and the text stays unclosed.
        if (c == '\\' && i < line.size()) {
          char next = line[i++];
          word += next == 'n' ? '\n' : next;
        } else {
          word += c;
        }
      }
      // A quote that never closes fails the whole line, and LoadDialogTemplates reports
      // "unterminated text".
      if (!closed) return false;
      quoted.push_back(true);
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
      quoted.push_back(false);
    }
    words.push_back(word);
  }
  return true;
}

// Base 0 makes "0x40" hexadecimal, "010" octal and anything else decimal. The whole word must be
// used up, and errno catches values outside long long. An empty word, such as a quoted "", is
// refused.
bool Number(const std::string& word, long long& out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(word.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0';
}

// Reads one number per target from consecutive words starting at `first`. It fails when the words
// run out or one is not a number.
bool Fill(const std::vector<std::string>& words, std::size_t first, std::initializer_list<int*> targets) {
  std::size_t i = first;
  for (int* target : targets) {
    long long value;
    if (i >= words.size() || !Number(words[i++], value)) return false;
    *target = static_cast<int>(value);
  }
  return true;
}

// The words after the fixed fields are keyword/value pairs, STYLE or EXSTYLE in any case, for
// example `STYLE 0x10C80000 EXSTYLE 0x1`. An odd count or an unknown keyword fails. A repeated
// keyword keeps its last value.
bool Options(const std::vector<std::string>& words, std::size_t from, DWORD& style, DWORD& exStyle) {
  for (std::size_t i = from; i < words.size(); i += 2) {
    long long value;
    if (i + 1 >= words.size() || !Number(words[i + 1], value)) return false;
    if (Cp1252EqualNoCase(words[i], "STYLE"))
      style = static_cast<DWORD>(value);
    else if (Cp1252EqualNoCase(words[i], "EXSTYLE"))
      exStyle = static_cast<DWORD>(value);
    else
      return false;
  }
  return true;
}

}  // namespace

// Replaces any template already registered under the same id.
void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate) {
  std::lock_guard<std::mutex> guard(g_templateLock);
  Templates()[id] = std::move(dialogTemplate);
}

std::optional<DialogTemplate> FindDialogTemplate(UINT id) {
  std::lock_guard<std::mutex> guard(g_templateLock);
  auto it = Templates().find(id);
  if (it == Templates().end()) return std::nullopt;
  return it->second;
}

// DIALOG opens a template, CONTROL lines add its items in order, and END registers it. Each
// template is registered at its own END, so an error further on leaves the templates before it
// registered. The error text names the 1-based line.
bool LoadDialogTemplates(const std::string& text, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  std::optional<std::pair<UINT, DialogTemplate>> open;
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNumber;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    if (!SplitLine(line, words, quoted)) return fail("unterminated text");
    // Blank lines are skipped, and so are lines whose first word is unquoted and starts with '#'.
    // A quoted "#..." first word is not a comment and fails as an unknown keyword.
    if (words.empty() || (!quoted[0] && words[0][0] == '#')) continue;
    const std::string& keyword = words[0];
    if (Cp1252EqualNoCase(keyword, "DIALOG")) {
      if (open) return fail("DIALOG inside a DIALOG");
      long long id;
      DialogTemplate made;
      // The id must lie in 1..0xFFFF and the caption must be quoted. Four position numbers follow,
      // in dialog units, and options may come from the eighth word on.
      if (words.size() < 7 || !Number(words[1], id) || !quoted[2] || id <= 0 || id > 0xFFFF)
        return fail("expected DIALOG <id> \"<caption>\" <x> <y> <cx> <cy>");
      made.caption = words[2];
      if (!Fill(words, 3, {&made.x, &made.y, &made.cx, &made.cy})) return fail("bad dialog position");
      if (!Options(words, 7, made.style, made.exStyle)) return fail("bad dialog option");
      open.emplace(static_cast<UINT>(id), std::move(made));
    } else if (Cp1252EqualNoCase(keyword, "CONTROL")) {
      if (!open) return fail("CONTROL outside a DIALOG");
      DialogItemTemplate item;
      long long id, style;
      // The control's style is its fifth word. A STYLE option after the position is parsed but
      // discarded into ignoredStyle; only EXSTYLE is kept.
      if (words.size() < 9 || !Number(words[1], id) || !quoted[3] || !Number(words[4], style))
        return fail("expected CONTROL <id> <class> \"<text>\" <style> <x> <y> <cx> <cy>");
      item.id = static_cast<UINT>(id);
      item.className = words[2];
      item.text = words[3];
      item.style = static_cast<DWORD>(style);
      DWORD ignoredStyle = 0;
      if (!Fill(words, 5, {&item.x, &item.y, &item.cx, &item.cy})) return fail("bad control position");
      if (!Options(words, 9, ignoredStyle, item.exStyle)) return fail("bad control option");
      open->second.items.push_back(std::move(item));
    } else if (Cp1252EqualNoCase(keyword, "END")) {
      if (!open) return fail("END without DIALOG");
      RegisterDialogTemplate(open->first, std::move(open->second));
      open.reset();
    } else {
      return fail("unknown keyword");
    }
  }
  // A DIALOG still open at the end of the text is never registered.
  if (open) return fail("DIALOG without END");
  return true;
}

// Reads the whole file in binary and passes its text on. Any error is prefixed with the path.
bool LoadDialogTemplateFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string problem;
  if (LoadDialogTemplates(text.str(), &problem)) return true;
  if (error) *error = path + ": " + problem;
  return false;
}

// Takes only regular files with the ".dlg" extension and loads them in sorted path order. A
// template id defined in two files ends up with the later file's version. Loading stops at the
// first failing file, and the files before it stay registered.
bool LoadDialogTemplateFolder(const std::string& folder, std::string* error) {
  std::error_code failure;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure))
    if (entry.is_regular_file() && entry.path().extension() == ".dlg") files.push_back(entry.path());
  if (failure) {
    if (error) *error = folder + ": " + failure.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files)
    if (!LoadDialogTemplateFile(file.string(), error)) return false;
  return true;
}

// Horizontal units are scaled by 6/4 and vertical ones by 13/8, with integer division. The right
// and bottom edges add the scaled size to the scaled position rather than scaling the sum.
// Example: x=10, cx=100 gives left 15 and right 15+150=165; y=5, cy=50 gives top 8 and bottom
// 8+81=89.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy) {
  auto px = [](int units) { return units * 6 / 4; };
  auto py = [](int units) { return units * 13 / 8; };
  return RECT{px(x), py(y), px(x) + px(cx), py(y) + py(cy)};
}

void SetDialogAnswerer(DialogAnswerer answerer) { g_dialogAnswerer = std::move(answerer); }

// The answerer plays the user only while the dialog's modal loop is still running.
void RunDialogAnswerer(CWnd& dialog) {
  if (g_dialogAnswerer && dialog.ContinueModal()) g_dialogAnswerer(dialog);
}

}  // namespace qh::ui

using namespace qh::ui;

// ---- CDialog -----------------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOkCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParentWnd(parent) {}
// A template named by a string is looked up by that string read as a decimal number; null or
// non-numeric text gives id 0.
CDialog::CDialog(LPCSTR templateName, CWnd* parent)
    : m_nTemplateId(static_cast<UINT>(std::strtoul(templateName ? templateName : "0", nullptr, 10))),
      m_pParentWnd(parent) {}

namespace qh::ui {

// The owner is the top-level window of `parent`, else of the main window, else the active window
// if it is enabled. A disabled owner is waiting on a modal window of its own, so its enabled popup
// takes over when it has one.
HWND ModalOwner(HWND parent) {
  HWND owner = parent && ::IsWindow(parent) ? ::GetAncestor(parent, GA_ROOT) : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd(); main && ::IsWindow(main->m_hWnd)) owner = ::GetAncestor(main->m_hWnd, GA_ROOT);
  if (!owner)
    if (HWND active = ::GetActiveWindow(); active && ::IsWindowEnabled(active)) owner = active;
  // A window that waits for a modal window of its own hands the ownership on to that window.
  if (owner && !::IsWindowEnabled(owner))
    if (HWND popup = EnabledPopupOf(owner)) owner = popup;
  return owner;
}

}  // namespace qh::ui

static HWND DialogOwner(CWnd* parent) { return qh::ui::ModalOwner(parent ? parent->m_hWnd : nullptr); }

// A popup dialog whose template gives no position of its own opens centred on its owner's window (on the
// desktop without one), kept on the desktop.
void CDialog::CenterOnOwner(HWND owner) {
  // Example: an owner at 0..800 wide and a dialog 300 wide give x = (800-300)/2 = 250. The clamps
  // keep the dialog inside the desktop; one wider than the desktop is pinned to its left or top
  // edge.
  RECT area, mine, desktop;
  ::GetClientRect(::GetDesktopWindow(), &desktop);
  if (!owner || !::GetWindowRect(owner, &area) || ::IsIconic(owner)) area = desktop;
  ::GetWindowRect(m_hWnd, &mine);
  const int width = mine.right - mine.left, height = mine.bottom - mine.top;
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  x = std::max<int>(desktop.left, std::min<int>(x, desktop.right - width));
  y = std::max<int>(desktop.top, std::min<int>(y, desktop.bottom - height));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// WS_VISIBLE is removed so the window is built hidden, gets its controls and runs WM_INITDIALOG
// first; it is shown at the end only if the template asked for it. Example: a 100x50 client with
// WS_CAPTION becomes 150x81 pixels plus 3 pixels of frame per side and 19 of caption, so a 156x106
// window.
BOOL CDialog::CreateFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, bool modal) {
  modal_ = modal;
  m_nModalResult = -1;
  if (modal) m_nFlags |= WF_CONTINUEMODAL;
  DWORD style = dialogTemplate.style & ~static_cast<DWORD>(WS_VISIBLE);
  RECT area = DialogUnitsToPixels(dialogTemplate.x, dialogTemplate.y, dialogTemplate.cx, dialogTemplate.cy);
  // The template gives the client area; the frame comes on top.
  int frame = (style & WS_CAPTION) == WS_CAPTION ? 3 : ((style & WS_BORDER) ? 1 : 0);
  int caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
  // Both branches pass `owner`, so a child dialog is created under the owner window too.
  if (!CreateEx(dialogTemplate.exStyle, WC_DIALOG, dialogTemplate.caption.c_str(), style, area.left, area.top,
                area.right - area.left + 2 * frame, area.bottom - area.top + 2 * frame + caption,
                (style & WS_CHILD) ? owner : owner, nullptr))
    return FALSE;
  // Only a popup whose template puts it at 0,0 is centred; any other position is taken as given.
  if (!(style & WS_CHILD) && dialogTemplate.x == 0 && dialogTemplate.y == 0) CenterOnOwner(owner);
  auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItemTemplate& item : dialogTemplate.items) {
    RECT rect = DialogUnitsToPixels(item.x, item.y, item.cx, item.cy);
    // WS_CHILD is forced onto every item, and the item id travels as the menu handle so GetDlgItem
    // can find it.
    HWND control = ::CreateWindowEx(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                    rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), nullptr, nullptr);
    // One control that cannot be made destroys the whole dialog, and creation reports failure.
    if (!control) {
      std::fprintf(stderr, "dialog \"%s\": control %u of class \"%s\" could not be made\n",
                   dialogTemplate.caption.c_str(), item.id, item.className.c_str());
      DestroyWindow();
      return FALSE;
    }
    ::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // If several buttons are BS_DEFPUSHBUTTON, the last one in the template becomes the default.
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.className == WC_BUTTON) defaultId_ = item.id;
  }
  // WM_INITDIALOG receives the first tab stop in wParam. A nonzero answer asks for default focus,
  // so the first tab stop is looked up again in case the handler changed the controls, and only if
  // the window still exists.
  HWND firstTab = qh::ui::NextTabItem(m_hWnd, nullptr, false);
  // The dialog's start may disable, hide or add controls: the focus goes to the first control that
  // takes it once the start is done.
  if (::SendMessage(m_hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), 0) && m_hWnd && ::IsWindow(m_hWnd))
    qh::ui::FocusDialogItem(qh::ui::NextTabItem(m_hWnd, nullptr, false));
  if (m_hWnd && (dialogTemplate.style & WS_VISIBLE)) ShowWindow(SW_SHOW);
  return m_hWnd != nullptr;
}

// Returns -1 for an unregistered template or a failed creation, otherwise the result EndDialog
// stored. The template is a copy taken under the lock, so re-registering during the dialog does
// not touch it.
INT_PTR CDialog::DoModal() {
  std::optional<DialogTemplate> found = FindDialogTemplate(m_nTemplateId);
  if (!found) {
    std::fprintf(stderr, "dialog template %u is not registered\n", m_nTemplateId);
    return -1;
  }
  HWND owner = DialogOwner(m_pParentWnd);
  if (!RunModalWindow(*this, owner, [&] { return CreateFromTemplate(*found, owner, true) != FALSE; })) return -1;
  return m_nModalResult;
}

// Modeless creation: returns FALSE for an unknown id, and the window lives on until it is
// destroyed.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nTemplateId = templateId;
  m_pParentWnd = parent;
  std::optional<DialogTemplate> found = FindDialogTemplate(templateId);
  if (!found) return FALSE;
  return CreateFromTemplate(*found, DialogOwner(parent), false);
}

BOOL CDialog::CreateIndirect(const DialogTemplate& dialogTemplate, CWnd* parent) {
  m_pParentWnd = parent;
  return CreateFromTemplate(dialogTemplate, DialogOwner(parent), false);
}

// The result is always recorded, but only a modal dialog ends its loop; a modeless one stays open.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (modal_) EndModalLoop(result);
}

// Pushes member values into the controls. TRUE asks CreateFromTemplate to focus the first tab
// stop.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// A failed save keeps the dialog open. CDataExchange::Fail has already put the focus on the
// offending field.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::OnClose() { OnCancel(); }

void CDialog::SetDefID(UINT id) { defaultId_ = id; }
// Always reports DC_HASDEFID in the high word, even when no default button was set and the low
// word is 0.
DWORD CDialog::GetDefID() const { return MAKELONG(static_cast<WORD>(defaultId_), DC_HASDEFID); }

// WM_INITDIALOG and the default-button messages are answered here; everything else goes to the
// message map through CWnd.
LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == DM_GETDEFID) return static_cast<LRESULT>(GetDefID());
  if (message == DM_SETDEFID) {
    SetDefID(static_cast<UINT>(wParam));
    return TRUE;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
  return FromHandle(qh::ui::NextTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}
// Groups are not told apart: the group order is the tab order.
CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const { return GetNextDlgTabItem(control, previous); }

void CDialog::NextDlgCtrl() const { qh::ui::FocusDialogItem(qh::ui::NextTabItem(m_hWnd, ::GetFocus(), false)); }
void CDialog::PrevDlgCtrl() const { qh::ui::FocusDialogItem(qh::ui::NextTabItem(m_hWnd, ::GetFocus(), true)); }
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) qh::ui::FocusDialogItem(control->m_hWnd);
}

// Lets the dialog navigation keys act on messages meant for this dialog's windows.
BOOL CDialog::PreTranslateMessage(MSG* msg) { return ::IsDialogMessage(m_hWnd, msg); }

// ---- Data exchange -----------------------------------------------------------------------------------
namespace {

// Returns an empty string when the handle maps to no CWnd, for example a null handle from a
// missing control id.
CString ControlText(HWND control) {
  CWnd* wnd = CWnd::FromHandle(control);
  CString text;
  if (wnd) wnd->GetWindowText(text);
  return text;
}

// Shows the message before Fail throws; UpdateData catches the throw and returns FALSE.
[[noreturn]] void FailWith(CDataExchange* dx, const CString& message) {
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  dx->Fail();
}

// Loading writes the value in decimal. Saving trims the text and needs all of it to be a base-10
// number, without a minus sign for unsigned types, that fits in Value. Example: "  42 " gives 42;
// "-1" or "4294967296" for a UINT is refused with the positive-integer message and the member is
// left unchanged.
template <class Value>
void ExchangeNumber(CDataExchange* dx, int id, Value& value, bool isSigned) {
  HWND control = dx->PrepareEditCtrl(id);
  if (!dx->m_bSaveAndValidate) {
    CString text;
    text.Format(isSigned ? "%I64d" : "%I64u", static_cast<long long>(value));
    ::SetWindowText(control, text);
    return;
  }
  CString text = ControlText(control);
  text.Trim();
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  bool ok = !text.IsEmpty() && end && *end == '\0' && errno == 0 && (isSigned || text[0] != '-') &&
            parsed >= static_cast<long long>(std::numeric_limits<Value>::min()) &&
            parsed <= static_cast<long long>(std::numeric_limits<Value>::max());
  if (!ok) FailWith(dx, isSigned ? "Please enter an integer." : "Please enter a positive integer.");
  value = static_cast<Value>(parsed);
}

// Ranges are checked only when saving; loading never complains.
template <class Value>
void CheckRange(CDataExchange* dx, Value value, Value minValue, Value maxValue, const char* form) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  CString message;
  message.Format(form, minValue, maxValue);
  FailWith(dx, message);
}

}  // namespace

// Attaches the control only on the first exchange; once the CWnd has a window, later exchanges
// leave it alone. A missing control is reported on stderr but does not fail the exchange.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) {
    std::fprintf(stderr, "DDX_Control: no control %d to attach\n", id);
  }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = ControlText(control);
  else
    ::SetWindowText(control, value);
}
void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeNumber(dx, id, value, true); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { ExchangeNumber(dx, id, value, false); }
void DDX_Text(CDataExchange* dx, int id, long& value) { ExchangeNumber(dx, id, value, true); }

// Saving stores BM_GETCHECK's answer as it is, so an indeterminate three-state box gives 2.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// Walks the siblings from `id` up to the next WS_GROUP control and counts only radio buttons.
// Saving gives the index of the checked one, or -1 when none is checked. Example: three radios
// with the second checked give 1, and a check box between them is not counted.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND first = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = first; button; button = ::GetWindow(button, GW_HWNDNEXT)) {
    DWORD style = static_cast<DWORD>(::GetWindowLongPtr(button, GWL_STYLE));
    if (button != first && (style & WS_GROUP)) break;
    DWORD kind = style & BS_TYPEMASK;
    if (kind != BS_RADIOBUTTON && kind != BS_AUTORADIOBUTTON) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
  else
    ::SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Saving reads the selected item's text into a buffer one byte longer for the terminator, then
// trims it to the reported length; no selection leaves the value empty. Loading selects the first
// item beginning with the value, searched from the top, and clears the selection when none
// matches.
void DDX_LBString(CDataExchange* dx, int id, CString& value) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value.Empty();
    LRESULT index = ::SendMessage(control, LB_GETCURSEL, 0, 0);
    LRESULT length = index < 0 ? LB_ERR : ::SendMessage(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    ::SendMessage(control, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    value = CString(text);
  } else if (::SendMessage(control, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) == LB_ERR) {
    ::SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
  else
    ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Saving reads the control's own text, which for a drop-down with an edit may be typed and need
// not be an item. Loading searches from the top, by prefix or exactly.
static void ExchangeComboString(CDataExchange* dx, int id, CString& value, bool exact) {
  HWND control = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    value = ControlText(control);
    return;
  }
  LRESULT index = ::SendMessage(control, exact ? CB_FINDSTRINGEXACT : CB_FINDSTRING, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(value.GetString()));
  if (index != CB_ERR) {
    ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else {
    ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SetWindowText(control, value);  // a drop-down with an edit shows the value itself
  }
}

void DDX_CBString(CDataExchange* dx, int id, CString& value) { ExchangeComboString(dx, id, value, false); }
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) { ExchangeComboString(dx, id, value, true); }

// Through the control's messages: the window may be seen through any object class.
void DDX_DateTimeCtrl(CDataExchange* dx, int id, COleDateTime& value) {
  // Saving a control that has no valid date marks the value null. Loading a value that is not
  // valid or cannot become a SYSTEMTIME clears the control.
  HWND control = dx->PrepareCtrl(id);
  SYSTEMTIME time;
  if (dx->m_bSaveAndValidate) {
    if (::SendMessage(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID)
      value = COleDateTime(time);
    else
      value.SetStatus(COleDateTime::null);
  } else if (value.GetStatus() == COleDateTime::valid && value.GetAsSystemTime(time)) {
    ::SendMessage(control, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  } else {
    ::SendMessage(control, DTM_SETSYSTEMTIME, GDT_NONE, 0);
  }
}

// Unlike the COleDateTime form, a control with no date leaves the CTime unchanged, and a CTime
// that cannot be converted leaves the control as it is.
void DDX_DateTimeCtrl(CDataExchange* dx, int id, CTime& value) {
  HWND control = dx->PrepareCtrl(id);
  SYSTEMTIME time;
  if (dx->m_bSaveAndValidate) {
    if (::SendMessage(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) == GDT_VALID) value = CTime(time);
  } else if (value.GetAsSystemTime(time)) {
    ::SendMessage(control, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  }
}

// Acts on the control the previous DDX call prepared, so it must follow that call. When loading, a
// combo box gets CB_LIMITTEXT and an edit prepared by PrepareEditCtrl gets EM_LIMITTEXT. When
// saving, a longer value fails with the message.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (!dx->m_bSaveAndValidate) {
    char className[32] = {};
    if (dx->m_hWndLastControl) ::GetClassName(dx->m_hWndLastControl, className, sizeof className);
    if (dx->m_hWndLastControl && Cp1252EqualNoCase(className, WC_COMBOBOX))
      ::SendMessage(dx->m_hWndLastControl, CB_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    else if (dx->m_hWndLastControl && dx->m_bEditLastControl)
      ::SendMessage(dx->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    return;
  }
  if (value.GetLength() <= maxChars) return;
  CString message;
  message.Format("Enter no more than %d characters.", maxChars);
  FailWith(dx, message);
}

// The int range check; the printf form shows both bounds in the message.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  CheckRange(dx, value, minValue, maxValue, "Please enter an integer between %d and %d.");
}
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
  CheckRange(dx, value, minValue, maxValue, "Please enter an integer between %u and %u.");
}
void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue) {
  CheckRange(dx, value, minValue, maxValue, "Please enter an integer between %I64d and %I64d.");
}
// The DWORD range check, with the bounds printed as unsigned long.
void DDV_MinMaxDWord(CDataExchange* dx, DWORD value, DWORD minValue, DWORD maxValue) {
  CheckRange(dx, value, minValue, maxValue, "Please enter an integer between %lu and %lu.");
}
