// macros.xml and schedule.xml: reading, writing, atomic rewrites; occurrence planning in local time
// (Europe/Berlin, across daylight-saving changes), weekday masks, end dates, restarts.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "BerlinZone.h"
#include "controller/MacroManager.h"
#include "controller/Scheduler.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/TestSandbox.h"
#include "platform/xml/XmlDom.h"

namespace {

// Fixture for the Berlin tests: each test gets its own BerlinZone and TestSandbox, and a path
// given to the managers as C:\name is the file the test reaches through
// sandbox.HostPath("C/name").
class Berlin : public testing::Test {
 protected:
  // Turns planned times into schedule-date texts in the same order, so a failed comparison prints
  // readable dates instead of raw seconds.
  static std::vector<std::string> Texts(const std::vector<std::time_t>& times) {
    std::vector<std::string> texts;
    for (std::time_t t : times) texts.push_back(FormatScheduleDate(t).str());
    return texts;
  }
  // What reading C:\schedule.xml into `schedule` reports; `count`: the events it must keep.
  static std::vector<std::string> ReadReports(CSchedEventManager& schedule, int count) {
    // Each report the read passes to the callback is kept in the order given. The read's return
    // value is checked against `count` here, so callers only compare the reports.
    std::vector<std::string> reports;
    EXPECT_EQ(schedule.ReadSchedule("C:\\schedule.xml", [&](const CString& text) { reports.push_back(text.str()); }),
              count);
    return reports;
  }
  BerlinZone zone;
  qh::testing::TestSandbox sandbox;
};

// Tag names are matched without regard to case (NAME, CmdText), but macro names are matched with
// it. The second "X" repeats the first and is dropped, and so is the entry without a cmdText, so
// one macro is read.
TEST_F(Berlin, MacrosReadWithoutCaseAndWriteInTheirLayout) {
  qh::testing::WriteHostFile(sandbox.HostPath("C/macros.xml"),
                             "<macrolist><macro><NAME>X</NAME><CmdText>A=1;</CmdText></macro>"
                             "<macro><name>X</name><cmdText>B=2;</cmdText></macro>"
                             "<macro><name>NoText</name></macro></macrolist>");
  CMacroManager macros;
  EXPECT_EQ(macros.ReadMacros("C:\\macros.xml"), 1);
  // Reading alone leaves the file as written, so the dropped entry's name is still in it.
  EXPECT_NE(qh::testing::ReadHostFile(sandbox.HostPath("C/macros.xml")).find("NoText"), std::string::npos)
      << "reading never rewrites the file";
  // The first entry with a name wins: its command text is kept, not the later duplicate's.
  EXPECT_STREQ(macros.FindMacro("X")->m_commandText, "A=1;");
  // Lookup by name is case-sensitive, so "x" does not find "X".
  EXPECT_EQ(macros.FindMacro("x"), nullptr);
  // AddMacro writes the file at once. A name that is already present is refused, not replaced.
  ASSERT_EQ(macros.AddMacro("_Startup", "a<b", "S='x<y & z';"), StoredChange::Stored);
  EXPECT_EQ(macros.AddMacro("_Startup", "other", "T=1;"), StoredChange::Refused);
  // The rewrite uses CRLF line ends and an ISO-8859-1 declaration, writes an empty desc where none
  // was read, and escapes < and & in both desc and cmdText.
  EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath("C/macros.xml")),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<macrolist>\r\n"
            "  <macro>\r\n    <name>X</name>\r\n    <desc></desc>\r\n    <cmdText>A=1;</cmdText>\r\n  </macro>\r\n"
            "  <macro>\r\n    <name>_Startup</name>\r\n    <desc>a&lt;b</desc>\r\n"
            "    <cmdText>S='x&lt;y &amp; z';</cmdText>\r\n  </macro>\r\n</macrolist>\r\n");
  // A second manager reads the rewritten file back: both macros, with the escaped text turned back
  // into its characters.
  CMacroManager again;
  EXPECT_EQ(again.ReadMacros("C:\\macros.xml"), 2);
  EXPECT_STREQ(again.FindMacro("_Startup")->m_commandText, "S='x<y & z';");
  // Enumeration follows the list's order, the read macro before the added one, and ends with an
  // empty name.
  macros.BeginEnum();
  EXPECT_STREQ(macros.GetNextName(), "X");
  EXPECT_STREQ(macros.GetNextName(), "_Startup");
  EXPECT_STREQ(macros.GetNextName(), "");
  // A file that is not there also reads as -2.
  EXPECT_EQ(CMacroManager().ReadMacros("C:\\missing.xml"), -2);
}

TEST_F(Berlin, ADamagedFileIsReportedAndLeftAsItIs) {
  const std::string damaged = "<macrolist><macro><name>A</name><cmdText>A=1;</cmdText></macro><macro><name>B";
  qh::testing::WriteHostFile(sandbox.HostPath("C/macros.xml"), damaged);
  CMacroManager macros;
  // A file cut off in the middle of an entry reads as -2, like a missing one.
  EXPECT_EQ(macros.ReadMacros("C:\\macros.xml"), -2);
  // Not even the complete first entry is kept: a damaged file loads nothing.
  EXPECT_EQ(macros.GetCount(), 0);
  EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath("C/macros.xml")), damaged);
  qh::testing::WriteHostFile(sandbox.HostPath("C/schedule.xml"), "<teventlist><tevent><id>1</id>");
  CSchedEventManager schedule;
  // The schedule reader treats a cut-off schedule.xml the same way and does not write it back
  // either.
  EXPECT_EQ(schedule.ReadSchedule("C:\\schedule.xml"), -2);
  EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath("C/schedule.xml")), "<teventlist><tevent><id>1</id>");
}

