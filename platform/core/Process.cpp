/*
 * Starts host programs for CreateProcess and ShellExecute and gives each child a waitable kernel
 * object. SplitCommandLine splits the command line into arguments. FindProgram tries the name, and
 * also the name without a trailing ".exe", in each search folder. Spawn then starts the program
 * with posix_spawn, after resetting a set of signal dispositions and the signal mask. A detached
 * watcher thread waits for each child to end, reaps it under the kernel lock and records its exit
 * code, which GetExitCodeProcess reads through the handle. Texts go to the host in UTF-8,
 * converted from code page 1252.
 */
#include "platform/core/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/core/Cp1252.h"
#include "platform/core/FileApi.h"
#include "platform/core/HostThread.h"
#include "platform/core/Module.h"
#include "platform/core/Paths.h"

// The process's own environment, handed on whole when CreateProcess is given no block.
extern char** environ;

namespace qh {
namespace {

// A child process as a kernel object: signalled when it has ended. The child is reaped under the
// kernel lock, so while `finished` is false its pid cannot have been given to another process.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  // Becomes signalled when the watcher thread sets finished_; the argument is not read.
  bool IsSignalledLocked(DWORD) const override { return finished_; }
  pid_t Pid() const { return pid_; }

  // Reads under the same lock the watcher writes under, so a caller sees STILL_ACTIVE or the final
  // code and never a code without finished_.
  DWORD ExitCode() const {
    std::lock_guard guard(KernelStateLock());
    return finished_ ? exitCode_ : STILL_ACTIVE;
  }

  // Returns TRUE as soon as SIGKILL is sent, before the child has ended. An ended child is refused
  // with ERROR_ACCESS_DENIED. The check and the kill share the lock under which the watcher reaps,
  // so the pid cannot already belong to another process.
  BOOL Terminate(UINT exitCode) {
    std::lock_guard guard(KernelStateLock());
    if (finished_) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Stored before the kill so the watcher, which needs this lock to reap, always finds it. It is
    // used only if the child dies by a signal; a child that exited on its own first keeps its own
    // status.
    terminateCode_ = exitCode;
    kill(pid_, SIGKILL);
    return TRUE;
  }

