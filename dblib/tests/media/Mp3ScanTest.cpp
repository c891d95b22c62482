// The MP3 reader against files that lame and id3v2 write (compared with ffprobe), and against frames
// and tags built byte by byte.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include <gmock/gmock.h>

#include "dblib/ImportNotes.h"
#include "dblib/MediaFileReader.h"
#include "dblib/MediaScan.h"
#include "dblib/SongLength.h"
#include "dblib/tests/media/MediaTestBase.h"
#include "platform/core/testing/Mp3Fixtures.h"
#include "platform/core/testing/RunShell.h"

namespace qh::dblib::media_testing {
namespace {

class Mp3ScanTest : public MediaTest {
 protected:
  // A sine made by sox and encoded by lame with the given options.
  ::testing::AssertionResult Encode(const std::string& name, int rate, int channels, double seconds,
                                    const std::string& lameOptions) {
    std::string wav = Host(name + ".src.wav");
    return qh::testing::ShellSucceeds("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                      " -b 16 " + Quoted(wav) + " synth " + std::to_string(seconds) +
                                      " sine 440 && lame --quiet " + lameOptions + " " + Quoted(wav) + " " +
                                      Quoted(Host(name)));
  }
  // What ffprobe says of the file's first audio stream and of the whole file, by key ("sample_rate", ...).
  std::map<std::string, std::string> Probe(const std::string& name) {
    std::map<std::string, std::string> facts;
    std::string output = Capture("ffprobe -v error -select_streams a:0 -show_entries "
                                 "stream=sample_rate,channels,bit_rate:format=duration -of default=nw=1 " +
                                 Quoted(Host(name)));
    size_t start = 0;
    while (start < output.size()) {
      size_t end = output.find('\n', start);
      if (end == std::string::npos) end = output.size();
      std::string line = output.substr(start, end - start);
      size_t equals = line.find('=');
      if (equals != std::string::npos) facts[line.substr(0, equals)] = line.substr(equals + 1);
      start = end + 1;
    }
    return facts;
  }
};

const std::string kFrameHeader = Mp3FrameHeader();

// ---- Files written by lame, compared with ffprobe ----

struct LameCase {
  const char* name;
  int rate;
  int channels;
  const char* options;
  LONG expectedBitRate;    // 0 for VBR, whose first frame says little about the whole
  LONG expectedVersion;
  LONG expectedChannelMode;
};

class LameMp3Test : public Mp3ScanTest, public ::testing::WithParamInterface<LameCase> {};

// The length is the frames' (which the encoder's header frame counts), whatever their bit rates: the
// file as ffprobe times it, less the encoder's delay and padding, which the header frame names.
TEST_P(LameMp3Test, FormatAndLengthAgreeWithFfprobe) {
  SKIP_WITHOUT("sox", "lame", "ffprobe");
  const LameCase& c = GetParam();
  std::string file = std::string(c.name) + ".mp3";
  ASSERT_TRUE(Encode(file, c.rate, c.channels, 9.04, c.options));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD(file), TRUE));
  EXPECT_TRUE(song.MediaInfoRead);
  std::map<std::string, std::string> probe = Probe(file);
  EXPECT_EQ(std::atoi(probe["sample_rate"].c_str()), song.MpegSampleRate);
  EXPECT_EQ(c.expectedVersion, song.MpegVersion);
  EXPECT_EQ(c.expectedChannelMode, song.MpegChannelMode);
  EXPECT_EQ(c.channels, std::atoi(probe["channels"].c_str()));
  double probeMs = std::atof(probe["duration"].c_str()) * 1000.0;
  EXPECT_NEAR(probeMs, song.SongLengthMS, 80.0);
  EXPECT_NEAR(9040.0, song.SongLengthMS, 80.0);
  EXPECT_EQ(FormatSongLength(song.SongLengthMS), song.SongLength);
  if (c.expectedBitRate == 0) {
    EXPECT_GE(song.BitRate, 56000);
    return;
  }
  EXPECT_EQ(c.expectedBitRate, song.BitRate);
  EXPECT_EQ(c.expectedBitRate, std::atol(probe["bit_rate"].c_str()));
}

INSTANTIATE_TEST_SUITE_P(Files, LameMp3Test,
                         ::testing::Values(LameCase{"cbr128_stereo", 44100, 2, "-b 128 --cbr -m j", 128000, 3, 1},
                                           LameCase{"cbr192_stereo", 48000, 2, "-b 192 --cbr -m s", 192000, 3, 0},
                                           LameCase{"cbr64_mono_mpeg2", 22050, 1, "-b 64 --cbr -m m", 64000, 2, 3},
                                           LameCase{"vbr_stereo", 44100, 2, "-V 2 -m j", 0, 3, 1},
                                           LameCase{"vbr_mono", 32000, 1, "-V 4 -m m", 0, 3, 3},
                                           LameCase{"vbr_v4_id3v2", 44100, 2, "-V 4 --id3v2-only --tt Varied", 0, 3, 1}),
                         [](const ::testing::TestParamInfo<LameCase>& info) { return std::string(info.param.name); });

