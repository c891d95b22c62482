// The file dialog and the folder browser, answered headless by the installed answerer.
#include "platform/ui/CommonDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/OnScreenChoosers.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/gdi/Gdi.h"

// Item handed out by SHBrowseForFolder: it holds the chosen folder as plain text, which
// SHGetPathFromIDList copies out and ILFree deletes.
struct QhItemIdList {
  std::string path;
};

namespace {

// Every answer counts as a turn, refused ones included, and request.turn tells the file answerer
// which turn it is on.
constexpr int kMaxTurns = 50;  // an answerer that keeps giving refused names gets a cancel
// Guards both answerers. Callers copy an answerer under the lock and call the copy unlocked, so an
// answerer may install another one without deadlocking on this non-recursive mutex.
std::mutex g_answererLock;
qh::ui::FileDialogAnswerer g_fileAnswerer;
qh::ui::FolderAnswerer g_folderAnswerer;
// Per thread. DoModal resets it to 0 and it is set to FNERR_BUFFERTOOSMALL or CDERR_FINDRESFAILURE
// on failure; SHBrowseForFolder never touches it.
thread_local DWORD t_lastError = 0;

// Walks a double-NUL-terminated list of description/pattern pairs: "Text\0*.txt\0All\0*.*\0\0"
// gives two pairs. A description with no pattern after it ends the walk and is dropped, and a null
// filter gives an empty list.
std::vector<std::pair<std::string, std::string>> FilterPairs(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* p = filter; p && *p;) {
    std::string description = p;
    p += description.size() + 1;
    if (!*p) break;
    std::string pattern = p;
    p += pattern.size() + 1;
    pairs.emplace_back(description, pattern);
  }
  return pairs;
}

using qh::FolderOf;
using qh::NameOf;

// Keeps at least three characters so a drive root survives: "C:\" stays as is, while "D:\x\\"
// becomes "D:\x".
std::string StripTrailingSeparator(std::string path) {
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Starts from a bare popup and only looks up a registered template when OFN_ENABLETEMPLATE is set
// and a name is given. An integer resource name is the id itself; otherwise the text is read as
// decimal, so "102" gives 102. An unregistered id is reported and the bare popup is kept.
qh::ui::DialogTemplate ContainerTemplate(const CFileDialog& dialog) {
  qh::ui::DialogTemplate container;
  container.style = WS_POPUP;
  if (!(dialog.m_ofn.Flags & OFN_ENABLETEMPLATE) || !dialog.m_ofn.lpTemplateName) return container;
  LPCSTR name = dialog.m_ofn.lpTemplateName;
  UINT id = IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name))
                                 : static_cast<UINT>(std::strtoul(name, nullptr, 10));
  if (auto found = qh::ui::FindDialogTemplate(id)) {
    container = *found;
    // The extra controls live in a hidden window of the dialog's own, whatever their template says.
    container.style = (container.style & ~static_cast<DWORD>(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  } else {
    std::fprintf(stderr, "file dialog template %u is not registered\n", id);
  }
  return container;
}

}  // namespace

void qh::ui::SetFileDialogAnswerer(FileDialogAnswerer answerer) {
  std::lock_guard<std::mutex> guard(g_answererLock);
  g_fileAnswerer = std::move(answerer);
}

void qh::ui::SetFolderAnswerer(FolderAnswerer answerer) {
  std::lock_guard<std::mutex> guard(g_answererLock);
  g_folderAnswerer = std::move(answerer);
}

// Returns the code left by the last file dialog run on the calling thread.
DWORD CommDlgExtendedError() { return t_lastError; }

// ---- CFileDialog -------------------------------------------------------------------------------------
CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExt, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : CDialog(0U, parent), m_bOpenFileDialog(openFileDialog), defaultExt_(defaultExt ? defaultExt : "") {
  // OFN_EXPLORER is always added, whatever the caller passed.
  m_ofn.Flags = flags | OFN_EXPLORER;
  // Points at the dialog's own buffer; StoreResult grows that buffer only while lpstrFile still
  // points at it.
  m_ofn.lpstrFile = fileBuffer_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(fileBuffer_.size());
  m_ofn.nFilterIndex = 1;
  // snprintf truncates a long initial name to the buffer and always NUL-terminates it.
  if (fileName) std::snprintf(fileBuffer_.data(), fileBuffer_.size(), "%s", fileName);
  if (!defaultExt_.empty()) m_ofn.lpstrDefExt = defaultExt_.c_str();
  // The '|' separated filter becomes the NUL-separated form FilterPairs reads. "Text|*.txt|" turns
  // into "Text\0*.txt\0", and the pushed NUL plus c_str's own terminator end the list.
  if (filter) {
    filter_ = filter;
    for (char& c : filter_)
      if (c == '|') c = '\0';
    filter_.push_back('\0');
    m_ofn.lpstrFilter = filter_.c_str();
  }
}