// Every change to a list whose file is there but could not be read is refused before anything
// changes, and the file stays as it is; one whose file is not there is an empty list a change makes.
TEST_F(Berlin, AFileThatCouldNotBeReadIsNeverWrittenOver) {
  // Each case writes the same content to both files, so both managers face the same situation.
  // `unread` is what Store().Unread() must then report.
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file; else written as macros.xml and schedule.xml
    bool unread;
  } cases[] = {
      {"an & a hand edit left", "<list><macro><name>A</name><desc>R & B</desc><cmdText>A=1;</cmdText></macro></list>", true},
      {"cut off", "<teventlist><tevent><id>1</id>", true},
      {"not there", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Any file left by the previous case is removed first, so the "not there" case really has no
    // files.
    for (const char* name : {"C/macros.xml", "C/schedule.xml"}) {
      std::remove(sandbox.HostPath(name).c_str());
      if (c.content) qh::testing::WriteHostFile(sandbox.HostPath(name), c.content);
    }
    CMacroManager macros;
    CSchedEventManager schedule;
    // Both reads give -2 in all three cases. Only Store().Unread() tells a file that could not be
    // read from one that is missing.
    EXPECT_EQ(macros.ReadMacros("C:\\macros.xml"), -2);
    EXPECT_EQ(schedule.ReadSchedule("C:\\schedule.xml"), -2);
    EXPECT_EQ(macros.Store().Unread(), c.unread);
    EXPECT_EQ(schedule.Store().Unread(), c.unread);
    // With no file, the first change creates one: both new names appear in the freshly written
    // files.
    if (!c.unread) {
      EXPECT_EQ(macros.AddMacro("New", "", "B=1;"), StoredChange::Stored);
      EXPECT_NE(schedule.AddEvent("New", std::time(nullptr) + 600, 'N', 0, 127, 0), 0u);
      EXPECT_NE(qh::testing::ReadHostFile(sandbox.HostPath("C/macros.xml")).find("<name>New</name>"), std::string::npos);
      EXPECT_NE(qh::testing::ReadHostFile(sandbox.HostPath("C/schedule.xml")).find("<desc>New</desc>"), std::string::npos);
      continue;
    }
    // rfind at position 0 matches only at the start, so this checks that the problem text begins
    // with the path and the parse error's line.
    EXPECT_EQ(macros.Store().Problem().str().rfind("C:\\macros.xml cannot be read (line 1: ", 0), 0u)
        << macros.Store().Problem().str();
    // On an unread list, macro changes answer NotRead, WriteMacros answers -3, and the list stays
    // empty.
    EXPECT_EQ(macros.AddMacro("New", "", "B=1;"), StoredChange::NotRead);
    EXPECT_EQ(macros.DeleteMacro("A"), StoredChange::NotRead);
    EXPECT_EQ(macros.WriteMacros(), -3);
    EXPECT_EQ(macros.GetCount(), 0);
    // The schedule side answers the same way: id 0 for an add, -4 for AddEventMacro, and NotRead
    // for updating or deleting event 1. A missing event on a read list would instead give Refused.
    EXPECT_EQ(schedule.AddEvent("New", std::time(nullptr) + 600, 'N', 0, 127, 0), 0u);
    EXPECT_EQ(schedule.AddEventMacro(1, 1, "A"), -4);
    EXPECT_EQ(schedule.UpdateEvent(1, std::time(nullptr) + 600, 'N', 0, 127, 0, "changed"), StoredChange::NotRead);
    EXPECT_EQ(schedule.DeleteEvent(1), StoredChange::NotRead);
    EXPECT_EQ(schedule.WriteSchedule(), -3);
    EXPECT_EQ(schedule.GetEventCount(), 0);
    // After every refused change, both files still hold exactly what the case wrote.
    for (const char* name : {"C/macros.xml", "C/schedule.xml"})
      EXPECT_EQ(qh::testing::ReadHostFile(sandbox.HostPath(name)), c.content) << name;
  }
}

// A child process rewrites macros.xml in a loop and is killed with SIGKILL at a different moment
// each round. After each kill the file must still load as XML, so no half-done rewrite is ever
// visible.
TEST_F(Berlin, AKilledRewriteLeavesTheOldOrTheNewFile) {
  qh::testing::WriteHostFile(sandbox.HostPath("C/macros.xml"), "<macrolist/>");
  std::string host = sandbox.HostPath("C/macros.xml");
  for (int round = 0; round < 20; ++round) {
    // The pipe carries a single byte from the child once its first rewrite has finished. The
    // parent waits for that byte before timing the kill.
    int rewriting[2];
    ASSERT_EQ(pipe(rewriting), 0);
    pid_t child = fork();
    // The child never leaves this loop. Only the parent's SIGKILL ends it, so the child never runs
    // the parent's code.
    if (child == 0) {
      close(rewriting[0]);
      CMacroManager macros;
      macros.ReadMacros("C:\\macros.xml");
      for (int i = 0;; ++i) {
        macros.DeleteMacro("M");
        // Deleting and re-adding M with a description of 4000 to 6999 bytes gives each rewrite a
        // different size, so a file cut short would not parse.
        macros.AddMacro("M", std::string(4000 + i % 3000, 'd').c_str(), "A=1;");
        // The signal is sent only after the first complete delete-and-add. Later passes of the
        // loop skip it.
        if (i == 0 && write(rewriting[1], "r", 1) == 1) close(rewriting[1]);
      }
    }
    // The parent closes its copy of the write end, so only the child holds one.
    close(rewriting[1]);
    // Once the child has rewritten the file, it rewrites it again and again: the kill lands a moment
    // later that grows with the round. The pause is where the kill lands, not a wait for something;
    // on a loaded machine a pause from the fork alone could end before the first rewrite began.
    pollfd started{rewriting[0], POLLIN, 0};
    char byte = 0;
    EXPECT_TRUE(poll(&started, 1, 60000) == 1 && read(rewriting[0], &byte, 1) == 1)
        << "round " << round << ": the child did not rewrite the file within 60 s";
    close(rewriting[0]);
    // The pause grows from 2 ms in round 0 to 30.5 ms in round 19, so the kill lands at different
    // points of the rewrite loop.
    usleep(2000 + 1500 * round);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    DOMDocument document;
    // On failure the message shows the file's size, which tells an empty file from a cut-off one.
    EXPECT_TRUE(document.load("C:\\macros.xml")) << "round " << round << ": " << qh::testing::ReadHostFile(host).size();
  }
}

// Schedule dates are local wall-clock texts of the form YYYY-MM-DDTHH:MM:SS, or a bare YYYY-MM-DD
// meaning midnight. Any other text reads as 0.
TEST_F(Berlin, DatesRoundTripAndBadTextsReadAsZero) {
  // A date after 2038 survives the round trip only with a time_t wider than 32 bits.
  std::time_t late = LocalTime(2150, 6, 1, 12, 30, 5);
  EXPECT_STREQ(FormatScheduleDate(late), "2150-06-01T12:30:05");
  EXPECT_EQ(ParseScheduleDate("2150-06-01T12:30:05"), late) << "dates after 2038 survive a restart";
  EXPECT_EQ(ParseScheduleDate("2026-03-29"), LocalTime(2026, 3, 29, 0, 0, 0));
  EXPECT_EQ(ParseScheduleDate("2028-02-29"), LocalTime(2028, 2, 29, 0, 0, 0)) << "a leap day";
  // These are rejected: a space instead of T, month 13, year 2201, hour 24, February 29 of a
  // common year, February 30 and April 31. A day is checked against its own month, not only
  // against a fixed range.
  for (const char* bad : {"2026-03-29 10:00:00", "2026-13-01", "2201-01-01", "garbage", "2026-03-29T24:00:00",
                          "2026-02-29", "2035-02-30T07:00:00", "2026-04-31"})
    EXPECT_EQ(ParseScheduleDate(bad), 0) << bad;
}