// Without the encoder's header frame (lame -t) nothing declares the frames: they are walked and
// counted, and the length is what a decoder plays (ffmpeg decodes it, soxi times the result).
TEST_F(Mp3ScanTest, VariableBitRateWithoutHeaderFrameIsTimedByItsFrames) {
  SKIP_WITHOUT("sox", "soxi", "lame", "ffmpeg");
  ASSERT_TRUE(Encode("bare.mp3", 44100, 2, 9.04, "-V 4 -t"));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("bare.mp3"), FALSE));
  ASSERT_TRUE(qh::testing::ShellSucceeds("ffmpeg -v error -y -i " + Quoted(Host("bare.mp3")) + " " + Quoted(Host("bare.wav"))));
  double playedMs = std::atof(Capture("soxi -D " + Quoted(Host("bare.wav"))).c_str()) * 1000.0;
  EXPECT_NEAR(playedMs, song.SongLengthMS, 60.0);
  EXPECT_EQ(0, song.DataOffset);
  EXPECT_EQ(static_cast<LONG>(qh::testing::ReadHostFile(Host("bare.mp3")).size()), song.DataBytes);
}

// Bytes that are no MP3 (noise of a seed), alone and behind one frame header that the first look at
// the file would take for the start of a stream.
TEST_F(Mp3ScanTest, NoiseIsRefusedWithItsReason) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string noise = qh::testing::SeededNoise(50000, seed);
    Write("noise.mp3", noise);
    tSong song;
    int result = song.ScanMp3File(OnD("noise.mp3"), TRUE);
    EXPECT_NE(0, result);
    EXPECT_FALSE(song.MediaInfoRead);
    EXPECT_FALSE(ScanRefusalReason(result, song, true).IsEmpty());

    Write("framed.mp3", kFrameHeader + noise);
    tSong framed;
    EXPECT_EQ(-9, framed.ScanMp3File(OnD("framed.mp3"), TRUE));
    EXPECT_FALSE(framed.MediaInfoRead);
    EXPECT_THAT(ScanRefusalReason(-9, framed, true).str(), ::testing::HasSubstr("no run of consistent MPEG audio frames"));
  }
}

TEST_F(Mp3ScanTest, LowBitRateIsRefused) {
  SKIP_WITHOUT("sox", "lame");
  ASSERT_TRUE(Encode("low.mp3", 44100, 1, 1.0, "-b 48 --cbr -m m"));
  tSong song;
  EXPECT_EQ(-5, song.ScanMp3File(OnD("low.mp3"), TRUE));
  EXPECT_EQ(48000, song.BitRate);
  EXPECT_FALSE(song.MediaInfoRead);
}

TEST_F(Mp3ScanTest, Id3v1TagsFromId3v2Tool) {
  SKIP_WITHOUT("sox", "lame", "id3v2");
  ASSERT_TRUE(Encode("tagged.mp3", 44100, 2, 1.0, "-b 128 --cbr"));
  ASSERT_TRUE(qh::testing::ShellSucceeds("id3v2 -1 -t ' Title ' -a 'The Artist' -A Album -y 1999 -c Comment -T 7 -g 17 " + Quoted(Host("tagged.mp3"))));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("tagged.mp3"), TRUE));
  EXPECT_EQ("Title", song.SongName.str());
  EXPECT_EQ("Artist", song.SongArtist.str());
  EXPECT_EQ("Album", song.SongAlbumName.str());
  EXPECT_EQ("Comment", song.SongComments.str());
  EXPECT_EQ(7, song.SongCdTrack);
  EXPECT_EQ("Rock", song.SongPrimaryGenre.str());
  EXPECT_EQ("1999-01-01 00:00:00", song.SongDate.Format("%Y-%m-%d %H:%M:%S").str());
  EXPECT_EQ("MP3 File", song.SongSource.str());
  EXPECT_EQ('3', song.SongCompression);
  EXPECT_EQ("tagged.mp3", song.SongPath.str());
  EXPECT_EQ(kMusicSerial, song.SongVolser);
  EXPECT_EQ(COleDateTime::valid, song.SongRecordDate.GetStatus());
  LONG fileBytes = static_cast<LONG>(qh::testing::ReadHostFile(Host("tagged.mp3")).size());
  EXPECT_EQ(fileBytes - 128 - song.DataOffset, song.DataBytes);
}

