/*
 * Reads the library's songs grouped by the volume they are on, and moves a volume's songs to
 * another volume by changing their volume serial. Open opens the song database with DAO and reads
 * its version parameter. Every later call goes through WithLibrary, which opens a tQHDb and a
 * tStorage on that database, adds the library's registered volumes, runs the given work and closes
 * the tQHDb, with errors reported by RunReportingErrors. The update paths select songs by SQL and
 * pass them to MoveSongs, which moves a song only when its media file is found on the new volume.
 */
#include "maintenance/admin/VolumeRelocation.h"

#include "dblib/QHDb.h"
#include "dblib/QuavParmsSet.h"
#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "dblib/Storage.h"
#include "maintenance/admin/AdminErrors.h"
#include "maintenance/admin/AdminResources.h"
#include "maintenance/files/FileSteps.h"
#include "platform/core/FileApi.h"
#include "platform/core/Paths.h"
#include "platform/core/StringTable.h"
#include "platform/dao/DaoDatabase.h"
#include "platform/dao/DaoRecordset.h"
#include "platform/ui/MessageBox.h"

#include <sys/stat.h>

namespace {

// The primary volume keeps its songs under this folder on the database's drive; storage volumes
// keep theirs under kStorageFolder at the root of their drive.
constexpr const char* kPrimaryFolder = "Quaverhouse";
constexpr const char* kStorageFolder = "QHVolume";

// The size of a file, or -1 when it cannot be read (a missing file, an absent disk).
long long FileSize(const CString& path) {
  // An empty path, a path that does not resolve, and a folder all give -1, because only regular
  // files count.
  if (path.IsEmpty()) return -1;
  std::optional<qh::ResolvedPath> resolved = qh::ResolvePath(path);
  struct stat st {};
  if (!resolved || !resolved->exists || stat(resolved->hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool IsFolder(const CString& path) {
  // False when the attributes cannot be read, as for a missing path or an absent drive.
  const DWORD attributes = GetFileAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A volume's song folder at the root of its drive ("E:\QHVolume").
CString FolderOnDrive(char letter, const CString& folder) {
  // For example, 'E' and "QHVolume" give "E:\QHVolume".
  CString path;
  path.Format("%c:\\%s", letter, folder.GetString());
  return path;
}

}  // namespace

CVolumeRelocation::CVolumeRelocation(const CString& databaseFolder) : m_folder(databaseFolder) {}

CVolumeRelocation::~CVolumeRelocation() { Close(); }

bool CVolumeRelocation::Open() {
  if (m_folder.IsEmpty()) return false;
  // The first character of the folder is taken as the database's drive letter; DestinationRows and
  // AddGroupRows compare against it.
  m_databaseDrive = m_folder[0];
  double version = 0;
  bool opened = RunReportingErrors([&] {
    m_database = std::make_unique<CDaoDatabase>();
    m_database->Open(m_folder + kSongDbFileName, FALSE, FALSE);
    version = ReadParameterNumber(m_database.get(), "DatabaseVersion");
  });
  if (!opened) {
    m_database.reset();
    return false;
  }
  // The version must equal 4.0 exactly; otherwise the box names both 4.0 and the version that was
  // found.
  if (version != 4.0) {
    AfxMessageBox(StringTableFormat(IDS_WRONG_VERSION, 4.0, version), MB_ICONSTOP);
    return false;
  }
  return true;
}

void CVolumeRelocation::Close() {
  if (m_database && m_database->IsOpen()) m_database->Close();
  m_database.reset();
}

// Gives an empty string for any other type, such as UNMANAGED or UNKNOWN.
CString CVolumeRelocation::FolderOfType(const CString& type) {
  if (type == "PRIMARY") return kPrimaryFolder;
  if (type == "STORAGE") return kStorageFolder;
  return CString();
}

bool CVolumeRelocation::OpenLibrary(tQHDb& songDb, tStorage& storage, bool* destinationKnown, DWORD destination) {
  if (!songDb.Open(m_folder + kSongDbFileName, FALSE, FALSE)) {
    AfxMessageBox("tQHDb Init Error!");
    return false;
  }
  if (storage.Init(4.0, m_folder) != 0) {
    AfxMessageBox("tStorage Init Error!");
    return false;
  }
  // Called for each registered volume's serial. It sets *destinationKnown when that serial equals
  // `destination`, so UpdateManaged knows before its work runs whether the target must be
  // registered first.
  const bool read = AddLibraryVolumes(songDb, storage, [&](DWORD serial) {
    if (destinationKnown != nullptr && serial == destination) *destinationKnown = true;
  });
  if (!read) {
    AfxMessageBox(songDb.UnreadableText("The storage volumes") + "\r\nNo song was updated.", MB_ICONSTOP);
    return false;
  }
  return true;
}

// Does nothing while no database is open, so the callers return their empty defaults. Each failure
// in OpenLibrary shows its own box and skips `work`.
void CVolumeRelocation::WithLibrary(const std::function<void(tQHDb&, tStorage&)>& work, bool* destinationKnown,
                                     DWORD destination) {
  if (!m_database) return;
  RunReportingErrors([&] {
    tQHDb songDb;
    tStorage storage(m_database.get());
    if (!OpenLibrary(songDb, storage, destinationKnown, destination)) return;
    work(songDb, storage);
    songDb.Close();
  });
}

// The SQL must give the serial in field 0 and the count in field 1. A serial that is not VT_I4,
// such as a null, becomes 0. A managed group counts as STORAGE when the library has a volume
// registered for its serial; otherwise it counts as PRIMARY on the database's drive. An unmanaged
// group gets a drive and label only when its serial is a local volume.
void CVolumeRelocation::AddGroupRows(std::vector<VolumeRow>& rows, tQHDb& songDb, tStorage& storage, const char* sql,
                                     bool managed) {
  CDaoRecordset groups(m_database.get());
  groups.Open(dbOpenSnapshot, sql, dbForwardOnly);
  for (; !groups.IsEOF(); groups.MoveNext()) {
    COleVariant serialValue = groups.GetFieldValue(0);
    COleVariant countValue = groups.GetFieldValue(1);
    VolumeRow row;
    row.serial = serialValue.vt == VT_I4 ? static_cast<DWORD>(serialValue.lVal) : 0;
    countValue.ChangeType(VT_I4);
    row.songs = countValue.lVal;
    if (managed) {
      CString letter, label, path;
      LONG totalHigh = 0, totalLow = 0;
      if (songDb.GetVolume(row.serial, letter, label, path, totalHigh, totalLow) == 1) {
        row.type = "STORAGE";
        row.drive = letter;
        row.path = path;
        row.label = label;
      } else {
        row.type = "PRIMARY";
        row.drive = CString(m_databaseDrive);
        row.path = kPrimaryFolder;
      }
    } else {
      row.type = "UNMANAGED";
      char letter = 0;
      CString label;
      DWORD totalHigh = 0, totalLow = 0, freeHigh = 0, freeLow = 0;
      if (storage.GetLocalVolumeInfo(row.serial, letter, label, totalHigh, totalLow, freeHigh, freeLow)) {
        row.drive = CString(letter);
        row.label = label;
      }
    }
    rows.push_back(row);
  }
  groups.Close();
}

// The managed groups (compression ' ', 'A', 'M', 'R') come first, then the unmanaged ones ('3',
// 'V'). A serial that has songs of both kinds gives two rows, and songs with any other compression
// code appear in no row.
std::vector<VolumeRow> CVolumeRelocation::SourceRows() {
  std::vector<VolumeRow> rows;
  WithLibrary([&](tQHDb& songDb, tStorage& storage) {
    AddGroupRows(rows, songDb, storage,
                 "Select SongVolser, Count(*) From Songs  Where SongCompression In (' ', 'A', 'M', 'R') Group by "
                 "SongVolser ",
                 true);
    AddGroupRows(rows, songDb, storage,
                 "Select SongVolser, Count(*) From Songs  Where SongCompression In ('3', 'V') Group by SongVolser ",
                 false);
  });
  return rows;
}

std::vector<VolumeRow> CVolumeRelocation::DestinationRows() {
  std::vector<VolumeRow> rows;
  WithLibrary([&](tQHDb&, tStorage& storage) {
    double totalBytes = 0;
    storage.GetFreeSpace(totalBytes);
    storage.CountSongsPerVolume();
    for (int index = 0; index < storage.GetLocalVolumeCount(); ++index) {
      VolumeRow row;
      char letter = 0;
      DWORD totalHigh = 0, totalLow = 0, freeHigh = 0, freeLow = 0;
      if (storage.GetLocalVolume(index, row.serial, letter, row.label, totalHigh, totalLow, freeHigh, freeLow)) {
        row.drive = CString(letter);
        CString root = storage.GetRootPath(row.serial);
        // A root such as "E:\QHVolume" gives "QHVolume"; a bare "E:\" or an empty root gives an
        // empty folder.
        CString folder = root.GetLength() > 3 ? root.Mid(3) : CString();
        const bool databaseDrive =
            toupper(static_cast<unsigned char>(letter)) == toupper(static_cast<unsigned char>(m_databaseDrive));
        // A storage volume's folder copied back to another disk (a restore) is on a disk the library
        // has not registered yet: the folder makes it a storage destination, registered by the update.
        if (folder.CompareNoCase(kStorageFolder) == 0 ||
            (folder.IsEmpty() && !databaseDrive && IsFolder(FolderOnDrive(letter, kStorageFolder))))
          row.type = "STORAGE";
        else if (databaseDrive)
          row.type = "PRIMARY";
        else
          row.type = "UNMANAGED";
      } else {
        // No source row has this type, so the dialog's type check refuses it as a destination.
        row.type = "UNKNOWN";
      }
      rows.push_back(row);
      // For example, the database's drive C gives a PRIMARY row and then an UNMANAGED row for C,
      // so unmanaged songs can be moved to a managed disk as well.
      if (row.type == "PRIMARY" || row.type == "STORAGE") {
        VolumeRow unmanaged = row;
        unmanaged.type = "UNMANAGED";
        rows.push_back(unmanaged);
      }
    }
  });
  return rows;
}

// `destinationKnown` is set by OpenLibrary before the lambda runs. A destination the library has
// not registered and that is not mounted skips registration and goes straight to MoveSongs.
RelocationResult CVolumeRelocation::UpdateManaged(DWORD sourceSerial, const CString& sourcePath, DWORD destinationSerial,
                                                  const CString& destinationFolder) {
  RelocationResult result;
  bool destinationKnown = false;
  WithLibrary([&](tQHDb& songDb, tStorage& storage) {
    if (!destinationKnown) {
      char letter = 0;
      CString label;
      DWORD totalHigh = 0, totalLow = 0, freeHigh = 0, freeLow = 0;
      if (storage.GetLocalVolumeInfo(destinationSerial, letter, label, totalHigh, totalLow, freeHigh, freeLow)) {
        const CString root = FolderOnDrive(letter, destinationFolder);
        // Songs moved to a volume the library does not know would be found nowhere after the next start.
        if (IsFolder(root) && destinationFolder.CompareNoCase(kPrimaryFolder) != 0 &&
            songDb.SaveVolume(static_cast<LONG>(destinationSerial), CString(letter), label, destinationFolder,
                              static_cast<LONG>(totalHigh), static_cast<LONG>(totalLow)) != 0) {
          CString reason, text;
          songDb.GetLastError(reason);
          text.Format("The volume %08X (%s) could not be added to the library's storage volumes: %s\r\nNo song was "
                      "updated.",
                      destinationSerial, root.GetString(), reason.GetString());
          AfxMessageBox(text, MB_ICONSTOP);
          return;
        }
        // Registering in the database does not change this tStorage's table, so the volume is
        // added here as well, letting the song file names be built on it.
        if (storage.GetRootPath(destinationSerial).IsEmpty())
          storage.AddVolume(destinationSerial, CString(letter), label, destinationFolder, totalHigh, totalLow);
      }
    }
    CString where;
    where.Format("Where SongVolser = %ld And SongCompression in ('A', 'M', ' ', 'R') ", static_cast<LONG>(sourceSerial));
    result = MoveSongs(songDb, storage, where, sourceSerial, destinationSerial);
  }, &destinationKnown, destinationSerial);
  return result;
}

// No volume is registered here; only songs with compression '3' or 'V' are selected.
RelocationResult CVolumeRelocation::UpdateUnmanaged(DWORD sourceSerial, DWORD destinationSerial) {
  RelocationResult result;
  WithLibrary([&](tQHDb& songDb, tStorage& storage) {
    CString where;
    where.Format("Where SongVolser = %ld And SongCompression in ('3', 'V') ", static_cast<LONG>(sourceSerial));
    result = MoveSongs(songDb, storage, where, sourceSerial, destinationSerial);
  });
  return result;
}

RelocationResult CVolumeRelocation::MoveSongs(tQHDb& songDb, tStorage& storage, const CString& where, DWORD sourceSerial,
                                              DWORD destinationSerial) {
  RelocationResult result;
  tSong song;
  // A failed attach gives an empty result with zero counts and no unread text.
  if (song.Attach(&songDb, &storage) < 0) return result;
  // The ids first: each song is then saved on its own, while no cursor walks the rows being changed.
  std::vector<LONG> ids;
  // When the list cannot be read, no song is moved and only the unread text is returned.
  if (!songDb.ReadSongList(where, song, [&](tSong& listed) { ids.push_back(listed.SongID); })) {
    result.unreadText = songDb.UnreadableText("The songs on the volume");
    return result;
  }
  for (LONG id : ids) {
    song.Clear();
    const int loaded = song.LoadById(id);
    // Only the first unreadable song is named; any load result other than 1 skips the song without
    // counting it as examined.
    if (loaded == tSong::kLibraryUnreadable && result.unreadText.IsEmpty()) {
      CString text;
      text.Format("Song %ld", static_cast<long>(id));
      result.unreadText = songDb.UnreadableText(text);
    }
    if (loaded != 1) continue;
    ++result.examined;
    CString oldFile = song.GetMediaFileName();
    song.SetSongVolser(destinationSerial);
    // Without this, GetMediaFileName would give the cached name on the old volume again.
    song.MediaPath.Empty();  // the cached name belongs to the old volume
    CString newFile = song.GetMediaFileName();
    long long newSize = FileSize(newFile);
    if (newSize < 0) continue;
    // A copy that stopped half-way leaves a short file: while the old file can still be read, the song
    // moves only to a file of the same size.
    long long oldSize = sourceSerial != destinationSerial ? FileSize(oldFile) : -1;
    // With the source and destination the same, oldSize is -1 and only the new file has to exist.
    // Otherwise an old file of 5,000,000 bytes against a new one of 2,500,000 keeps the song where
    // it was, and an old file that cannot be read lets it move.
    if (oldSize >= 0 && oldSize != newSize) continue;
    if (song.Update() == 1) ++result.updated;
  }
  return result;
}