// On 2026-03-29 the Berlin clocks go forward and the day has 23 hours. The daily 09:00 start still
// stays at 09:00 that day and the next, instead of shifting to 10:00.
TEST_F(Berlin, DailyEventsKeepTheirWallClockAcrossDaylightSaving) {
  CSchedEventManager schedule;
  DWORD id = schedule.AddEvent("daily", LocalTime(2026, 3, 27, 9, 0, 0), 'D', 1, 127, 0);
  schedule.PlanWindow(LocalTime(2026, 3, 27, 0, 0, 0), LocalTime(2026, 3, 31, 0, 0, 0));
  EXPECT_EQ(Texts(schedule.OccurrencesOf(id)),
            (std::vector<std::string>{"2026-03-27T09:00:00", "2026-03-28T09:00:00", "2026-03-29T09:00:00",
                                      "2026-03-30T09:00:00"}));
  // Across 2026-10-25, when the clocks go back, the weekly start keeps 09:00. Only starts inside
  // the window are planned: October 18 lies before it, so the first is October 25.
  CSchedEventManager autumn;
  DWORD weekly = autumn.AddEvent("weekly", LocalTime(2026, 10, 18, 9, 0, 0), 'W', 1, 127, 0);
  autumn.PlanWindow(LocalTime(2026, 10, 20, 0, 0, 0), LocalTime(2026, 11, 5, 0, 0, 0));
  EXPECT_EQ(Texts(autumn.OccurrencesOf(weekly)),
            (std::vector<std::string>{"2026-10-25T09:00:00", "2026-11-01T09:00:00"}));
}

TEST_F(Berlin, WeekdayMasksAreTestedPerOccurrence) {
  CSchedEventManager schedule;
  // Monday to Friday at 23:30; a window from Friday 23:00 to Saturday 23:59 holds Friday's only.
  DWORD id = schedule.AddEvent("weekdays", LocalTime(2026, 12, 1, 23, 30, 0), 'D', 1, 62, 0);
  schedule.PlanWindow(LocalTime(2026, 12, 4, 23, 0, 0), LocalTime(2026, 12, 5, 23, 59, 0));
  // Saturday, December 5, at 23:30 lies inside the window, but its weekday is outside the mask.
  EXPECT_EQ(Texts(schedule.OccurrencesOf(id)), (std::vector<std::string>{"2026-12-04T23:30:00"}));
  // Sunday is skipped and Monday, December 7, is added. The Friday run is still listed because it
  // has not been ticked: a new window adds to the earlier plans.
  schedule.PlanWindow(LocalTime(2026, 12, 6, 0, 0, 0), LocalTime(2026, 12, 7, 23, 59, 0));
  EXPECT_EQ(Texts(schedule.OccurrencesOf(id)), (std::vector<std::string>{"2026-12-04T23:30:00", "2026-12-07T23:30:00"}));
}

TEST_F(Berlin, MonthlyYearlyHourlyEndDatesAndOneOffs) {
  CSchedEventManager schedule;
  DWORD fifteenth = schedule.AddEvent("15th", LocalTime(2026, 1, 15, 8, 0, 0), 'M', 1, 127, 0);
  // Monthly from the 31st. January 31 is on or after the 29th, so the next start is 30 days later,
  // 2026-03-02. March 2 is before the 29th, so the following start is April 2, past the window's
  // end on April 1 at 23:00.
  DWORD last = schedule.AddEvent("31st", LocalTime(2026, 1, 31, 8, 0, 0), 'M', 1, 127, 0);
  DWORD yearly = schedule.AddEvent("yearly", LocalTime(2024, 2, 29, 8, 0, 0), 'Y', 1, 127, 0);
  DWORD hourly = schedule.AddEvent("hourly", LocalTime(2026, 4, 1, 0, 0, 0), 'H', 6, 127, LocalTime(2026, 4, 2, 0, 0, 0));
  DWORD once = schedule.AddEvent("once", LocalTime(2026, 4, 1, 12, 0, 0), 'N', 0, 127, 0);
  DWORD stuck = schedule.AddEvent("zero", LocalTime(2026, 4, 1, 13, 0, 0), 'D', 0, 127, 0);
  schedule.PlanWindow(LocalTime(2026, 1, 1, 0, 0, 0), LocalTime(2026, 4, 1, 23, 0, 0));
  EXPECT_EQ(Texts(schedule.OccurrencesOf(fifteenth)),
            (std::vector<std::string>{"2026-01-15T08:00:00", "2026-02-15T08:00:00", "2026-03-15T08:00:00"}));
  EXPECT_EQ(Texts(schedule.OccurrencesOf(last)),
            (std::vector<std::string>{"2026-01-31T08:00:00", "2026-03-02T08:00:00"}))
      << "from the 29th on a month is 30 days; from the 2nd on, months again (next: April 2)";
  // The yearly start on a leap day falls on March 1 in the common year 2026.
  EXPECT_EQ(Texts(schedule.OccurrencesOf(yearly)), (std::vector<std::string>{"2026-03-01T08:00:00"}));
  // Every 6 hours from April 1, 00:00, with an end date of April 2, 00:00: four starts fall before
  // the window ends at 23:00.
  EXPECT_EQ(Texts(schedule.OccurrencesOf(hourly)),
            (std::vector<std::string>{"2026-04-01T00:00:00", "2026-04-01T06:00:00", "2026-04-01T12:00:00",
                                      "2026-04-01T18:00:00"}));
  EXPECT_EQ(Texts(schedule.OccurrencesOf(once)), (std::vector<std::string>{"2026-04-01T12:00:00"}));
  EXPECT_EQ(Texts(schedule.OccurrencesOf(stuck)), (std::vector<std::string>{"2026-04-01T13:00:00"}))
      << "a repeat amount of 0 runs once and never hangs";
  // This window begins one second after the end date, so the hourly event plans nothing new. Its
  // four earlier starts have not run and stay listed.
  schedule.PlanWindow(LocalTime(2026, 4, 2, 0, 0, 1), LocalTime(2026, 4, 3, 0, 0, 0));
  EXPECT_EQ(schedule.OccurrencesOf(hourly).size(), 4u) << "nothing is planned after its end date";
}

