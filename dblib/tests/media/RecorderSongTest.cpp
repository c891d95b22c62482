// The recorder's members of the song record: the QHSong upload document (xmllint and the jukebox's own
// reader), the MP3 export copy with its ID3v1 trailer (read back by mutagen and decoded by mpg123),
// media file sizes, genre arrays, compression names, and the album data's statistics.
#include <filesystem>
#include <fstream>
#include <functional>

#include "dblib/AlbumDb.h"
#include "dblib/QHDb.h"
#include "dblib/Storage.h"
#include "dblib/tests/media/AlbumDbFixture.h"
#include "dblib/tests/media/MediaTestBase.h"
#include "platform/dao/Dao.h"
#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {
namespace {

// Reads the whole host file as raw bytes, with no newline translation; a file that cannot be
// opened yields an empty string.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RecorderSongTest : public MediaTest {
 protected:
  // Registers the music volume as drive D under kMusicSerial, so songs carrying that volser
  // resolve their media under D:\Music\Songs; Out is where the export tests write their copies.
  void SetUp() override {
    MediaTest::SetUp();
    storage.ScanDrives();
    storage.AddVolume(kMusicSerial, "D", "MUSIC", "Music", 0, 0);
    std::filesystem::create_directories(Host("Music/Songs"));
    std::filesystem::create_directories(Host("Out"));
  }
  // The song name holds &, ', < and >, so every document and tag check below also checks escaping;
  // hip-hop is added as the primary genre (TRUE), not as a list entry.
  tSong Song(LONG id, char code) {
    tSong song;
    song.Attach(&db, &storage);
    song.SongID = id;
    song.SongCompression = code;
    song.SongVolser = kMusicSerial;
    song.SetSongName("Rock & Roll Ain't <Noise>");
    song.SetSongArtist("AC/DC");
    song.SetSongAlbumName("Live");
    song.SetSongComments("from the vault");
    COleDateTime day;
    day.SetDate(1992, 10, 27);
    song.SetSongDate(day);
    song.SetSongCdTrack(7);
    song.AddGenre("hip-hop", TRUE);
    return song;
  }
  // An MP3-in-WAV file as ffmpeg writes one (format tag 0x55).
  ::testing::AssertionResult MakeMp3InWav(const std::string& name) {
    // Encodes a two-second 440 Hz stereo tone at 128 kbit/s, which is roughly 32000 bytes of MP3
    // audio inside the WAV container.
    return qh::testing::ShellSucceeds("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -ar 44100 -c:a libmp3lame "
                   "-b:a 128k -f wav " + Quoted(Host(name)));
  }

  tQHDb db;
  tStorage storage{nullptr};
};

TEST_F(RecorderSongTest, SongDocumentIsOneLineInItsOrder) {
  tSong song = Song(42, '3');
  song.SetSongPath("Music\\Rock & Roll\\<best>.mp3");
  song.SetSongGUID("{0123ABCD-00EF-A1B2-0123-456789ABCDEF}");
  song.SetSongLength("03:25.500");
  song.SetSongCDDB(0x00ABCDEF);
  song.AddGenre("Rock", FALSE);
  song.AddGenre("Pop", FALSE);
  CString xml;
  ASSERT_EQ(0, song.WriteSongXml(xml));
  const std::string text = xml.str();
  // find returning 0 means the document starts with the declaration and the first fields follow in
  // exactly this order.
  EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><QHSong Version=\"4.0\"><SongID>42</SongID>"
                          "<SongName>Rock &amp; Roll Ain't &lt;Noise&gt;</SongName><SongArtist>AC/DC</SongArtist>"));
  EXPECT_NE(std::string::npos, text.find("<SongDate>1992-10-27</SongDate>"));
  // The CDDB id 0x00ABCDEF is written as eight uppercase hex digits, leading zeros kept.
  EXPECT_NE(std::string::npos, text.find("<SongCDDB>00ABCDEF</SongCDDB><SongCompression>3</SongCompression>"));
  EXPECT_NE(std::string::npos, text.find("<OriginalPath>Music\\Rock &amp; Roll\\&lt;best&gt;.mp3</OriginalPath>"));
  EXPECT_NE(std::string::npos, text.find("<OriginalVolser>0D15C0DE</OriginalVolser>"));
  EXPECT_NE(std::string::npos,
            text.find("<SongPrimaryGenre>hip-hop</SongPrimaryGenre><GenreList><SongGenre>Rock</SongGenre>"
                      "<SongGenre>Pop</SongGenre></GenreList></QHSong>"));
  // No newline anywhere means the whole document is a single line.
  EXPECT_EQ(std::string::npos, text.find('\n'));

  tSong plain = Song(43, 'R');
  // xml still holds the previous document, so finding no GenreList here shows that WriteSongXml
  // replaces the string rather than appending to it.
  ASSERT_EQ(0, plain.WriteSongXml(xml));
  EXPECT_EQ(std::string::npos, xml.str().find("GenreList")) << "no genres, no list";
  tSong unsaved;
  // A song that was never attached and has no id is refused with -1.
  EXPECT_EQ(-1, unsaved.WriteSongXml(xml));
}

