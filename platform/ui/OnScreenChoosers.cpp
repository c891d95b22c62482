/*
 * Builds the on-screen form of the file and folder choosers. It lists a folder's lines (up,
 * sub-folders, matching files, then mounted drives), fills a list box with them, maps a chosen
 * line back to its entry by its text, and notes the names that code page 1252 cannot hold.
 * Throughout, "" stands for the drive list. FolderChooser's Show fills the dialog's controls, so
 * it runs only once the window exists; each Show replaces entries_, which ends any pointer into
 * it.
 */
#include "platform/ui/OnScreenChoosers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/core/Cp1252.h"
#include "platform/core/Drives.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/MessageBox.h"

namespace qh::ui {
namespace {

// Lets tests force the on-screen choosers with no display; being atomic, it can be set and read
// from different threads.
std::atomic<bool> g_forced{false};

std::string Parent(const std::string& folder) {
  if (folder.size() <= 3) return "";  // "C:\" goes up to the drive list
  const auto slash = folder.find_last_of('\\');
  if (slash == std::string::npos) return "";
  // Traces: "C:\Music\Pop" gives "C:\Music"; "C:\Music" has its slash at 2, so it gives the root
  // "C:\"; "C:\" (size 3) gives "", the drive list.
  return slash <= 2 ? folder.substr(0, 3) : folder.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  // A root such as "C:\" already ends in '\', so no second separator is added.
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

bool Matches(const std::string& patterns, const std::string& name) {
  size_t start = 0;
  // The "<=" lets the segment after the last ';' be checked: "*.txt; *.doc" tries "*.txt" then
  // "*.doc", with leading spaces dropped. Empty patterns match nothing, so no files are listed.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    pattern.erase(0, pattern.find_first_not_of(' '));
    if (!pattern.empty() && qh::MatchesWildcard(pattern, name)) return true;
    start = end + 1;
  }
  return false;
}

bool NoCaseLess(const ChooserEntry& a, const ChooserEntry& b) {
  return Cp1252CompareNoCase(a.text.data(), a.text.size(), b.text.data(), b.text.size()) < 0;
}

}  // namespace

std::string ChooserFolderOf(const std::string& folder) {
  if (folder.empty()) return "";
  const std::optional<qh::ResolvedPath> resolved = qh::ResolvePath(folder.c_str());
  // A driveLetter of 0 means no drive of the table holds the path, so the chooser shows the drive
  // list.
  if (!resolved || resolved->driveLetter == 0) return "";
  return resolved->windowsPath;
}

std::string ChooserPathOf(const std::string& folder, const std::string& typed) {
  // A name is full when its second char is ':' or it starts with a slash. Otherwise it is joined:
  // folder "D:\Music" and typed "a.mp3" give "D:\Music\a.mp3". An unresolved path is returned as
  // built.
  const bool full = (typed.size() > 1 && typed[1] == ':') || (!typed.empty() && (typed[0] == '\\' || typed[0] == '/'));
  const std::string path = full || folder.empty() ? typed : Join(folder, typed);
  const std::optional<qh::ResolvedPath> resolved = qh::ResolvePath(path.c_str());
  return resolved && resolved->driveLetter != 0 ? resolved->windowsPath : path;
}

bool OnScreenChoosers() { return g_forced.load() || DisplayActive(); }

namespace testing {
void SetOnScreenChoosers(bool on) { g_forced.store(on); }
}  // namespace testing

std::vector<ChooserEntry> ListChooserFolder(const std::string& folder, const std::string& patterns) {
  std::vector<ChooserEntry> entries, folders, files;
  if (!folder.empty()) {
    // "[..]" is added even at a root, where its target "" leads to the drive list.
    entries.push_back({"[..]", Parent(folder), true});
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(Join(folder, "*.*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = data.cFileName;
        // These two are skipped because "[..]" already stands for going up.
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          folders.push_back({"[" + name + "]", Join(folder, name), true});
        else if (Matches(patterns, name))
          files.push_back({name, Join(folder, name), false});
      } while (FindNextFile(find, &data));
      FindClose(find);
    }
  }
  std::sort(folders.begin(), folders.end(), NoCaseLess);
  std::sort(files.begin(), files.end(), NoCaseLess);
  entries.insert(entries.end(), folders.begin(), folders.end());
  entries.insert(entries.end(), files.begin(), files.end());
  // The drives are appended for every folder, so an empty folder yields only the drive lines.
  for (const qh::Drive& drive : qh::DriveTable::All())
    if (drive.IsMounted()) entries.push_back({std::string("[-") + drive.letter + "-]", drive.Root(), true});
  return entries;
}

std::string ChooserUnlistedNote(const std::string& folder, const std::string& patterns) {
  if (folder.empty()) return "";
  std::vector<std::string> folders, files;
  // Names are gathered with "*"; sub-folders are always noted, while files are noted only if they
  // match `patterns`.
  for (const qh::UnheldName& entry : qh::NamesCp1252CannotHold(folder.c_str(), "*")) {
    if (entry.folder) folders.push_back("[" + entry.name + "]");  // as the list shows a folder
    else if (Matches(patterns, entry.name)) files.push_back(entry.name);
  }
  if (folders.empty() && files.empty()) return "";
  const auto counted = [](size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
  };
  std::string note = folders.empty() ? "" : counted(folders.size(), "folder");
  // One folder and two files give "1 folder and 2 files here cannot be taken …", followed by the
  // folder names and then the file names.
  if (!files.empty()) note += (note.empty() ? "" : " and ") + counted(files.size(), "file");
  note += " here cannot be taken (code page 1252 cannot hold their names; ? marks what it cannot hold): ";
  folders.insert(folders.end(), files.begin(), files.end());
  for (size_t i = 0; i < folders.size(); ++i) note += (i == 0 ? "" : ", ") + folders[i];
  return note;
}

void FillChooserList(HWND list, const std::vector<ChooserEntry>& entries) {
  ::SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (const ChooserEntry& entry : entries)
    ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
}

// The entry is found by the line's text, not by its index, so the lookup holds whatever order the
// list box keeps. The first entry with equal text wins, and a negative LB_GETTEXT result (LB_ERR)
// gives nullptr.
const ChooserEntry* ChooserEntryAt(const std::vector<ChooserEntry>& entries, HWND list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
  char text[MAX_PATH + 8] = {};
  if (::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0) return nullptr;
  for (const ChooserEntry& entry : entries)
    if (entry.text == text) return &entry;
  return nullptr;
}

namespace {

// The folder browser: the folder's path on top, its sub-folders below; OK takes the path shown.
class FolderChooser : public CDialog {
 public:
  std::string Run(HWND owner, const std::string& title) {
    owner = ModalOwner(owner);
    DialogTemplate box;
    box.caption = title.empty() ? "Browse for Folder" : title;
    box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    box.cx = 220;
    box.cy = 190;
    box.items = {
        {"Edit", "", kChooserFolderEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 7, 206, 13},
        {"ListBox", "", kChooserList, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 24, 206, 116},
        {"Static", "", kChooserUnlisted, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 7, 143, 206, 24},
        {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 106, 170, 50, 14},
        {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 163, 170, 50, 14},
    };
    auto start = [&] {
      if (!CreateFromTemplate(box, owner, true)) return false;
      char current[MAX_PATH] = {};
      // The browser opens at the process's current directory; if no drive holds it, the drive list
      // is shown.
      GetCurrentDirectory(sizeof current, current);
      Show(ChooserFolderOf(current));
      return true;
    };
    // A window that cannot be made, or any ending but OK, yields "".
    if (!RunModalWindow(*this, owner, start)) return "";
    return m_nModalResult == IDOK ? chosen_ : "";
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    HWND list = ::GetDlgItem(m_hWnd, kChooserList);
    if (id == kChooserList && code == LBN_DBLCLK) {
      if (const ChooserEntry* entry =
              ChooserEntryAt(entries_, list, static_cast<int>(::SendMessage(list, LB_GETCURSEL, 0, 0)))) {
        // The copy is needed because Show clears entries_, which `entry` points into.
        const std::string target = entry->target;  // the list is made anew
        Show(target);
      }
      return TRUE;
    }
    if (id == IDOK) {
      char typed[MAX_PATH] = {};
      GetDlgItemText(kChooserFolderEdit, typed, sizeof typed);
      const std::string path = typed;
      const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributes(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::MessageBox(m_hWnd, ("\"" + path + "\" is no folder.").c_str(), "Browse for Folder", MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
      }
      // If the typed path has no drive form, ChooserFolderOf gives "". The list then shows the
      // drives and the edit empties, so a further OK reports "is no folder".
      if (path != folder_) {  // a typed path is opened first, then chosen with OK
        Show(ChooserFolderOf(path));
        return TRUE;
      }
      chosen_ = path;
      EndDialog(IDOK);
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }

 private:
  void Show(const std::string& folder) {
    folder_ = folder;
    // Empty patterns leave out every file, and the filter below also keeps "[..]" and the drives,
    // since they are folder entries.
    std::vector<ChooserEntry> all = ListChooserFolder(folder, "");
    entries_.clear();
    for (ChooserEntry& entry : all)
      if (entry.folder) entries_.push_back(entry);
    FillChooserList(::GetDlgItem(m_hWnd, kChooserList), entries_);
    // The sub-folders the list cannot offer are named where the user looks for them.
    SetDlgItemText(kChooserUnlisted, ChooserUnlistedNote(folder, "").c_str());
    SetDlgItemText(kChooserFolderEdit, folder.c_str());
  }

  // The folder shown, in the same form written to the edit box; OK compares the typed text against
  // it.
  std::string folder_;
  // Set only when OK accepts the shown folder; Run returns it when the result is IDOK.
  std::string chosen_;
  // Only the folder lines of the folder shown; ChooserEntryAt looks double-clicked lines up here.
  std::vector<ChooserEntry> entries_;
};

}  // namespace

// Each call builds a fresh chooser, so no folder or choice carries over between calls.
std::string RunFolderChooser(HWND owner, const std::string& title) {
  FolderChooser chooser;
  return chooser.Run(owner, title);
}

}  // namespace qh::ui