TEST_F(Berlin, EventsAddedOrChangedInsideTheWindowFireThere) {
  std::time_t now = LocalTime(2026, 6, 1, 10, 0, 0);
  CSchedEventManager schedule;
  // The injected clock decides what "now" means to the manager.
  schedule.SetClock([&] { return now; });
  schedule.PlanWindow(now, now + 1800);
  // AddEvent and UpdateEvent plan into the window that is already planned, without another
  // PlanWindow call.
  DWORD id = schedule.AddEvent("soon", now + 600, 'N', 0, 127, 0);
  EXPECT_EQ(schedule.OccurrencesOf(id), std::vector<std::time_t>{now + 600});
  ASSERT_EQ(schedule.UpdateEvent(id, now + 900, 'N', 0, 127, 0, "later"), StoredChange::Stored);
  EXPECT_EQ(schedule.OccurrencesOf(id), std::vector<std::time_t>{now + 900}) << "the old time is cancelled";
  std::vector<DWORD> ran;
  auto run = [&](DWORD event) { ran.push_back(event); };
  // Tick returns the seconds until the next planned start: from now + 100 to now + 900 is 800. At
  // now + 900 the event runs and 0 comes back. With nothing left planned, the result is 999999999.
  EXPECT_DOUBLE_EQ(schedule.Tick(now + 100, run), 800.0);
  EXPECT_DOUBLE_EQ(schedule.Tick(now + 900, run), 0.0);
  EXPECT_DOUBLE_EQ(schedule.Tick(now + 910, run), 999999999.0);
  EXPECT_EQ(ran, std::vector<DWORD>{id});
  EXPECT_EQ(schedule.DeleteEvent(id), StoredChange::Stored);
  // A second delete finds no event and answers Refused, which differs from NotRead and NotStored.
  EXPECT_EQ(schedule.DeleteEvent(id), StoredChange::Refused);
}

TEST_F(Berlin, TheScheduleSurvivesARestart) {
  CSchedEventManager schedule;
  // There is no file yet, so the read gives -2. The list still counts as read, so the adds below
  // create schedule.xml.
  EXPECT_EQ(schedule.ReadSchedule("C:\\schedule.xml"), -2);
  DWORD id = schedule.AddEvent("Wake & <Ring>", LocalTime(2150, 1, 2, 7, 0, 0), 'W', 2, 62, LocalTime(2151, 1, 1, 0, 0, 0));
  // The macros are added with sequence 5 and then 1, yet the file holds Lights as seq 1 and Music
  // as seq 2.
  schedule.AddEventMacro(id, 5, "Lights");
  schedule.AddEventMacro(id, 1, "Music");
  schedule.AddEvent("plain", LocalTime(2030, 1, 1, 0, 0, 0), 'N', 0, 127, 0);
  std::string text = qh::testing::ReadHostFile(sandbox.HostPath("C/schedule.xml"));
  // The schedule file uses LF line ends, unlike macros.xml's CRLF, and escapes &, < and >.
  EXPECT_NE(text.find("    <desc>Wake &amp; &lt;Ring&gt;</desc>\n"), std::string::npos) << text;
  EXPECT_NE(text.find("      <seq>1</seq>\n      <macro>Lights</macro>\n      <seq>2</seq>\n      <macro>Music</macro>\n"),
            std::string::npos)
      << text;
  CSchedEventManager restarted;
  // Reading back returns the number of events and rebuilds the same document text, so a restart
  // followed by a rewrite changes nothing.
  EXPECT_EQ(restarted.ReadSchedule("C:\\schedule.xml"), 2);
  EXPECT_EQ(restarted.DocumentText(), schedule.DocumentText());
  CSchedEvent* event = restarted.FindEvent(id);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->m_start, LocalTime(2150, 1, 2, 7, 0, 0));
  EXPECT_TRUE(event->m_hasEndDate);
  // Ids are handed out from 1, so "plain", the second add, is id 2; it has no end date.
  EXPECT_EQ(restarted.FindEvent(2)->m_hasEndDate, false);
  // An event without an end date gets no rptenddate element. The search starts at "plain" so it
  // skips the first event's end date.
  EXPECT_EQ(text.find("<rptenddate>", text.find("plain")), std::string::npos);
}

// A file entry that cannot run is reported and kept as written; a second entry with an id read
// before is reported and left out, and the first stays as it was.
TEST_F(Berlin, FileEntriesThatCannotRunOrRepeatAnIdAreReportedAndKept) {
  // Builds one tevent on a single line, starting 2026-06-01 09:00 with amount 1. The rewrite later
  // puts each element on its own line.
  auto entry = [](int id, const char* type, int mask, const char* macro) {
    return "  <tevent><id>" + std::to_string(id) + "</id><desc>e" + std::to_string(id) +
           "</desc><eventdts>2026-06-01T09:00:00</eventdts><rpttype>" + type + "</rpttype><rptamount>1</rptamount>"
           "<rptmask>" + std::to_string(mask) + "</rptmask><commands><seq>1</seq><macro>" + macro +
           "</macro></commands></tevent>\n";
  };
  // The file holds four entries: id 1 with the lowercase type d, id 2 with mask 200 (bit 7 set,
  // past the seven weekday bits), a second id 1, and id 3 with mask 0.
  qh::testing::WriteHostFile(sandbox.HostPath("C/schedule.xml"),
                             "<teventlist>\n" + entry(1, "d", 127, "A") + entry(2, "D", 200, "B") +
                                 entry(1, "N", 127, "C") + entry(3, "D", 0, "D") + "</teventlist>\n");
  CSchedEventManager schedule;
  // Three events are kept (1, 2 and 3). The duplicate is dropped with a report of its own, and the
  // reports follow file order.
  EXPECT_EQ(ReadReports(schedule, 3), (std::vector<std::string>{
                         "ReadSchedule: Event 1 has repeat type [d] and weekday mask 127, which cannot run; it is kept "
                         "as written but never runs.",
                         "ReadSchedule: Event 2 has repeat type [D] and weekday mask 200, which cannot run; it is kept "
                         "as written but never runs.",
                         "ReadSchedule: Duplicate event id 1; the first event with that id stays."}));
  ASSERT_NE(schedule.FindEvent(1), nullptr);
  EXPECT_EQ(schedule.FindEvent(1)->Macros(), std::vector<CString>{"A"}) << "the duplicate's macros are not merged";
  EXPECT_EQ(schedule.FindEvent(1)->m_repeatType, 'd');
  // Events 1 and 2 plan nothing. Event 3 runs on June 1 and June 2 at 09:00; June 3 at 09:00 lies
  // past the window's end at midnight.
  schedule.PlanWindow(LocalTime(2026, 6, 1, 0, 0, 0), LocalTime(2026, 6, 3, 0, 0, 0));
  EXPECT_TRUE(schedule.OccurrencesOf(1).empty());
  EXPECT_TRUE(schedule.OccurrencesOf(2).empty());
  EXPECT_EQ(Texts(schedule.OccurrencesOf(3)), (std::vector<std::string>{"2026-06-01T09:00:00", "2026-06-02T09:00:00"}))
      << "a weekday mask of 0 restricts nothing";
  // The next rewrite keeps what was written.
  schedule.AddEventMacro(3, 2, "E");
  const std::string text = qh::testing::ReadHostFile(sandbox.HostPath("C/schedule.xml"));
  EXPECT_NE(text.find("<id>1</id>\n    <desc>e1</desc>\n    <eventdts>2026-06-01T09:00:00</eventdts>\n    "
                      "<rpttype>d</rpttype>\n    <rptamount>1</rptamount>\n    <rptmask>127</rptmask>\n    "
                      "<commands>\n      <seq>1</seq>\n      <macro>A</macro>\n    </commands>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<rptmask>200</rptmask>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<macro>C</macro>"), std::string::npos) << text;
}

