// The wave parser on its own: each WAV file of the shared set (sox and ffmpeg, byte-edited into damaged
// ones) connected to it, taken exactly when the players decode it, and refused with the parser's own
// reason, which no later stage of a player's chain could give in its place.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/testing/ScopedEnv.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/core/testing/WavFixtures.h"
#include "platform/media/DShow.h"
#include "platform/media/FilterRefusal.h"

namespace {

// What the parser answers a file it refuses, by fixture name: a fixture the players decode is taken.
const std::map<std::string, std::string> kRefusals = {
    {"riff_size_zero", "it has no format and data chunks within its RIFF chunk"},
    {"riff_size_short", "it has no format and data chunks within its RIFF chunk"},
    {"extensible_ms_adpcm",
     "its format is Microsoft ADPCM (2) in an extensible header, which the players cannot decode (they take ADPCM only "
     "in its own header)"},
    {"extensible_ima_adpcm",
     "its format is IMA ADPCM (0x0011) in an extensible header, which the players cannot decode (they take ADPCM only "
     "in its own header)"},
    {"empty", "its data chunk holds 0 bytes, less than the 320 bytes of a player's first block of its audio (at least 20 ms)"},
    {"riff_size_40",
     "its data chunk holds 4 bytes, less than the 882 bytes of a player's first block of its audio (at least 20 ms)"},
    {"riff_size_100",
     "its data chunk holds 64 bytes, less than the 882 bytes of a player's first block of its audio (at least 20 ms)"},
    {"shorter_than_a_block",
     "its data chunk holds 440 bytes, less than the 882 bytes of a player's first block of its audio (at least 20 ms)"},
    {"ms_adpcm_short_data",
     "its data chunk holds 100 bytes, less than the 512 bytes of a player's first block of its audio (at least 20 ms)"},
    {"ms_adpcm_block_align_0", "its Microsoft ADPCM (2) format claims blocks of 0 bytes with 1012 samples a channel, where such a block holds 0, which its decoder cannot take"},
    {"ms_adpcm_block_align_1", "its Microsoft ADPCM (2) format claims blocks of 1 bytes with 1012 samples a channel, where such a block holds 0, which its decoder cannot take"},
    {"ms_adpcm_block_align_2", "its Microsoft ADPCM (2) format claims blocks of 2 bytes with 1012 samples a channel, where such a block holds 0, which its decoder cannot take"},
    {"ms_adpcm_block_align_7", "its Microsoft ADPCM (2) format claims blocks of 7 bytes with 1012 samples a channel, where such a block holds 2, which its decoder cannot take"},
    {"ms_adpcm_block_align_8", "its Microsoft ADPCM (2) format claims blocks of 8 bytes with 1012 samples a channel, where such a block holds 4, which its decoder cannot take"},
    {"ms_adpcm_8_bit", "its Microsoft ADPCM (2) format claims 8-bit samples, where its decoder takes 4-bit ones"},
    {"ms_adpcm_3_channels", "its Microsoft ADPCM (2) format claims 3 channels, where its decoder takes 1 or 2"},
    {"ms_adpcm_6_samples_a_block", "its Microsoft ADPCM (2) format claims blocks of 512 bytes with 6 samples a channel, where such a block holds 1012, which its decoder cannot take"},
    {"ms_adpcm_500_samples_a_block", "its Microsoft ADPCM (2) format claims blocks of 512 bytes with 500 samples a channel, where such a block holds 1012, which its decoder cannot take"},
    {"ms_adpcm_1013_samples_a_block", "its Microsoft ADPCM (2) format claims blocks of 512 bytes with 1013 samples a channel, where such a block holds 1012, which its decoder cannot take"},
    {"ms_adpcm_block_align_16_with_21", "its Microsoft ADPCM (2) format claims blocks of 16 bytes with 21 samples a channel, where such a block holds 20, which its decoder cannot take"},
    {"ms_adpcm_block_align_1024", "its Microsoft ADPCM (2) format claims blocks of 1024 bytes with 1012 samples a channel, where such a block holds 2036, which its decoder cannot take"},
    {"ms_adpcm_block_align_2048", "its Microsoft ADPCM (2) format claims blocks of 2048 bytes with 1012 samples a channel, where such a block holds 4084, which its decoder cannot take"},
    {"ms_adpcm_claims_2_channels", "its Microsoft ADPCM (2) format claims blocks of 512 bytes with 1012 samples a channel, where such a block holds 500, which its decoder cannot take"},
    {"ms_adpcm_block_align_10_with_6", "its Microsoft ADPCM (2) format claims blocks of 10 bytes with 6 samples a channel, where such a block holds 8, which its decoder cannot take"},
    {"ms_adpcm_format_cut", "its Microsoft ADPCM (2) format chunk is cut short of the samples per block and coefficients its decoder reads"},
    // The parser takes these; no MPEG audio decoder finds a frame in their data (the player's probe).
    {"mp3_in_wav_noise", ""},
    {"extensible_mp3_over_pcm", ""},
};

// Creates a media object by class id and asks it for `iid`; a failed call is recorded as a
// non-fatal expectation, and because the pointer starts null, a call that writes nothing hands
// back null to the caller.
template <typename T>
T* Make(REFCLSID clsid, REFIID iid) {
  void* object = nullptr;
  EXPECT_EQ(S_OK, CoCreateMediaObject(clsid, iid, &object));
  return static_cast<T*>(object);
}

// Returns the first pin of `direction`, connected or not, still holding the reference `Next` gave
// it, which the caller must release; each pin passed over is released here, and null comes back
// when the filter has no pin of that direction.
IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  IEnumPins* pins = nullptr;
  filter->EnumPins(&pins);
  IPin* pin = nullptr;
  IPin* found = nullptr;
  // The loop stops at the first match, so later pins are never fetched from the enumerator.
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    pin->QueryDirection(&d);
    if (d == direction) found = pin;
    else pin->Release();
  }
  pins->Release();
  return found;
}

