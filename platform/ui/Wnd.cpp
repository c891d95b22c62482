// CCmdTarget's message maps and CWnd: objects attached to windows, creation, dispatch through the
// maps, reflection of control notifications, and the thin calls over the window manager.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/core/Cp1252.h"
#include "platform/core/Thread.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowRecord.h"

namespace {

// Objects attached to windows, and wrapper objects made by FromHandle for windows without one.
struct HandleMaps {
  // One lock guards all three tables. `permanent` holds attached objects, which it does not own.
  // `temporary` owns the wrappers FromHandle made. `wrappers` maps upper-cased class names to the
  // factories that build them.
  std::mutex lock;
  std::unordered_map<HWND, CWnd*> permanent;
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
  std::map<std::string, qh::ui::WrapperFactory, std::less<>> wrappers;
};
// Made on the heap and never freed, so destructors of static window objects that run at exit still
// find the tables.
HandleMaps& Maps() {
  static HandleMaps* maps = new HandleMaps;  // outlives every static window object
  return *maps;
}

// The message AfxWndProc is dispatching on this thread. Default replays it, and AfxWndProc saves
// and restores it around each nested message.
thread_local MSG t_currentMessage;

// Class names are matched case-insensitively through this upper-cased key; a null name becomes
// empty.
std::string UpperName(const char* name) { return AsciiUpper(name ? name : ""); }

// The standard and common wrapper factories are registered once, on first use, whichever thread
// gets here first. A class with no factory gets a plain CWnd. The factory is called only after the
// lock is released.
CWnd* MakeWrapper(HWND hWnd) {
  static std::once_flag once;
  std::call_once(once, [] {
    qh::ui::RegisterStandardWrappers();
    qh::ui::RegisterCommonWrappers();
  });
  char className[128] = {};
  ::GetClassName(hWnd, className, sizeof className);
  qh::ui::WrapperFactory factory = nullptr;
  {
    std::lock_guard<std::mutex> guard(Maps().lock);
    auto it = Maps().wrappers.find(UpperName(className));
    if (it != Maps().wrappers.end()) factory = it->second;
  }
  CWnd* wrapper = factory ? factory() : new CWnd;
  wrapper->m_hWnd = hWnd;
  return wrapper;
}

// Walks the map and then each base map, so a derived class's entry wins over its base's. Each
// entries array ends with an entry whose handler is null. An ordinary message matches on the
// message alone. WM_COMMAND, WM_NOTIFY and reflected messages (WM_REFLECT_BASE and above) also
// need the same code and an id within firstId..lastId.
const AFX_MSGMAP_ENTRY* FindInMap(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
  for (; map; map = map->baseMap ? map->baseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry && entry->handler; ++entry) {
      if (entry->message != message) continue;
      bool commandLike = message == WM_COMMAND || message == WM_NOTIFY || message >= WM_REFLECT_BASE;
      if (!commandLike) return entry;
      if (entry->code == code && id >= entry->firstId && id <= entry->lastId) return entry;
    }
    if (!map->baseMap) break;
  }
  return nullptr;
}

// Messages a parent receives about one of its controls. They are offered back to the control's own
// object when the parent's map has no entry for them.
bool IsReflectable(UINT message) {
  switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: return true;
    default: return false;
  }
}

// The control a reflectable message is about.
HWND ControlOf(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_DRAWITEM names the control in its struct. WM_MEASUREITEM, WM_DELETEITEM and WM_COMPAREITEM
  // carry its id in wParam, which is looked up among the parent's children. Scroll and colour
  // messages carry its handle in lParam, which is null for a window's own scroll bars.
  switch (message) {
    case WM_DRAWITEM: return reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
    case WM_MEASUREITEM: return ::GetDlgItem(parent, static_cast<int>(wParam));
    case WM_DELETEITEM:
    case WM_COMPAREITEM: return ::GetDlgItem(parent, static_cast<int>(wParam));
    default: return reinterpret_cast<HWND>(lParam);
  }
}

}  // namespace

// ---- CCmdTarget ------------------------------------------------------------------------------------
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root map: a lone terminator and no base, where every walk through the maps ends.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  return FindInMap(GetMessageMap(), message, code, id);
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void*, void*) {
  // The handler gets wParam rebuilt as MAKEWPARAM(id, code) and lParam 0. The result is FALSE when
  // no entry has this code and an id range that holds `id`.
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(code), id);
  if (!entry) return FALSE;
  entry->handler(this, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0);
  return TRUE;
}