// A start or end date that cannot be read would run the event daily from 1970 on or for ever past its
// end: such an entry is reported, kept as written and never runs, until an update gives it dates.
TEST_F(Berlin, FileEntriesWithDatesThatCannotBeReadAreReportedAndKept) {
  // Builds an event whose date elements are passed in as written, so a case can leave them out or
  // malform them.
  auto entry = [](int id, const std::string& dates) {
    return "  <tevent><id>" + std::to_string(id) + "</id><desc>e</desc>" + dates +
           "<rpttype>D</rpttype><rptamount>1</rptamount><rptmask>127</rptmask><commands><seq>1</seq>"
           "<macro>M</macro></commands></tevent>\n";
  };
  // Entry 1's start lacks zero padding, entry 2 has no eventdts at all, entry 3's end date has
  // month 13, and entry 4's end date is empty.
  qh::testing::WriteHostFile(
      sandbox.HostPath("C/schedule.xml"),
      "<teventlist>\n" + entry(1, "<eventdts>2026-6-1T09:00:00</eventdts>") + entry(2, "") +
          entry(3, "<eventdts>2026-06-01T09:00:00</eventdts><rptenddate>2026-13-01</rptenddate>") +
          entry(4, "<eventdts>2026-06-01T09:00:00</eventdts><rptenddate></rptenddate>") + "</teventlist>\n");
  CSchedEventManager schedule;
  schedule.SetClock([] { return LocalTime(2026, 6, 1, 0, 0, 0); });
  // All four entries are kept. Entry 4 gets no report because an empty end date means no end date,
  // and the missing start of entry 2 is reported as [].
  EXPECT_EQ(ReadReports(schedule, 4), (std::vector<std::string>{
                         "ReadSchedule: Event 1 has start date [2026-6-1T09:00:00], which cannot be read; it is kept "
                         "as written but never runs.",
                         "ReadSchedule: Event 2 has start date [], which cannot be read; it is kept as written but "
                         "never runs.",
                         "ReadSchedule: Event 3 has end date [2026-13-01], which cannot be read; it is kept as written "
                         "but never runs."}));
  schedule.PlanWindow(LocalTime(2026, 6, 1, 0, 0, 0), LocalTime(2026, 6, 3, 0, 0, 0));
  for (DWORD id : {1u, 2u, 3u}) EXPECT_TRUE(schedule.OccurrencesOf(id).empty()) << id;
  // Entry 4 runs daily, on June 1 and June 2.
  EXPECT_EQ(schedule.OccurrencesOf(4).size(), 2u) << "an empty end date is none";

  // The rewrite writes the unreadable dates back exactly as read, and entry 2 gets an empty
  // eventdts.
  schedule.AddEventMacro(4, 2, "N");  // a rewrite
  std::string text = qh::testing::ReadHostFile(sandbox.HostPath("C/schedule.xml"));
  EXPECT_NE(text.find("<id>1</id>\n    <desc>e</desc>\n    <eventdts>2026-6-1T09:00:00</eventdts>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<id>2</id>\n    <desc>e</desc>\n    <eventdts></eventdts>"), std::string::npos) << text;
  EXPECT_NE(text.find("<rptmask>127</rptmask>\n    <rptenddate>2026-13-01</rptenddate>"), std::string::npos) << text;

  // An update with real dates makes event 1 runnable, and the rewrite stores its new start in
  // padded form.
  ASSERT_EQ(schedule.UpdateEvent(1, LocalTime(2026, 6, 2, 9, 0, 0), 'D', 1, 127, 0, "e"), StoredChange::Stored);
  // Only June 2 at 09:00 lies in the window planned earlier; June 3 begins at its end.
  EXPECT_EQ(Texts(schedule.OccurrencesOf(1)), std::vector<std::string>{"2026-06-02T09:00:00"})
      << "given dates, it runs";
  text = qh::testing::ReadHostFile(sandbox.HostPath("C/schedule.xml"));
  EXPECT_NE(text.find("<id>1</id>\n    <desc>e</desc>\n    <eventdts>2026-06-02T09:00:00</eventdts>"), std::string::npos)
      << text;
}

// Window after window, also one that begins before the last, a monthly event gets exactly the starts
// a fresh plan of that window gives.
TEST_F(Berlin, MonthlyStartsWindowAfterWindowAreThoseOfAFreshPlan) {
  CSchedEventManager walked;
  // The event on the 31st moves in 30-day steps from the 29th on. The event on the 15th moves in
  // two-month steps.
  const std::time_t first = LocalTime(2020, 1, 31, 8, 0, 0), second = LocalTime(2020, 3, 15, 8, 0, 0);
  DWORD a = walked.AddEvent("31st", first, 'M', 1, 127, 0);
  DWORD b = walked.AddEvent("15th", second, 'M', 2, 127, 0);
  std::time_t from = LocalTime(2026, 1, 1, 0, 0, 0);
  std::vector<std::pair<std::time_t, std::time_t>> windows;
  // Forty back-to-back windows of 9 × 86400 seconds each, every one ending one second before the
  // next begins. One more window then goes back over February and March.
  for (int i = 0; i < 40; ++i, from += 86400 * 9) windows.emplace_back(from, from + 86400 * 9 - 1);
  windows.emplace_back(LocalTime(2026, 2, 1, 0, 0, 0), LocalTime(2026, 4, 1, 0, 0, 0));  // back again
  size_t planned = 0;
  // For each window, a fresh manager plans only that window, while `walked` keeps planning on top
  // of all its earlier windows.
  for (const auto& [start, end] : windows) {
    CSchedEventManager fresh;
    fresh.AddEvent("31st", first, 'M', 1, 127, 0);
    fresh.AddEvent("15th", second, 'M', 2, 127, 0);
    fresh.PlanWindow(start, end);
    walked.PlanWindow(start, end);
    for (DWORD id : {a, b}) {
      std::vector<std::time_t> inWindow;
      // `walked` may still list starts from earlier windows, so only the starts inside the current
      // window are compared.
      for (std::time_t t : walked.OccurrencesOf(id))
        if (t >= start && t <= end) inWindow.push_back(t);
      EXPECT_EQ(Texts(inWindow), Texts(fresh.OccurrencesOf(id))) << FormatScheduleDate(start).GetString();
      planned += inWindow.size();
    }
    // Ticking at the window's end runs its starts, so they are gone before the next PlanWindow.
    walked.Tick(end, [](DWORD) {});  // what ran is removed at the next window
  }
  // Ensures the comparisons did not pass on empty lists.
  EXPECT_GE(planned, 20u) << "the windows held starts of both events";
}

