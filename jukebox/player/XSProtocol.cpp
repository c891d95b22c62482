/*
 * Turns player values into the box's text commands and turns its text replies back into numbers:
 * volume levels, byte counts, play positions and durations. A byte report goes through
 * XSReportedCount and XSBytesPlayedFromCount, which adds the start-up buffer by a capped sum, and
 * the position helpers take the result. CXSReplyReader holds the only state. Each Feed appends the
 * read to m_carry, takes out the complete tag pairs, and keeps an unfinished tail for the next
 * call.
 */
#include "jukebox/player/XSProtocol.h"

#include <cstring>
#include <limits>

#include "dblib/Song.h"
#include "platform/core/CrtNumbers.h"

namespace {

constexpr char kDevicePrefix[] = "__XS:";
// Must equal the characters of kDevicePrefix without its terminating zero, since Left and Mid cut
// by it.
constexpr int kDevicePrefixLength = 5;

}  // namespace

// The level is not clamped here: 12 gives "v=12\r".
CString XSVolumeCommand(int level) { return "v=" + CString(std::to_string(level)) + "\r"; }

CString XSParseDeviceName(const CString& device, CString& boxAddress) {
  boxAddress.Empty();
  // A device of exactly the prefix length also fails this test, so a bare "__XS:" comes back
  // unchanged with boxAddress empty.
  if (device.GetLength() <= kDevicePrefixLength || device.Left(kDevicePrefixLength) != kDevicePrefix) return device;
  boxAddress = device.Mid(kDevicePrefixLength);
  return "Exstreamer @ " + boxAddress;
}

// Integer division truncates: 100 gives 20, 99 gives 19, 4 gives 0, and 0 or a negative percent
// gives 0.
int XSLevelFromVolume(int volumePercent) { return volumePercent < 1 ? 0 : volumePercent / 5; }

int XSVolumeFromLevel(const CString& reportedLevel) {
  // Out-of-range replies are clamped before scaling, so "25" gives 100 and "-3" gives 0.
  LONG level = qh_atol(reportedLevel);
  if (level < 0) level = 0;
  if (level > 20) level = 20;
  return static_cast<int>(level) * 5;
}

DWORD XSReportedCount(const CString& reported) { return qh_strtoul(reported, nullptr, 10); }

DWORD XSBytesPlayedFromReport(const CString& reported) { return XSBytesPlayedFromCount(XSReportedCount(reported)); }

DWORD XSBytesPlayedFromCount(DWORD bytes) {
  // Zero stays zero, so a song that has not started shows no position; otherwise 1000 becomes
  // 61000.
  return bytes == 0 ? 0 : XSAddCapped(bytes, kXSStartupBufferBytes);
}

DWORD XSAddCapped(DWORD a, DWORD b) {
  const DWORD limit = std::numeric_limits<DWORD>::max();
  // Comparing with limit - b before adding keeps the unsigned sum from wrapping: a = limit - 10
  // with b = 60000 gives limit.
  return a > limit - b ? limit : a + b;
}

LONGLONG XSPositionMs(DWORD bytesPlayed, LONG bitRate) {
  if (bitRate <= 0) return 0;
  // bitRate is in bits per second, and times 0.125 gives bytes per second: 16000 bytes at 128000
  // gives 16000 / 16000 * 1000 = 1000 ms.
  return static_cast<LONGLONG>(static_cast<double>(bytesPlayed) / (bitRate * 0.125) * 1000.0);
}

int XSPositionPercent(DWORD bytesPlayed, DWORD dataSize) {
  if (dataSize == 0) return 0;
  // Not clamped: 500 of 1000 gives 50, but a count above dataSize gives more than 100.
  return static_cast<int>(static_cast<double>(bytesPlayed) / dataSize * 100.0);
}

CString FormatDuration(LONGLONG milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  CString text;
  // Minutes do not roll over into hours, so 3723000 ms shows as "62:03"; a negative input shows
  // "00:00".
  text.Format("%02lld:%02lld", milliseconds / 60000, (milliseconds % 60000) / 1000);
  return text;
}

