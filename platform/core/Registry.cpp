/*
 * Keeps the registry API's keys and values in one text file and builds the application profile
 * calls on it. Every call goes through RegistryStore. A read uses this process's cached content,
 * read again when the file's stamp changed or is too recent to trust. A change takes a lock file
 * between programs, reads the file again and applies itself to a copy. It writes the whole text
 * through a work file only when something changed. Unreadable lines stay in place across rewrites
 * and are reported once per process. Key handles are numbers that OpenKeys maps to key paths, so a
 * handle outlives its key and later calls report ERROR_KEY_DELETED.
 */
#include "platform/core/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/core/FailedStart.h"
#include "platform/core/FileApi.h"
#include "platform/core/WorkFiles.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The content of the store
// ---------------------------------------------------------------------------------------------

struct NoCaseLess {
  // Keys and value names compare without case in code page 1252, so "Software\Co" and
  // "SOFTWARE\co" are one key; the map keeps the first spelling in path or name.
  bool operator()(const std::string& a, const std::string& b) const { return Cp1252CompareNoCase(a, b) < 0; }
};

struct StoredValue {
  std::string name;  // as first spelled
  DWORD type = REG_NONE;
  std::string data;  // the value's bytes; a string without its terminating zero
  int line = 0;      // its line in the store file as last read (0 for a value the program set since)
};

// A line of the store file that is neither a key nor a value.
struct UnreadableLine {
  int number;
  std::string text;  // as it stands in the file (UTF-8)
};

// Its kept lines are written after its values, whatever their place in the file was.
struct StoredKey {
  std::string path;  // full path as first spelled, "HKEY_CURRENT_USER\Software\..."
  std::map<std::string, StoredValue, NoCaseLess> values;
  std::vector<std::string> keptLines;  // lines of this key the store could not read, as they were
};

// A root key has an entry only when a line names it or a value is set on it; KeyExists treats
// roots as always present.
struct StoreContent {
  std::vector<std::string> keptLines;  // unreadable lines before the first key
  std::map<std::string, StoredKey, NoCaseLess> keys;
  std::vector<UnreadableLine> unreadable;  // every line kept as it stands, with its number
};

// The store's notes on standard error, each said once in a process: the store is read again whenever
// another program may have changed it, and an operator needs a fault said once, not at every reading.
// `what` tells one fault from another (the store and the line's text: a rewrite of the store by a program
// may move the line, and the note that names its place, without a new fault).
void SayOnce(const std::string& what, const std::string& note) {
  static std::mutex lock;
  // Made on first use and never destroyed, so notes said while the program exits still find it.
  // Only the insertion is locked; the printing is not.
  static std::set<std::string>* said = new std::set<std::string>;
  {
    std::lock_guard guard(lock);
    if (!said->insert(what).second) return;
  }
  std::fprintf(stderr, "registry: %s\n", note.c_str());
}

void SayUnreadableLines(const StoreContent& content, const std::string& storePath) {
  // The once-key is the store path and the line's text, not its number, so a line moved by a
  // rewrite is not said again.
  for (const UnreadableLine& line : content.unreadable)
    SayOnce(storePath + "\n" + line.text, "line " + std::to_string(line.number) + " of " + storePath + " is neither a key nor a value, so it is kept "
            "as it is and the setting it may mean has its default: " + line.text + " (a value is \"name\"=\"text\", "
            "\"name\"=dword: and 8 hex digits, or \"name\"=hex:bytes)");
}

// Its order matters: OpenKeys::PathOf maps the three root handles to entries 0, 1 and 2.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

bool IsRootPath(const std::string& path) {
  for (std::string_view root : kRootNames)
    if (Cp1252EqualNoCase(path, root)) return true;
  return false;
}

bool KeyExists(const StoreContent& content, const std::string& path) {
  return IsRootPath(path) || content.keys.count(path) != 0;
}

// "A\B\C" gives "A\B"; a root name, which has no backslash, gives "", which ends CreateKey's
// climb.
std::string ParentPath(const std::string& path) {
  const auto slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The key, made with every missing key above it.
StoredKey& CreateKey(StoreContent& content, const std::string& path, bool* created) {
  *created = false;
  for (std::string parent = ParentPath(path); !parent.empty() && !IsRootPath(parent); parent = ParentPath(parent))
    content.keys.try_emplace(parent, StoredKey{parent, {}, {}});
  auto [it, inserted] = content.keys.try_emplace(path, StoredKey{path, {}, {}});
  *created = inserted;
  return it->second;
}

// Names of the direct subkeys of a key, in name order without case.
std::vector<std::string> SubkeyNames(const StoreContent& content, const std::string& path) {
  std::vector<std::string> names;
  const std::string prefix = path + "\\";
  for (const auto& [keyPath, key] : content.keys) {
    if (keyPath.size() <= prefix.size() || !Cp1252EqualNoCase(std::string_view(keyPath).substr(0, prefix.size()), prefix))
      continue;
    std::string rest = key.path.substr(prefix.size());
    if (rest.find('\\') == std::string::npos) names.push_back(std::move(rest));
  }
  std::sort(names.begin(), names.end(), NoCaseLess());
  return names;
}

// ---------------------------------------------------------------------------------------------
// The text form of the store
// ---------------------------------------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789abcdef";

// Backslash and quote get a backslash, and control bytes become \xNN: a"b followed by a tab gives
// "a\"b\x09". Bytes of 0x80 and above pass unchanged; Serialize converts the whole line to UTF-8
// afterwards.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Reads a quoted text at `pos`; moves pos past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view line, size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    const char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= line.size()) return std::nullopt;
    if (line[pos] == 'x') {
      // Both digits at pos+1 and pos+2 must lie inside the line.
      if (pos + 2 >= line.size()) return std::nullopt;
      const int high = HexDigitValue(line[pos + 1]), low = HexDigitValue(line[pos + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      pos += 2;
    } else {
      out += line[pos];
    }
  }
  return std::nullopt;
}

// "\x01\xff" gives "01,ff"; no bytes give "".
std::string HexBytes(std::string_view data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    const auto c = static_cast<unsigned char>(data[i]);
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0xF];
  }
  return out;
}