// An update refused for its repetition changes nothing; an add refused stores nothing.
TEST_F(Berlin, RepetitionsThatCannotRunAreNeitherAddedNorUpdated) {
  CSchedEventManager schedule;
  const std::time_t start = LocalTime(2026, 6, 1, 9, 0, 0);
  // Refused: lowercase d, an unknown x, a zero type, mask 128 and mask 4096, that is, any mask bit
  // above the seventh.
  const std::vector<std::pair<char, DWORD>> refused = {{'d', 127}, {'x', 0}, {'\0', 127}, {'D', 128}, {'W', 4096}};
  for (auto [type, mask] : refused) {
    SCOPED_TRACE(std::string(1, type) + " " + std::to_string(mask));
    EXPECT_EQ(schedule.AddEvent("bad", start, type, 1, mask, 0), 0u);
  }
  EXPECT_EQ(schedule.GetEventCount(), 0);
  // After five refused adds the first id handed out is still 1, so a refused add uses up no id.
  const DWORD id = schedule.AddEvent("weekdays", start, 'D', 1, 62, 0);
  ASSERT_EQ(id, 1u);
  // Updates with the lowercase type w or with mask 200 are refused. The fields checked below show
  // that none of the new time, amount, end date or description was taken.
  EXPECT_EQ(schedule.UpdateEvent(id, start + 3600, 'w', 2, 127, 0, "changed"), StoredChange::Refused);
  EXPECT_EQ(schedule.UpdateEvent(id, start + 3600, 'W', 2, 200, LocalTime(2027, 1, 1, 0, 0, 0), "changed"),
            StoredChange::Refused);
  const CSchedEvent* event = schedule.FindEvent(id);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->m_start, start);
  EXPECT_EQ(event->m_repeatType, 'D');
  EXPECT_EQ(event->m_repeatAmount, 1u);
  EXPECT_EQ(event->m_mask, 62u);
  EXPECT_FALSE(event->m_hasEndDate);
  EXPECT_STREQ(event->m_description, "weekdays");
}

// A new description alone keeps the planned run, also one already due that the 10-second tick has not
// reached yet; a new time replaces it.
TEST_F(Berlin, ANewDescriptionKeepsTheRunANewTimeReplacesIt) {
  std::time_t now = LocalTime(2026, 6, 1, 10, 0, 0);
  CSchedEventManager schedule;
  schedule.SetClock([&] { return now; });
  schedule.PlanWindow(now, now + 1800);
  const std::time_t doors = now + 600;
  const DWORD id = schedule.AddEvent("doors", doors, 'N', 0, 127, 0);
  std::vector<DWORD> ran;
  auto run = [&](DWORD event) { ran.push_back(event); };
  // The tick at doors − 5 sees the start 5 s ahead, so nothing runs yet.
  schedule.Tick(doors - 5, run);
  // now is 3 s past the planned start, but the next tick comes only at doors + 5. The run is due
  // and still pending when the description changes.
  now = doors + 3;  // due, the next tick is at doors + 5
  // Time, type, amount, mask and end date are unchanged and only the description differs, so the
  // pending run is kept.
  ASSERT_EQ(schedule.UpdateEvent(id, doors, 'N', 0, 127, 0, "front doors"), StoredChange::Stored);
  EXPECT_STREQ(schedule.FindEvent(id)->m_description, "front doors");
  // The pending run fires at the next tick, and Tick returns 0.
  EXPECT_DOUBLE_EQ(schedule.Tick(doors + 5, run), 0.0);
  EXPECT_EQ(ran, std::vector<DWORD>{id});

  // now + 300 is 903 s after the window began, so it lies inside the window. The next daily start
  // is a day later, past the window.
  const DWORD bell = schedule.AddEvent("bell", now + 300, 'D', 1, 127, 0);
  // A rename alone must not plan the same start a second time.
  ASSERT_EQ(schedule.UpdateEvent(bell, now + 300, 'D', 1, 127, 0, "bell renamed"), StoredChange::Stored);
  EXPECT_EQ(schedule.OccurrencesOf(bell), std::vector<std::time_t>{now + 300}) << "planned once, not twice";
  ASSERT_EQ(schedule.UpdateEvent(bell, now + 400, 'D', 1, 127, 0, "bell renamed"), StoredChange::Stored);
  EXPECT_EQ(schedule.OccurrencesOf(bell), std::vector<std::time_t>{now + 400});
  // Adding an end date one day ahead counts as a change and replans. The start at now + 400 lies
  // before that end date, so the list stays the same.
  ASSERT_EQ(schedule.UpdateEvent(bell, now + 400, 'D', 1, 127, now + 86400, "bell renamed"), StoredChange::Stored);
  EXPECT_EQ(schedule.OccurrencesOf(bell), std::vector<std::time_t>{now + 400}) << "an end date is a change too";
}

// A start pushed out of the spring gap by the clock change runs an hour later that month only; the
// months after keep the first start's wall-clock time, as daily events do.
TEST_F(Berlin, AMonthlyStartInTheSpringGapMovesThatMonthOnly) {
  CSchedEventManager schedule;
  const DWORD id = schedule.AddEvent("night", LocalTime(2021, 1, 28, 2, 30, 0), 'M', 1, 127, 0);
  schedule.PlanWindow(LocalTime(2021, 2, 1, 0, 0, 0), LocalTime(2021, 5, 31, 0, 0, 0));
  // On 2021-03-28 the Berlin clocks jump from 02:00 to 03:00, so 02:30 does not exist and that
  // month's run is at 03:30. April and May go back to 02:30.
  EXPECT_EQ(Texts(schedule.OccurrencesOf(id)), (std::vector<std::string>{"2021-02-28T02:30:00", "2021-03-28T03:30:00",
                                                                         "2021-04-28T02:30:00", "2021-05-28T02:30:00"}));
}