TEST_F(RecorderSongTest, SongDocumentIsWellFormedAndReadBackByTheJukeboxReader) {
  SKIP_WITHOUT("xmllint");
  tSong song = Song(5, '3');
  // The byte 0xE9 and the control byte 0x01 are both in the path; xmllint only passes if the
  // iso-8859-1 document carries them in a form XML accepts.
  song.SetSongPath(CString("Rock & Roll\\Caf\xE9\x01.mp3"));
  song.SetSongLabel("\"Q\" & <A>");
  CString xml;
  ASSERT_EQ(0, song.WriteSongXml(xml));
  Write("song.xml", xml.str());
  EXPECT_TRUE(qh::testing::ShellSucceeds("xmllint --noout --nonet " + Quoted(Host("song.xml")))) << xml.str();
  tSong back;
  ASSERT_EQ(0, back.FromSongXml(OnD("song.xml")));
  EXPECT_EQ(song.SongName, back.SongName);
  EXPECT_EQ(song.SongLabel, back.SongLabel);
  EXPECT_EQ("hip-hop", back.SongPrimaryGenre.str());
  EXPECT_EQ(7, back.SongCdTrack);
}

TEST_F(RecorderSongTest, ExportCopyCarriesTheMp3DataAndAnId3v1Tag) {
  SKIP_WITHOUT("ffmpeg", "python3", "mpg123");
  ASSERT_TRUE(MakeMp3InWav("Music/Songs/Song0000000009.wav"));
  tSong song = Song(9, 'M');
  // Exporting twice to the same base name must not overwrite: the second copy gets a 1 appended,
  // AC_DC1.mp3.
  ASSERT_EQ(0, song.ExportMp3Copy("D:\\Out\\AC_DC"));
  ASSERT_EQ(0, song.ExportMp3Copy("D:\\Out\\AC_DC"));
  ASSERT_TRUE(std::filesystem::exists(Host("Out/AC_DC.mp3")));
  ASSERT_TRUE(std::filesystem::exists(Host("Out/AC_DC1.mp3")));
  // The system's Python carries the distribution's mutagen (a user's own Python may not).
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // Prints the ID3 title, artist, album, date, track and genre joined by |; the expected line
  // shows the date cut to its year and hip-hop written in the tag's own spelling.
  std::string tags = Capture(python + " -c \"import mutagen.mp3,sys; t=mutagen.mp3.MP3(sys.argv[1]).tags; "
                             "print('|'.join(str(t[k]) for k in ('TIT2','TPE1','TALB','TDRC','TRCK','TCON')))\" " +
                             Quoted(Host("Out/AC_DC.mp3")));
  EXPECT_EQ("Rock & Roll Ain't <Noise>|AC/DC|Live|1992|7|Hip-Hop", tags);
  EXPECT_TRUE(qh::testing::ShellSucceeds("mpg123 -q -t " + Quoted(Host("Out/AC_DC.mp3"))));
  std::string copy = ReadHost(Host("Out/AC_DC.mp3"));
  ASSERT_GT(copy.size(), 128u);
  // The last 128 bytes are the ID3v1 trailer, starting with TAG; its final byte, at offset 127, is
  // the genre index.
  EXPECT_EQ("TAG", copy.substr(copy.size() - 128, 3));
  EXPECT_EQ(7, copy[copy.size() - 128 + 127]) << "Hip-Hop is genre 7";
}