// Two digits per byte with single commas between: "01,ff" gives two bytes, "" gives none, and
// "1,ff" or "01;ff" fail. A trailing comma, as in "01,", is accepted.
std::optional<std::string> ReadHexBytes(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    if (pos + 1 >= text.size()) return std::nullopt;
    const int high = HexDigitValue(text[pos]), low = HexDigitValue(text[pos + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    pos += 2;
    if (pos < text.size() && text[pos++] != ',') return std::nullopt;
  }
  return out;
}

std::string ValueLine(const StoredValue& value) {
  // The default value, whose name is empty, is written as @.
  std::string line = value.name.empty() ? "@" : Quoted(value.name);
  line += '=';
  if (value.type == REG_SZ) {
    line += Quoted(value.data);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    DWORD number = 0;
    std::memcpy(&number, value.data.data(), 4);
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x", number);
    line += digits;
  } else if (value.type == REG_BINARY) {
    line += "hex:" + HexBytes(value.data);
  } else {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
    line += prefix + HexBytes(value.data);
  }
  return line;
}

// Any line this rejects becomes an unreadable line. A quoted name must not be empty, so the
// default value is reachable only through @. A text must end the line at its closing quote, and
// dword: needs exactly 8 hex digits.
std::optional<StoredValue> ParseValueLine(std::string_view line) {
  StoredValue value;
  size_t pos = 0;
  if (!line.empty() && line[0] == '@') {
    pos = 1;
  } else {
    auto name = ReadQuoted(line, pos);
    if (!name || name->empty()) return std::nullopt;
    value.name = *name;
  }
  if (pos >= line.size() || line[pos++] != '=') return std::nullopt;
  const std::string_view data = line.substr(pos);
  if (!data.empty() && data[0] == '"') {
    size_t quotedPos = pos;
    auto text = ReadQuoted(line, quotedPos);
    if (!text || quotedPos != line.size()) return std::nullopt;
    value.type = REG_SZ;
    value.data = *text;
  } else if (data.starts_with("dword:")) {
    const std::string_view digits = data.substr(6);
    if (digits.size() != 8) return std::nullopt;
    DWORD number = 0;
    for (char c : digits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      number = number * 16 + static_cast<DWORD>(digit);
    }
    value.type = REG_DWORD;
    value.data.assign(reinterpret_cast<const char*>(&number), 4);
  } else if (data.starts_with("hex:")) {
    auto bytes = ReadHexBytes(data.substr(4));
    if (!bytes) return std::nullopt;
    value.type = REG_BINARY;
    value.data = *bytes;
  } else if (data.starts_with("hex(")) {
    const auto close = data.find("):");
    if (close == std::string_view::npos) return std::nullopt;
    char* end = nullptr;
    const std::string typeText(data.substr(4, close - 4));
    const unsigned long type = std::strtoul(typeText.c_str(), &end, 16);
    auto bytes = ReadHexBytes(data.substr(close + 2));
    // The type must be non-empty, wholly consumed by strtoul and fit in 32 bits; otherwise the
    // line is unreadable.
    if (typeText.empty() || *end != '\0' || type > 0xFFFFFFFFul || !bytes) return std::nullopt;
    value.type = static_cast<DWORD>(type);
    value.data = *bytes;
  } else {
    return std::nullopt;
  }
  return value;
}

// Its lines start with ';', so a later Parse skips them and they are not kept twice.
constexpr std::string_view kStoreHeader =
    "; Quaverhouse registry store. Keys in [brackets]; values \"name\"=\"text\", \"name\"=dword:hex8,\n"
    "; \"name\"=hex:bytes. Written whole by the system's programs: edit only while none of them runs.\n";

// Lines before the first key follow the header. Each key then gets a blank line, its [path], its
// values in name order without case, and its kept lines. Keys come out in map order, so a rewrite
// sorts them. Stored names are converted to UTF-8, while kept lines are already UTF-8 as read.
std::string Serialize(const StoreContent& content) {
  std::string text(kStoreHeader);
  for (const auto& line : content.keptLines) text += line + "\n";
  for (const auto& [path, key] : content.keys) {
    text += "\n" + Cp1252ToUtf8("[" + key.path + "]") + "\n";
    for (const auto& [name, value] : key.values) text += Cp1252ToUtf8(ValueLine(value)) + "\n";
    for (const auto& line : key.keptLines) text += line + "\n";
  }
  return text;
}

std::string_view TrimmedLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Lines it cannot read are kept in place and listed in `unreadable`, not said: the caller decides.
StoreContent Parse(std::string_view text) {
  StoreContent content;
  StoredKey* current = nullptr;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view rawLine = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    const std::string_view utf8Line = TrimmedLine(rawLine);
    if (utf8Line.empty() || utf8Line[0] == ';' || utf8Line[0] == '#') continue;
    // "[]" is too short to be a key and becomes an unreadable line. A key's path is converted from
    // UTF-8 without the exactness check applied to values.
    if (utf8Line.front() == '[' && utf8Line.back() == ']' && utf8Line.size() > 2) {
      bool created = false;
      current = &CreateKey(content, Utf8ToCp1252(utf8Line.substr(1, utf8Line.size() - 2)), &created);
      continue;
    }
    // A value whose text the code page cannot hold exactly is kept as a line, so a rewrite keeps it.
    std::string line;
    // A value line before any key is unreadable.
    auto value = current && Utf8ToCp1252Exact(utf8Line, &line) ? ParseValueLine(line) : std::nullopt;
    if (value) {
      value->line = number;
      current->values[value->name] = *value;
    } else {
      // The listed text is trimmed for the note, while the kept line is the raw one, '\r'
      // included, so a rewrite writes it back as it was.
      content.unreadable.push_back(UnreadableLine{number, std::string(TrimmedLine(rawLine))});
      (current ? current->keptLines : content.keptLines).emplace_back(rawLine);
    }
  }
  return content;
}