// Every start of a monthly event up to `to`, walked from its first start one step at a time: a month
// (year + amount / 12, month + amount % 12) before the 29th, 30 days from the 29th on.
std::vector<std::time_t> WalkedMonthly(std::time_t start, DWORD amount, std::time_t to) {
  std::vector<std::time_t> starts;
  // The walk stops at the first start past `to`, or as soon as mktime reports -1.
  for (std::time_t t = start; t != -1 && t <= to;) {
    starts.push_back(t);
    std::tm local{};
    localtime_r(&t, &local);
    // Before the 29th, the month fields are advanced and mktime normalizes them. For example,
    // January 15 with amount 13 adds 1 to tm_year and 1 to tm_mon, giving February 15 of the next
    // year; a tm_mon past 11 carries into the year.
    if (local.tm_mday < 29) {
      local.tm_year += static_cast<int>(amount / 12);
      local.tm_mon += static_cast<int>(amount % 12);
      // tm_isdst of -1 lets mktime pick daylight saving for the new date. That keeps the
      // wall-clock time instead of carrying over the previous date's offset.
      local.tm_isdst = -1;
      t = std::mktime(&local);
    } else {
      // From the 29th on, a step adds amount × 30 days of 86400 s. Because it counts seconds, it
      // does not keep the wall-clock time across a clock change.
      t += static_cast<std::time_t>(amount) * 2592000;
    }
  }
  return starts;
}

// Windows around some of a walk's starts: the start alone, the half hours before and after it, the
// hour around it, and a long stretch from just after it.
std::vector<std::pair<std::time_t, std::time_t>> WindowsAround(const std::vector<std::time_t>& starts) {
  std::vector<std::pair<std::time_t, std::time_t>> windows;
  if (starts.empty()) return windows;
  // The windows sit around index 1, index 3, the middle start and the last start. Indexes past the
  // end are skipped, and a short walk can repeat an index, which gives the same windows twice.
  for (size_t i : {size_t{1}, size_t{3}, starts.size() / 2, starts.size() - 1}) {
    if (i >= starts.size()) continue;
    const std::time_t s = starts[i];
    // Each chosen start yields five windows: its exact instant, the 30 minutes ending 1 s before
    // it, the 30 minutes from 1 s after it, the hour around it, and 400 days from 1 s after it.
    windows.insert(windows.end(), {{s, s}, {s - 1800, s - 1}, {s + 1, s + 1800}, {s - 1800, s + 1800},
                                   {s + 1, s + 400 * 86400}});
  }
  return windows;
}

// The planner jumps to a window instead of walking to it from the first start: for events on every
// kind of day (month ends, February 29 to 31 of leap and common years), amounts and zones, each window
// gets exactly the starts of the walk that fall into it.
TEST(MonthlyPlanning, JumpsToTheWindowAndPlansWhatTheWalkReaches) {
  // Each combination of one table's zones, years, months, days, clock times and amounts is one
  // event.
  struct Table {
    std::vector<const char*> zones;
    std::vector<int> years, months, days;
    std::vector<std::array<int, 3>> clocks;
    std::vector<DWORD> amounts;
    int horizonYears;  // the walk's length: the windows lie in it
  };
  // The second table's horizon of 2199 − 2023 = 176 years carries the walks to 2196 or 2199.
  const Table tables[] = {
      {{"Europe/Berlin", "UTC", "Australia/Sydney", "America/New_York"},
       {2019, 2020, 2023, 2024},
       {1, 2, 3, 10, 12},
       {1, 15, 28, 29, 30, 31},
       {{0, 0, 0}, {9, 15, 30}, {23, 59, 59}},
       {1, 2, 3, 5, 11, 12, 13, 25, 100, 1200, 4000000000u},
       12},
      // Windows a century and more after the first start.
      {{"Europe/Berlin", "UTC"}, {2020, 2023}, {1, 2, 12}, {28, 29, 30, 31}, {{23, 59, 59}}, {1, 7}, 2199 - 2023},
  };
  size_t events = 0, compared = 0;
  for (const Table& table : tables) {
    for (const char* name : table.zones) {
      LocalZone zone(name);
      for (int year : table.years)
        for (int month : table.months)
          for (int day : table.days)
            for (const auto& clock : table.clocks)
              for (DWORD amount : table.amounts) {
                const std::time_t start = LocalTime(year, month, day, clock[0], clock[1], clock[2]);
                const std::time_t horizon = LocalTime(year + table.horizonYears, 1, 1, 0, 0, 0);
                const std::vector<std::time_t> walked = WalkedMonthly(start, amount, horizon);
                std::vector<std::pair<std::time_t, std::time_t>> windows = WindowsAround(walked);
                // One more window runs from a day before the first start to the walk's last start.
                windows.emplace_back(start - 86400, walked.back());
                ++events;
                for (auto [from, to] : windows) {
                  // The walk stops at `horizon`, so a window reaching past it is cut there.
                  // Otherwise the planner would give starts the walk never reached.
                  to = std::min(to, horizon);  // the walk's end
                  CSchedEventManager schedule;
                  // As a file holds it: the commands' amounts end at kMaxRepeatAmount, a file's do not.
                  const DWORD id = schedule.LoadEvent(1, "monthly", start, 'M', amount, 127, 0);
                  schedule.PlanWindow(from, to);
                  std::vector<std::time_t> expected;
                  std::copy_if(walked.begin(), walked.end(), std::back_inserter(expected),
                               [&](std::time_t t) { return t >= from && t <= to; });
                  // ASSERT stops the test at the first mismatch instead of reporting it for every
                  // remaining window.
                  ASSERT_EQ(schedule.OccurrencesOf(id), expected)
                      << name << " start " << FormatScheduleDate(start).GetString() << " every " << amount
                      << " months, window " << FormatScheduleDate(from).GetString() << " to "
                      << FormatScheduleDate(to).GetString();
                  compared += expected.size();
                }
              }
    }
  }
  // The first table gives 4·4·5·6·3·11 = 15840 events and the second 2·2·3·4·1·2 = 96, 15936 in
  // all.
  EXPECT_EQ(events, 4u * 4 * 5 * 6 * 3 * 11 + 2u * 2 * 3 * 4 * 1 * 2);
  EXPECT_GT(compared, 100000u) << "the windows held starts";
}