// ---- The procedure of framework windows --------------------------------------------------------------
LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  // A window with no attached object, including one whose object has already detached, gets the
  // system default.
  if (!wnd) return ::DefWindowProc(hWnd, message, wParam, lParam);
  // Saved and restored so that a message sent while this one is handled does not leave Default
  // replaying the inner message afterwards.
  MSG saved = t_currentMessage;
  t_currentMessage.hwnd = hWnd;
  t_currentMessage.message = message;
  t_currentMessage.wParam = wParam;
  t_currentMessage.lParam = lParam;
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_currentMessage = saved;
  if (message == WM_NCDESTROY) {
    // A handler that did not end in CWnd::OnNcDestroy still lets go of its window.
    if (CWnd* still = CWnd::FromHandlePermanent(hWnd)) {
      still->Detach();
      still->PostNcDestroy();
    }
  }
  return result;
}

const MSG* AfxGetCurrentMessage() { return &t_currentMessage; }

// A later registration for the same class name, in any letter case, replaces the earlier factory.
void qh::ui::RegisterWrapperClass(const char* windowClassName, WrapperFactory factory) {
  std::lock_guard<std::mutex> guard(Maps().lock);
  Maps().wrappers[UpperName(windowClassName)] = factory;
}

// ---- CWnd: objects and windows -----------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;
// Sets the handle without entering it in the permanent table. FromHandlePermanent therefore does
// not find this object, and the destructor leaves the window alone.
CWnd::CWnd(HWND attached) : m_hWnd(attached) {}

// Only the object attached to the window acts. The window is destroyed only when it belongs to the
// calling thread; its WM_NCDESTROY normally detaches the object. The table entry is also removed
// here while it still points to this object.
CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    HWND hWnd = m_hWnd;
    if (::IsWindow(hWnd) && GetWindowThreadProcessId(hWnd, nullptr) == GetCurrentThreadId()) {
      ::DestroyWindow(hWnd);
    }
    std::lock_guard<std::mutex> guard(Maps().lock);
    auto it = Maps().permanent.find(hWnd);
    if (it != Maps().permanent.end() && it->second == this) Maps().permanent.erase(it);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  std::lock_guard<std::mutex> guard(Maps().lock);
  auto it = Maps().permanent.find(hWnd);
  return it == Maps().permanent.end() ? nullptr : it->second;
}

// Looks in the permanent table, then among wrappers already made, and only then builds a new
// wrapper. MakeWrapper takes the lock itself, so it runs between the two locked sections. A
// wrapper lives until its window is gone and a later call sweeps it, or until an object is
// attached to the handle. Callers should not keep it.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd || !::IsWindow(hWnd)) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hWnd)) return permanent;
  std::unique_ptr<CWnd> fresh;
  {
    std::lock_guard<std::mutex> guard(Maps().lock);
    auto it = Maps().temporary.find(hWnd);
    if (it != Maps().temporary.end()) return it->second.get();
  }
  fresh.reset(MakeWrapper(hWnd));
  std::lock_guard<std::mutex> guard(Maps().lock);
  // Wrappers of windows that are gone are dropped here, so they never pile up.
  for (auto it = Maps().temporary.begin(); it != Maps().temporary.end();) {
    if (!::IsWindow(it->first)) {
      it->second->m_hWnd = nullptr;
      it = Maps().temporary.erase(it);
    } else {
      ++it;
    }
  }
  CWnd* result = fresh.get();
  Maps().temporary[hWnd] = std::move(fresh);
  return result;
}

// Attaching replaces any wrapper of the same handle. The wrapper's handle is cleared before it is
// destroyed, so its destructor sees no window and does nothing.
void CWnd::AttachToHandle(HWND hWnd) {
  m_hWnd = hWnd;
  std::lock_guard<std::mutex> guard(Maps().lock);
  Maps().permanent[hWnd] = this;
  auto it = Maps().temporary.find(hWnd);
  if (it != Maps().temporary.end()) {
    it->second->m_hWnd = nullptr;
    Maps().temporary.erase(it);
  }
}