// The ID3v2 tag (here with 100 000 bytes of padding, as a picture would be) is not audio.
TEST_F(Mp3ScanTest, Id3v2TagIsNeitherAudioNorRead) {
  SKIP_WITHOUT("sox", "lame");
  ASSERT_TRUE(Encode("plain.mp3", 44100, 2, 2.0, "-b 128 --cbr --id3v1-only --tt Plain"));
  ASSERT_TRUE(Encode("big.mp3", 44100, 2, 2.0, "-b 128 --cbr --add-id3v2 --pad-id3v2-size 100000 --tt Big"));
  tSong plain, big;
  ASSERT_EQ(0, plain.ScanMp3File(OnD("plain.mp3"), FALSE));
  uint64_t before = tMediaFileReader::TotalBytesRead();
  ASSERT_EQ(0, big.ScanMp3File(OnD("big.mp3"), FALSE));
  EXPECT_LT(tMediaFileReader::TotalBytesRead() - before, 64u * 1024u);
  EXPECT_GT(big.DataOffset, 100000);
  EXPECT_EQ(plain.DataBytes, big.DataBytes);
  EXPECT_EQ(plain.SongLengthMS, big.SongLengthMS);
}

// A scan of a file of any layout (MPEG-1, MPEG-2 and MPEG-2.5, one and two channels, constant and
// variable bit rate) times it by its frames, reading each byte of the file about once: what a walk of
// every frame costs stays that of one read of the file.
TEST_F(Mp3ScanTest, AScanOfAnyLayoutCountsItsFramesReadingTheFileOnce) {
  SKIP_WITHOUT("sox", "lame");
  struct Layout {
    const char* file;
    int rate, channels;
    const char* lameOptions;
  };
  // lame picks a lower rate for a low bit rate unless told to keep it.
  const Layout layouts[] = {
      {"mpeg1_stereo_cbr.mp3", 44100, 2, "-b 128 --cbr --resample 44.1"},
      {"mpeg1_mono_cbr.mp3", 44100, 1, "-b 128 --cbr --resample 44.1"},
      {"mpeg2_stereo_cbr.mp3", 22050, 2, "-b 64 --cbr --resample 22.05"},
      {"mpeg2_mono_cbr.mp3", 22050, 1, "-b 64 --cbr --resample 22.05"},
      {"mpeg25_mono_cbr.mp3", 11025, 1, "-b 64 --cbr --resample 11.025"},
      {"mpeg1_mono_vbr.mp3", 44100, 1, "-V 4 --resample 44.1"},
      {"mpeg2_mono_vbr.mp3", 22050, 1, "-V 4 --resample 22.05"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.file);
    ASSERT_TRUE(Encode(layout.file, layout.rate, layout.channels, 20.0, layout.lameOptions));
    const uint64_t fileBytes = qh::testing::ReadHostFile(Host(layout.file)).size();
    tSong song;
    const uint64_t before = tMediaFileReader::TotalBytesRead();
    ASSERT_EQ(0, song.ScanMp3File(OnD(layout.file), FALSE));
    EXPECT_EQ(layout.rate, song.MpegSampleRate);
    EXPECT_LT(tMediaFileReader::TotalBytesRead() - before, fileBytes + 32u * 1024u) << "of " << fileBytes << " bytes";
    EXPECT_NEAR(20000, song.SongLengthMS, 60);
  }
}

// ---- Tags as current tools write them ----

// What a scan with tags makes of a file tagged one way; the file is a lame encoding, tagged by lame's
// own options, then by a command on it (the file is the command's last argument), and with a tag built
// byte by byte put before its audio where a tool cannot write that kind.
struct TagCase {
  const char* name;
  const char* lameTags;
  const char* thenRun;
  std::string headTag;
  const char* title;
  const char* artist;
  const char* album;
  const char* comment;
  const char* genre;
  LONG track;
  const char* day;  // yyyy-mm-dd; "" for a tag without a year (the song is dated today)
};

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char ch : ascii) out += std::string(1, ch) + '\0';
  return out;
}

// mutagen's ID3 writer (Debian's python3-mutagen, so Debian's interpreter): version 2.3 with UTF-16
// text or 2.4 with UTF-8 text.
const char* const kMutagenUtf16 =
    "/usr/bin/python3 -c \"import sys; from mutagen.id3 import ID3,TIT2,TPE1,TALB,TDRC,TRCK,TCON,COMM; t=ID3(); "
    "t.add(TIT2(encoding=1,text='\\u00c9t\\u00e9 indien')); t.add(TPE1(encoding=1,text='\\u00c9dith Quay')); "
    "t.add(TALB(encoding=1,text='\\u0414\\u043e\\u043c')); t.add(TDRC(encoding=1,text='1998')); "
    "t.add(TRCK(encoding=1,text='3/12')); t.add(TCON(encoding=1,text='Rock')); "
    "t.add(COMM(encoding=1,lang='eng',desc='',text='\\u00e0 bient\\u00f4t')); t.save(sys.argv[1], v2_version=3)\"";
