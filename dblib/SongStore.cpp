#include "dblib/SongStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongFileNames.h"
#include "dblib/Storage.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/StopAtStepForTest.h"
#include "platform/core/WorkFiles.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoException.h"

namespace {

// Numbers another program's add took between our look and our row; one more try is nearly always enough.
// Numbers whose names are taken on the disk before the look are stepped over without counting.
constexpr int kNumbersTried = 100;

bool Exists(const std::string& path) {
  struct stat info{};
  return lstat(path.c_str(), &info) == 0;
}

bool SyncFolder(const std::string& path) {
  const int folder = open(qh::HostFolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  const bool synced = fsync(folder) == 0;
  close(folder);
  return synced;
}

// Writes the bytes of `source` to the new file `work` and syncs it; errno set on failure, `work` gone.
bool CopyToWorkFile(const std::string& source, const std::string& work) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info{};
  fstat(in, &info);
  const int out = open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (info.st_mode & 0666) | 0600);
  if (out < 0) {
    const int error = errno;
    close(in);
    errno = error;
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true, first = true;
  while (ok) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) ok = false;
      else done += put;
    }
    if (first) QH_STOP_AT_STEP_FOR_TEST("QH_SONG_STORE_STOP_AT", "copying");
    first = false;
  }
  if (ok && fsync(out) != 0) ok = false;
  int error = errno;
  if (close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  close(in);
  if (!ok) {
    unlink(work.c_str());
    errno = error;
  }
  return ok;
}

// Step 1: the work file holds the whole song on the disk.
bool FillWorkFile(const std::string& source, const std::string& work, SongFileHandover how) {
  // A move on the same disk needs no second copy of the bytes (and no room for one).
  if (how == SongFileHandover::kMove && link(source.c_str(), work.c_str()) == 0) {
    QH_STOP_AT_STEP_FOR_TEST("QH_SONG_STORE_STOP_AT", "copying");
    return true;
  }
  return CopyToWorkFile(source, work);
}

enum class Placed { kDone, kNameTaken, kFailed };

// Steps 1 and 2 for one managed name.
Placed PlaceFile(const std::string& source, const std::string& target, const std::string& work, SongFileHandover how) {
  if (Exists(target)) return Placed::kNameTaken;
  if (!FillWorkFile(source, work, how)) return Placed::kFailed;
  if (link(work.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(work.c_str());
    errno = error;
    return error == EEXIST ? Placed::kNameTaken : Placed::kFailed;
  }
  if (!SyncFolder(target)) {
    const int error = errno;
    unlink(target.c_str());
    unlink(work.c_str());
    errno = error;
    return Placed::kFailed;
  }
  return Placed::kDone;
}

CString FolderOf(const CString& path) { return CString(qh::FolderOf(path.view()).c_str()); }

SongStoreResult FileFailure(DWORD error, const CString& folder) {
  SongStoreResult result;
  result.failure = SongStoreResult::Failure::kNoFile;
  result.error = error;
  result.folder = folder;
  return result;
}

// The database's refusal; a full disk under the database file is said as such, with its folder.
SongStoreResult RowFailure(tQHDb& db, LONG row) {
  SongStoreResult result;
  result.failure = SongStoreResult::Failure::kNoRow;
  result.rowResult = row;
  CString text;
  if (db.GetLastError(text) == kDaoErrDiskFull) {
    result.error = ERROR_DISK_FULL;
    if (CDaoDatabase* file = db.GetDatabase()) result.folder = FolderOf(file->GetName());
  }
  return result;
}

// The SongIDs that a song file name of any kind takes in the host folder `folder` (any case; a file, a
// folder or a link alike). None when the folder cannot be read: the store then fails at the file itself.
std::set<LONG> NumbersOnDisk(const std::string& folder) {
  std::set<LONG> numbers;
  if (DIR* listing = folder.empty() ? nullptr : opendir(folder.c_str())) {
    while (dirent* entry = readdir(listing))
      if (const SongFileName name = ParseSongFileName(entry->d_name); name.kind != SongFileKind::kNone)
        numbers.insert(name.songId);
    closedir(listing);
  }
  return numbers;
}

// The first number from `id` on that no name in `taken` holds; 0 past the highest SongID.
LONG FirstFreeNumber(const std::set<LONG>& taken, LONG id) {
  for (auto at = taken.lower_bound(id); at != taken.end() && *at == id; ++at) {
    if (id == INT32_MAX) return 0;
    ++id;
  }
  return id;
}

}  // namespace

