/*
 * Tests the daily log writer end to end: each test builds a DailyLogFile on the fixture's clock,
 * points it at a fresh temporary folder, writes entries and reads the day's file back, split into
 * CR LF lines. SetUp makes local time UTC, so a time built by utc() gives file names and stamps
 * with the same calendar values. The clock reads an atomic time that a test may move between
 * writes, to cross midnight or a year. The cases cover the line format, day files, the per-opening
 * cap, a file renamed aside, a missing folder, appending runs, two threads and the day's byte
 * limit.
 */
#include "logwriter/DailyLogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Local time is UTC in these tests so that calendar arithmetic is plain.
std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
  // Every field not set stays zero; timegm reads the fields as UTC whatever TZ says, so for
  // example utc(2026, 12, 31, 23, 59, 58) gives the stamp "235958: " and the file
  // QHLog20261231.log under the UTC set in SetUp.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

std::string readAll(const fs::path& file) {
  // Binary mode keeps each CR LF as the writer put it, so the comparisons see the exact bytes.
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each line is the text up to a CR LF, without it; "a\r\nb" gives {"a"} and fails the check
  // below for the trailing "b".
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

class DailyLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The writer uses localtime_r, which follows TZ only after tzset; without both, stamps would
    // depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    // mkdtemp fills in the X's in place, so pattern names the created folder after the call.
    char pattern[] = "/tmp/qh-dailylog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  // Removes the folder with every day file and renamed file a test left in it.
  void TearDown() override { fs::remove_all(m_folder); }

  DailyLogFile::Clock clock() {
    // The writer calls this at each Write and Close, so an assignment to m_now takes effect on the
    // next call.
    return [this] { return m_now.load(); };
  }

  fs::path m_folder;
  // Two seconds before a new year, so one step of the clock crosses both a day and a year.
  std::atomic<std::time_t> m_now{utc(2026, 12, 31, 23, 59, 58)};
};

}  // namespace

TEST_F(DailyLogFileTest, WritesOneEntryPerLineInTheDaysFile) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  EXPECT_EQ(log.Write("E", "Main", "Database could not be opened"), S_OK);
  // Empty level, component and text still give a full line: the brackets stay, empty, and the
  // space after them stays too.
  EXPECT_EQ(log.Write("", "", ""), S_OK);
  log.Close();
  EXPECT_EQ(readAll(m_folder / "QHLog20261231.log"),
            "235958: [E][Main] Database could not be opened\r\n"
            "235958: [][] \r\n");
}

TEST_F(DailyLogFileTest, MidnightStartsTheNextDaysFileWithAFreshCount) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  log.SetMaxRecords(2);
  EXPECT_EQ(log.Write("I", "Main", "old year"), S_OK);
  EXPECT_EQ(log.Write("I", "Main", "old year again"), S_OK);
  // The new day's file is a new opening, so its count starts again at 1 and the cap of 2 is not
  // met.
  m_now = utc(2027, 1, 1, 0, 0, 3);
  EXPECT_EQ(log.Write("I", "Main", "new year"), S_OK);
  EXPECT_EQ(log.RecordCount(), 1);
  EXPECT_EQ(crlfLines(readAll(m_folder / "QHLog20261231.log")).size(), 2u);
  EXPECT_EQ(readAll(m_folder / "QHLog20270101.log"), "000003: [I][Main] new year\r\n");
}

TEST_F(DailyLogFileTest, AWriteAYearLaterOnTheSameDayOfTheYearGoesToItsOwnFile) {
  m_now = utc(2025, 3, 9, 12, 0, 0);
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  EXPECT_EQ(log.Write("I", "Main", "2025"), S_OK);
  // Same month and day in both years, so only the year in the file name keeps the two apart.
  m_now = utc(2026, 3, 9, 12, 0, 0);  // day 68 of both years
  EXPECT_EQ(log.Write("I", "Main", "2026"), S_OK);
  EXPECT_EQ(readAll(m_folder / "QHLog20250309.log"), "120000: [I][Main] 2025\r\n");
  EXPECT_EQ(readAll(m_folder / "QHLog20260309.log"), "120000: [I][Main] 2026\r\n");
}

// The cap ends an opening of the file, never a line: the entry that meets it follows the limit line
// in the reopened file, and the count starts again from it.
TEST_F(DailyLogFileTest, TheLimitLineClosesAndReopensTheFileAndTheEntryThatMetItIsKept) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  log.SetMaxRecords(2);
  // With a cap of 2, "three" and "five" each meet it: a limit line, a reopening, then the entry,
  // which gives 5 entries and 2 limit lines.
  for (const char* text : {"one", "two", "three", "four", "five"}) EXPECT_EQ(log.Write("I", "A", text), S_OK) << text;
  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(log.RecordCount(), 1);
  const std::string limit = "235958: [S][Quillmark] Output limit exceeded. Closing and reopening log file.";
  EXPECT_EQ(crlfLines(readAll(m_folder / "QHLog20261231.log")),
            (std::vector<std::string>{"235958: [I][A] one", "235958: [I][A] two", limit, "235958: [I][A] three",
                                      "235958: [I][A] four", limit, "235958: [I][A] five"}));
}