// A nonzero return keeps the dialog going: DoModal asks the answerer again, and AcceptOnScreen
// leaves the window open.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }

std::string CFileDialog::Title() const {
  if (m_ofn.lpstrTitle && *m_ofn.lpstrTitle) return m_ofn.lpstrTitle;
  return m_bOpenFileDialog ? "Open" : "Save As";
}

// Checks run in order and the first failure fills *problem. Several paths need
// OFN_ALLOWMULTISELECT and one shared folder. Under OFN_FILEMUSTEXIST a directory counts as
// missing, and OFN_PATHMUSTEXIST is only checked when the path has a folder part.
bool CFileDialog::Validate(const std::vector<std::string>& paths, std::string* problem) const {
  if (paths.empty()) {
    *problem = "No file was chosen.";
    return false;
  }
  if (paths.size() > 1 && !(m_ofn.Flags & OFN_ALLOWMULTISELECT)) {
    *problem = "Only one file can be chosen.";
    return false;
  }
  for (const std::string& path : paths) {
    if (paths.size() > 1 && FolderOf(path) != FolderOf(paths.front())) {
      *problem = "The chosen files must be in one folder.";
      return false;
    }
    DWORD attributes = ::GetFileAttributes(path.c_str());
    bool exists = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if ((m_ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
      *problem = path + "\r\nFile not found.\r\nPlease verify the correct file name was given.";
      return false;
    }
    DWORD folder = ::GetFileAttributes(FolderOf(path).c_str());
    if ((m_ofn.Flags & OFN_PATHMUSTEXIST) && !FolderOf(path).empty() &&
        (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))) {
      *problem = path + "\r\nPath does not exist.\r\nPlease verify the correct path was given.";
      return false;
    }
  }
  return true;
}

