/*
 * Builds and inspects song libraries for the maintenance tests, and supplies file steps that fail
 * on cue. Libraries come from the schema creator and are then filled through CDaoDatabase
 * statements or append-only recordsets. CutAChangeShort drives the sqlite3 shell from outside to
 * leave a file with a pending journal. FailingFileSteps counts each call by kind and fails one
 * chosen call before it reaches CFileSteps. OtherProcessLock runs a python3 helper that holds a
 * flock on a host file until it is killed.
 */
#include "maintenance/files/tests/MaintenanceTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dblib/SongDbSchema.h"
#include "platform/core/testing/ChildOfTest.h"
#include "platform/core/testing/RunProgram.h"
#include "platform/dao/Dao.h"

namespace qh::maint::testing {

// Splits on '\n' only, so a '\r' stays in its line, and a final newline adds no empty line:
// "a\n\nb" gives "a", "", "b", and "a\n" gives just "a".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::set<std::string> LineSet(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  return std::set<std::string>(lines.begin(), lines.end());
}

std::string CutAChangeShort(const std::string& hostFile, const std::string& change) {
  qh::testing::RunShell("sqlite3 '" + hostFile +
                        "' 'PRAGMA cache_size=2;' 'BEGIN;' 'CREATE TABLE Unfinished AS WITH RECURSIVE n(i) AS (SELECT 1 "
                        "UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i, randomblob(300) AS b FROM n;' '" +
                        change + "' '.shell kill -9 $PPID'");
  return hostFile + "-journal";
}

std::string GuidOf(long songId) {
  char text[64];
  // Both fields print the id in zero-padded hex: song 255 gives
  // "{000000FF-0000-4000-8000-0000000000FF}".
  std::snprintf(text, sizeof text, "{%08lX-0000-4000-8000-%012lX}", songId, songId);
  return text;
}

namespace {
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Doubles each single quote for an SQL literal: it's becomes 'it''s'.
  for (char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
  return quoted + "'";
}
}  // namespace

// Album, play count and SongUncompressed are fixed for every row. A SongGenre row follows only for
// a song with a genre. With dbFailOnError, a refused statement raises instead of passing silently.
void InsertSong(CDaoDatabase& database, const LibrarySong& song) {
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%ld", song.id);
  // The volser goes in as a signed 32-bit number, so a DWORD of 0x80000000 is written as
  // -2147483648.
  std::string statement =
      "INSERT INTO Songs (SongID, SongName, SongArtist, SongAlbumName, SongCompression, SongUncompressed, SongPath, "
      "SongVolser, SongGUID, SongPlayCount) VALUES (" +
      std::string(numbers) + ", " + Quoted(song.name) + ", " + Quoted(song.artist) + ", 'Album', " +
      Quoted(std::string(1, song.compression)) + ", False, " + Quoted(song.path) + ", " +
      std::to_string(static_cast<int32_t>(song.volser)) + ", " + Quoted(GuidOf(song.id)) + ", 0)";
  database.Execute(statement.c_str(), dbFailOnError);
  if (!song.genre.empty())
    database.Execute(("INSERT INTO SongGenre (SongID, SongGenre, PrimaryGenre) VALUES (" + std::string(numbers) + ", " +
                      Quoted(song.genre) + ", True)")
                         .c_str(),
                     dbFailOnError);
}

void ExecuteAll(CDaoDatabase& database, const std::vector<std::string>& statements) {
  for (const std::string& statement : statements) database.Execute(statement.c_str(), dbFailOnError);
}

// The extra statements run after the songs are in, so they can change or refer to those rows.
void BuildCurrentLibrary(const char* file, const std::vector<LibrarySong>& songs,
                         const std::vector<std::string>& statements) {
  CreateSongDatabase(file);
  CDaoDatabase database;
  database.Open(file, FALSE, FALSE);
  for (const LibrarySong& song : songs) InsertSong(database, song);
  ExecuteAll(database, statements);
  database.Close();
}