BOOL CWnd::Attach(HWND hWnd) {
  // Refuses a null or dead handle, an object that already has a window, and a window that already
  // has an object.
  if (!hWnd || !::IsWindow(hWnd) || m_hWnd || FromHandlePermanent(hWnd)) return FALSE;
  AttachToHandle(hWnd);
  return TRUE;
}

// The table entry goes only if it belongs to this object; the handle is cleared and returned
// either way.
HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  if (hWnd) {
    std::lock_guard<std::mutex> guard(Maps().lock);
    auto it = Maps().permanent.find(hWnd);
    if (it != Maps().permanent.end() && it->second == this) Maps().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // Attaching comes first so PreSubclassWindow sees m_hWnd. When the window already runs
  // AfxWndProc, the old procedure is not kept as super, since DefWindowProc would then call
  // AfxWndProc again without end.
  if (!Attach(hWnd)) return FALSE;
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // Puts the saved procedure back only if one was saved, then detaches.
  if (!m_hWnd) return nullptr;
  if (m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

// ---- Creation ----------------------------------------------------------------------------------------
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  // An object that already has a window cannot create another.
  if (m_hWnd) return FALSE;
  CREATESTRUCT cs;
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.lpCreateParams = param;
  // PreCreateWindow may change any field of cs. When it refuses, PostNcDestroy runs as it would
  // after a destroyed window, and no window is made.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  // A null class becomes the framework's class with style 0 and no cursor, brush or icon.
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(0);
  // The hook runs for the new handle before WM_NCCREATE. The object is thus in the table, and
  // AfxWndProc is the procedure for every creation message. The class's own procedure becomes the
  // super unless it already is AfxWndProc.
  qh::ui::SetCreationHook([this](HWND hWnd) {
    AttachToHandle(hWnd);
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    m_pfnSuper = old == &AfxWndProc ? nullptr : old;
    // The object is attached before the window's first message, as for a subclassed window.
    PreSubclassWindow();
  });
  HWND created = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // Cleared after the call whether or not creation worked, so the hook cannot catch a later
  // window.
  qh::ui::SetCreationHook(nullptr);
  return created != nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // The rectangle becomes position and size: left 10, top 20, right 110, bottom 70 gives 10, 20
  // and 100 by 50. The id travels in the menu argument.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), param);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*) {
  // WS_CHILD is always added.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- Dispatch ----------------------------------------------------------------------------------------
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The message map comes first; whatever it leaves goes to DefWindowProc below.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The subclassed window's old procedure when there is one, else the system default.
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Replays the message being dispatched on this thread, so it only fits inside a handler called
  // for that very message.
  const MSG& msg = t_currentMessage;
  return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // WM_COMMAND and WM_NOTIFY have their own routes. Other messages look for an entry with code 0
  // and id 0. When there is none, a reflectable message goes to the control it is about, so the
  // parent's own entry takes precedence over reflection. A window never reflects a message to
  // itself.
  if (message == WM_COMMAND) {
    // A handled command answers 1; an unhandled one goes on to the default procedure.
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
  if (entry) {
    *result = entry->handler(this, wParam, lParam);
    return TRUE;
  }
  if (IsReflectable(message)) {
    HWND control = ControlOf(m_hWnd, message, wParam, lParam);
    if (control && control != m_hWnd && ReflectChildNotify(control, message, wParam, lParam, result)) return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  // The control that sent the command gets it first through reflection; the parent's command map
  // sees it only if the control declines.
  if (control && control != m_hWnd && ReflectChildNotify(control, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // A null header is not handled. As with commands, the sending control's reflected handler comes
  // before the parent's entry for the code and id in the header.
  if (!header) return FALSE;
  if (header->hwndFrom && header->hwndFrom != m_hWnd &&
      ReflectChildNotify(header->hwndFrom, WM_NOTIFY, 0, lParam, result))
    return TRUE;
  const AFX_MSGMAP_ENTRY* entry =
      FindMessageEntry(WM_NOTIFY, static_cast<UINT>(header->code), static_cast<UINT>(header->idFrom));
  if (!entry) return FALSE;
  *result = entry->handler(this, 0, lParam);
  return TRUE;
}

BOOL CWnd::ReflectChildNotify(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A child with no attached object cannot take reflection. A null result pointer, as OnCommand
  // passes, is replaced by a local so the handler can always write one.
  CWnd* control = FromHandlePermanent(child);
  if (!control) return FALSE;
  LRESULT ignored = 0;
  return control->OnChildNotify(message, wParam, lParam, result ? result : &ignored);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectedByMap(message, wParam, lParam, result);
}

BOOL CWnd::ReflectedByMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Reflected entries are keyed by WM_REFLECT_BASE plus the message. The code is the notification
  // code for WM_COMMAND and WM_NOTIFY and 0 for the others. The id passed is 0, so a reflected
  // entry matches only when its id range includes 0.
  UINT code = 0;
  if (message == WM_COMMAND) code = HIWORD(wParam);
  if (message == WM_NOTIFY) code = static_cast<UINT>(reinterpret_cast<NMHDR*>(lParam)->code);
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(WM_REFLECT_BASE + message, code, 0);
  if (!entry) return FALSE;
  LRESULT value = entry->handler(this, wParam, lParam);
  if (result) *result = value;
  return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // A missing item gets no message, and the answer is 0.
  return item ? ::SendMessage(item, message, wParam, lParam) : 0;
}
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

// ---- Modal loops -------------------------------------------------------------------------------------
int CWnd::RunModalLoop(DWORD) {
  // Both flags stay set until the loop ends; EndModalLoop clears WF_CONTINUEMODAL to stop it.
  m_nFlags |= WF_CONTINUEMODAL | WF_MODALLOOP;
  HWND self = m_hWnd;
  while (ContinueModal()) {
    MSG msg;
    // WM_QUIT is posted again so the outer loop ends too, and the loop reports -1 instead of a
    // modal result.
    if (!::GetMessage(&msg, nullptr, 0, 0)) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      m_nFlags &= ~static_cast<DWORD>(WF_CONTINUEMODAL | WF_MODALLOOP);
      return -1;
    }
    qh::ui::RouteMessage(&msg);
    // The window went away under the loop (destroyed by a handler): the loop ends with it.
    if (self && !::IsWindow(self) && ContinueModal()) {
      m_nFlags &= ~static_cast<DWORD>(WF_CONTINUEMODAL);
    }
  }
  m_nFlags &= ~static_cast<DWORD>(WF_MODALLOOP);
  // The value EndModalLoop stored; if the window vanished without it, whatever m_nModalResult held
  // before.
  return m_nModalResult;
}

// Posts WM_NULL to the thread's own queue (null window), so a GetMessage blocked in RunModalLoop
// returns and sees the cleared flag. When no loop runs, only the result is stored.
void CWnd::EndModalLoop(int result) {
  m_nModalResult = result;
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~static_cast<DWORD>(WF_CONTINUEMODAL);
    ::PostMessage(nullptr, WM_NULL, 0, 0);  // wakes the loop
  }
}

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) ? TRUE : FALSE; }