TEST_F(RecorderSongTest, ExportRefusesWhatIsNoMp3InWav) {
  // Format tag 1 is PCM, so the export refuses with -3 and creates no file; a song whose media
  // file is absent gets -2 instead.
  Write("Music/Songs/Song0000000001.wav",
        BuildWav({{"fmt ", FormatChunkData(1, 2, 44100, 176400, 4, 16), {}}, {"data", std::string(4000, '\0'), {}}}));
  tSong pcm = Song(1, ' ');
  EXPECT_EQ(-3, pcm.ExportMp3Copy("D:\\Out\\pcm"));
  EXPECT_FALSE(std::filesystem::exists(Host("Out/pcm.mp3")));
  tSong missing = Song(2, 'M');
  EXPECT_EQ(-2, missing.ExportMp3Copy("D:\\Out\\missing"));
}

TEST_F(RecorderSongTest, ShortAndTruncatedDataChunksAreCopiedAsFarAsTheyGo) {
  // These cases use format tag 0x55 with block align 1 and 0 bits per sample, so the chunk sizes
  // alone drive the copy.
  const std::string format = FormatChunkData(0x55, 2, 44100, 16000, 1, 0);
  struct Case {
    const char* name;
    std::string data;
    std::optional<uint32_t> declared;
    size_t expectedSize;
  } cases[] = {
      {"short", std::string(50, 'x'), {}, 50 + 128},
      {"truncated", std::string(1000, 'y'), 100000u, 1000 + 128},
      {"tagged", std::string(300, 'z') + Id3v1Trailer("t", "a", "b", "2001", "c", 1, 2), {}, 300 + 128},
  };
  LONG id = 20;
  for (const Case& c : cases) {
    CString file;
    // %010d zero-pads the id, so id 20 gives Song0000000020.wav.
    file.Format("Music/Songs/Song%010d.wav", static_cast<int>(id));
    Write(file.str(), BuildWav({{"fmt ", format, {}}, {"data", c.data, c.declared}}));
    tSong song = Song(id++, 'M');
    CString base = CString("D:\\Out\\") + c.name;
    ASSERT_EQ(0, song.ExportMp3Copy(base)) << c.name;
    EXPECT_EQ(c.expectedSize, std::filesystem::file_size(Host(std::string("Out/") + c.name + ".mp3"))) << c.name;
  }
}

// Where the first chunk of this id begins in a RIFF WAVE file's bytes; npos when there is none.
size_t ChunkAt(const std::string& bytes, const char* id) {
  // Scanning starts at 12, past "RIFF", the size field and "WAVE"; it stops when fewer than 8
  // bytes remain for a chunk header.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    if (bytes.compare(at, 4, id) == 0) return at;
    // Each byte is cast through unsigned char first, so bytes of 0x80 and above do not sign-extend
    // into the size.
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 4 + i])); };
    const uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    // Chunk sizes are little-endian and odd sizes are padded by one byte: a size of 17 advances by
    // 8 + 17 + 1 = 26.
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return std::string::npos;
}