void BuildManySongsLibrary(const char* file, long count) {
  CreateSongDatabase(file);
  CDaoDatabase database;
  database.Open(file, TRUE, FALSE);
  // One transaction covers every insert. The append-only recordsets close in the inner block,
  // before the playlist statements and the commit.
  database.m_pWorkspace->BeginTrans();
  {
    CDaoRecordset songs(&database);
    songs.Open(dbOpenDynaset,
               "Select SongID, SongName, SongArtist, SongAlbumName, SongCompression, SongUncompressed, SongPath, "
               "SongVolser, SongGUID, SongPlayCount From Songs",
               dbAppendOnly);
    CDaoRecordset genres(&database);
    genres.Open(dbOpenDynaset, "Select SongID, SongGenre, PrimaryGenre From SongGenre", dbAppendOnly);
    // Artist and album names repeat every 997 and 101 songs: song 1000 gets Artist 3 and Album 91.
    // All songs share one volser and an empty path.
    for (long id = 1; id <= count; ++id) {
      songs.AddNew();
      songs.SetFieldValue(0, COleVariant(static_cast<LONG>(id), VT_I4));
      songs.SetFieldValue(1, COleVariant(("Song number " + std::to_string(id)).c_str()));
      songs.SetFieldValue(2, COleVariant(("Artist " + std::to_string(id % 997)).c_str()));
      songs.SetFieldValue(3, COleVariant(("Album " + std::to_string(id % 101)).c_str()));
      songs.SetFieldValue(4, COleVariant("R"));
      songs.SetFieldValue(5, COleVariant::FromBool(false));
      songs.SetFieldValue(6, COleVariant(""));
      songs.SetFieldValue(7, COleVariant(static_cast<LONG>(0x5A4DC0DE), VT_I4));
      songs.SetFieldValue(8, COleVariant(GuidOf(id).c_str()));
      songs.SetFieldValue(9, COleVariant(static_cast<LONG>(0), VT_I4));
      songs.Update();
      genres.AddNew();
      genres.SetFieldValue(0, COleVariant(static_cast<LONG>(id), VT_I4));
      genres.SetFieldValue(1, COleVariant("Rock"));
      genres.SetFieldValue(2, COleVariant::FromBool(true));
      genres.Update();
    }
    genres.Close();
    songs.Close();
  }
  // Lists fill in song-id order, 100 songs each, and stop at `count`. With 250 songs, List 0 and
  // List 1 are full, List 2 holds songs 201 to 250, and Lists 3 to 9 are never made. Songs past
  // 1000 are in no list.
  for (int list = 0; list < 10; ++list)
    for (int sequence = 1; sequence <= 100 && list * 100 + sequence <= count; ++sequence) {
      std::string name = "List " + std::to_string(list);
      // The Playlist row is written with a list's first entry, so a list without songs never
      // exists.
      if (sequence == 1)
        database.Execute(("INSERT INTO Playlist (PlaylistName, CurrentSeqNum, PlaylistComment) VALUES ('" + name + "', 1, '')").c_str());
      database.Execute(("INSERT INTO PlaylistDetail VALUES ('" + name + "', " + std::to_string(sequence) + ", " +
                        std::to_string(list * 100 + sequence) + ", '')").c_str());
    }
  database.m_pWorkspace->CommitTrans();
  database.Close();
}

std::string SnapshotFolder() {
  const char* binary = std::getenv("QH_BINARY_DIR");
  // The folder is made if absent on every call, so a caller can write into it at once.
  std::string folder = (binary ? std::string(binary) : std::filesystem::temp_directory_path().string()) + "/snapshots";
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes whole 4096-byte blocks of 'Q', then the remainder: 10000 bytes go out as 4096, 4096 and
// 1808. A size of 0 leaves an empty file, since the open truncates.
void WriteSizedFile(const std::string& hostPath, size_t size) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  std::string block(4096, 'Q');
  while (size > 0) {
    size_t n = size < block.size() ? size : block.size();
    out.write(block.data(), static_cast<std::streamsize>(n));
    size -= n;
  }
}

// Every call of every kind is counted, but only the chosen kind fails, and only on the call where
// its count equals m_failingCall. With (kSync, 2), the first sync passes, the second fails and the
// third passes. A failingCall of 0 never fails, since counts start at 1.
bool FailingFileSteps::Fails(Step step) { return ++m_calls[step] == m_failingCall && step == m_step; }

