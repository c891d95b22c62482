// The song database library beside SQLite used directly, on one generated library of songs with
// genres and playlists. Each pair of benchmarks does the same work; the direct one is the limit the
// library is measured against.
//
//   qh_dblib_bench [--benchmark_filter=...]      QH_BENCH_SONGS=100000 (default) sets the library size
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "dblib/DefaultGenres.h"
#include "dblib/QHDb.h"
#include "dblib/Song.h"
#include "dblib/SongDbSchema.h"
#include "dblib/TextUtil.h"
#include "platform/dao/DaoException.h"

namespace {

// Sizes of the generated library. Artists and albums cycle through these counts by song index, so
// song 2005 gets artist 5 and album 2005, and every playlist holds kPlaylistLength entries.
constexpr int kArtists = 2000;
constexpr int kAlbums = 10000;
constexpr int kPlaylists = 100;
constexpr int kPlaylistLength = 100;

// Reads the variable again on every call and falls back to 100000 only when it is unset. A
// non-numeric value gives atoi's 0.
int SongCount() {
  const char* text = std::getenv("QH_BENCH_SONGS");
  return text != nullptr ? std::atoi(text) : 100000;
}

// The generated library: song i (0-based) gets id i + 1.
struct GeneratedSong {
  std::string name, artist, album, guid, primaryGenre, furtherGenre;
};

// Builds song i from its index alone, so the library path and the direct path insert the same
// rows. For example, i = 1 gives "Song 007919", artist 1 with first letter 'A' + 7 = 'H' ("Hrtist
// 0001"), "Album 00001" and GUID "{00000001-0000-4000-8000-00000000000D}". Only artists with
// artist * 7 % 26 == 1 (15, 41, ...) start with 'B', which the artist queries below select.
GeneratedSong Generate(int i) {
  GeneratedSong song;
  char text[64];
  std::snprintf(text, sizeof text, "Song %06d", (i * 7919) % 1000003);
  song.name = text;
  int artist = i % kArtists;
  std::snprintf(text, sizeof text, "%crtist %04d", 'A' + (artist * 7) % 26, artist);
  song.artist = text;
  std::snprintf(text, sizeof text, "Album %05d", i % kAlbums);
  song.album = text;
  std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012X}", i, i * 13);
  song.guid = text;
  song.primaryGenre = kDefaultGenres[i % 40];
  // Only every third song gets a further genre, taken from the whole default list. The primary
  // genre comes from the first 40 entries. For i = 0 the further genre is index 41 %
  // kDefaultGenreCount.
  if (i % 3 == 0) song.furtherGenre = kDefaultGenres[(i * 3 + 41) % kDefaultGenreCount];
  return song;
}

std::string WorkFolder() {
  // The folder is created on the first call only, and mkdtemp failing throws. The static then
  // hands the same path to every database and to the removal at the end of main.
  static std::string folder = [] {
    char pattern[] = "/tmp/qh-dblib-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    return std::string(pattern);
  }();
  return folder;
}

// Removes any earlier file of that name before creating the schema, so every call yields an empty
// database with the song tables.
std::string NewDatabase(const std::string& name) {
  std::string path = WorkFolder() + "/" + name;
  std::filesystem::remove(path);
  CreateSongDatabase(path.c_str());
  return path;
}