// The copy of an MP3-in-WAV song is the audio the song scan times and the players play, in ffmpeg's
// files with the chunks other writers add: the first format chunk decides (a song whose first is PCM is
// no MP3 to copy), and the audio is the first data chunk that holds anything.
TEST_F(RecorderSongTest, ExportCopiesTheAudioTheScanFinds) {
  SKIP_WITHOUT("ffmpeg");
  // A complete PCM format chunk: its id, the length 16 and the 16-byte body.
  const std::string pcmFormat = "fmt " + Le32(16) + FormatChunkData(1, 2, 44100, 176400, 4, 16);
  // Builds a patch that inserts the chunk before the first chunk with that id; it returns false
  // when that id is absent, so the ASSERT at the patch call catches a case that patched nothing.
  const auto before = [](const char* id, std::string chunk) {
    return [id, chunk](std::string& bytes) {
      const size_t at = ChunkAt(bytes, id);
      if (at != std::string::npos) bytes.insert(at, chunk);
      return at != std::string::npos;
    };
  };
  // appended("") leaves ffmpeg's bytes untouched, which is the baseline case.
  const auto appended = [](std::string chunk) {
    return [chunk](std::string& bytes) {
      bytes += chunk;
      return true;
    };
  };
  struct Case {
    const char* name;
    std::function<bool(std::string&)> patch;
    char scanCode;  // what the scan makes of the file: 'M' when it is an MP3 to copy
  } cases[] = {
      {"as_ffmpeg_writes_it", appended(""), 'M'},
      {"second_format_after_data", appended(pcmFormat), 'M'},
      {"second_format_before_data", before("data", pcmFormat), 'M'},
      {"mp3_format_after_a_pcm_one", before("fmt ", pcmFormat), ' '},
      {"empty_data_chunk_first", before("data", "data" + Le32(0)), 'M'},
      {"second_data_chunk_after_the_audio", appended("data" + Le32(4000) + std::string(4000, 'x')), 'M'},
  };
  ASSERT_TRUE(MakeMp3InWav("made.wav"));
  const std::string made = ReadHost(Host("made.wav"));
  LONG id = 30;
  for (const Case& c : cases) {
    CString file;
    file.Format("Music/Songs/Song%010d.wav", static_cast<int>(id));
    std::string bytes = made;
    ASSERT_TRUE(c.patch(bytes)) << c.name;
    // After a patch the RIFF size at offset 4 is rewritten as the total length minus 8, so the
    // header matches the grown file.
    bytes.replace(4, 4, Le32(static_cast<uint32_t>(bytes.size() - 8)));
    Write(file.str(), bytes);

    tSong scanned;
    ASSERT_EQ(0, scanned.ScanWavFile(OnD(file.str()), FALSE)) << c.name;
    EXPECT_EQ(c.scanCode, scanned.SongCompression) << c.name;
    tSong song = Song(id++, scanned.SongCompression);
    const std::string copy = std::string("Out/") + c.name + ".mp3";
    // A non-'M' scan means the first format chunk was PCM, and the export must refuse with -3 and
    // leave no file.
    if (scanned.SongCompression != 'M') {
      EXPECT_EQ(-3, song.ExportMp3Copy(CString("D:\\Out\\") + c.name)) << c.name;
      EXPECT_FALSE(std::filesystem::exists(Host(copy))) << c.name;
      continue;
    }
    const int exported = song.ExportMp3Copy(CString("D:\\Out\\") + c.name);
    EXPECT_EQ(0, exported) << c.name;
    if (exported != 0) continue;
    // The expected audio is exactly the range the scan reported, so the copy is checked against
    // the scan and not against a fixed offset.
    const std::string audio = bytes.substr(static_cast<size_t>(scanned.DataOffset), static_cast<size_t>(scanned.DataBytes));
    // More than 10000 bytes rules out the scan having settled on the empty data chunk, since the
    // real audio is about 32000 bytes.
    ASSERT_GT(audio.size(), 10000u) << c.name;
    const std::string copied = ReadHost(Host(copy));
    EXPECT_EQ(audio.size() + 128, copied.size()) << c.name << ": the scan's audio and a tag";
    // On a size mismatch the byte comparison is skipped, because comparing past the copy's end
    // would only add noise to the failure.
    if (copied.size() != audio.size() + 128) continue;
    EXPECT_TRUE(copied.compare(0, audio.size(), audio) == 0) << c.name;
    EXPECT_EQ("TAG", copied.substr(audio.size(), 3)) << c.name;
  }
}