// ---------------------------------------------------------------------------------------------
// The store file
// ---------------------------------------------------------------------------------------------

// The store's error for the errno of a failed step on its files. Its callers are told only what
// Registry.h names: access denied and a full disk as they are, anything else as the read or write
// fault (a missing file must never read as a missing key or value).
LONG StoreError(int error, DWORD fault) {
  // Codes ErrorFromErrno gives other than access denied and a full disk, ENOENT's included, are
  // reported as `fault`.
  const DWORD code = qh::ErrorFromErrno(error, fault);
  return static_cast<LONG>(code == ERROR_ACCESS_DENIED || code == ERROR_DISK_FULL ? code : fault);
}

// A missing store has exists false and zeroes, so two missing stores compare equal and a store
// that appears compares unequal.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// A store that is not there is an empty one, which the first write makes; one behind a link to a
// file that is not there was not read, and is not replaced by a new one.
bool NoStoreAt(const std::string& path, int error) { return error == ENOENT && !qh::IsDanglingLink(path); }

// Every stat failure other than a plainly missing store gives none, which Refresh reports as a
// read fault.
std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (NoStoreAt(path, errno)) return FileStamp{};
    return std::nullopt;
  }
  return FileStamp{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// File times may be as coarse as a few milliseconds, and a renamed-over file may reuse an inode: a
// stamp this recent cannot prove the file unchanged, so the store is read again.
bool StampIsRecent(const FileStamp& stamp) {
  // Wall-clock seconds: a file modified at 100.5 s is recent at 101 (101 - 100 = 1) and is read
  // again on every call until the clock reaches 102.
  return stamp.exists && std::time(nullptr) - stamp.modified.tv_sec < 2;
}

// A plainly missing store returns success with *text untouched; callers pass an empty string, so
// it parses as no content. A failure part way is ERROR_READ_FAULT whatever errno holds.
LONG ReadWholeFile(const std::string& path, std::string* text) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    const int error = errno;
    return NoStoreAt(path, error) ? ERROR_SUCCESS : StoreError(error, ERROR_READ_FAULT);
  }
  char buffer[65536];
  size_t got;
  text->clear();
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? ERROR_READ_FAULT : ERROR_SUCCESS;
}

LONG WriteFileAtomically(const std::string& path, const std::string& text) {
  std::error_code ignored;
  // A failure here is left to ReplaceFileWhole, whose error is the one reported.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const std::filesystem::path store(path);
  // The work file of a writer that was killed before its rename; a living writer's is never touched.
  qh::RemoveEndedWorkFiles(store.parent_path().string(), store.filename().string() + ".tmp.");
  // The work file is named after this process's id, so two processes never share one. The store
  // lock orders their replacements.
  const std::string temporary = path + ".tmp." + std::to_string(getpid());
  const int error = qh::ReplaceFileWhole(path, temporary, text, 0600);
  return error ? StoreError(error, ERROR_WRITE_FAULT) : ERROR_SUCCESS;
}