const char* const kMutagenUtf8 =
    "/usr/bin/python3 -c \"import sys; from mutagen.id3 import ID3,TIT2,TPE1,TALB,TDRC,TRCK,TCON; t=ID3(); "
    "t.add(TIT2(encoding=3,text='Nordlys \\u2603')); t.add(TPE1(encoding=3,text='\\u00d8rjan Vik')); "
    "t.add(TALB(encoding=3,text='Fjord')); t.add(TDRC(encoding=3,text='2004-05-12')); "
    "t.add(TRCK(encoding=3,text='3/12')); t.add(TCON(encoding=3,text='(17)')); t.save(sys.argv[1], v2_version=4)\"";

const std::string kVersion22Tag = Id3v2Tag(2,
                                           {{"TT2", std::string("\0Tide Line", 10)},
                                            {"TP1", std::string("\0Marrow", 7)},
                                            {"TAL", std::string("\0Shallows", 9)},
                                            {"TYE", std::string("\0" "1987", 5)},
                                            {"TRK", std::string("\0" "3/12", 5)},
                                            {"TCO", std::string("\0(17)", 5)},
                                            {"COM", std::string("\0eng\0Hand made", 14)}},
                                           false);
// UTF-16 text begins with the byte-order mark FF FE, and "\xFF" (y with diaeresis) is FF 00: both need
// the unsynchronisation scheme.
const std::string kUnsynchronisedTag = Id3v2Tag(3,
                                                {{"TIT2", "\x01\xFF\xFE" + Utf16Le("Sync ") + std::string("\xFF\0", 2)},
                                                 {"TPE1", std::string("\0Unsynced Band", 14)},
                                                 {"TCON", std::string("\0Rock", 5)}},
                                                true);