BOOL FailingFileSteps::CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (Fails(kCopy)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return CFileSteps::CopyFile(from, to, failIfExists);
}
BOOL FailingFileSteps::MoveFile(LPCSTR from, LPCSTR to) {
  if (Fails(kMove)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return CFileSteps::MoveFile(from, to);
}
BOOL FailingFileSteps::ReplaceFile(LPCSTR from, LPCSTR to) {
  if (Fails(kReplace)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return CFileSteps::ReplaceFile(from, to);
}
BOOL FailingFileSteps::DeleteFile(LPCSTR path) {
  if (Fails(kDelete)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return CFileSteps::DeleteFile(path);
}
void FailingFileSteps::CompactDatabase(LPCSTR from, LPCSTR to) {
  // The failure is raised as a new CDaoException* before the real compaction starts.
  if (Fails(kCompact)) throw new CDaoException(3049, "Cannot open database. It may not be a database that your application recognizes, or the file may be corrupt.", "DAO.Workspace");
  CFileSteps::CompactDatabase(from, to);
}
void FailingFileSteps::RepairDatabase(LPCSTR path) {
  if (Fails(kRepair)) throw new CDaoException(3049, "Cannot repair the database.", "DAO.Workspace");
  CFileSteps::RepairDatabase(path);
}
CString FailingFileSteps::CheckDatabase(LPCSTR path, BOOL quick) {
  // A failing check does not raise. It returns a complaint in place of "ok", as a damaged file
  // would.
  if (Fails(kCheck)) return "*** in database main ***\nPage 7: btreeInitPage() returns error code 11";
  return CFileSteps::CheckDatabase(path, quick);
}
BOOL FailingFileSteps::SyncFile(LPCSTR path) {
  if (Fails(kSync)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return CFileSteps::SyncFile(path);
}
BOOL FailingFileSteps::SyncFolderOf(LPCSTR path) {
  if (Fails(kSync)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return CFileSteps::SyncFolderOf(path);
}

}  // namespace qh::maint::testing

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qh::maint::testing {

OtherProcessLock::OtherProcessLock(const std::string& hostFile) {
  int ready[2];
  // Without a pipe, m_pid stays -1 and Holding() is false.
  if (pipe(ready) != 0) return;
  const std::string script = "import fcntl,sys,time\nf=open(sys.argv[1],'rb')\nfcntl.flock(f,fcntl.LOCK_EX)\n"
                             "print('locked',flush=True)\ntime.sleep(120)\n";
  const char* argv[] = {"python3", "-c", script.c_str(), hostFile.c_str(), nullptr};
  const pid_t pid = qh::testing::StartHelperOfTest(argv, ready[1], ready[0]);
  // The parent closes its copy of the write end, so the read below reaches end-of-file if the
  // helper dies before writing.
  close(ready[1]);
  // The whole line, and the pipe kept open while the holder lives: a holder whose last write found the
  // pipe closed would end, and its lock with it.
  std::string said;
  char ch = 0;
  while (said.size() < 16 && read(ready[0], &ch, 1) == 1 && ch != '\n') said += ch;
  m_pipe = ready[0];
  // A helper that did not report "locked" is killed and reaped, which leaves Holding() false.
  // m_pipe is kept either way and closed by the destructor.
  if (pid > 0 && said == "locked") {
    m_pid = pid;
  } else if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

bool OtherProcessLock::Alive() const {
  if (m_pid <= 0) return false;
  int status = 0;
  // WNOHANG returns 0 while the child runs. Once the child has ended, the call reaps it and
  // returns its pid, or -1 after an earlier reap.
  return waitpid(m_pid, &status, WNOHANG) == 0;
}

OtherProcessLock::~OtherProcessLock() {
  if (m_pid > 0) {
    // Killing and reaping the holder frees its flock at once and leaves no zombie. Otherwise the
    // helper would hold the lock for its whole 120-second sleep.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_pipe >= 0) close(m_pipe);
}

}  // namespace qh::maint::testing