// What connecting a file source of `file` to a wave parser gives: the result and the parser's reason.
struct Verdict {
  // `E_FAIL` stays only when the graph could not be built (an object, the source or the parser's
  // place in the graph failing), which keeps that case apart from the parser's own refusal.
  HRESULT result = E_FAIL;
  std::string refusal;
};

// Each call builds and drops a graph of its own, so no fixture's result can depend on an earlier
// one.
Verdict ConnectToParser(const char* file) {
  Verdict verdict;
  IGraphBuilder* graph = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
  IBaseFilter* source = nullptr;
  IBaseFilter* parser = Make<IBaseFilter>(CLSID_WAVEParser, IID_IBaseFilter);
  // The `&&` chain stops at the first failing step, so `AddFilter` is not tried when the source
  // cannot be added and `source` then stays null.
  if (graph != nullptr && parser != nullptr && graph->AddSourceFilter(file, file, &source) == S_OK &&
      graph->AddFilter(parser, "Wave Parser") == S_OK) {
    IPin* out = FirstPin(source, PINDIR_OUTPUT);
    IPin* in = FirstPin(parser, PINDIR_INPUT);
    verdict.result = graph->ConnectDirect(out, in, nullptr);
    // The reason is read after the attempt whatever its result: a file the parser takes must leave
    // it empty, as the tests below expect.
    verdict.refusal = qh::media::FilterRefusal(parser);
    out->Release();
    in->Release();
  }
  // Released only when `AddSourceFilter` handed one back; the pins were already let go inside the
  // branch above.
  if (source != nullptr) source->Release();
  if (parser != nullptr) parser->Release();
  if (graph != nullptr) graph->Release();
  return verdict;
}

// One test per WAV fixture; each gets its own sandbox whose drive D maps to `folder`.
class WaveParser : public ::testing::TestWithParam<qh::testing::WavFixture> {
 protected:
  void SetUp() override { folder = sandbox.AddDrive('D', 0x0D15C0DE, "MUSIC"); }
  qh::testing::TestSandbox sandbox;
  // `QH_SOUND` is "none" for the whole test, from construction through `TearDown`, since the
  // member restores it only when the fixture object is destroyed.
  qh::testing::ScopedEnv noSound{"QH_SOUND", "none"};
  std::string folder;
};