// Builds the OPENFILENAME result layout: one path is the full path, then two NULs. Several are the
// folder and then each name, each NUL-ended, plus a final NUL, so C:\a\x.txt and C:\a\y.txt give
// "C:\a\0x.txt\0y.txt\0\0".
bool CFileDialog::StoreResult(const std::vector<std::string>& paths) {
  std::string stored;
  if (paths.size() == 1) {
    stored = paths.front();
    stored.push_back('\0');
  } else {
    stored = FolderOf(paths.front());
    stored.push_back('\0');
    for (const std::string& path : paths) {
      stored += NameOf(path);
      stored.push_back('\0');
    }
  }
  stored.push_back('\0');
  // Only the dialog's own buffer grows, and std::max keeps it from shrinking. A too-small buffer
  // supplied by the caller fails with FNERR_BUFFERTOOSMALL below.
  if (m_ofn.lpstrFile == fileBuffer_.data() && stored.size() > m_ofn.nMaxFile) {
    fileBuffer_.resize(std::max(stored.size(), fileBuffer_.size()));
    m_ofn.lpstrFile = fileBuffer_.data();
    m_ofn.nMaxFile = static_cast<DWORD>(fileBuffer_.size());
  }
  if (!m_ofn.lpstrFile || stored.size() > m_ofn.nMaxFile) {
    t_lastError = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(m_ofn.lpstrFile, stored.data(), stored.size());
  const std::string& first = paths.front();
  // For "C:\a\x.txt" the offset is 10-5=5, the start of "x.txt". For several paths it is just past
  // the folder's NUL, which is 4+1=5 for folder "C:\a".
  m_ofn.nFileOffset = static_cast<WORD>(paths.size() == 1 ? first.size() - NameOf(first).size() : FolderOf(first).size() + 1);
  auto dot = first.rfind('.');
  // The offset is one past the last dot, and only when that dot lies inside the name: "C:\a\x.txt"
  // gives 7, while "C:\a.b\x" has its dot at 3, before offset 5, so it gives 0.
  m_ofn.nFileExtension = static_cast<WORD>(paths.size() == 1 && dot != std::string::npos && dot > m_ofn.nFileOffset ? dot + 1 : 0);
  return true;
}

INT_PTR CFileDialog::DoModal() {
  t_lastError = 0;
  qh::ui::FileDialogAnswerer answerer;
  {
    std::lock_guard<std::mutex> guard(g_answererLock);
    answerer = g_fileAnswerer;
  }
  HWND owner = qh::ui::ModalOwner(m_ofn.hwndOwner ? m_ofn.hwndOwner : (m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr));
  // The container window exists before any answer is asked for, so the answerer gets a dialog that
  // owns the extension controls and message boxes get an owner.
  if (!CreateFromTemplate(ContainerTemplate(*this), owner, false)) {
    t_lastError = CDERR_FINDRESFAILURE;
    return IDCANCEL;
  }
  qh::ui::FileDialogRequest request;
  request.open = m_bOpenFileDialog != FALSE;
  request.title = Title();
  request.filters = FilterPairs(m_ofn.lpstrFilter);
  request.filterIndex = static_cast<int>(m_ofn.nFilterIndex);
  request.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
  request.fileName = m_ofn.lpstrFile ? m_ofn.lpstrFile : "";
  request.flags = m_ofn.Flags;
  INT_PTR result = IDCANCEL;
  // With no answerer but on-screen choosers enabled, the container is dropped and RunOnScreen
  // builds its own window.
  if (!answerer && qh::ui::OnScreenChoosers()) {
    if (m_hWnd) DestroyWindow();
    return RunOnScreen(owner);
  }
  if (!answerer) std::fprintf(stderr, "file dialog \"%s\" cancelled (no one to answer)\n", request.title.c_str());
  // Each turn: a cancel ends with IDCANCEL; a refused answer shows its problem and moves on; a
  // storing failure ends with IDCANCEL; a nonzero OnFileNameOK asks again. Running out of turns
  // also gives IDCANCEL.
  for (; answerer && request.turn < kMaxTurns; ++request.turn) {
    qh::ui::FileDialogAnswer answer = answerer(request, *this);
    if (answer.cancel) break;
    std::string problem;
    if (!Validate(answer.paths, &problem)) {
      ::MessageBox(m_hWnd, problem.c_str(), request.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    // An index of 0 or less keeps the current filter index.
    if (answer.filterIndex > 0) m_ofn.nFilterIndex = static_cast<DWORD>(answer.filterIndex);
    if (!StoreResult(answer.paths)) break;
    if (OnFileNameOK()) continue;
    result = IDOK;
    break;
  }
  if (m_hWnd) DestroyWindow();
  return result;
}

// Reads the stored buffer back. Without multiselect, or when only one string is stored, the first
// string is the whole path; otherwise the folder is joined to each name, so
// "C:\a\0x.txt\0y.txt\0\0" gives C:\a\x.txt and C:\a\y.txt.
std::vector<std::string> CFileDialog::Chosen() const {
  std::vector<std::string> paths;
  if (!m_ofn.lpstrFile || !*m_ofn.lpstrFile) return paths;
  std::string first = m_ofn.lpstrFile;
  const char* next = m_ofn.lpstrFile + first.size() + 1;
  if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || !*next) {
    paths.push_back(first);
    return paths;
  }
  for (; *next; next += std::strlen(next) + 1) paths.push_back(first + "\\" + next);
  return paths;
}

CString CFileDialog::GetPathName() const {
  std::vector<std::string> paths = Chosen();
  return paths.empty() ? CString() : CString(paths.front());
}
CString CFileDialog::GetFileName() const { return CString(NameOf(GetPathName().str())); }
// Takes the text after the last dot of the name: "archive.tar.gz" gives "gz", and a name with no
// dot gives an empty string.
CString CFileDialog::GetFileExt() const {
  std::string name = NameOf(GetPathName().str());
  auto dot = name.rfind('.');
  return dot == std::string::npos ? CString() : CString(name.substr(dot + 1));
}
// Drops only the last extension: "archive.tar.gz" gives "archive.tar".
CString CFileDialog::GetFileTitle() const {
  std::string name = NameOf(GetPathName().str());
  auto dot = name.rfind('.');
  return CString(dot == std::string::npos ? name : name.substr(0, dot));
}
CString CFileDialog::GetFolderPath() const { return CString(FolderOf(GetPathName().str())); }

// A position is one more than the offset in the names buffer of the next name to give: each step reads
// one name, so walking a selection of any size costs once its length.
POSITION CFileDialog::GetStartPosition() const {
  // Position 1 stands for offset 0, the first name; nullptr means nothing is stored.
  if (!m_ofn.lpstrFile || !*m_ofn.lpstrFile) return nullptr;
  return reinterpret_cast<POSITION>(static_cast<std::intptr_t>(1));
}

CString CFileDialog::GetNextPathName(POSITION& position) const {
  const auto offset = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(position)) - 1;
  const char* names = m_ofn.lpstrFile;
  if (!position || !names || !*names) {
    position = nullptr;
    return CString();
  }
  const std::size_t folderLength = std::strlen(names);
  const char* afterFolder = names + folderLength + 1;
  const bool several = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && *afterFolder;
  // A single stored path is returned whole and ends the walk.
  if (!several) {
    position = nullptr;
    return CString(names);
  }
  // Several: the folder, then the names; the first name follows the folder.
  const char* name = offset == 0 ? afterFolder : names + offset;
  const char* next = name + std::strlen(name) + 1;
  // For "C:\a\0x.txt\0y.txt\0\0" the first call returns C:\a\x.txt and the position becomes 12
  // (y.txt sits at 11). The second call returns C:\a\y.txt, finds the closing NUL next, and sets
  // nullptr.
  position = *next ? reinterpret_cast<POSITION>(static_cast<std::intptr_t>(next - names + 1)) : nullptr;
  return CString(std::string(names, folderLength) + "\\" + name);
}

// ---- Folder browser ----------------------------------------------------------------------------------
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO info) {
  if (!info) return nullptr;
  qh::ui::FolderAnswerer answerer;
  {
    std::lock_guard<std::mutex> guard(g_answererLock);
    answerer = g_folderAnswerer;
  }
  qh::ui::FolderRequest request;
  request.owner = info->hwndOwner;
  request.title = info->lpszTitle ? info->lpszTitle : "";
  request.flags = info->ulFlags;
  if (!answerer && qh::ui::OnScreenChoosers()) {
    std::string folder = StripTrailingSeparator(qh::ui::RunFolderChooser(info->hwndOwner, request.title));
    if (folder.empty()) return nullptr;
    if (info->pszDisplayName) std::snprintf(info->pszDisplayName, MAX_PATH, "%s", NameOf(folder).c_str());
    return new QhItemIdList{folder};
  }
  if (!answerer) {
    std::fprintf(stderr, "folder browser \"%s\" cancelled (no one to answer)\n", request.title.c_str());
    return nullptr;
  }
  // An empty answer cancels. A path that is not an existing directory is silently refused and
  // asked again, with no message.
  for (int turn = 0; turn < kMaxTurns; ++turn) {
    std::string folder = StripTrailingSeparator(answerer(request));
    if (folder.empty()) return nullptr;
    DWORD attributes = ::GetFileAttributes(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (info->pszDisplayName) std::snprintf(info->pszDisplayName, MAX_PATH, "%s", NameOf(folder).c_str());
    return new QhItemIdList{folder};
  }
  return nullptr;
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path) {
  if (!list || !path) return FALSE;
  // The caller's buffer is taken to hold MAX_PATH characters, so a longer path is refused rather
  // than truncated.
  if (list->path.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, list->path.c_str(), list->path.size() + 1);
  return TRUE;
}

// Deleting a null list does nothing, by the language's rules for delete.
void ILFree(LPITEMIDLIST list) { delete list; }

// ---- The file dialog on a display ---------------------------------------------------------------------
// The dialog's own controls above the program's extension (its template's controls, moved below them).
namespace {
// Dialog units added above the template's controls. The chooser's own controls fit within this
// band, the lowest ending at 153+14=167.
constexpr int kChooserHeight = 172;
// The entries currently listed. ChooserEntryAt maps list indices into it, and every ShowFolder
// replaces it.
thread_local std::vector<qh::ui::ChooserEntry> t_chooserEntries;

// Gives the patterns of the filter selected in the type combo. No selection (a negative index) or
// an out-of-range index falls back to the first filter, and no filters at all gives "*.*".
std::string CurrentPatterns(HWND dialog, const std::vector<std::pair<std::string, std::string>>& filters) {
  if (filters.empty()) return "*.*";
  LRESULT index = ::SendMessage(::GetDlgItem(dialog, qh::ui::kChooserTypes), CB_GETCURSEL, 0, 0);
  if (index < 0 || static_cast<size_t>(index) >= filters.size()) index = 0;
  return filters[static_cast<size_t>(index)].second;
}
}  // namespace

// Stacks the chooser controls on top and the template's controls below, moved down by
// kChooserHeight, in a box at least 280 units wide. onScreen_ routes OnCommand to the chooser
// handling while the window runs.
INT_PTR CFileDialog::RunOnScreen(HWND owner) {
  using namespace qh::ui;
  DialogTemplate box = ContainerTemplate(*this);
  const bool multiple = (m_ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
  box.caption = Title();
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  box.x = box.y = 0;
  for (DialogItemTemplate& item : box.items) item.y += kChooserHeight;
  // The template's height is saved before cy is overwritten with the combined height.
  const int extension = box.cy;
  box.cx = std::max(280, box.cx);
  box.cy = kChooserHeight + extension;
  const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  const std::vector<DialogItemTemplate> own = {
      {"Static", "Look &in:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 8, 40, 10},
      {"Edit", "", kChooserFolderEdit, child | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 6, 223, 13},
      {"ListBox", "", kChooserList,
       static_cast<DWORD>(child | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | (multiple ? LBS_EXTENDEDSEL : 0)), 0, 7, 23, 266, 92},
      {"Static", "", kChooserUnlisted, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 7, 116, 266, 18},
      {"Static", "File &name:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 139, 42, 10},
      {"Edit", "", kChooserNameEdit, child | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 137, 170, 13},
      {"Static", "Files of &type:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 155, 42, 10},
      {"ComboBox", "", kChooserTypes, child | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 50, 153, 170, 80},
      {"Button", m_bOpenFileDialog ? "&Open" : "&Save", IDOK, child | BS_DEFPUSHBUTTON, 0, 226, 137, 47, 14},
      {"Button", "Cancel", IDCANCEL, child | BS_PUSHBUTTON, 0, 226, 153, 47, 14},
  };
  // Put ahead of the template's controls, so they are created first.
  box.items.insert(box.items.begin(), own.begin(), own.end());
  onScreen_ = true;
  auto start = [&] {
    if (!CreateFromTemplate(box, owner, true)) return false;
    const auto filters = FilterPairs(m_ofn.lpstrFilter);
    for (const auto& [description, pattern] : filters)
      SendDlgItemMessage(kChooserTypes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
    // An index outside 1..number of filters, for example 0, or 5 with three filters, selects the
    // first filter.
    const DWORD filterIndex = m_ofn.nFilterIndex >= 1 && m_ofn.nFilterIndex <= filters.size() ? m_ofn.nFilterIndex : 1;
    SendDlgItemMessage(kChooserTypes, CB_SETCURSEL, filterIndex - 1, 0);
    std::string folder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
    if (folder.empty()) {
      char current[MAX_PATH] = {};
      GetCurrentDirectory(sizeof current, current);
      folder = current;
    }
    // Only the name part of the initial file goes into the name box; the folder comes from
    // lpstrInitialDir or the current directory.
    if (m_ofn.lpstrFile && *m_ofn.lpstrFile) SetDlgItemText(kChooserNameEdit, NameOf(m_ofn.lpstrFile).c_str());
    ShowFolder(folder);
    return true;
  };
  const bool ran = RunModalWindow(*this, owner, start);
  // Cleared on every exit, so OnCommand goes back to plain CDialog handling.
  onScreen_ = false;
  if (!ran) {
    t_lastError = CDERR_FINDRESFAILURE;
    return IDCANCEL;
  }
  // Any modal result other than IDOK is reported as a cancel.
  return m_nModalResult == IDOK ? IDOK : IDCANCEL;
}

void CFileDialog::ShowFolder(const std::string& folder) {
  using namespace qh::ui;
  // The "Look in" box is set to exactly this value, because AcceptOnScreen treats any other text
  // there as a newly typed folder.
  onScreenFolder_ = ChooserFolderOf(folder);
  const std::string patterns = CurrentPatterns(m_hWnd, FilterPairs(m_ofn.lpstrFilter));
  // Lists the folder using the selected filter's patterns and replaces the entries that list
  // indices refer to.
  t_chooserEntries = ListChooserFolder(onScreenFolder_, patterns);
  FillChooserList(::GetDlgItem(m_hWnd, kChooserList), t_chooserEntries);
  // The files the list cannot offer are named where the user looks for them.
  SetDlgItemText(kChooserUnlisted, ChooserUnlistedNote(onScreenFolder_, patterns).c_str());
  SetDlgItemText(kChooserFolderEdit, onScreenFolder_.c_str());
}

// OK, or a double click in the list: a folder opens; files are taken (the list's selection, or the name
// typed), checked like an answer and stored.
void CFileDialog::AcceptOnScreen(bool fromList) {
  using namespace qh::ui;
  HWND list = ::GetDlgItem(m_hWnd, kChooserList);
  char text[MAX_PATH] = {};
  GetDlgItemText(kChooserFolderEdit, text, sizeof text);
  if (std::string(text) != onScreenFolder_) {  // a folder typed into "Look in"
    ShowFolder(text);
    return;
  }
  std::vector<std::string> paths;
  if (fromList) {
    const ChooserEntry* entry = ChooserEntryAt(t_chooserEntries, list, static_cast<int>(::SendMessage(list, LB_GETCURSEL, 0, 0)));
    if (!entry) return;
    if (entry->folder) {
      const std::string target = entry->target;  // the list is made anew
      ShowFolder(target);
      return;
    }
    paths.push_back(entry->target);
  } else {
    // A typed name takes precedence over the list. With the name box empty, the selected items are
    // used instead, and folders among them are skipped.
    GetDlgItemText(kChooserNameEdit, text, sizeof text);
    std::string typed = text;
    if (typed.empty()) {
      // A single-selection list answers this with an error value, so a count of 0 or less falls
      // back to the caret item from LB_GETCURSEL.
      const auto count = ::SendMessage(list, LB_GETSELCOUNT, 0, 0);
      std::vector<int> selected(static_cast<size_t>(std::max<LRESULT>(count, 0)));
      if (count > 0) ::SendMessage(list, LB_GETSELITEMS, selected.size(), reinterpret_cast<LPARAM>(selected.data()));
      else selected.push_back(static_cast<int>(::SendMessage(list, LB_GETCURSEL, 0, 0)));
      for (int index : selected)
        if (const ChooserEntry* entry = ChooserEntryAt(t_chooserEntries, list, index); entry && !entry->folder)
          paths.push_back(entry->target);
    } else {
      // The typed name is resolved against the shown folder. If it names a directory, the chooser
      // moves there and clears the name box instead of accepting.
      const std::string path = ChooserPathOf(onScreenFolder_, typed);
      const DWORD attributes = ::GetFileAttributes(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetDlgItemText(kChooserNameEdit, "");
        ShowFolder(StripTrailingSeparator(path));
        return;
      }
      paths.push_back(path);
    }
  }
  if (paths.empty()) return;
  std::string problem;
  if (!Validate(paths, &problem)) {
    ::MessageBox(m_hWnd, problem.c_str(), Title().c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Records the type combo's selection as the 1-based filter index before storing.
  m_ofn.nFilterIndex = static_cast<DWORD>(SendDlgItemMessage(kChooserTypes, CB_GETCURSEL, 0, 0) + 1);
  // A storing failure closes the window as cancelled, with t_lastError already set.
  if (!StoreResult(paths)) {
    EndDialog(IDCANCEL);
    return;
  }
  if (OnFileNameOK()) return;
  EndDialog(IDOK);
}

// Only while on screen: OK and a list double click accept, a selection change updates the name
// box, and a type change relists the folder. Every other command, Cancel included, goes to
// CDialog.
BOOL CFileDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  using namespace qh::ui;
  if (onScreen_) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDOK) {
      AcceptOnScreen(false);
      return TRUE;
    }
    if (id == kChooserList && code == LBN_DBLCLK) {
      AcceptOnScreen(true);
      return TRUE;
    }
    if (id == kChooserList && code == LBN_SELCHANGE) {
      HWND list = ::GetDlgItem(m_hWnd, kChooserList);
      const ChooserEntry* entry = ChooserEntryAt(t_chooserEntries, list, static_cast<int>(::SendMessage(list, LB_GETCURSEL, 0, 0)));
      // One selected file puts its name in the name box, and several selected clear it. A single
      // selected folder leaves the box as it is.
      if (entry && !entry->folder && ::SendMessage(list, LB_GETSELCOUNT, 0, 0) <= 1)
        SetDlgItemText(kChooserNameEdit, NameOf(entry->target).c_str());
      else if (::SendMessage(list, LB_GETSELCOUNT, 0, 0) > 1)
        SetDlgItemText(kChooserNameEdit, "");
      return TRUE;
    }
    if (id == kChooserTypes && code == CBN_SELCHANGE) {
      ShowFolder(onScreenFolder_);
      return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}