class Mp3TagTest : public Mp3ScanTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(Mp3TagTest, TagsAsWritten) {
  SKIP_WITHOUT("sox", "lame", "id3v2", "/usr/bin/python3");
  const TagCase& c = GetParam();
  std::string file = std::string(c.name) + ".mp3";
  ASSERT_TRUE(Encode(file, 44100, 2, 1.0, std::string("-b 128 --cbr ") + c.lameTags));
  if (*c.thenRun != '\0') {
    ASSERT_TRUE(qh::testing::ShellSucceeds(std::string(c.thenRun) + " " + Quoted(Host(file))));
  }
  if (!c.headTag.empty()) Write(file, c.headTag + qh::testing::ReadHostFile(Host(file)));
  LONG audioStart = static_cast<LONG>(c.headTag.size());
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD(file), TRUE));
  EXPECT_EQ(c.title, song.SongName.str());
  EXPECT_EQ(c.artist, song.SongArtist.str());
  EXPECT_EQ(c.album, song.SongAlbumName.str());
  EXPECT_EQ(c.comment, song.SongComments.str());
  EXPECT_EQ(c.genre, song.SongPrimaryGenre.str());
  EXPECT_EQ(c.track, song.SongCdTrack);
  std::string day = *c.day != '\0' ? c.day : COleDateTime::GetCurrentTime().Format("%Y-%m-%d").str();
  EXPECT_EQ(day, song.SongDate.Format("%Y-%m-%d").str());
  // The tags change nothing of the audio: where it starts, its frames and its length.
  tSong audioOnly;
  ASSERT_EQ(0, audioOnly.ScanMp3File(OnD(file), FALSE));
  EXPECT_EQ(audioOnly.DataOffset, song.DataOffset);
  EXPECT_EQ(audioOnly.DataBytes, song.DataBytes);
  EXPECT_EQ(audioOnly.SongLengthMS, song.SongLengthMS);
  if (audioStart > 0) {
    EXPECT_EQ(audioStart, song.DataOffset);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, Mp3TagTest,
    ::testing::Values(
        TagCase{"lame_v2_only",
                "--id3v2-only --tt 'Mid Air' --ta 'The Hollow Bay' --tl 'Salt Flats' --ty 2003 --tn 3/12 --tg Rock "
                "--tc 'first take'",
                "", "", "Mid Air", "Hollow Bay", "Salt Flats", "first take", "Rock", 3, "2003-01-01"},
        TagCase{"lame_v1_only",
                "--id3v1-only --tt 'Mid Air' --ta 'Hollow Bay' --tl 'Salt Flats' --ty 2003 --tn 3 --tg Rock "
                "--tc 'first take'",
                "", "", "Mid Air", "Hollow Bay", "Salt Flats", "first take", "Rock", 3, "2003-01-01"},
        // Version 2 wins where both have a field; the trailer fills the album and comment version 2 lacks.
        TagCase{"both_differ", "--add-id3v2 --tt 'V2 Title' --ta 'V2 Artist' --ty 2010 --tg Rock --tn 3/12",
                "id3v2 -1 -t 'V1 Title' -a 'V1 Artist' -A 'V1 Album' -y 1990 -g 0 -c 'v1 note'", "", "V2 Title",
                "V2 Artist", "V1 Album", "v1 note", "Rock", 3, "2010-01-01"},
        TagCase{"genre_number", "", "id3v2 -2 -t Numbered -a 'Genre Band' -g 17 -T 3/12 -y 1977", "", "Numbered",
                "Genre Band", "", "", "Rock", 3, "1977-01-01"},
        // A character code page 1252 has no byte for becomes '?', as everywhere outside text comes in.
        TagCase{"utf16_v23", "", kMutagenUtf16, "", "\xC9t\xE9 indien", "\xC9" "dith Quay", "???", "\xE0 bient\xF4t",
                "Rock", 3, "1998-01-01"},
        TagCase{"utf8_v24", "", kMutagenUtf8, "", "Nordlys ?", "\xD8rjan Vik", "Fjord", "", "Rock", 3, "2004-05-12"},
        TagCase{"version22", "", "", kVersion22Tag, "Tide Line", "Marrow", "Shallows", "Hand made", "Rock", 3,
                "1987-01-01"},
        TagCase{"unsynchronised", "", "", kUnsynchronisedTag, "Sync \xFF", "Unsynced Band", "", "", "Rock", 0,
                ""}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// A file cut short (a download that stopped, a copy to a full disk) keeps the length of what it holds,
// which is what plays; the encoder's Info frame tells how much is missing.
TEST_F(Mp3ScanTest, FileCutShortIsTimedAsItPlaysAndTold) {
  SKIP_WITHOUT("sox", "soxi", "lame", "ffmpeg");
  ASSERT_TRUE(Encode("whole.mp3", 44100, 2, 4.0, "-b 128 --cbr --id3v2-only --tt Whole --ta Cutter"));
  std::string whole = qh::testing::ReadHostFile(Host("whole.mp3"));
  Write("cut.mp3", whole.substr(0, whole.size() / 2));
  tSong full, cut;
  ASSERT_EQ(0, full.ScanMp3File(OnD("whole.mp3"), TRUE));
  ASSERT_EQ(0, cut.ScanMp3File(OnD("cut.mp3"), TRUE));
  EXPECT_EQ(0, full.MediaMissingBytes);
  EXPECT_TRUE(MediaDamageNote(full).IsEmpty());
  EXPECT_EQ(static_cast<LONG>(whole.size() - whole.size() / 2), cut.MediaMissingBytes);
  EXPECT_EQ("Whole", cut.SongName.str());
  // What a decoder plays of it: ffmpeg decodes it whole, soxi times the result.
  ASSERT_TRUE(qh::testing::ShellSucceeds("ffmpeg -v error -y -i " + Quoted(Host("cut.mp3")) + " " + Quoted(Host("played.wav"))));
  double playedMs = std::atof(Capture("soxi -D " + Quoted(Host("played.wav"))).c_str()) * 1000.0;
  EXPECT_NEAR(playedMs, cut.SongLengthMS, 100.0);
  EXPECT_LT(cut.SongLengthMS, full.SongLengthMS * 6 / 10);
  EXPECT_THAT(MediaDamageNote(cut).str(), ::testing::HasSubstr("is cut short"));
  EXPECT_THAT(MediaDamageNote(cut).str(), ::testing::HasSubstr(cut.SongLength.str()));
}

// An encoder's header frame (lame's Info frame of a constant bit rate, its Xing frame of a variable one)
// whose frame count was damaged or edited after encoding: raised (to the most a count can be, or to
// 48.8 s of a 3 s file), halved, doubled or 0; or true of the first file only of two joined end to end
// (cat a.mp3 a.mp3), where it counts half the stream. The frames are counted whatever the count says,
// and the song is timed as it plays, as the honest files are.
TEST_F(Mp3ScanTest, AHeaderFrameCountTheBytesDoNotBearOutIsCountedAgain) {
  SKIP_WITHOUT("sox", "lame");
  struct Claim {
    const char* file;
    const char* encoded;  // the honest file it is made from
    std::function<uint32_t(uint32_t)> frames;
    int copies = 1;  // the file written this many times over, one after the other
  };
  ASSERT_TRUE(Encode("cbr.mp3", 44100, 2, 3.0, "-b 128 --cbr"));
  ASSERT_TRUE(Encode("vbr.mp3", 44100, 2, 3.0, "-V 4"));
  ASSERT_TRUE(Encode("vbr_v2.mp3", 44100, 2, 3.0, "-V 2"));
  const Claim claims[] = {
      {"cbr_most.mp3", "cbr.mp3", [](uint32_t) { return 0xFFFFFFFFu; }},
      {"cbr_48818_ms.mp3", "cbr.mp3", [](uint32_t) { return 48818u * 44100u / 1152u / 1000u; }},
      {"cbr_halved.mp3", "cbr.mp3", [](uint32_t frames) { return frames / 2; }},
      {"cbr_doubled.mp3", "cbr.mp3", [](uint32_t frames) { return frames * 2; }},
      {"cbr_none.mp3", "cbr.mp3", [](uint32_t) { return 0u; }},
      {"vbr_none.mp3", "vbr.mp3", [](uint32_t) { return 0u; }},
      {"vbr_halved.mp3", "vbr.mp3", [](uint32_t frames) { return frames / 2; }},
      {"vbr_doubled.mp3", "vbr.mp3", [](uint32_t frames) { return frames * 2; }},
      {"vbr_most.mp3", "vbr.mp3", [](uint32_t) { return 0xFFFFFFFFu; }},
      {"cbr_twice.mp3", "cbr.mp3", [](uint32_t frames) { return frames; }, 2},
      {"vbr_twice.mp3", "vbr.mp3", [](uint32_t frames) { return frames; }, 2},
      {"vbr_v2_twice.mp3", "vbr_v2.mp3", [](uint32_t frames) { return frames; }, 2},
  };
  std::map<std::string, LONG> honestMs;
  for (const char* file : {"cbr.mp3", "vbr.mp3", "vbr_v2.mp3"}) {
    tSong honest;
    ASSERT_EQ(0, honest.ScanMp3File(OnD(file), TRUE)) << file;
    EXPECT_NEAR(3000, honest.SongLengthMS, 60) << file;
    honestMs[file] = honest.SongLengthMS;
  }
  for (const Claim& claim : claims) {
    SCOPED_TRACE(claim.file);
    std::string bytes = qh::testing::ReadHostFile(Host(claim.encoded));
    size_t header = bytes.find(std::string(claim.encoded) == "cbr.mp3" ? "Info" : "Xing");
    ASSERT_NE(header, std::string::npos) << "lame writes its header frame";
    ASSERT_NE(bytes[header + 7] & 1, 0) << "its frame count is there";
    const uint32_t frames = ReadBig32(reinterpret_cast<const unsigned char*>(bytes.data() + header + 8));
    const uint32_t claimed = claim.frames(frames);
    for (int i = 0; i < 4; ++i) bytes[header + 8 + i] = static_cast<char>(claimed >> (24 - 8 * i));
    std::string written;
    for (int copy = 0; copy < claim.copies; ++copy) written += bytes;
    Write(claim.file, written);
    tSong tagged, untagged;
    ASSERT_EQ(0, tagged.ScanMp3File(OnD(claim.file), TRUE));
    // Counted, the frames include the encoder's delay and padding that its header frame leaves out.
    EXPECT_NEAR(honestMs[claim.encoded] * claim.copies, tagged.SongLengthMS, 60 * claim.copies);
    EXPECT_EQ(0, tagged.MediaMissingBytes);
    ASSERT_EQ(0, untagged.ScanMp3File(OnD(claim.file), FALSE));
    EXPECT_EQ(tagged.SongLengthMS, untagged.SongLengthMS) << "the scan before a song plays times it alike";
  }
}

// ---- The length against what the players' decoder plays ----

class Mp3PlayLengthTest : public Mp3ScanTest, public ::testing::WithParamInterface<qh::testing::Mp3Fixture> {
 protected:
  // The milliseconds libmpg123 decodes of the file as the players' decoder reads it (a damaged stretch
  // of any length skipped to the next good frame; the encoder's delay and padding left out), by
  // mpg123, which writes its output again at each change of format a run of noise brings.
  double DecodedMs(const std::string& name) {
    const std::string wav = Host(name + ".played.wav");
    const std::string samples =
        Capture("mpg123 -q --resync-limit -1 -w " + Quoted(wav) + " " + Quoted(Host(name)) + " 2>/dev/null; soxi -s " + Quoted(wav));
    const double rate = std::atof(Capture("soxi -r " + Quoted(wav)).c_str());
    return rate > 0 ? std::atof(samples.c_str()) * 1000.0 / rate : -1;
  }
};

// The length a scan gives (the importers', with tags, and the players', without) is what the players'
// decoder plays of the file, within a frame or two, whatever the header frame declares and whatever the
// frames after it hold. mpg123 is the decoder here where the file holds no noise; what the player plays
// of the noisy ones, the player's own tests hold (jukebox/player StreamWindowDecodeTest).
TEST_P(Mp3PlayLengthTest, TheLengthIsWhatTheDecoderPlays) {
  SKIP_WITHOUT("sox", "soxi", "lame", "mpg123");
  const qh::testing::Mp3Fixture& fixture = GetParam();
  const std::string file = std::string(fixture.name) + ".mp3";
  ASSERT_TRUE(qh::testing::MakeMp3Fixture(fixture, Host(file)));
  tSong imported, beforePlay;
  ASSERT_EQ(0, imported.ScanMp3File(OnD(file), TRUE));
  ASSERT_EQ(0, beforePlay.ScanMp3File(OnD(file), FALSE));
  EXPECT_EQ(imported.SongLengthMS, beforePlay.SongLengthMS);
  EXPECT_EQ(FormatSongLength(imported.SongLengthMS), imported.SongLength);
  const double twoFrames = 2 * qh::testing::kMp3FixtureFrameMs;
  if (qh::testing::Mp3AudioWhole(fixture)) {
    EXPECT_NEAR(qh::testing::kMp3FixtureToneMs, imported.SongLengthMS, twoFrames);
  } else {
    EXPECT_LT(imported.SongLengthMS, qh::testing::kMp3FixtureToneMs * 6 / 10);
  }
  if (fixture.edit == qh::testing::Mp3Edit::kNoiseSecondHalf) return;
  const double playedMs = DecodedMs(file);
  ASSERT_GT(playedMs, 0);
  EXPECT_NEAR(playedMs, imported.SongLengthMS, twoFrames);
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3PlayLengthTest, ::testing::ValuesIn(qh::testing::Mp3Fixtures()),
                         [](const ::testing::TestParamInfo<qh::testing::Mp3Fixture>& info) { return std::string(info.param.name); });

// ---- Built byte by byte ----

TEST_F(Mp3ScanTest, LengthFromTheFramesCounted) {
  Write("exact.mp3", Mp3Frames(3000) + Id3v1Trailer("", "", "", "", "", 0, 255));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("exact.mp3"), FALSE));
  EXPECT_EQ(128000, song.BitRate);
  EXPECT_EQ(44100, song.MpegSampleRate);
  EXPECT_EQ(3, song.MpegVersion);
  EXPECT_EQ(1, song.MpegChannelMode);
  EXPECT_EQ(0, song.MpegPadding);
  EXPECT_EQ(3000 * kMp3FrameBytes, song.DataBytes);
  EXPECT_EQ(Mp3FramesMs(3000), song.SongLengthMS);
  EXPECT_EQ(0, song.DataOffset);
}