// ---- Relations ---------------------------------------------------------------------------------------
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// The owner when the window has one, else its parent; null when there is neither.
CWnd* CWnd::GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER) ? ::GetWindow(m_hWnd, GW_OWNER) : ::GetParent(m_hWnd)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::GetDlgItem(int id, HWND* out) const {
  if (out) *out = ::GetDlgItem(m_hWnd, id);
}
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }
CWnd* CWnd::GetWindow(UINT relation) const { return FromHandle(::GetWindow(m_hWnd, relation)); }
BOOL CWnd::IsChild(const CWnd* other) const { return other && ::IsChild(m_hWnd, other->m_hWnd); }

// ---- State -------------------------------------------------------------------------------------------
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::SetWindowText(LPCSTR text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(LPSTR buffer, int maxCount) const { return ::GetWindowText(m_hWnd, buffer, maxCount); }
void CWnd::GetWindowText(CString& text) const {
  int length = ::GetWindowTextLength(m_hWnd);
  // Room for the terminator is added. The text is then cut to what GetWindowText copied, which may
  // be less than the length read just before.
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  int copied = ::GetWindowText(m_hWnd, buffer.data(), length + 1);
  buffer.resize(static_cast<std::size_t>(std::max(copied, 0)));
  text = CString(buffer);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE)); }
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  DWORD style = GetStyle();
  // Nothing is written when the style would stay the same, and FALSE says so. The flags argument
  // is ignored, so no frame update follows. Example: style 0x30 with 0x10 removed and 0x10 added
  // stays 0x30 and gives FALSE.
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(next));
  return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
  DWORD style = GetExStyle();
  DWORD next = (style & ~remove) | add;
  if (next == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(next));
  return TRUE;
}
void CWnd::SetFont(CFont* font, BOOL redraw) {
  // A null font sends a null handle.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? static_cast<HFONT>(*font) : nullptr), redraw);
}
CFont* CWnd::GetFont() const {
  auto font = reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  return font ? CFont::FromHandle(font) : nullptr;
}
HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? 1 : 0, reinterpret_cast<LPARAM>(icon)));
}
HICON CWnd::GetIcon(BOOL bigIcon) const {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, bigIcon ? 1 : 0, 0));
}
int CWnd::SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
int CWnd::GetWindowRgn(HRGN region) const { return ::GetWindowRgn(m_hWnd, region); }
void CWnd::SetRedraw(BOOL redraw) { SendMessage(WM_SETREDRAW, redraw, 0); }