TEST_F(RecorderSongTest, GenreIndexOfTheTagIgnoresCaseAndDefaultsToOther) {
  tSong song = Song(1, 'M');
  // hip-hop matches list entry 7 regardless of case; an unknown primary genre falls back to 12.
  EXPECT_EQ(7, song.GetPrimaryGenreIndex());
  song.AddGenre("Not A Genre", TRUE);
  EXPECT_EQ(12, song.GetPrimaryGenreIndex());
}

TEST_F(RecorderSongTest, MediaFileSizeAndGenreArrays) {
  // Size comes from Song0000000003.mp3 for code 'R'; a missing file gives -2 and a song with no id
  // gives -1.
  Write("Music/Songs/Song0000000003.mp3", std::string(12345, 'm'));
  tSong song = Song(3, 'R');
  EXPECT_EQ(12345, song.GetMediaFileSize());
  tSong absent = Song(4, 'R');
  EXPECT_EQ(-2, absent.GetMediaFileSize());
  tSong unsaved;
  EXPECT_EQ(-1, unsaved.GetMediaFileSize());

  CStringArray genres;
  genres.Add("stale");
  // GetGenres clears the array first, so "stale" disappears; the primary genre is not part of this
  // list, so the count is 0.
  EXPECT_EQ(0, song.GetGenres(genres));
  EXPECT_EQ(0, genres.GetSize());
  genres.Add("Rock");
  genres.Add("Pop");
  EXPECT_EQ(2, song.SetGenres(genres));
  CStringArray back;
  EXPECT_EQ(2, song.GetGenres(back));
  EXPECT_EQ("Pop", back[1].str());
}

TEST_F(RecorderSongTest, CompressionNames) {
  const std::pair<char, const char*> names[] = {{'A', "ADPCM"},      {' ', "WAV (PCM)"},     {'M', "MP3"},
                                                {'R', "Native MP3"}, {'3', "Unmanaged MP3"}, {'V', "Unmanaged WAV (PCM)"},
                                                {'?', "*UNKNOWN*"}};
  // '?' stands for any code without a name and must map to *UNKNOWN*.
  for (auto [code, name] : names) {
    tSong song;
    song.SongCompression = code;
    EXPECT_EQ(name, CompressionTypeName(song).str()) << code;
  }
}

TEST(AlbumStatisticsTest, CountsIndexesAndLoadDate) {
  qh::testing::TestSandbox sandbox;
  std::filesystem::create_directories(sandbox.HostPath("C/Quaverhouse"));
  const CString path = "C:\\Quaverhouse\\vezevavov.fdb";
  CreateAlbumDatabase(path);
  {
    // The LoadDate parameter is written straight through DAO, so the test checks only how tQHFRDb
    // reads it back.
    CDaoDatabase writer;
    writer.Open(path, TRUE, FALSE, "");
    writer.Execute("Insert Into QuavParms (ParmName, ParmValue) Values ('LoadDate', '2025-03-14')", dbFailOnError);
    writer.Close();
  }
  tQHFRDb albums;
  LONG tracks = -9;
  // Before Open the object has no database: counts return -1, tracks is left for later checks, and
  // the load date is invalid.
  EXPECT_EQ(-1, albums.GetRecordCounts(tracks));
  EXPECT_EQ(COleDateTime::invalid, albums.GetLoadDate().GetStatus());
  ASSERT_EQ(1, albums.Open(path, TRUE, TRUE));
  EXPECT_EQ(4, albums.GetRecordCounts(tracks));
  EXPECT_GT(tracks, 0);
  LONG trackIndexes = 0;
  EXPECT_GE(albums.GetIndexCounts(trackIndexes), 1);
  EXPECT_GE(trackIndexes, 1);
  // A date-only parameter is read back as midnight of that day.
  EXPECT_EQ("2025-03-14 00:00:00", albums.GetLoadDate().Format("%Y-%m-%d %H:%M:%S").str());
}

}  // namespace
}  // namespace qh::dblib::media_testing