// The exclusive lock of the store between programs, given up after 15 s rather than hanging.
class StoreFileLock {
 public:
  explicit StoreFileLock(const std::string& storePath) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(storePath).parent_path(), ignored);
    // O_CLOEXEC keeps programs started later from holding the lock file open.
    fd_ = open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = StoreError(errno, ERROR_ACCESS_DENIED);
      return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      // EINTR retries like a busy lock; any other flock error is reported as access denied.
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = ERROR_ACCESS_DENIED;
        return;
      }
      if (std::chrono::steady_clock::now() > giveUp) {
        error_ = ERROR_TIMEOUT;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~StoreFileLock() {
    if (fd_ >= 0) close(fd_);  // closing gives the lock up
  }
  StoreFileLock(const StoreFileLock&) = delete;
  StoreFileLock& operator=(const StoreFileLock&) = delete;
  LONG Error() const { return error_; }

 private:
  int fd_ = -1;
  LONG error_ = ERROR_SUCCESS;
};

// The store of this process: the content as last read, refreshed when the file changed.
class RegistryStore {
 public:
  static RegistryStore& Instance() {
    // Made on first use and never destroyed, so calls made while the program exits still find it.
    static RegistryStore* store = new RegistryStore;
    return *store;
  }

  // Runs `read` on the current content.
  LONG Read(const std::function<LONG(const StoreContent&)>& read) {
    std::lock_guard guard(lock_);
    if (LONG error = Refresh(false)) return error;
    return read(content_);
  }

  // Runs `change` on the current content under the store's lock and writes the result when `change`
  // succeeds and reports that it changed something.
  LONG Modify(const std::function<LONG(StoreContent&, bool* changed)>& change) {
    // First the process lock, then the file lock, then an unconditional reread, because another
    // program may have written since the last one. The change works on a copy, so a failing change
    // or write leaves content_ as it was.
    std::lock_guard guard(lock_);
    SelectStore();
    StoreFileLock fileLock(path_);
    if (LONG error = fileLock.Error()) return Report(error, "lock");
    if (LONG error = Refresh(true)) return error;
    StoreContent changedContent = content_;
    bool changed = false;
    if (LONG error = change(changedContent, &changed)) return error;
    if (!changed) return ERROR_SUCCESS;
    const std::string text = Serialize(changedContent);
    if (LONG error = WriteFileAtomically(path_, text)) return Report(error, "write");
    // Reparsing the written text makes each value's line number match the file.
    content_ = Parse(text);  // the lines as written, for what the store says of a value
    // If stat fails here, the empty stamp never equals a present file's, so the next Read reads
    // again.
    stamp_ = StampOf(path_).value_or(FileStamp{});
    return ERROR_SUCCESS;
  }

 private:
  // Follows QH_REGISTRY: a test or a program may point it elsewhere at any time.
  void SelectStore() {
    // Called on every operation, so a change of QH_REGISTRY takes effect at the next call; a new
    // path forgets the cached content.
    std::string path = qh::RegistryStorePath();
    if (path != path_) {
      path_ = std::move(path);
      loaded_ = false;
    }
  }

  LONG Refresh(bool always) {
    SelectStore();
    auto stamp = StampOf(path_);
    if (!stamp) return Report(ERROR_READ_FAULT, "read");
    // The cached content is used only when it is loaded for this path, no reread is forced, the
    // stamp is unchanged and the stamp is too old to be ambiguous.
    if (loaded_ && !always && *stamp == stamp_ && !StampIsRecent(*stamp)) return ERROR_SUCCESS;
    std::string text;
    if (LONG error = ReadWholeFile(path_, &text)) return Report(error, "read");
    content_ = Parse(text);
    // Said on every reading, but SayOnce lets each line through only once per process.
    SayUnreadableLines(content_, path_);
    stamp_ = *stamp;
    loaded_ = true;
    return ERROR_SUCCESS;
  }

  LONG Report(LONG error, const char* what) {
    std::fprintf(stderr, "registry: cannot %s %s (error %ld)\n", what, path_.c_str(), static_cast<long>(error));
    return error;
  }

  std::mutex lock_;
  std::string path_;
  bool loaded_ = false;
  FileStamp stamp_;
  StoreContent content_;
};

// ---------------------------------------------------------------------------------------------
// Key handles
// ---------------------------------------------------------------------------------------------

class OpenKeys {
 public:
  static OpenKeys& Instance() {
    static OpenKeys* keys = new OpenKeys;
    return *keys;
  }
  HKEY Add(std::string path) {
    std::lock_guard guard(lock_);
    // Handles start at 0x1004 and grow by 4, so a closed handle's number is not given out again in
    // this process.
    next_ += 4;
    paths_.emplace(next_, std::move(path));
    return reinterpret_cast<HKEY>(next_);
  }
  std::optional<std::string> PathOf(HKEY key) {
    // The three root handles never enter the map and are answered without the lock.
    if (key == HKEY_CLASSES_ROOT) return std::string(kRootNames[0]);
    if (key == HKEY_CURRENT_USER) return std::string(kRootNames[1]);
    if (key == HKEY_LOCAL_MACHINE) return std::string(kRootNames[2]);
    std::lock_guard guard(lock_);
    auto it = paths_.find(reinterpret_cast<ULONG_PTR>(key));
    if (it == paths_.end()) return std::nullopt;
    return it->second;
  }
  bool Remove(HKEY key) {
    std::lock_guard guard(lock_);
    return paths_.erase(reinterpret_cast<ULONG_PTR>(key)) != 0;
  }