// The second field of statm is the resident set in pages, converted to kilobytes with the page
// size. For example, 5000 pages of 4096 bytes give 20000 KB. If the read fails, both values stay
// 0.
long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Any result other than the expected one throws with the connection's error text. Run expects
// SQLITE_DONE rather than SQLITE_OK.
void Check(int rc, sqlite3* db, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

// Owns one prepared statement. It is prepared in the constructor (throwing on failure) and
// finalized in the destructor. Callers bind by index and either Run it to completion or step it
// themselves through operator*.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : m_db(db) { Check(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), db); }
  ~Statement() { sqlite3_finalize(m_statement); }
  sqlite3_stmt* operator*() const { return m_statement; }
  void Text(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding stays valid after the caller's
    // string is gone.
    sqlite3_bind_text(m_statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Int(int index, long value) { sqlite3_bind_int64(m_statement, index, value); }
  void Run() {
    Check(sqlite3_step(m_statement), m_db, SQLITE_DONE);
    // The reset lets the same statement run again. Bindings survive a reset, so a parameter that
    // is not rebound keeps its last value.
    sqlite3_reset(m_statement);
  }

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_statement = nullptr;
};

sqlite3* OpenDirect(const std::string& path) {
  sqlite3* db = nullptr;
  // No create flag is passed, so the file must already exist with its schema, as NewDatabase makes
  // it.
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
  return db;
}

// Adds the songs (rows of Songs and SongGenre) in one transaction with prepared statements.
void AddDirect(sqlite3* db, int count) {
  // All inserts share one transaction. Without it, SQLite would commit each row on its own.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  Statement song(db,
                 "INSERT INTO Songs (SongID, SongName, SongArtist, SongAlbumName, SongRecordDate, SongCompression, "
                 "SongUncompressed, SongGUID, SongPlayCount, SongVolser, SongCDDB, SongCdTrack) "
                 "VALUES (?1, ?2, ?3, ?4, 45000.5, ' ', 0, ?5, 0, 0, 0, 0)");
  Statement genre(db, "INSERT INTO SongGenre (SongID, SongGenre, PrimaryGenre) VALUES (?1, ?2, ?3)");
  for (int i = 0; i < count; ++i) {
    GeneratedSong generated = Generate(i);
    song.Int(1, i + 1);
    song.Text(2, generated.name);
    song.Text(3, generated.artist);
    song.Text(4, generated.album);
    song.Text(5, generated.guid);
    song.Run();
    genre.Int(1, i + 1);
    genre.Text(2, generated.primaryGenre);
    // The primary genre row gets PrimaryGenre -1, and a further genre gets 0 below.
    genre.Int(3, -1);
    genre.Run();
    // A further genre equal to the primary one is skipped, so a song never gets two SongGenre rows
    // for the same genre.
    if (!generated.furtherGenre.empty() && generated.furtherGenre != generated.primaryGenre) {
      genre.Text(2, generated.furtherGenre);
      genre.Int(3, 0);
      genre.Run();
    }
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

void AddPlaylistsDirect(sqlite3* db, int songs) {
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  Statement header(db, "INSERT INTO Playlist (PlaylistName, PlaylistDate, CurrentSeqNum) VALUES (?1, 45000.0, 1)");
  Statement detail(db, "INSERT INTO PlaylistDetail (PlaylistName, PlaylistSequenceNum, SongID) VALUES (?1, ?2, ?3)");
  for (int p = 0; p < kPlaylists; ++p) {
    std::string name = "Playlist " + std::to_string(p);
    header.Text(1, name);
    header.Run();
    for (int s = 0; s < kPlaylistLength; ++s) {
      detail.Text(1, name);
      detail.Int(2, s + 1);
      // Scatters the playlist entries over the whole library, always within 1..songs. For example,
      // p = 1 and s = 2 with 100000 songs give 1 + (977 + 262) % 100000 = 1240.
      detail.Int(3, 1 + (p * 977 + s * 131) % songs);
      detail.Run();
    }
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// The library the query benchmarks read, built once.
const std::string& QueryLibrary() {
  // Built on the first use by any query benchmark, using the direct inserts. The connection is
  // closed before the library or direct handles open the same file, so both sides read identical
  // data.
  static std::string path = [] {
    std::string file = NewDatabase("query.qhd");
    sqlite3* db = OpenDirect(file);
    AddDirect(db, SongCount());
    AddPlaylistsDirect(db, SongCount());
    sqlite3_close(db);
    return file;
  }();
  return path;
}

tQHDb& LibraryDb() {
  // Opened once and kept for the whole run, so no query benchmark times the opening. Open must
  // return 1.
  static tQHDb* db = [] {
    auto* opened = new tQHDb();
    if (opened->Open(QueryLibrary().c_str(), FALSE, FALSE) != 1) throw std::runtime_error("cannot open the library");
    return opened;
  }();
  return *db;
}

sqlite3* DirectDb() {
  // One direct connection, shared by every direct query benchmark.
  static sqlite3* db = OpenDirect(QueryLibrary());
  return db;
}

// Items give the per-second rate. The resident size is sampled once, after the timing loop.
void Rate(benchmark::State& state, long items) {
  state.SetItemsProcessed(items);
  state.counters["rss_kb"] = static_cast<double>(ResidentKilobytes());
}

// ---- Adding the library in one transaction ---------------------------------------------------------

void BM_AddSongs_Library(benchmark::State& state) {
  const int count = SongCount();
  for (auto _ : state) {
    // Creating and opening a fresh database falls outside the timing, which covers only the adds
    // and the commit.
    state.PauseTiming();
    std::string file = NewDatabase("added.qhd");
    tQHDb db;
    if (db.Open(file.c_str(), TRUE, FALSE) != 1) state.SkipWithError("open failed");
    state.ResumeTiming();
    db.BeginTrans();
    for (int i = 0; i < count; ++i) {
      GeneratedSong generated = Generate(i);
      tSong song;
      song.SetSongName(generated.name.c_str());
      song.SetSongArtist(generated.artist.c_str());
      song.SetSongAlbumName(generated.album.c_str());
      song.SetSongCompression(' ');
      song.AddGenre(generated.primaryGenre.c_str(), TRUE);
      if (!generated.furtherGenre.empty()) song.AddGenre(generated.furtherGenre.c_str(), FALSE);
      // In an empty database the new song's id should be i + 1, matching the generated numbering.
      // Any other return stops the loop and reports the library's last error.
      if (db.AddSong(&song) != i + 1) {
        CString text;
        db.GetLastError(text);
        state.SkipWithError(text);
        break;
      }
    }
    if (db.CommitTrans() != 1) state.SkipWithError("commit failed");
  }
  // kIsRate divides the song count by the measured time, giving songs per second for the single
  // iteration.
  state.counters["songs_per_s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
  Rate(state, count);
}
// A single iteration, because each iteration builds a whole library; wall-clock time is reported.
BENCHMARK(BM_AddSongs_Library)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddSongs_DirectSqlite(benchmark::State& state) {
  const int count = SongCount();
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = NewDatabase("direct.qhd");
    sqlite3* db = OpenDirect(file);
    state.ResumeTiming();
    AddDirect(db, count);
    sqlite3_close(db);
  }
  state.counters["songs_per_s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
  Rate(state, count);
}
BENCHMARK(BM_AddSongs_DirectSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Song list by an artist Like pattern, with each song's genres ------------------------------------

const char kArtistClause[] = "Where A.SongArtist Like 'B*' Order by A.SongName";
// The same rows with a range on the artist index beside the Like: what the library would give if the
// database layer turned a pattern's literal prefix into an index range.
const char kArtistRangeClause[] =
    "Where A.SongArtist >= 'B' And A.SongArtist < 'C' And A.SongArtist Like 'B*' Order by A.SongName";

void BM_SongListByArtist_Library(benchmark::State& state) {
  tQHDb& db = LibraryDb();
  // Argument 0 uses the pattern alone, and argument 1 adds the artist range from
  // kArtistRangeClause.
  const char* clause = state.range(0) == 0 ? kArtistClause : kArtistRangeClause;
  long rows = 0;
  long growth = 0;
  for (auto _ : state) {
    // Compares the resident size around one open, read and close, and keeps the largest growth
    // over all iterations.
    long before = ResidentKilobytes();
    if (db.OpenSongList(clause) != 1) state.SkipWithError("open failed");
    tSong song;
    while (db.NextSong(&song) > 0) ++rows;
    growth = std::max(growth, ResidentKilobytes() - before);
    db.CloseSongList();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
  Rate(state, rows);
}
BENCHMARK(BM_SongListByArtist_Library)->ArgName("prefix_range")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SongListByArtist_DirectSqlite(benchmark::State& state) {
  sqlite3* db = DirectDb();
  long rows = 0;
  // Prepared once and reset per song, so each listed song costs one genre lookup, as the library's
  // list does.
  Statement genres(db, "SELECT SongGenre, PrimaryGenre, SongID FROM SongGenre WHERE SongID = ?1");
  for (auto _ : state) {
    // Prepared anew in each iteration, so preparing the statement is part of the timed work.
    Statement list(db,
                   "SELECT A.SongID, A.SongName, A.SongArtist, A.SongAlbumName, A.SongLabel, A.SongDate, "
                   "A.SongRecordDate, A.SongBPM, A.SongBPMAccuracy, A.SongAttributes, A.SongLength, A.SongCdTrack, "
                   "A.SongCDDB, A.SongCompression, A.SongUncompressed, A.SongComments, A.SongInventoryCode, "
                   "A.SongSource, A.SongRotationCode, A.SongPath, A.SongVolser, A.SongGUID, A.SongPlayCount "
                   "FROM Songs A WHERE A.SongArtist LIKE 'B%' ORDER BY A.SongName");
    while (sqlite3_step(*list) == SQLITE_ROW) {
      tSong song;  // the same record the library fills
      song.SongID = sqlite3_column_int(*list, 0);
      song.SongName = reinterpret_cast<const char*>(sqlite3_column_text(*list, 1));
      song.SongArtist = reinterpret_cast<const char*>(sqlite3_column_text(*list, 2));
      song.SongAlbumName = reinterpret_cast<const char*>(sqlite3_column_text(*list, 3));
      song.SongGUID = reinterpret_cast<const char*>(sqlite3_column_text(*list, 21));
      // Binding the song's id and stepping gives one row per SongGenre entry. The reset lets the
      // next song rebind.
      sqlite3_bind_int(*genres, 1, song.SongID);
      while (sqlite3_step(*genres) == SQLITE_ROW)
        song.AddGenre(reinterpret_cast<const char*>(sqlite3_column_text(*genres, 0)), sqlite3_column_int(*genres, 1));
      sqlite3_reset(*genres);
      ++rows;
    }
  }
  Rate(state, rows);
}
BENCHMARK(BM_SongListByArtist_DirectSqlite)->Unit(benchmark::kMillisecond);

// ---- Grouped counts: artists (mode 2), albums (mode 4), genres (mode 0) ----------------------------

void BM_CategoryCounts_Library(benchmark::State& state) {
  tQHDb& db = LibraryDb();
  const int mode = static_cast<int>(state.range(0));
  long rows = 0;
  for (auto _ : state) {
    // Opening counts as failed only when the result is below 1. The mode selects the grouping, as
    // the section heading lists.
    if (db.OpenCategoryCounts(mode, "@") < 1) state.SkipWithError("open failed");
    CString name;
    LONG count = 0;
    while (db.NextCategoryCount(name, count) == 1) ++rows;
    db.CloseCategoryCounts();
  }
  Rate(state, rows);
}
BENCHMARK(BM_CategoryCounts_Library)->ArgName("mode")->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CategoryCounts_DirectSqlite(benchmark::State& state) {
  sqlite3* db = DirectDb();
  // Mode 2 groups by artist and mode 4 by album; any other mode groups SongGenre by genre.
  const char* sql = state.range(0) == 2   ? "SELECT SongArtist, Count(*) FROM Songs GROUP BY SongArtist ORDER BY SongArtist"
                    : state.range(0) == 4 ? "SELECT SongAlbumName, Count(*) FROM Songs GROUP BY SongAlbumName ORDER BY SongAlbumName"
                                          : "SELECT SongGenre, Count(*) FROM SongGenre GROUP BY SongGenre ORDER BY SongGenre";
  long rows = 0;
  for (auto _ : state) {
    Statement counts(db, sql);
    // The library counts the rows before handing them out; so does this.
    std::vector<std::pair<std::string, long>> groups;
    while (sqlite3_step(*counts) == SQLITE_ROW)
      groups.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(*counts, 0)), sqlite3_column_int(*counts, 1));
    // The count comes from the collected groups, so every row is materialized, as the library's
    // count requires.
    rows += static_cast<long>(groups.size());
  }
  Rate(state, rows);
}
BENCHMARK(BM_CategoryCounts_DirectSqlite)->ArgName("mode")->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

// ---- Playlist reader: every playlist's songs in sequence order ---------------------------------------

void BM_PlaylistReader_Library(benchmark::State& state) {
  tQHDb& db = LibraryDb();
  long rows = 0;
  for (auto _ : state) {
    // Each iteration reads all kPlaylists playlists of kPlaylistLength entries, adding 10000 rows
    // with the defaults.
    for (int p = 0; p < kPlaylists; ++p) {
      std::string name = "Playlist " + std::to_string(p);
      if (db.OpenPlaylistSongs(name.c_str()) != 1) state.SkipWithError("open failed");
      LONG id = 0;
      SHORT sequence = 0;
      while (db.NextPlaylistSong(id, sequence) == 1) ++rows;
      db.ClosePlaylistSongs();
    }
  }
  Rate(state, rows);
}
BENCHMARK(BM_PlaylistReader_Library)->Unit(benchmark::kMillisecond);

void BM_PlaylistReader_DirectSqlite(benchmark::State& state) {
  sqlite3* db = DirectDb();
  long rows = 0;
  // Prepared once outside the loop and rebound per playlist. The reset after each playlist allows
  // the next binding.
  Statement songs(db,
                  "SELECT SongID, PlaylistSequenceNum FROM PlaylistDetail WHERE PlaylistName = ?1 ORDER BY "
                  "PlaylistSequenceNum");
  for (auto _ : state) {
    for (int p = 0; p < kPlaylists; ++p) {
      std::string name = "Playlist " + std::to_string(p);
      songs.Text(1, name);
      while (sqlite3_step(*songs) == SQLITE_ROW) {
        // Keeps the column reads from being optimized away, so they are timed like the library's
        // reads.
        benchmark::DoNotOptimize(sqlite3_column_int(*songs, 0));
        benchmark::DoNotOptimize(sqlite3_column_int(*songs, 1));
        ++rows;
      }
      sqlite3_reset(*songs);
    }
  }
  Rate(state, rows);
}
BENCHMARK(BM_PlaylistReader_DirectSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Library errors arrive as thrown CDaoException pointers. They are reported, and the run ends
  // with status 1.
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (CDaoException* e) {
    // Index 0 loads the first error into m_pErrorInfo before its code and description are read.
    e->GetErrorInfo(0);
    std::fprintf(stderr, "database error %ld: %s\n", e->m_pErrorInfo->m_lErrorCode,
                 e->m_pErrorInfo->m_strDescription.GetString());
    // Delete releases the caught exception object.
    e->Delete();
    return 1;
  }
  benchmark::Shutdown();
  // Removes the temporary folder and every database built in it.
  std::filesystem::remove_all(WorkFolder());
  return 0;
}