// A rotation renames the day's file aside: the next entry goes to a new file at the day's path, which
// says so first, as a new opening with its own count. A day's file renamed aside after its day is no
// news: the new day's file opens without a word.
TEST_F(DailyLogFileTest, TheDaysFileRenamedAsideGoesOnInANewFileAtTheDaysPath) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  log.SetMaxRecords(2);
  const fs::path today = m_folder / "QHLog20261231.log";
  EXPECT_EQ(log.Write("I", "A", "one"), S_OK);
  EXPECT_EQ(log.Write("I", "A", "two"), S_OK);
  // Renamed while the writer holds it open, so the next Write finds the day's path empty.
  fs::rename(today, m_folder / "QHLog20261231.log.1");
  EXPECT_EQ(log.Write("I", "A", "three"), S_OK);
  EXPECT_EQ(log.RecordCount(), 1) << "the new file is a new opening";
  EXPECT_EQ(crlfLines(readAll(today)),
            (std::vector<std::string>{"235958: [W][Quillmark] The log file " + today.string() +
                                          " was moved away while it was written; the log goes on in this file.",
                                      "235958: [I][A] three"}));
  EXPECT_EQ(crlfLines(readAll(m_folder / "QHLog20261231.log.1")),
            (std::vector<std::string>{"235958: [I][A] one", "235958: [I][A] two"}));

  // Renamed aside a second time, but the next write is on a new day, so no note is written and the
  // old day's path stays empty.
  fs::rename(today, m_folder / "QHLog20261231.log.2");
  m_now = utc(2027, 1, 1, 0, 0, 3);
  EXPECT_EQ(log.Write("I", "A", "new year"), S_OK);
  EXPECT_EQ(readAll(m_folder / "QHLog20270101.log"), "000003: [I][A] new year\r\n");
  EXPECT_FALSE(fs::exists(today));
}

TEST_F(DailyLogFileTest, DefaultLimitIsFiveThousandLinesPerOpening) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  // Zero and a negative value are both ignored, leaving the default of 5000.
  for (LONG ignored : {0, -7}) log.SetMaxRecords(ignored);
  EXPECT_EQ(log.MaxRecords(), 5000);
  for (int i = 0; i < 10001; ++i) ASSERT_EQ(log.Write("I", "Main", std::to_string(i)), S_OK) << i;
  auto lines = crlfLines(readAll(m_folder / "QHLog20261231.log"));
  // Entries 0 to 4999 fill the first opening, a limit line follows, entries 5000 to 9999 fill the
  // second, another limit line, then entry 10000: 10001 entries and 2 limit lines.
  ASSERT_EQ(lines.size(), 10003u);
  const std::string limit = "235958: [S][Quillmark] Output limit exceeded. Closing and reopening log file.";
  EXPECT_EQ(lines[4999], "235958: [I][Main] 4999");
  EXPECT_EQ(lines[5000], limit);
  EXPECT_EQ(lines[5001], "235958: [I][Main] 5000");
  EXPECT_EQ(lines[10001], limit);
  EXPECT_EQ(lines[10002], "235958: [I][Main] 10000");
}

TEST_F(DailyLogFileTest, AMissingOrUnusableFolderFailsUntilItExists) {
  DailyLogFile log(clock());
  log.SetFolder((m_folder / "missing").string());
  // No file can be opened in a folder that does not exist; the lost line is counted and noted once
  // the folder appears.
  EXPECT_EQ(log.Write("E", "Main", "lost"), E_FAIL);
  EXPECT_FALSE(log.IsOpen());
  fs::create_directory(m_folder / "missing");
  EXPECT_EQ(log.Write("E", "Main", "kept"), S_OK);

  // A plain file at the folder's path fails the same way.
  std::ofstream(m_folder / "plainfile") << "not a folder";
  DailyLogFile other(clock());
  other.SetFolder((m_folder / "plainfile").string());
  EXPECT_EQ(other.Write("E", "Main", "lost"), E_FAIL);
  // The line lost meanwhile is noted before the first one the file takes.
  EXPECT_EQ(readAll(m_folder / "missing" / "QHLog20261231.log"),
            "235958: [W][Quillmark] 1 line was lost between 23:59:58 and 23:59:58: the log could not be written (No "
            "such file or directory).\r\n235958: [E][Main] kept\r\n");
}