TEST_F(Mp3ScanTest, SyncsafeTagSizeGivesTheDataOffset) {
  Write("v2.mp3", std::string("ID3\x03\x00\x00\x00\x00\x02\x01", 10) + std::string(257, '\xFF') + Mp3Frames(40));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("v2.mp3"), FALSE));
  EXPECT_EQ(267, song.DataOffset);
  EXPECT_EQ(40 * kMp3FrameBytes, song.DataBytes);
  EXPECT_EQ(Mp3FramesMs(40), song.SongLengthMS);
}

TEST_F(Mp3ScanTest, SyncSearchPassesOverBytesThatDoNotMatch) {
  Write("junk.mp3", std::string("\x00\xFF\x10\x00", 4) + Mp3Frames(40));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("junk.mp3"), FALSE));
  EXPECT_EQ(128000, song.BitRate);
  EXPECT_EQ(Mp3FramesMs(40), song.SongLengthMS);
}

struct GenreCase {
  int genreByte;
  const char* expectedGenre;
  const char* year;
  int expectedYear;  // 0: the current date
};

class Mp3TrailerTest : public Mp3ScanTest, public ::testing::WithParamInterface<GenreCase> {};

TEST_P(Mp3TrailerTest, GenreAndYear) {
  const GenreCase& c = GetParam();
  Write("g.mp3", Mp3Frames(40) + Id3v1Trailer("Name", "Artist", "", c.year, "", 0, c.genreByte));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("g.mp3"), TRUE));
  EXPECT_EQ(c.expectedGenre, song.SongPrimaryGenre.str());
  int expectedYear = c.expectedYear != 0 ? c.expectedYear : COleDateTime::GetCurrentTime().GetYear();
  EXPECT_EQ(expectedYear, song.SongDate.GetYear());
  if (c.expectedYear != 0) {
    EXPECT_EQ(1, song.SongDate.GetDayOfYear());
  }
}