SongStoreResult StoreSongWithFile(tSong& song, const CString& source, SongFileHandover how) {
  tQHDb* db = song.GetDatabase();
  const std::string hostSource = qh::HostPathOf(source.GetString());
  LONG id = db != nullptr ? db->NextSongId() : -1;
  if (id <= 0) {
    SongStoreResult result;
    result.failure = SongStoreResult::Failure::kNoRow;
    result.rowResult = id;
    return result;
  }
  if (hostSource.empty()) return FileFailure(GetLastError(), CString());
  // A file at a song name whose number no row has is not the library's (a backup put back, a copy from
  // another library): it stays as it is, and the new song takes a number none of whose names is taken.
  song.SongID = id;
  song.MediaPath.Empty();
  const CString folder = FolderOf(song.GetMediaFileName());
  std::set<LONG> taken = NumbersOnDisk(folder.IsEmpty() ? std::string() : qh::HostPathOf(folder.GetString()));
  for (int tried = 0; tried < kNumbersTried; ++tried) {
    id = FirstFreeNumber(taken, id);
    if (id <= 0) break;
    taken.insert(id);  // a number given up is never tried again
    song.SongID = id;
    song.MediaPath.Empty();
    const CString target = song.GetMediaFileName();
    const std::string hostTarget = target.IsEmpty() ? std::string() : qh::HostPathOf(target.GetString());
    if (hostTarget.empty()) return FileFailure(ERROR_PATH_NOT_FOUND, FolderOf(target));
    const std::string work = qh::CopyWorkName(hostTarget);
    const Placed placed = PlaceFile(hostSource, hostTarget, work, how);
    // Another program's add placed its file under this number since the look.
    if (placed == Placed::kNameTaken) continue;
    if (placed == Placed::kFailed) return FileFailure(qh::ErrorFromErrno(errno), FolderOf(target));
    QH_STOP_AT_STEP_FOR_TEST("QH_SONG_STORE_STOP_AT", "file-placed");
    const LONG row = db->AddSongWithId(&song);
    if (row <= 0) {
      // The row's number or the row itself was refused: the file stored for it goes again.
      unlink(hostTarget.c_str());
      unlink(work.c_str());
      if (row == 0) continue;  // another program added a song under this number meanwhile
      song.MediaPath.Empty();
      return RowFailure(*db, row);
    }
    QH_STOP_AT_STEP_FOR_TEST("QH_SONG_STORE_STOP_AT", "row-added");
    unlink(work.c_str());
    if (how == SongFileHandover::kMove) unlink(hostSource.c_str());
    SongStoreResult result;
    result.songId = id;
    return result;
  }
  return FileFailure(ERROR_FILE_EXISTS, folder);
}

CString WithStoreFailure(const CString& text, const SongStoreResult& result) {
  if (!result.DiskFull()) return text;
  CString reason;
  reason.Format("the disk of folder [%s] is full", result.folder.GetString());
  return text + " (" + reason + ")";
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What a killed compression left beside a song's files, put right by the song's row: its work file
// ("Temp<n>.mp3/.wav") goes; of an MP3 and a WAV of one song, the one its row does not name goes; an
// old file set aside under "<name>.old" comes back when the row still names the old kind, else it goes.
int RemoveUnfinishedCompression(tQHDb& songDb, const std::string& folder, const std::string& name) {
  const SongFileName parsed = ParseSongFileName(name);
  const std::string path = folder + "/" + name;
  if (parsed.kind == SongFileKind::kNone) return 0;
  if (parsed.kind == SongFileKind::kWork) return unlink(path.c_str()) == 0 ? 1 : 0;
  tSong row;
  if (songDb.GetSongDetail(parsed.songId, &row) != 1) return 0;  // no row, or no answer, keeps the files
  const bool rowIsMp3 = row.SongCompression == 'R';
  if (parsed.kind == SongFileKind::kSetAside) {
    // The new file took the song's name before the row was written; a row of the old kind wants the old file.
    const bool rowIsOld = row.SongCompression == ' ';
    if (rowIsOld) return rename(path.c_str(), path.substr(0, path.size() - 4).c_str()) == 0 ? 1 : 0;
    return unlink(path.c_str()) == 0 ? 1 : 0;
  }
  if (parsed.mp3 == rowIsMp3 || !Exists(path.substr(0, path.size() - 3) + (parsed.mp3 ? "wav" : "mp3"))) return 0;
  // Both kinds are there and the row names the other one: this one is what the kill left.
  return unlink(path.c_str()) == 0 ? 1 : 0;
}

bool HasRow(tQHDb& songDb, LONG songId) {
  CString where;
  where.Format("Where SongID = %ld ", static_cast<long>(songId));
  return songDb.CountSongs(where) != 0;  // a database that cannot answer keeps the file
}

}  // namespace

int RemoveUnfinishedSongFiles(tQHDb& songDb, tStorage& storage) {
  int removed = 0;
  for (int index = 0; index < storage.GetVolumeCount(); ++index) {
    ULARGE_INTEGER freeBytes{}, totalBytes{};
    LONG songs = 0;
    DWORD serial = 0;
    CString label;
    const CString root = storage.GetVolume(index, freeBytes, totalBytes, songs, serial, label);
    if (root.IsEmpty()) continue;
    const std::string folder = qh::HostPathOf((root + "\\Songs").GetString());
    if (folder.empty()) continue;
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
      while (dirent* entry = readdir(listing)) names.push_back(entry->d_name);
      closedir(listing);
    }
    for (const std::string& name : names) removed += RemoveUnfinishedCompression(songDb, folder, name);
    for (const std::string& work : qh::EndedCopyWorkFiles(folder)) {
      qh::CopyWorkFile parsed;
      qh::ParseCopyWorkName(work.substr(folder.size() + 1), parsed);
      const std::string target = folder + "/" + parsed.targetName;
      // The managed name holds the work file's bytes: the add got as far as placing the file. Without
      // its row the add never finished, and the source still holds the song.
      if (SameFile(work, target)) {
        const LONG songId = SongIdOfName(parsed.targetName);
        if (songId > 0 && !HasRow(songDb, songId) && unlink(target.c_str()) == 0) ++removed;
      }
      if (unlink(work.c_str()) == 0) ++removed;
    }
  }
  return removed;
}