TEST_F(DailyLogFileTest, ANewWriterAppendsToTheDaysExistingFile) {
  {
    // Destroyed at the end of the block, which closes the file, so the second writer opens an
    // existing day's file and appends to it.
    DailyLogFile first(clock());
    first.SetFolder(m_folder.string());
    EXPECT_EQ(first.Write("I", "Main", "first run"), S_OK);
  }
  DailyLogFile second(clock());
  second.SetFolder(m_folder.string());
  EXPECT_EQ(second.Write("I", "Main", "second run"), S_OK);
  EXPECT_EQ(crlfLines(readAll(m_folder / "QHLog20261231.log")).size(), 2u);
}

TEST_F(DailyLogFileTest, TwoThreadsWritingAtOnceLoseNoLineAndSplitNone) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  // A cap far above the 3000 lines keeps limit lines out of the count.
  log.SetMaxRecords(100000);
  constexpr int kPerThread = 1500;
  auto writer = [&log](const char* component) {
    for (int i = 0; i < kPerThread; ++i) log.Write("I", component, std::string(40, 'x') + std::to_string(i));
  };
  std::thread a(writer, "ThreadA");
  std::thread b(writer, "ThreadB");
  a.join();
  b.join();
  auto lines = crlfLines(readAll(m_folder / "QHLog20261231.log"));
  ASSERT_EQ(lines.size(), 2u * kPerThread);
  // Each line must match whole, so a line split or mixed with another thread's fails.
  const std::regex whole(R"(235958: \[I\]\[Thread[AB]\] x{40}\d+)");
  int a_count = 0;
  for (const auto& line : lines) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    a_count += line.find("ThreadA") != std::string::npos;
  }
  EXPECT_EQ(a_count, kPerThread);
}

// A day's lines take at most the day limit of the disk: the line that would pass it becomes a note,
// the rest of the day is left out and counted, and the next day's file says how many.
TEST_F(DailyLogFileTest, ADaysLinesStopAtTheDayLimitAndTheNextDaySaysWhatWasLeftOut) {
  DailyLogFile log(clock());
  log.SetFolder(m_folder.string());
  log.SetDayLimit(100);
  // Two lines fit in 100 bytes; the third would pass the limit and turns into the note, and it
  // with the three after it makes the 4 counted lines.
  for (int i = 0; i < 6; ++i) log.Write("I", "MasterWindow", "connection " + std::to_string(i));  // 39 bytes a line
  m_now = utc(2027, 1, 1, 0, 0, 1);
  EXPECT_EQ(log.Write("I", "Main", "a new day"), S_OK);
  EXPECT_EQ(crlfLines(readAll(m_folder / "QHLog20261231.log")),
            (std::vector<std::string>{
                "235958: [I][MasterWindow] connection 0", "235958: [I][MasterWindow] connection 1",
                "235958: [W][Quillmark] The log reached its limit of 100 bytes for the day: the day's further lines "
                "are left out and counted."}));
  EXPECT_EQ(crlfLines(readAll(m_folder / "QHLog20270101.log")),
            (std::vector<std::string>{"000001: [W][Quillmark] 4 lines of 2026-12-31 were left out after the log "
                                      "reached its limit of 100 bytes for the day (the last at 23:59:58).",
                                      "000001: [I][Main] a new day"}));
}

// A run that appends to the day's file counts what the day wrote before it.
TEST_F(DailyLogFileTest, TheDayLimitCountsWhatTheDaysFileHoldsAlready) {
  {
    DailyLogFile first(clock());
    first.SetFolder(m_folder.string());
    // "235958: [I][Main] " is 18 bytes, 40 x's and CR LF make 60.
    EXPECT_EQ(first.Write("I", "Main", std::string(40, 'x')), S_OK);  // 60 bytes
  }
  DailyLogFile second(clock());
  second.SetFolder(m_folder.string());
  second.SetDayLimit(100);
  EXPECT_EQ(second.Write("I", "Main", "one more"), S_OK);
  // 60 + 28 bytes of "one more" make 88; this 49-byte line would reach 137, so it is left out and
  // the call fails.
  EXPECT_EQ(second.Write("I", "Main", "and one that passes the limit"), E_FAIL);
  // Close writes the note of the left-out line into the same day's file, the fourth line.
  second.Close();
  const auto lines = crlfLines(readAll(m_folder / "QHLog20261231.log"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "235958: [I][Main] one more");
  EXPECT_EQ(lines[3], "235958: [W][Quillmark] 1 line of 2026-12-31 was left out after the log reached its limit of "
                      "100 bytes for the day (the last at 23:59:58).");
}