TEST_P(WaveParser, TakesWhatThePlayersDecodeAndSaysWhyItRefusesTheRest) {
  const qh::testing::WavFixture& fixture = GetParam();
  // A fixture built by a tool this host lacks (sox or ffmpeg) is skipped, not failed.
  if (const std::string tool = qh::testing::MissingWavTool(fixture); !tool.empty()) GTEST_SKIP() << tool << " is missing";
  ASSERT_TRUE(qh::testing::MakeWavFixture(fixture, folder + "/" + fixture.name + ".wav"));
  const auto refusal = kRefusals.find(fixture.name);
  // Holds the table and the fixture set together: a fixture either plays or has its entry in
  // `kRefusals`, never both, so a new fixture the players cannot decode needs its reason added
  // there.
  ASSERT_EQ(fixture.plays, refusal == kRefusals.end()) << "a fixture the players cannot decode has its refusal here";
  const Verdict verdict = ConnectToParser(("D:\\" + std::string(fixture.name) + ".wav").c_str());
  // An empty reason marks a file the parser takes although no player decodes it (for example
  // "mp3_in_wav_noise"), so it is checked like a playing file: `S_OK` and no reason.
  if (fixture.plays || refusal->second.empty()) {
    EXPECT_EQ(S_OK, verdict.result) << verdict.refusal;
    EXPECT_EQ("", verdict.refusal);
    return;
  }
  // A refused file must fail with the format error and the exact sentence from the table, word for
  // word.
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, verdict.result);
  EXPECT_EQ(refusal->second, verdict.refusal);
}

// The generated test names are the fixture names, so each must be unique and made of letters,
// digits and underscores only, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Files, WaveParser, ::testing::ValuesIn(qh::testing::WavFixtures()),
                         [](const ::testing::TestParamInfo<qh::testing::WavFixture>& info) {
                           return std::string(info.param.name);
                         });

// A header that claims what no device plays (a real tone, its channel count overwritten) is refused
// before anything is sized from it.
TEST(WaveParserHeaders, AnImpossibleHeaderIsRefusedWithWhatItClaims) {
  qh::testing::TestSandbox sandbox;
  qh::testing::ScopedEnv noSound("QH_SOUND", "none");
  const std::string folder = sandbox.AddDrive('D', 0x0D15C0DE, "MUSIC");
  // Value-initialised so that `name` stays null when no "pcm16" fixture exists, which the
  // assertion below turns into a failure instead of a null dereference.
  qh::testing::WavFixture tone{};
  for (const qh::testing::WavFixture& fixture : qh::testing::WavFixtures())
    if (std::string(fixture.name) == "pcm16") tone = fixture;
  ASSERT_NE(nullptr, tone.name);
  if (const std::string tool = qh::testing::MissingWavTool(tone); !tool.empty()) GTEST_SKIP() << tool << " is missing";
  ASSERT_TRUE(qh::testing::MakeWavFixture(tone, folder + "/tone.wav"));
  const std::string whole = qh::testing::ReadHostFile(folder + "/tone.wav");
  std::string manyChannels = whole;
  // Bytes 22 and 23 are the channel count when the format chunk follows the RIFF header directly;
  // written little-endian, 0xFF 0xFF reads back as 65535, the number the refusal text below
  // repeats.
  manyChannels.replace(22, 2, "\xFF\xFF");
  qh::testing::WriteHostFile(folder + "/many.wav", manyChannels);
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\tone.wav", ""},
      {"D:\\many.wav", "it claims 65535 channels, where a player takes 1 to 8"},
  };
  // The untouched tone and its edited copy go through the same connect, so any refusal comes from
  // the changed channel field and not from the rest of the file.
  for (auto [file, reason] : cases) {
    const Verdict verdict = ConnectToParser(file);
    // An empty reason means the file must be taken with `S_OK`; any other reason means the format
    // error, and the refusal must equal the reason text exactly, empty included.
    EXPECT_EQ(*reason == '\0' ? S_OK : VFW_E_INVALID_FILE_FORMAT, verdict.result) << file;
    EXPECT_EQ(reason, verdict.refusal) << file;
  }
}

}  // namespace