INSTANTIATE_TEST_SUITE_P(Trailers, Mp3TrailerTest,
                         ::testing::Values(GenreCase{0, "Blues", "1999", 1999}, GenreCase{12, "Other", "1900", 1900},
                                           GenreCase{147, "Synth Pop", "2098", 2098}, GenreCase{148, "Other", "2099", 0},
                                           GenreCase{255, "Other", "1899", 0}, GenreCase{17, "Rock", "", 0}));

TEST_F(Mp3ScanTest, NoTrailerNamesTheSongAfterItsFile) {
  Write("Best-Of_2.mp3", Mp3Frames(40));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("Best-Of_2.mp3"), TRUE));
  EXPECT_EQ("Best Of 2", song.SongName.str());
  EXPECT_EQ("Unknown Artist", song.SongArtist.str());
  EXPECT_EQ("Other", song.SongPrimaryGenre.str());
  EXPECT_EQ(40 * kMp3FrameBytes, song.DataBytes);
}

// A trailer with a blank title and artist gets the same names as a file without one.
TEST_F(Mp3ScanTest, BlankTrailerFieldsGetTheDefaults) {
  Write("Blank_Song.mp3", Mp3Frames(40) + Id3v1Trailer("   ", "", "Album", "2001", "", 3, 17));
  tSong song;
  ASSERT_EQ(0, song.ScanMp3File(OnD("Blank_Song.mp3"), TRUE));
  EXPECT_EQ("Blank Song", song.SongName.str());
  EXPECT_EQ("Unknown Artist", song.SongArtist.str());
  EXPECT_EQ("Album", song.SongAlbumName.str());
  EXPECT_EQ("Rock", song.SongPrimaryGenre.str());
  EXPECT_EQ(3, song.SongCdTrack);
}