// ---- Geometry and painting ---------------------------------------------------------------------------
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ClientToScreen(LPRECT rect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::ScreenToClient(LPRECT rect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2); }
void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT area;
  // A top-level window is centred over the window rectangle of the alternate owner or its parent,
  // in screen coordinates. A child is centred over the client area of that window, whose origin
  // matches the coordinates the child is placed in. With neither, it is centred over the desktop's
  // client area. Example: an area 800 wide and a window 200 wide give x = 300. Only the position
  // changes.
  HWND around = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  if (around && !(GetStyle() & WS_CHILD))
    ::GetWindowRect(around, &area);
  else
    ::GetClientRect(around && (GetStyle() & WS_CHILD) ? around : ::GetDesktopWindow(), &area);
  RECT mine;
  ::GetWindowRect(m_hWnd, &mine);
  int width = mine.right - mine.left, height = mine.bottom - mine.top;
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CWnd::BringWindowToTop() { ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, HRGN, UINT) {
  ::InvalidateRect(m_hWnd, rect, TRUE);
  return ::UpdateWindow(m_hWnd);
}
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
// Releasing null does nothing and returns 0.
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }
CDC* CWnd::BeginPaint(LPPAINTSTRUCT paint) { return CDC::FromHandle(::BeginPaint(m_hWnd, paint)); }
void CWnd::EndPaint(LPPAINTSTRUCT paint) { ::EndPaint(m_hWnd, paint); }

// ---- Input -------------------------------------------------------------------------------------------
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

// ---- Dialog items ------------------------------------------------------------------------------------
void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetWindowText(::GetDlgItem(m_hWnd, id), text); }
int CWnd::GetDlgItemText(int id, LPSTR buffer, int maxCount) const {
  return ::GetWindowText(::GetDlgItem(m_hWnd, id), buffer, maxCount);
}
int CWnd::GetDlgItemText(int id, CString& text) const {
  // The text is emptied first, so a missing item gives "" and 0.
  text.Empty();
  CWnd* item = GetDlgItem(id);
  if (!item) return 0;
  item->GetWindowText(text);
  return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  char text[32];
  // Signed prints the bits as an int: 0xFFFFFFFF shows as "-1".
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  SetDlgItemText(id, text);
}
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  CString text;
  GetDlgItemText(id, text);
  // The trimmed text must be one whole number and nothing else: within int range when signed,
  // 0..UINT32_MAX when not. " 12 " gives 12, while "12a" and "" give 0 with translated FALSE. The
  // '-' test matters because strtoull accepts a minus sign: without it, "-0" would pass as 0.
  text.Trim();
  const char* start = text;
  char* end = nullptr;
  errno = 0;
  long long value = isSigned ? std::strtoll(start, &end, 10) : static_cast<long long>(std::strtoull(start, &end, 10));
  bool ok = end != start && *end == '\0' && errno == 0 &&
            (isSigned ? (value >= INT32_MIN && value <= INT32_MAX) : (value >= 0 && value <= UINT32_MAX)) &&
            (isSigned || text.Find('-') < 0);
  if (translated) *translated = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(value) : 0;
}
void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check, 0); }
UINT CWnd::IsDlgButtonChecked(int id) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  return item ? static_cast<UINT>(::SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
  // Every id in the range is set, checkId checked and the rest unchecked, so a checkId outside the
  // range clears them all.
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}
int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
  // The first checked id in the range, or 0 when none is.
  for (int id = firstId; id <= lastId; ++id)
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  return 0;
}

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  // A null caption becomes the application's name.
  return ::MessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