  // Waits (on its own thread) until the child has ended, then reaps it and signals. False when the
  // host will not make that thread: nothing would ever reap the child or say that it ended.
  [[nodiscard]] static bool Watch(std::shared_ptr<ProcessObject> process) {
    return StartDetachedThread([process] {
      siginfo_t info{};
      // WNOWAIT only waits and leaves the child unreaped, so its pid stays taken until the lock
      // below is held. EINTR retries; other errors end the loop.
      while (waitid(P_PID, static_cast<id_t>(process->pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
      }
      std::lock_guard guard(KernelStateLock());
      int status = 0;
      // The reap happens under the kernel lock. Examples: exit(3) gives 3; a SIGKILL not asked for
      // gives 128 + 9 = 137; TerminateProcess(h, 5) followed by death by signal gives 5.
      const bool reaped = waitpid(process->pid_, &status, 0) == process->pid_;
      if (!reaped)
        process->exitCode_ = 0xFFFFFFFFu;  // reaped by someone else: the status is lost
      else if (WIFEXITED(status))
        process->exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
      else if (process->terminateCode_)
        process->exitCode_ = *process->terminateCode_;
      else
        process->exitCode_ = 128u + static_cast<DWORD>(WTERMSIG(status));
      // finished_ is set before waiters are woken, so a woken waiter reading ExitCode sees the
      // final code.
      process->finished_ = true;
      process->NotifyWaitersLocked();
    });
  }

 private:
  const pid_t pid_;
  bool finished_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  std::optional<UINT> terminateCode_;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An empty path, which is HostPathOf's failure result, is never executable; only a regular file
// this process may execute counts.
bool IsExecutableFile(const std::string& hostPath) {
  struct stat info {};
  return !hostPath.empty() && stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(hostPath.c_str(), X_OK) == 0;
}

bool EndsWithExe(const std::string& name) {
  // The length must exceed 4 so a bare ".exe" is never stripped to nothing; the match ignores
  // case, so "PLAYER.EXE" is matched.
  return name.size() > 4 && Cp1252EqualNoCase(std::string_view(name).substr(name.size() - 4), ".exe");
}

// Where a bare program name is looked for: the program's folder, the current directory, PATH.
std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  // The program's own folder comes first, and only when it is known.
  if (std::string own = ProgramHostFolder(); !own.empty()) folders.push_back(own);
  folders.push_back("");  // the current directory, through the path layer
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      // Empty PATH entries are skipped: "a::b" yields "a" and "b", not the current directory.
      if (auto folder = rest.substr(0, colon); !folder.empty()) folders.emplace_back(folder);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  return folders;
}

// The host path of the program a name of the system means, with ".exe" dropped when only the
// name without it exists.
std::optional<std::string> FindProgram(const std::string& name) {
  // The exact name is tried before the name without ".exe" in each folder, so "SvcPlayer.exe"
  // beats "SvcPlayer" in the same folder, but any folder earlier in the list wins over a later
  // one.
  std::vector<std::string> candidates{name};
  if (EndsWithExe(name)) candidates.push_back(name.substr(0, name.size() - 4));
  // A name holding a separator or a drive colon is resolved only through the path layer and is
  // never searched for.
  const bool hasFolder = name.find_first_of("\\/:") != std::string::npos;
  const std::vector<std::string> folders = hasFolder ? std::vector<std::string>{""} : SearchFolders();
  for (const std::string& folder : folders) {
    for (const std::string& candidate : candidates) {
      // Search folders are host folders, so the name is converted to UTF-8 and joined with '/'.
      // The empty entry goes through HostPathOf, which handles both separators, drives and case.
      const std::string hostPath =
          folder.empty() ? HostPathOf(candidate.c_str()) : folder + "/" + Cp1252ToUtf8(candidate);
      if (IsExecutableFile(hostPath)) return hostPath;
    }
  }
  return std::nullopt;
}

// With no block, a copy of this process's environment, which is already in the host's form.
// Otherwise each zero-ended entry up to the empty one is converted: "A=1\0B=2\0\0" gives {"A=1",
// "B=2"}.
std::vector<std::string> EnvironmentBlock(LPVOID environment) {
  std::vector<std::string> variables;
  if (!environment) {
    for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
    return variables;
  }
  for (const char* entry = static_cast<const char*>(environment); *entry; entry += std::strlen(entry) + 1)
    variables.push_back(Cp1252ToUtf8(entry));
  return variables;
}

// Pointers into the strings' own buffers, ended by a null entry as argv and envp need. `texts`
// must outlive the result and must not be resized meanwhile.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts a host program; returns its process object, or null with GetLastError() set.
std::shared_ptr<ProcessObject> Spawn(const std::string& hostProgram, std::vector<std::string> arguments,
                                     std::vector<std::string> environment, const std::string& hostDirectory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes directory; an empty folder keeps this process's.
  if (!hostDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostDirectory.c_str());
  // Dispositions this process may have changed (an ignored SIGPIPE) would pass to the child.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, noneBlocked;
  sigemptyset(&defaults);
  // The child starts with the default action for each of these signals and with no signal blocked,
  // whatever this process had set.
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, signal);
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto argv = PointersTo(arguments);
  auto envp = PointersTo(environment);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno.
  const int error = posix_spawn(&pid, hostProgram.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastError(ErrorFromErrno(error, ERROR_INVALID_FUNCTION));
    return nullptr;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  if (ProcessObject::Watch(process)) return process;
  // A child nobody could watch is taken back at once: the start fails as a whole.
  kill(pid, SIGKILL);
  // Reaping at once leaves no zombie behind; EINTR retries.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The watcher thread could not be made, which is reported as a lack of resources.
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

std::vector<std::string> ToUtf8(const std::vector<std::string>& texts) {
  std::vector<std::string> converted;
  for (const auto& text : texts) converted.push_back(Cp1252ToUtf8(text));
  return converted;
}

// Anything with "://" or starting with "mailto:" goes to the opener as it stands and is never
// looked for as a file.
bool IsAddress(std::string_view target) {
  return target.find("://") != std::string_view::npos || target.starts_with("mailto:");
}

}  // namespace

// Example: `"C:\Program Files\a.exe" -x "b c" d\\\"e` gives `C:\Program Files\a.exe`, `-x`, `b c`
// and `d\"e`. A line of blanks only gives no arguments, which CreateProcess treats as no command
// line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> arguments;
  size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos == line.size()) return arguments;
  // The program name: quotes group, nothing is escaped.
  std::string program;
  for (bool quoted = false; pos < line.size() && (quoted || !IsBlank(line[pos])); ++pos) {
    if (line[pos] == '"')
      quoted = !quoted;
    else
      program += line[pos];
  }
  arguments.push_back(program);
  for (;;) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos == line.size()) break;
    std::string argument;
    bool quoted = false;
    while (pos < line.size() && (quoted || !IsBlank(line[pos]))) {
      if (line[pos] == '\\') {
        // Backslashes count only before a quote. 2n of them give n backslashes and the quote then
        // opens or closes. 2n+1 give n backslashes and a literal quote. Elsewhere all are kept:
        // `a\\b` stays `a\\b`.
        size_t count = 0;
        while (pos < line.size() && line[pos] == '\\') ++count, ++pos;
        if (pos < line.size() && line[pos] == '"') {
          argument.append(count / 2, '\\');
          if (count % 2) argument += line[pos++];  // an escaped quote
        } else {
          argument.append(count, '\\');
        }
      } else if (line[pos] == '"') {
        // Example: `"a""b"` gives `a"b`; outside quotes, `""` opens and closes at once.
        if (quoted && pos + 1 < line.size() && line[pos + 1] == '"') {
          argument += '"';  // "" inside quotes is one quote
          pos += 2;
        } else {
          quoted = !quoted;
          ++pos;
        }
      } else {
        argument += line[pos++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace qh

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                   LPSECURITY_ATTRIBUTES threadSecurity, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                   LPCSTR currentDirectory, LPSTARTUPINFO startupInfo, LPPROCESS_INFORMATION processInformation) {
  // A NULL command line counts as an empty one.
  std::vector<std::string> arguments = qh::SplitCommandLine(commandLine ? commandLine : "");
  const bool hasApplication = applicationName && *applicationName;
  if (!hasApplication && arguments.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With an empty command line, the application name becomes the child's first argument.
  if (arguments.empty()) arguments.push_back(applicationName);
  const auto program = qh::FindProgram(hasApplication ? applicationName : arguments.front());
  if (!program) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string hostDirectory;
  // The folder is checked before the spawn, so a missing one gives ERROR_DIRECTORY and not a spawn
  // error.
  if (currentDirectory && *currentDirectory) {
    hostDirectory = qh::HostPathOf(currentDirectory);
    struct stat info {};
    if (hostDirectory.empty() || stat(hostDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  auto process = qh::Spawn(*program, qh::ToUtf8(arguments), qh::EnvironmentBlock(environment), hostDirectory);
  if (!process) return FALSE;
  if (processInformation) {
    // Both handles refer to the same process object, so the "thread" is signalled with the
    // process; the pid stands for both ids.
    processInformation->hProcess = qh::RegisterHandle(process);
    processInformation->hThread = qh::RegisterHandle(process);
    processInformation->dwProcessId = static_cast<DWORD>(process->Pid());
    processInformation->dwThreadId = static_cast<DWORD>(process->Pid());
  }
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  auto process = qh::LookupHandleAs<qh::ProcessObject>(handle);
  // An unknown handle gives ERROR_INVALID_HANDLE, a NULL output pointer gives
  // ERROR_INVALID_PARAMETER.
  if (!process || !exitCode) {
    SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = process->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode) {
  auto process = qh::LookupHandleAs<qh::ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return process->Terminate(exitCode);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

namespace {

// ShellExecute reports its result as an integer in an HINSTANCE.
HINSTANCE ShellResult(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE ShellExecute(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                       INT showCommand) {
  // Any operation other than NULL, empty, "open" or "explore" (case ignored) has no handler.
  if (operation && *operation && !Cp1252EqualNoCase(operation, "open") && !Cp1252EqualNoCase(operation, "explore"))
    return ShellResult(SE_ERR_NOASSOC);
  if (!file || !*file) return ShellResult(SE_ERR_FNF);
  std::string target;
  if (qh::IsAddress(file)) {
    target = Cp1252ToUtf8(file);
  } else {
    std::string path = file;
    // A path counts as relative unless it starts with a separator or holds a colon. With directory
    // "C:\Q", "docs\a.pdf" becomes "C:\Q\docs\a.pdf", while "\a.pdf" and "D:\a.pdf" are used as
    // they are.
    const bool relative = path.find_first_of("\\/:") != 0 && path.find(':') == std::string::npos;
    if (relative && directory && *directory) path = std::string(directory) + "\\" + path;
    target = qh::HostPathOf(path.c_str());
    struct stat info {};
    // The file must exist first, so a missing one gives SE_ERR_FNF and not a handler's failure.
    if (target.empty() || stat(target.c_str(), &info) != 0) return ShellResult(SE_ERR_FNF);
  }
  // The opener is searched for as CreateProcess searches, the program's own folder first.
  const auto opener = qh::FindProgram("xdg-open");
  if (!opener) {
    std::fprintf(stderr, "ShellExecute: xdg-open is not installed; cannot open %s\n", target.c_str());
    return ShellResult(SE_ERR_NOASSOC);
  }
  auto process = qh::Spawn(*opener, {"xdg-open", target}, qh::EnvironmentBlock(nullptr), "");
  if (!process) return ShellResult(SE_ERR_OOM);
  const qh::KernelObjectPtr objects[] = {process};
  // Only a handler that ended within the wait with a non-zero status counts as a failure; one
  // still running, or one that ended with 0, counts as success.
  if (qh::WaitForObjects(objects, false, kShellHandlerVerdictMilliseconds) == WAIT_OBJECT_0 && process->ExitCode() != 0) {
    std::fprintf(stderr, "ShellExecute: xdg-open could not open %s (status %u)\n", target.c_str(), process->ExitCode());
    return ShellResult(SE_ERR_NOASSOC);
  }
  // Any value above 32 means success; this one carries no further meaning.
  return ShellResult(42);
}