 private:
  std::mutex lock_;
  ULONG_PTR next_ = 0x1000;
  std::unordered_map<ULONG_PTR, std::string> paths_;
};

// The longest allowed name of one key segment.
constexpr size_t kMaxKeyNameLength = 255;

// The full path of `subKey` below `key`; an error for an unknown handle or a malformed name.
LONG FullPath(HKEY key, LPCSTR subKey, std::string* path) {
  auto base = OpenKeys::Instance().PathOf(key);
  if (!base) return ERROR_INVALID_HANDLE;
  *path = *base;
  std::string_view rest = subKey ? subKey : "";
  while (!rest.empty()) {
    const auto slash = rest.find('\\');
    const std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty()) continue;
    if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F) return ERROR_INVALID_PARAMETER;
    *path += '\\';
    *path += name;
  }
  return ERROR_SUCCESS;
}

// Why a key cannot be used: the handle's own key went away since it was opened, or the subkey is missing.
LONG MissingKeyError(const StoreContent& content, HKEY key) {
  auto base = OpenKeys::Instance().PathOf(key);
  // Example: a handle opened on "...\Co" before that key was deleted gives ERROR_KEY_DELETED; a
  // live handle whose subkey is missing gives ERROR_FILE_NOT_FOUND.
  return base && !KeyExists(content, *base) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
}

const StoredKey* FindKey(const StoreContent& content, const std::string& path) {
  auto it = content.keys.find(path);
  return it == content.keys.end() ? nullptr : &it->second;
}