// ---- Default handlers --------------------------------------------------------------------------------
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These default handlers pass on the message being dispatched through Default, so an override may
// call them only while handling that same message.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() {
  // The main window's end is the end of its thread's message loop.
  CWinThread* thread = AfxGetThread();
  if (!thread) thread = AfxGetApp();
  // Only the application's own thread ends its loop with WM_QUIT; for other threads the main
  // window is just forgotten.
  if (thread && thread->m_pMainWnd == this) {
    if (thread == AfxGetApp()) ::PostQuitMessage(0);
    thread->m_pMainWnd = nullptr;
  }
  // The default procedure sees WM_NCDESTROY while the object is still attached. PostNcDestroy
  // comes last because it may delete the object, and after Detach AfxWndProc finds no object to
  // call again.
  Default();
  Detach();
  PostNcDestroy();
}
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

// ---- Window classes of the framework -----------------------------------------------------------------
LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  // Each distinct combination of style, cursor, brush and icon gets one class, named from those
  // values and registered on first request; later requests return the same name. The names are
  // kept as separate heap strings, so returned pointers stay valid as the map grows. The class
  // procedure is DefWindowProc, and CreateEx puts AfxWndProc in its place.
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<std::string>> names;
  char name[128];
  std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                static_cast<void*>(background), static_cast<void*>(icon));
  std::lock_guard<std::mutex> guard(lock);
  auto it = names.find(name);
  if (it != names.end()) return it->second->c_str();
  WNDCLASS wc;
  wc.style = classStyle;
  wc.lpfnWndProc = &::DefWindowProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  ::RegisterClass(&wc);
  auto stored = std::make_unique<std::string>(name);
  const char* result = stored->c_str();
  names.emplace(name, std::move(stored));
  return result;
}

// ---- Pre-translation and pumping ---------------------------------------------------------------------
BOOL qh::ui::WalkPreTranslateTree(MSG* msg) {
  // The window's object and its parents', up to and including the top-level window.
  for (HWND hWnd = msg->hwnd; hWnd; hWnd = (::GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(hWnd) : nullptr) {
    // Visits the window's object, then its parents' objects while the window has WS_CHILD, ending
    // with the top-level window. The first object that returns TRUE takes the message.
    if (CWnd* wnd = CWnd::FromHandlePermanent(hWnd))
      if (wnd->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

BOOL qh::ui::PreTranslateThroughFramework(MSG* msg) {
  CWinApp* app = AfxGetApp();
  // On the application's thread the application's PreTranslateMessage decides, and its default
  // walks the same tree. On other threads the tree is walked directly.
  if (app && app->IsRunningOnThisThread()) return app->PreTranslateMessage(msg);
  return WalkPreTranslateTree(msg);
}

void qh::ui::RouteMessage(MSG* msg) {
  // A message taken in pre-translation is neither translated nor dispatched.
  if (!PreTranslateThroughFramework(msg)) {
    ::TranslateMessage(msg);
    ::DispatchMessage(msg);
  }
}

BOOL qh::ui::PumpMessage(int* exitCode) {
  MSG msg;
  // FALSE at WM_QUIT, with its code in *exitCode when one is asked for.
  if (!::GetMessage(&msg, nullptr, 0, 0)) {
    if (exitCode) *exitCode = static_cast<int>(msg.wParam);
    return FALSE;
  }
  RouteMessage(&msg);
  return TRUE;
}

// Handles up to `limit` waiting messages and leaves those from keepFirst to keepLast in the queue:
// each turn takes one from below that range, else one from above it. Returns true when no such
// message remains or the limit is reached. At WM_QUIT it posts the quit again for the caller's
// loop and returns false.
bool qh::ui::AnswerWaitingMessages(int limit, UINT keepFirst, UINT keepLast) {
  MSG msg;
  for (int handled = 0; handled < limit; ++handled) {
    if (!::PeekMessage(&msg, nullptr, 0, keepFirst - 1, PM_REMOVE) &&
        !::PeekMessage(&msg, nullptr, keepLast + 1, 0xFFFFFFFF, PM_REMOVE))
      return true;
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    RouteMessage(&msg);
  }
  return true;
}