// A file shorter than a trailer has none, even when it holds "TAG" (and one frame is no stream).
TEST_F(Mp3ScanTest, FileShorterThanATrailer) {
  std::string tiny = kFrameHeader + std::string(20, '\0') + "TAG" + std::string(40, 'x');
  Write("tiny.mp3", tiny);
  tSong song;
  EXPECT_EQ(-9, song.ScanMp3File(OnD("tiny.mp3"), TRUE));
  EXPECT_EQ(static_cast<LONG>(tiny.size()), song.DataBytes);
  EXPECT_TRUE(song.SongName.IsEmpty());
}

TEST_F(Mp3ScanTest, Failures) {
  tSong song;
  EXPECT_EQ(-1, song.ScanMp3File(OnD("missing.mp3"), FALSE));
  Write("zeros.mp3", std::string(10000, '\0'));
  EXPECT_EQ(-3, song.ScanMp3File(OnD("zeros.mp3"), FALSE));
  Write("tagonly.mp3", std::string("ID3\x03\x00\x00\x00\x00\x7F\x7F", 10));
  EXPECT_EQ(-3, song.ScanMp3File(OnD("tagonly.mp3"), FALSE));
  Write("reserved.mp3", std::string("\xFF\xF9\x90\x64", 4) + std::string(1000, '\0'));
  EXPECT_EQ(-4, song.ScanMp3File(OnD("reserved.mp3"), FALSE));
  Write("freeformat.mp3", std::string("\xFF\xFB\x00\x64", 4) + std::string(1000, '\0'));
  EXPECT_EQ(-5, song.ScanMp3File(OnD("freeformat.mp3"), FALSE));
  Write("badrate.mp3", std::string("\xFF\xFB\xF0\x64", 4) + std::string(1000, '\0'));
  EXPECT_EQ(-5, song.ScanMp3File(OnD("badrate.mp3"), FALSE));
  EXPECT_FALSE(song.MediaInfoRead);

  Write("ok.mp3", Mp3Frames(40));
  EXPECT_EQ(-6, song.ScanMp3File(Host("ok.mp3").c_str(), TRUE));
  std::string folder = sandbox.AddDrive('N', 0, "NOSERIAL");
  qh::testing::WriteHostFile(folder + "/ok.mp3", Mp3Frames(40));
  tSong other;
  EXPECT_EQ(-7, other.ScanMp3File("N:\\ok.mp3", TRUE));
  EXPECT_EQ(128000, other.BitRate);
  EXPECT_EQ(Mp3FramesMs(40), other.SongLengthMS);
  EXPECT_FALSE(other.MediaInfoRead);
}

}  // namespace
}  // namespace qh::dblib::media_testing