// Copies a value's data in the platform's form (strings with their terminating zero).
LONG CopyValueOut(const StoredValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  std::string bytes = value.data;
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) bytes += '\0';
  if (type) *type = value.type;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  if (!dataSize) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (data && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  *dataSize = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of *size characters; *size becomes its length.
LONG CopyNameOut(const std::string& name, LPSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (*size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// A NULL name means the default value, stored under "".
std::string ValueNameOf(LPCSTR valueName) { return valueName ? valueName : ""; }

// A setting the store holds with another type than its reader wants (a text where a number is wanted)
// gives the reader its default: said once, with the line, so that a person can mend it.
void SayWrongType(const std::string& path, LPCSTR valueName, const char* wanted, const std::string& fallback) {
  RegistryStore::Instance().Read([&](const StoreContent& content) -> LONG {
    const StoredKey* key = FindKey(content, path);
    if (!key) return ERROR_SUCCESS;
    auto value = key->values.find(ValueNameOf(valueName));
    if (value == key->values.end()) return ERROR_SUCCESS;
    const std::string where = value->second.line > 0 ? "line " + std::to_string(value->second.line) + " of " : "";
    const std::string text = Cp1252ToUtf8(ValueLine(value->second));
    SayOnce(qh::RegistryStorePath() + "\n" + key->path + "\n" + text, where + qh::RegistryStorePath() + ", " + text + " in [" +
            Cp1252ToUtf8(key->path) + "], is not " + wanted + ", so the setting has its default " + fallback);
    return ERROR_SUCCESS;
  });
}

}  // namespace

namespace qh {

// Failures also go to SetLastError, for callers that report through GetLastError.
bool RegistryWriteSucceeded(LONG error) {
  if (error == ERROR_SUCCESS) return true;
  SetLastError(static_cast<DWORD>(error));
  return false;
}

CString RegistryErrorText(LONG error) {
  const char* reason = nullptr;
  switch (error) {
    case ERROR_DISK_FULL: reason = "the disk is full"; break;
    case ERROR_ACCESS_DENIED: reason = "access was denied"; break;
    case ERROR_WRITE_FAULT: reason = "the file could not be written"; break;
    case ERROR_READ_FAULT: reason = "the file could not be read"; break;
    case ERROR_TIMEOUT: reason = "another program kept it locked for more than 15 seconds"; break;
    default: break;
  }
  CString text;
  if (reason)
    text.Format("%s: %s", RegistryStorePath().c_str(), reason);
  else
    text.Format("%s: error %ld", RegistryStorePath().c_str(), static_cast<long>(error));
  return text;
}

// For a full disk this reads "...saved in <store>: the disk is full. They are as they were
// before."
CString SettingsNotSavedText(LONG error) {
  return "The settings could not be saved in " + RegistryErrorText(error) + ". They are as they were before.";
}

// An empty text means no problem was found. The checks run in order: the path cannot be examined
// (a plainly missing store is fine), it is a folder, it cannot be read, too many files are open,
// and it has unreadable lines but no key. A file of only comments and blank lines passes.
CString SettingsStoreProblem() {
  const std::string path = RegistryStorePath();
  CString text;
  struct stat info {};
  std::string reason, content;
  int error = 0;
  if (stat(path.c_str(), &info) != 0) {
    // A store that does not exist yet is an empty one: the first write makes it.
    error = errno;
    if (NoStoreAt(path, error)) return text;
    // ENOENT here, after NoStoreAt said no, comes from a link that leads nowhere.
    reason = error == ENOENT ? qh::kDanglingLinkText : std::strerror(error);
  } else if (S_ISDIR(info.st_mode)) {
    text.Format("the settings store %s is a folder, not the store's file. Name the file with QH_REGISTRY (one "
                "that does not exist yet starts empty).",
                Utf8ToCp1252(path).c_str());
    return text;
  } else if (ReadWholeFile(path, &content) != ERROR_SUCCESS) {
    reason = std::strerror(error = errno);
  }
  if (error == EMFILE || error == ENFILE) {
    text.Format("the settings store %s cannot be read (%s): the program may open no more files. Raise %s.",
                Utf8ToCp1252(path).c_str(), reason.c_str(), LimitToRaise(error).GetString());
    return text;
  }
  if (!reason.empty()) {
    text.Format("the settings store %s cannot be read (%s). Let this user read and write it, or name another "
                "store with QH_REGISTRY.",
                Utf8ToCp1252(path).c_str(), reason.c_str());
    return text;
  }
  const StoreContent parsed = Parse(content);
  if (parsed.keys.empty() && !parsed.unreadable.empty())
    text.Format("the settings store %s is not a settings store: not one of its %d lines is a key or a value. Name "
                "the store with QH_REGISTRY, or move this file away and a new store starts empty.",
                Utf8ToCp1252(path).c_str(), static_cast<int>(parsed.unreadable.size()));
  return text;
}

// The first that is set and non-empty wins: QH_REGISTRY as it stands, then
// $XDG_CONFIG_HOME/quaverhouse/registry, then $HOME/.config/quaverhouse/registry. With no HOME,
// /tmp takes its place.
std::string RegistryStorePath() {
  if (const char* explicitPath = std::getenv("QH_REGISTRY"); explicitPath && *explicitPath) return explicitPath;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/quaverhouse/registry";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/quaverhouse/registry";
}

}  // namespace qh

// *result is cleared first so a failed call leaves no stale handle. A root path always opens. The
// handle is made only after the key was seen in the store.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (LONG error = FullPath(key, subKey, &path)) return error;
  const LONG error = RegistryStore::Instance().Read([&](const StoreContent& content) -> LONG {
    return KeyExists(content, path) ? ERROR_SUCCESS : MissingKeyError(content, key);
  });
  if (error == ERROR_SUCCESS) *result = OpenKeys::Instance().Add(path);
  return error;
}

// The check and the creation happen under the store lock between programs, and the file is written
// only for a new key. A handle whose own key was deleted gets ERROR_KEY_DELETED instead of having
// that key made again. A root path only opens.
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (LONG error = FullPath(key, subKey, &path)) return error;
  bool created = false;
  const LONG error = RegistryStore::Instance().Modify([&](StoreContent& content, bool* changed) -> LONG {
    if (MissingKeyError(content, key) == ERROR_KEY_DELETED) return ERROR_KEY_DELETED;
    if (!IsRootPath(path)) CreateKey(content, path, &created);
    *changed = created;
    return ERROR_SUCCESS;
  });
  if (error != ERROR_SUCCESS) return error;
  *result = OpenKeys::Instance().Add(path);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  std::string path;
  if (LONG error = FullPath(key, nullptr, &path)) return error;
  return RegistryStore::Instance().Read([&](const StoreContent& content) -> LONG {
    const StoredKey* stored = FindKey(content, path);
    // A root with no entry simply holds no values, while a missing ordinary key means the handle's
    // key was deleted.
    if (!stored) return IsRootPath(path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    auto value = stored->values.find(ValueNameOf(valueName));
    if (value == stored->values.end()) return ERROR_FILE_NOT_FOUND;
    return CopyValueOut(value->second, type, data, dataSize);
  });
}

// Strings are cut at their first zero: "ab\0" (3 bytes) stores "ab". A REG_DWORD needs exactly 4
// bytes. The file is written only when the type or the bytes differ from those stored.
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  std::string bytes(reinterpret_cast<const char*>(data), data ? dataSize : 0);
  if (type == REG_SZ || type == REG_EXPAND_SZ) bytes = bytes.substr(0, bytes.find('\0'));
  if (type == REG_DWORD && bytes.size() != 4) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (LONG error = FullPath(key, nullptr, &path)) return error;
  return RegistryStore::Instance().Modify([&](StoreContent& content, bool* changed) -> LONG {
    if (!KeyExists(content, path)) return ERROR_KEY_DELETED;
    bool created = false;
    // On a root this makes the root's entry, which is how a root comes to hold values.
    StoredKey& stored = CreateKey(content, path, &created);  // a root key holds values too
    const std::string name = ValueNameOf(valueName);
    auto [it, inserted] = stored.values.try_emplace(name, StoredValue{name, type, bytes});
    if (!inserted) {
      *changed = it->second.type != type || it->second.data != bytes;
      it->second.type = type;
      it->second.data = bytes;
    } else {
      *changed = true;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
  std::string path;
  if (LONG error = FullPath(key, nullptr, &path)) return error;
  return RegistryStore::Instance().Modify([&](StoreContent& content, bool* changed) -> LONG {
    auto stored = content.keys.find(path);
    if (stored == content.keys.end()) return IsRootPath(path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    *changed = stored->second.values.erase(ValueNameOf(valueName)) != 0;
    return *changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

namespace {

// A NULL subKey is refused, but "" names the handle's own key, which is then deleted. Roots are
// never deleted. Without withSubkeys, a key with any key below it is refused with
// ERROR_ACCESS_DENIED. Handles still open on deleted keys report ERROR_KEY_DELETED afterwards.
LONG DeleteKey(HKEY key, LPCSTR subKey, bool withSubkeys) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (LONG error = FullPath(key, subKey, &path)) return error;
  if (IsRootPath(path)) return ERROR_ACCESS_DENIED;
  return RegistryStore::Instance().Modify([&](StoreContent& content, bool* changed) -> LONG {
    if (!content.keys.count(path)) return MissingKeyError(content, key);
    const std::string prefix = path + "\\";
    std::vector<std::string> below;
    for (const auto& [keyPath, stored] : content.keys)
      if (keyPath.size() > prefix.size() && Cp1252EqualNoCase(std::string_view(keyPath).substr(0, prefix.size()), prefix))
        below.push_back(keyPath);
    if (!below.empty() && !withSubkeys) return ERROR_ACCESS_DENIED;
    for (const auto& keyPath : below) content.keys.erase(keyPath);
    content.keys.erase(path);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

LONG RegDeleteKey(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey, false); }

LONG RegDeleteTree(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey, true); }

// The sorted name list is built again on each call, so a key added or deleted between calls can
// shift the indexes. Class and time are given back empty.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD keyClassSize, LPFILETIME lastWriteTime) {
  std::string path;
  if (LONG error = FullPath(key, nullptr, &path)) return error;
  return RegistryStore::Instance().Read([&](const StoreContent& content) -> LONG {
    if (!KeyExists(content, path)) return ERROR_KEY_DELETED;
    const auto names = SubkeyNames(content, path);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    if (keyClassSize) *keyClassSize = 0;
    if (keyClass) *keyClass = '\0';
    if (lastWriteTime) *lastWriteTime = FILETIME{};
    return CopyNameOut(names[index], name, nameSize);
  });
}

// Values come in name order without case. The name is copied before the data, so a short name
// buffer gives ERROR_MORE_DATA with the data untouched.
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize) {
  std::string path;
  if (LONG error = FullPath(key, nullptr, &path)) return error;
  return RegistryStore::Instance().Read([&](const StoreContent& content) -> LONG {
    if (!KeyExists(content, path)) return ERROR_KEY_DELETED;
    const StoredKey* stored = FindKey(content, path);
    if (!stored || index >= stored->values.size()) return ERROR_NO_MORE_ITEMS;
    const StoredValue& value = std::next(stored->values.begin(), index)->second;
    if (LONG error = CopyNameOut(value.name, name, nameSize)) return error;
    return CopyValueOut(value, type, data, dataSize);
  });
}

LONG RegCloseKey(HKEY key) {
  // Closing a root handle always succeeds; closing any other handle twice gives
  // ERROR_INVALID_HANDLE.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return OpenKeys::Instance().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// ---------------------------------------------------------------------------------------------
// The application profile
// ---------------------------------------------------------------------------------------------

namespace {

// An open key closed at the end of the scope.
class KeyHolder {
 public:
  KeyHolder() = default;
  ~KeyHolder() {
    if (key_) RegCloseKey(key_);
  }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  PHKEY Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

void ProfileStore::SetProfileName(LPCSTR applicationName) { application_ = applicationName ? applicationName : ""; }

void ProfileStore::SetRegistryKey(LPCSTR company) { company_ = company ? company : ""; }

CString ProfileStore::GetAppRegistryPath() const { return CString("Software\\" + company_ + "\\" + application_); }

// With company "Co" and application "App", section "Audio" gives "Software\Co\App\Audio", and a
// NULL or empty section gives the application's own key, all below HKEY_CURRENT_USER.
std::string ProfileStore::SectionPath(LPCSTR section) const {
  std::string path = "Software\\" + company_ + "\\" + application_;
  if (section && *section) path += std::string("\\") + section;
  return path;
}

// When HasRegistryKey is false, the section or value is missing, or the read fails otherwise, the
// default comes back silently. A value of another type, or one too big for 4 bytes
// (ERROR_MORE_DATA), is said once with its line and also gives the default. A negative default
// comes back as its DWORD: -1 gives 0xFFFFFFFF.
UINT ProfileStore::GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue) const {
  KeyHolder key;
  if (!HasRegistryKey() || RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_READ, key.Out()))
    return static_cast<UINT>(defaultValue);
  DWORD type = 0, value = 0, size = sizeof value;
  const LONG error = RegQueryValueEx(key.Get(), entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  if (error == ERROR_SUCCESS && type == REG_DWORD) return value;
  if (error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && type != REG_DWORD))
    SayWrongType("HKEY_CURRENT_USER\\" + SectionPath(section), entry, "a number (dword: and 8 hex digits)",
                 std::to_string(defaultValue));
  return static_cast<UINT>(defaultValue);
}

CString ProfileStore::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) const {
  const CString fallback(defaultValue ? defaultValue : "");
  KeyHolder key;
  if (!HasRegistryKey() || RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_READ, key.Out()))
    return fallback;
  // The first call asks only for the type and size, zero included. A second call copies the text,
  // and it falls back if the value changed in between.
  DWORD type = 0, size = 0;
  const LONG error = RegQueryValueEx(key.Get(), entry, nullptr, &type, nullptr, &size);
  if (error == ERROR_SUCCESS && type != REG_SZ)
    SayWrongType("HKEY_CURRENT_USER\\" + SectionPath(section), entry, "a text (in double quotes)",
                 "\"" + std::string(fallback.GetString()) + "\"");
  if (error != ERROR_SUCCESS || type != REG_SZ) return fallback;
  std::string text(size, '\0');
  if (RegQueryValueEx(key.Get(), entry, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return fallback;
  // Drops the terminating zero, and anything after an earlier zero.
  text.resize(std::strlen(text.c_str()));
  return CString(text);
}

namespace {

BOOL WriteResult(LONG error) { return qh::RegistryWriteSucceeded(error) ? TRUE : FALSE; }

}  // namespace

// Goes through a one-change batch, so missing section keys are made as well.
BOOL ProfileStore::WriteProfileInt(LPCSTR section, LPCSTR entry, int value) {
  ProfileChanges changes;
  changes.SetInt(section, entry, value);
  return WriteProfileChanges(changes);
}

// A NULL entry deletes the section's key with every key below it. A NULL value deletes one entry,
// and a missing entry gives FALSE. Anything else is written as a text.
BOOL ProfileStore::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  if (!HasRegistryKey()) return WriteResult(ERROR_INVALID_PARAMETER);
  if (!entry) {
    // Deleting a whole section; never the application key itself, which holds every setting.
    if (!section || !*section) return WriteResult(ERROR_INVALID_PARAMETER);
    KeyHolder application;
    if (LONG error = RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(nullptr).c_str(), 0, KEY_WRITE, application.Out()))
      return WriteResult(error);
    return WriteResult(RegDeleteTree(application.Get(), section));
  }
  if (!value) {
    KeyHolder key;
    if (LONG error = RegOpenKeyEx(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_WRITE, key.Out()))
      return WriteResult(error);
    return WriteResult(RegDeleteValue(key.Get(), entry));
  }
  ProfileChanges changes;
  changes.SetString(section, entry, value);
  return WriteProfileChanges(changes);
}

void ProfileChanges::SetInt(LPCSTR section, LPCSTR entry, int value) {
  // The conversion wraps, so -1 is stored as dword:ffffffff.
  const DWORD number = static_cast<DWORD>(value);
  changes_.push_back({section ? section : "", entry ? entry : "", REG_DWORD,
                      std::string(reinterpret_cast<const char*>(&number), sizeof number)});
}

void ProfileChanges::SetString(LPCSTR section, LPCSTR entry, LPCSTR value) {
  // A NULL value becomes an empty text here, not a deletion as in WriteProfileString.
  changes_.push_back({section ? section : "", entry ? entry : "", REG_SZ, value ? value : ""});
}

// Every entry and path is checked before anything changes, so one bad entry writes nothing. All
// changes then go into one locked rewrite, so either all of them reach the file or none do. A
// later change to the same entry wins, and an empty batch writes nothing and returns TRUE.
BOOL ProfileStore::WriteProfileChanges(const ProfileChanges& changes) {
  if (!HasRegistryKey()) return WriteResult(ERROR_INVALID_PARAMETER);
  std::vector<std::string> paths;
  for (const ProfileChanges::Change& change : changes.changes_) {
    std::string path;
    if (change.entry.empty()) return WriteResult(ERROR_INVALID_PARAMETER);
    if (LONG error = FullPath(HKEY_CURRENT_USER, SectionPath(change.section.c_str()).c_str(), &path)) return WriteResult(error);
    paths.push_back(std::move(path));
  }
  return WriteResult(RegistryStore::Instance().Modify([&](StoreContent& content, bool* changed) -> LONG {
    for (size_t index = 0; index < paths.size(); ++index) {
      const ProfileChanges::Change& change = changes.changes_[index];
      bool created = false;
      StoredKey& key = CreateKey(content, paths[index], &created);
      auto [it, inserted] = key.values.try_emplace(change.entry, StoredValue{change.entry, change.type, change.data});
      // A newly made key counts as a change even when its value matches.
      if (created || inserted || it->second.type != change.type || it->second.data != change.data) *changed = true;
      it->second.type = change.type;
      it->second.data = change.data;
    }
    return ERROR_SUCCESS;
  }));
}