bool XSSongFormat(const tSong& song, CString& fileType, LONG& bitRate) {
  // The MP3 codes take the stored BitRate, 'M' derives it from the wave format, the PCM codes put
  // the sample rate into bitRate, and 'A' and unknown codes leave bitRate alone.
  switch (song.SongCompression) {
    case 'R':
      bitRate = song.BitRate;
      fileType = "MP3 " + CString(std::to_string(bitRate / 1000)) + "kbs";
      return true;
    case '3':
      bitRate = song.BitRate;
      fileType = "UNMANAGED MP3 " + CString(std::to_string(bitRate / 1000)) + "kbs";
      return true;
    case 'M':
      // Example: 16000 average bytes per second gives 128000 and "RIFF-MP3 128kbs".
      bitRate = static_cast<LONG>(song.WaveFormat.nAvgBytesPerSec * 8);
      fileType = "RIFF-MP3 " + CString(std::to_string(bitRate / 1000)) + "kbs";
      return true;
    case ' ':
      bitRate = static_cast<LONG>(song.WaveFormat.nSamplesPerSec);
      fileType = "PCM " + CString(std::to_string(song.WaveFormat.nSamplesPerSec)) + " Hz";
      return false;
    case 'V':
      bitRate = static_cast<LONG>(song.WaveFormat.nSamplesPerSec);
      fileType = "UNMANAGED PCM " + CString(std::to_string(song.WaveFormat.nSamplesPerSec)) + " Hz";
      return false;
    case 'A':
      fileType = "ADPCM";
      return false;
    default:
      return true;
  }
}

std::vector<CXSReplyReader::Pair> CXSReplyReader::Feed(const char* data, int count) {
  std::vector<Pair> pairs;
  if (data != nullptr && count > 0) {
    // strnlen stops at the first 0 byte or at count, so bytes after a 0 byte never reach m_carry.
    size_t length = strnlen(data, static_cast<size_t>(count));
    m_carry.append(data, length);
  }
  // m_carry is changed only after the loop, so the offsets found in text stay valid.
  const std::string& text = m_carry;
  size_t position = 0;
  size_t keepFrom = std::string::npos;  // where an unfinished pair starts
  for (;;) {
    size_t open = text.find('<', position);
    if (open == std::string::npos) break;
    size_t openEnd = text.find('>', open + 1);
    // The opening tag's '>' has not arrived yet, so the text from its '<' is kept.
    if (openEnd == std::string::npos) {
      keepFrom = open;
      break;
    }
    std::string name = text.substr(open + 1, openEnd - open - 1);
    bool finished = false;
    // If the next tag is another opening tag, it becomes the current one, and the text before it
    // is dropped: "<a>x<b>5</b>" yields only ("b", "5").
    for (;;) {
      size_t close = text.find('<', openEnd + 1);
      size_t closeEnd = close == std::string::npos ? std::string::npos : text.find('>', close + 1);
      // The next tag is missing or incomplete, so the text from the current opening tag is kept
      // for a later read; finished ends the outer loop as well.
      if (closeEnd == std::string::npos) {
        keepFrom = open;
        finished = true;
        break;
      }
      std::string value = text.substr(openEnd + 1, close - openEnd - 1);
      std::string closing = text.substr(close + 1, closeEnd - close - 1);
      if (closing.empty() || closing[0] != '/') {
        // Not a closing tag: it opens the next pair.
        open = close;
        openEnd = closeEnd;
        name = closing;
        continue;
      }
      // A closing tag with another name, as in "<a>1</b>", is consumed without adding a pair.
      if (closing.compare(1, std::string::npos, name) == 0) pairs.emplace_back(CString(name), CString(value));
      position = closeEnd + 1;
      break;
    }
    if (finished) break;
  }
  // A tail longer than kMaxCarry is dropped whole; otherwise only the part from keepFrom on is
  // kept.
  if (keepFrom == std::string::npos || text.size() - keepFrom > kMaxCarry)
    m_carry.clear();
  else
    m_carry.erase(0, keepFrom);
  return pairs;
}