// A change its file cannot take is taken back: the lists stay what the files hold, and the planned
// runs stay the ones of the stored events. `fail` makes the files unwritable, `mend` writable again.
void ChangesAreTakenBackWhileTheFilesCannotBeWritten(const std::string& folder, const std::function<void()>& fail,
                                                     const std::function<void()>& mend, const std::string& reason) {
  std::time_t now = LocalTime(2026, 6, 1, 10, 0, 0);
  CMacroManager macros;
  CSchedEventManager schedule;
  schedule.SetClock([&] { return now; });
  // Both files are missing, so both lists start empty and count as read.
  EXPECT_EQ(macros.ReadMacros("C:\\cfg\\macros.xml"), -2);
  EXPECT_EQ(schedule.ReadSchedule("C:\\cfg\\schedule.xml"), -2);
  schedule.PlanWindow(now, now + 7200);
  ASSERT_EQ(macros.AddMacro("Kept", "", "A=1;"), StoredChange::Stored);
  // Hourly from now + 600 in a two-hour window gives starts at now + 600 and now + 4200, the two
  // checked below.
  const DWORD kept = schedule.AddEvent("kept", now + 600, 'H', 1, 127, 0);
  ASSERT_EQ(schedule.AddEventMacro(kept, 1, "Kept"), 0);
  // The texts after the last stored change; every refused change below must leave them as they
  // are.
  const std::string macroText = macros.DocumentText(), scheduleText = schedule.DocumentText();
  const std::vector<std::time_t> planned = schedule.OccurrencesOf(kept);
  ASSERT_EQ(planned.size(), 2u);

  fail();
  // While the files cannot be written, each change answers NotStored, an add gives id 0,
  // AddEventMacro gives -3, and WriteError holds the system's error text.
  EXPECT_EQ(macros.AddMacro("New", "", "B=1;"), StoredChange::NotStored);
  EXPECT_EQ(macros.DeleteMacro("Kept"), StoredChange::NotStored);
  EXPECT_EQ(macros.WriteError(), reason);
  EXPECT_EQ(schedule.AddEvent("new", now + 60, 'N', 0, 127, 0), 0u);
  EXPECT_EQ(schedule.UpdateEvent(kept, now + 1200, 'D', 2, 62, now + 86400 * 9, "changed"), StoredChange::NotStored);
  EXPECT_EQ(schedule.AddEventMacro(kept, 2, "More"), -3);
  EXPECT_EQ(schedule.DeleteEvent(kept), StoredChange::NotStored);
  EXPECT_EQ(schedule.WriteError(), reason);
  // The in-memory documents are taken back to their earlier text.
  EXPECT_EQ(macros.DocumentText(), macroText);
  EXPECT_EQ(schedule.DocumentText(), scheduleText);
  // The planned starts stay those of the stored event, and the event that was not added planned
  // nothing.
  EXPECT_EQ(schedule.OccurrencesOf(kept), planned);
  EXPECT_EQ(schedule.GetOccurrenceCount(), 2) << "nothing planned for the event that was not added";
  mend();
  // Once writable again, the files hold exactly the saved texts: no refused change reached them.
  EXPECT_EQ(qh::testing::ReadHostFile(folder + "/macros.xml"), macroText);
  EXPECT_EQ(qh::testing::ReadHostFile(folder + "/schedule.xml"), scheduleText);
  EXPECT_EQ(macros.DeleteMacro("Kept"), StoredChange::Stored) << "writable again, changes are stored again";
  EXPECT_EQ(schedule.DeleteEvent(kept), StoredChange::Stored);
  // Deleting the event also drops its planned starts.
  EXPECT_EQ(schedule.OccurrencesOf(kept), std::vector<std::time_t>{});
}

TEST_F(Berlin, AChangeTheFileCannotTakeIsTakenBack) {
  // Renaming the folder away leaves the files' paths missing, so writes fail with the error whose
  // text is passed as the reason.
  const std::string folder = sandbox.HostPath("C/cfg"), away = sandbox.HostPath("C/cfg-away");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ChangesAreTakenBackWhileTheFilesCannotBeWritten(
      folder, [&] { ASSERT_EQ(rename(folder.c_str(), away.c_str()), 0); },
      [&] { ASSERT_EQ(rename(away.c_str(), folder.c_str()), 0); }, "No such file or directory");
}

// The same on a full disk: the folder on a small tmpfs filled to its last byte.
TEST_F(Berlin, AChangeAFullDiskCannotTakeIsTakenBack) {
  const std::string folder = sandbox.HostPath("C/cfg"), filler = folder + "/filler";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // A 64 KiB tmpfs mounted on the folder while `disk` lives.
  qh::testing::SmallDisk disk(folder, 64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
  auto fill = [&] {
    FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Without buffering, each fputc is written at once, so the loop stops at the first byte that
    // no longer fits and leaves no free byte for the rewrites.
    setvbuf(file, nullptr, _IONBF, 0);
    while (std::fputc('x', file) != EOF) {
    }
    std::fclose(file);
  };
  // Deleting the filler frees the space again.
  ChangesAreTakenBackWhileTheFilesCannotBeWritten(folder, fill, [&] { ASSERT_EQ(unlink(filler.c_str()), 0); },
                                                  "No space left on device");
}

// The largest amounts a file can hold plan their first run, and no other, without overflowing the
// date's fields; the commands' range ends at kMaxRepeatAmount.
TEST_F(Berlin, HugeRepeatAmountsPlanTheirFirstRunOnly) {
  const std::time_t start = LocalTime(2026, 6, 1, 9, 0, 0);
  // 2^31 − 1 and 2^32 − 1 lie above kMaxRepeatAmount, so AddEvent refuses them. LoadEvent, which
  // reads events as a file holds them, still takes them.
  for (DWORD amount : {2147483647u, 4294967295u}) {
    for (char type : {'H', 'D', 'W', 'M', 'Y'}) {
      SCOPED_TRACE(std::string(1, type) + " " + std::to_string(amount));
      CSchedEventManager schedule;
      EXPECT_EQ(schedule.AddEvent("refused", start, type, amount, 127, 0), 0u);
      ASSERT_EQ(schedule.LoadEvent(1, "read", start, type, amount, 127, 0), 1u);
      // Windows before, at and long after the start, as a controller running for years plans them.
      schedule.PlanWindow(start - 86400, start + 86400);
      // From 2026, a single step of such an amount lands past 2199 for every type; even 2^31 − 1
      // hours is about 245,000 years.
      schedule.PlanWindow(LocalTime(2150, 1, 1, 0, 0, 0), LocalTime(2199, 12, 31, 0, 0, 0));
      EXPECT_EQ(schedule.OccurrencesOf(1), std::vector<std::time_t>{start});
    }
  }
  CSchedEventManager schedule;
  // An amount one above the limit is refused both when adding and when updating.
  EXPECT_EQ(schedule.AddEvent("over", start, 'H', CSchedEvent::kMaxRepeatAmount + 1, 127, 0), 0u);
  const DWORD id = schedule.AddEvent("most", start, 'D', CSchedEvent::kMaxRepeatAmount, 127, 0);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(schedule.UpdateEvent(id, start, 'Y', CSchedEvent::kMaxRepeatAmount + 1, 127, 0, "x"),
            StoredChange::Refused);
  schedule.PlanWindow(start, LocalTime(2199, 12, 31, 0, 0, 0));
  // The expected daily starts lie 9999 days apart: 2026-06-01 plus 9999 days is 2053-10-16. The
  // sixth step lands before 2199-12-31 and the seventh past it.
  EXPECT_EQ(Texts(schedule.OccurrencesOf(id)),
            (std::vector<std::string>{"2026-06-01T09:00:00", "2053-10-16T09:00:00", "2081-03-02T09:00:00",
                                      "2108-07-18T09:00:00", "2135-12-03T09:00:00", "2163-04-19T09:00:00",
                                      "2190-09-03T09:00:00"}));
}

}  // namespace
