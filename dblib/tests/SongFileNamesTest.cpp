// The one reader of song file names (dblib/SongFileNames.h): a table of names and what each is.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "dblib/SongFileNames.h"

namespace {

// One table row: the file name, the kind ParseSongFileName must report, and the expected SongID
// and MP3 flag. The MP3 flag is checked only for recognised kinds.
struct NameCase {
  const char* name;
  SongFileKind kind;
  LONG songId;
  bool mp3;
};

// Lets gtest print a failing case as its quoted name.
void PrintTo(const NameCase& test, std::ostream* out) { *out << '"' << test.name << '"'; }

// Short aliases used by the table below.
constexpr SongFileKind kNone = SongFileKind::kNone;
constexpr SongFileKind kMedia = SongFileKind::kMedia;
constexpr SongFileKind kSetAside = SongFileKind::kSetAside;
constexpr SongFileKind kWork = SongFileKind::kWork;

// A recognised name is Song or Temp (any case), exactly ten digits for a SongID from 1 to
// 2147483647, then .mp3 or .wav. Only a Song name may add one .old to be set aside; a Temp name
// with .old is not recognised. Anything unrecognised gives kNone and SongID 0.
const NameCase kNames[] = {
    {"Song0000000017.mp3", kMedia, 17, true},
    {"Song0000000017.wav", kMedia, 17, false},
    {"SONG0000000017.MP3", kMedia, 17, true},  // names compare without case
    {"song0000000017.Wav", kMedia, 17, false},
    {"Song0000000001.mp3", kMedia, 1, true},
    {"Song2147483647.wav", kMedia, 2147483647, false},
    {"Song0000000017.wav.old", kSetAside, 17, false},
    {"Song0000000017.MP3.OLD", kSetAside, 17, true},
    {"Temp0000000017.mp3", kWork, 17, true},
    {"TEMP0000000017.wav", kWork, 17, false},
    // A sign, a blank or too few digits in the ten places.
    {"Song-000000017.mp3", kNone, 0, false},
    {"Song+000000017.mp3", kNone, 0, false},
    {"Song 000000017.mp3", kNone, 0, false},
    {"Song00000000x7.mp3", kNone, 0, false},
    {"Song-17", kNone, 0, false},
    {"Song--1", kNone, 0, false},
    {"Song--1.mp3", kNone, 0, false},
    // Other lengths.
    {"Song000000017.mp3", kNone, 0, false},
    {"Song00000000017.mp3", kNone, 0, false},
    {"Song99999999999.mp3", kNone, 0, false},
    {"Song0000000017.mp3 ", kNone, 0, false},
    {"Song0000000017", kNone, 0, false},
    {"", kNone, 0, false},
    // No SongID: 0 and beyond the highest a row can have.
    {"Song0000000000.mp3", kNone, 0, false},
    {"Song2147483648.mp3", kNone, 0, false},
    {"Song9999999999.wav", kNone, 0, false},
    // Other extensions and other names.
    {"Song0000000017.ogg", kNone, 0, false},
    {"Song0000000017.mp4", kNone, 0, false},
    {"Song0000000017_mp3", kNone, 0, false},
    {"Song0000000017.wav.bak", kNone, 0, false},
    {"Song0000000017.wav.old.old", kNone, 0, false},
    {"Temp0000000017.wav.old", kNone, 0, false},
    {"Cover0000000017.jpg", kNone, 0, false},
    {"Tune0000000017.mp3", kNone, 0, false},
    {".Song0000000017.mp3.qhcopy-12-0000abcd", kNone, 0, false},
};

class SongFileNames : public ::testing::TestWithParam<NameCase> {};

// Each case also goes through SongIdOfName, which gives the SongID only for media names and 0 for
// set-aside, work and unrecognised ones.
TEST_P(SongFileNames, EachNameIsReadStrictly) {
  const NameCase& test = GetParam();
  const SongFileName parsed = ParseSongFileName(test.name);
  EXPECT_EQ(test.kind, parsed.kind);
  EXPECT_EQ(test.songId, parsed.songId);
  if (test.kind != kNone) {
    EXPECT_EQ(test.mp3, parsed.mp3);
  }
  EXPECT_EQ(test.kind == kMedia ? test.songId : 0, SongIdOfName(test.name)) << "only a media file's name gives its SongID";
}

// A test name is "Case", the index, and the file name with every non-alphanumeric character turned
// into '_'; for example, index 0 gives Case0_Song0000000017_mp3. The index makes even the empty
// name unique, and the unsigned cast keeps isalnum's argument in range.
INSTANTIATE_TEST_SUITE_P(Names, SongFileNames, ::testing::ValuesIn(kNames), [](const auto& info) {
  std::string name = "Case" + std::to_string(info.index) + "_";
  for (const char* at = info.param.name; *at != '\0'; ++at) name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
  return name;
});

}  // namespace
