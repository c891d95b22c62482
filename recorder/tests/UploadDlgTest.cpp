// Upload to a remote jukebox from the main dialog's Upload button, against the python3 fake jukebox:
// the songs recorded since the last upload go over as document and MP3, the remote record moves
// forward only after a run without errors; a refused version, an error reply and a jukebox that closes
// stop the run; Close during a connect, a send or a reply that waits ends the wait at once.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <gmock/gmock.h>

#include "dblib/tests/NextDaoStepFails.h"
#include "platform/ui/Input.h"
#include "recorder/RecorderDlg.h"
#include "recorder/RecorderIds.h"
#include "recorder/UploadDlg.h"
#include "recorder/tests/FakeJukebox.h"
#include "platform/core/testing/SmallDisk.h"
#include "recorder/tests/RecorderTestSupport.h"
#include "recorder/tests/StartedJukebox.h"
#include "recorder/tests/UnansweredPort.h"

namespace qh::recorder::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kVersion = 1292, kUploaded = 1294, kMegabytes = 1295, kErrors = 1297, kStatus = 1298, kUploadButton = 1092;
constexpr int kSetupAddress = 1286, kSetupPort = 1287;
using Clock = std::chrono::steady_clock;

// The user's hand during a wait of the upload: a timer of the dialogs' thread (its ticks run inside the
// wait's turns) clicks the active dialog's Close button once `due` holds.
struct CloseWhen {
  std::function<bool()> due;
  bool clicked = false;
  Clock::time_point clickedAt;
};
CloseWhen* g_closeWhen = nullptr;

void ClickCloseWhenDue(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_closeWhen || g_closeWhen->clicked || !g_closeWhen->due()) return;
  const HWND dialog = GetActiveWindow();
  const HWND close = dialog ? GetDlgItem(dialog, IDCANCEL) : nullptr;
  if (!close) return;
  RECT rect;
  GetClientRect(close, &rect);
  qh::ui::InjectMouseAt(close, WM_LBUTTONDOWN, rect.right / 2, rect.bottom / 2, MK_LBUTTON);
  qh::ui::InjectMouseAt(close, WM_LBUTTONUP, rect.right / 2, rect.bottom / 2, 0);
  g_closeWhen->clicked = true;
  g_closeWhen->clickedAt = Clock::now();
}

bool FileHas(const std::string& path, const std::string& text) {
  return ReadHostFile(path).find(text) != std::string::npos;
}

void WriteBytes(const std::string& path, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string block(1 << 16, 'm');
  for (size_t written = 0; written < size; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
}

class UploadDlgTest : public RecorderTest {
 protected:
  void SetUp() override {
    RecorderTest::SetUp();
    ASSERT_TRUE(StartRecorder());
    fs::create_directories(sandbox->HostPath("C/jukebox"));
  }
  void TearDown() override {
    RecorderTest::TearDown();
  }
  LONG AddMp3Song(const char* name, const char* guid, int year) {
    LONG id = AddSong({.name = name, .artist = "Band", .code = 'R', .year = year});
    EXPECT_TRUE(MakeMediaFile(id, 'R', 0.5));
    auto song = Load(id);
    song->SetSongGUID(guid);
    // A new row is stamped with the time it was added; the test dates it back to its year.
    COleDateTime recorded;
    recorded.SetDateTime(year, 6, 15, 12, 0, 0);
    song->SetSongRecordDate(recorded);
    EXPECT_GE(song->Update(), 0);
    return id;
  }
  void StoreRemote(int port, COleDateTime lastSync) {
    COleDateTime next;
    ASSERT_EQ(0, Db()->SaveRemoteServer(0, "Bar room", "127.0.0.1", static_cast<SHORT>(port), lastSync, next, ""));
  }
  // The stored remote record (a test fails when there is none).
  struct RemoteRecord {
    std::string description, address;
    SHORT port = 0;
    COleDateTime lastSync;
  };
  RemoteRecord StoredRemote() {
    CString description, address, filter;
    RemoteRecord record;
    COleDateTime next;
    EXPECT_EQ(1, Db()->LoadRemoteServer(0, description, address, record.port, record.lastSync, next, filter));
    record.description = description.str();
    record.address = address.str();
    return record;
  }
  COleDateTime LastSync() { return StoredRemote().lastSync; }
  // Runs Upload from the main dialog; `upload` drives the upload dialog.
  void RunFromMainDialog(std::function<void(CDialog&)> upload) {
    OnDialog(IDD_UPLOAD_SETUP, [](CDialog& dialog) { Click(dialog, IDOK); });
    OnDialog(IDD_UPLOAD, [&](CDialog& dialog) {
      upload(dialog);
      Click(dialog, IDCANCEL);
    });
    OnDialog(IDD_RECORDER, [](CDialog& dialog) {
      Click(dialog, 1180);
      Click(dialog, IDOK);
    });
    CRecorderDlg main;
    main.DoModal();
  }
  // A song with a media file of `bytes` bytes (the upload sends it as it is).
  LONG AddSongOfSize(const char* name, const char* guid, size_t bytes) {
    LONG id = AddSong({.name = name, .artist = "Band", .code = 'R', .year = 2001});
    auto song = Load(id);
    song->SetSongGUID(guid);
    EXPECT_GE(song->Update(), 0);
    char mp3[64];
    std::snprintf(mp3, sizeof mp3, "Quaverhouse/Songs/Song%010ld.mp3", static_cast<long>(id));
    WriteBytes(Host(mp3), bytes);
    return id;
  }
  std::string Own() const { return app->GetShortVersionText().str(); }
  std::string Host(const std::string& name) const { return sandbox->HostPath("C/" + name); }
};

TEST_F(UploadDlgTest, SongsRecordedSinceTheLastUploadGoOverAndTheRecordMovesOn) {
  if (!HaveTool("sox") || !HaveTool("lame")) GTEST_SKIP() << "sox and lame make the MP3s";
  FakeJukebox jukebox(Host("jukebox"), "ok", (Own() + ".12").c_str());
  ASSERT_GT(jukebox.Port(), 0);
  LONG first = AddMp3Song("First", "{0123ABCD-00EF-A1B2-0123-456789ABCDEF}", 2001);
  AddMp3Song("Old", "{11111111-2222-3333-4444-555555555555}", 1999);
  LONG second = AddMp3Song("Second", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", 2002);
  AddSong({.name = "Wave", .artist = "Band", .code = ' '});
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  StoreRemote(jukebox.Port(), before);
  std::string version, uploaded, status;
  RunFromMainDialog([&](CDialog& dialog) {
    EXPECT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20)));
    EXPECT_EQ("Click the UPLOAD FILES button to start the upload", TextOf(dialog, kStatus));
    version = TextOf(dialog, kVersion);
    Click(dialog, kUploadButton);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kStatus) == "Uploads completed"; }, std::chrono::seconds(20)));
    uploaded = TextOf(dialog, kUploaded);
    Snapshot(dialog, "recorder-upload");
  });
  EXPECT_EQ(Own() + ".12", version);
  EXPECT_EQ("2 of 2", uploaded);
  EXPECT_TRUE(boxTexts.empty());
  for (auto [id, name] : {std::pair{first, "Song0123ABCD00EFA1B20123456789ABCDEF"},
                          std::pair{second, "SongAAAAAAAABBBBCCCCDDDDEEEEEEEEEEEE"}}) {
    char mp3[64];
    std::snprintf(mp3, sizeof mp3, "Quaverhouse/Songs/Song%010ld.mp3", static_cast<long>(id));
    std::string sent = ReadHostFile(Host(std::string("jukebox/") + name + ".mp3"));
    EXPECT_FALSE(sent.empty()) << name;
    EXPECT_TRUE(ReadHostFile(Host(mp3)) == sent) << name << ": the MP3 arrives byte for byte";
    EXPECT_NE(std::string::npos, ReadHostFile(Host(std::string("jukebox/") + name + ".xml")).find("<QHSong"));
  }
  EXPECT_FALSE(fs::exists(Host("jukebox/Song11111111222233334444555555555555.xml"))) << "uploaded before";
  EXPECT_GT(LastSync(), COleDateTime::GetCurrentTime() - COleDateTimeSpan(0, 0, 5, 0));
}

// Three songs of 300,000 bytes each go over: the megabytes shown are what was sent (the documents and
// the songs as the jukebox stored them), in hundredths, not a whole number that says none.
TEST_F(UploadDlgTest, TheMegabytesShownAreWhatWasSent) {
  FakeJukebox jukebox(Host("jukebox"), "ok", (Own() + ".12").c_str());
  ASSERT_GT(jukebox.Port(), 0);
  AddSongOfSize("One", "{AAAAAAAA-BBBB-CCCC-DDDD-000000000001}", 300000);
  AddSongOfSize("Two", "{AAAAAAAA-BBBB-CCCC-DDDD-000000000002}", 300000);
  AddSongOfSize("Three", "{AAAAAAAA-BBBB-CCCC-DDDD-000000000003}", 300000);
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  StoreRemote(jukebox.Port(), before);
  std::string megabytes, uploaded;
  RunFromMainDialog([&](CDialog& dialog) {
    ASSERT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20)));
    Click(dialog, kUploadButton);
    EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kStatus) == "Uploads completed"; }, std::chrono::seconds(20)));
    megabytes = TextOf(dialog, kMegabytes);
    uploaded = TextOf(dialog, kUploaded);
  });
  EXPECT_EQ("3 of 3", uploaded);
  uintmax_t received = 0;
  for (const auto& entry : fs::directory_iterator(Host("jukebox")))
    if (entry.path().filename() != "requests.log") received += entry.file_size();
  EXPECT_GT(received, 900000u);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%.2f", static_cast<double>(received * 100 / 1048576) / 100.0);
  EXPECT_EQ(expected, megabytes);
}

// The address and port the user types in the set-up are kept although the jukebox refuses the upload,
// and the next set-up shows them; the last upload stays "*NONE*".
TEST_F(UploadDlgTest, TheAddressAndPortTypedAreKeptWhenTheUploadIsRefused) {
  if (!HaveTool("sox") || !HaveTool("lame")) GTEST_SKIP() << "sox and lame make the MP3s";
  FakeJukebox jukebox(Host("jukebox"), "error", (Own() + ".1").c_str());
  ASSERT_GT(jukebox.Port(), 0);
  AddMp3Song("First", "{0123ABCD-00EF-A1B2-0123-456789ABCDEF}", 2001);
  const std::string port = std::to_string(jukebox.Port());
  OnDialog(IDD_UPLOAD_SETUP, [&](CDialog& dialog) {
    Type(dialog, kSetupAddress, "127.0.0.1");
    Type(dialog, kSetupPort, port);
    Click(dialog, IDOK);
  });
  std::string errors;
  OnDialog(IDD_UPLOAD, [&](CDialog& dialog) {
    EXPECT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20))) << TextOf(dialog, kStatus);
    Click(dialog, kUploadButton);
    SettleUntil([&] { return TextOf(dialog, kErrors) != "0"; }, std::chrono::seconds(20));
    errors = TextOf(dialog, kErrors);
    Click(dialog, IDCANCEL);
  });
  std::string shownAddress, shownPort, shownLast;
  OnDialog(IDD_UPLOAD_SETUP, [&](CDialog& dialog) {
    shownAddress = TextOf(dialog, kSetupAddress);
    shownPort = TextOf(dialog, kSetupPort);
    shownLast = TextOf(dialog, 1288);
    Click(dialog, IDCANCEL);
  });
  OnDialog(IDD_RECORDER, [](CDialog& dialog) {
    Click(dialog, 1180);
    Click(dialog, 1180);
    Click(dialog, IDOK);
  });
  CRecorderDlg main;
  main.DoModal();
  EXPECT_EQ("1", errors);
  EXPECT_EQ("127.0.0.1", shownAddress);
  EXPECT_EQ(port, shownPort);
  EXPECT_EQ("*NONE*", shownLast);
  const RemoteRecord stored = StoredRemote();
  EXPECT_EQ("Remote Server", stored.description);
  EXPECT_EQ("127.0.0.1", stored.address);
  EXPECT_EQ(jukebox.Port(), stored.port);
}

// The stored remote record cannot be read: a box says so with the library's reason, nothing is asked or
// uploaded, and the record stays as it was (taken for "no record", the confirm would store an empty last
// upload over it, and the next upload would send the whole library again).
TEST_F(UploadDlgTest, ARemoteRecordThatCannotBeReadIsSaidAndLeftAsItWas) {
  COleDateTime stored;
  stored.SetDateTime(2020, 3, 4, 5, 6, 7);
  StoreRemote(4321, stored);
  std::optional<qh::dblib::testing::NextDaoStepFails> fault;
  // No script for the set-up dialog: it must not open.
  OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
    fault.emplace();  // the next step is the read of the record
    Click(dialog, 1180);
    Click(dialog, IDOK);
  });
  CRecorderDlg main;
  main.DoModal();
  ASSERT_TRUE(fault.has_value() && fault->Taken());
  fault.reset();
  EXPECT_EQ(std::count(shownDialogs.begin(), shownDialogs.end(), static_cast<UINT>(IDD_UPLOAD_SETUP)), 0);
  ASSERT_EQ(1u, boxTexts.size());
  EXPECT_EQ(std::string("The remote server's record could not be read from the library: ") +
                qh::dblib::testing::NextDaoStepFails::kReason,
            boxTexts[0]);
  const RemoteRecord record = StoredRemote();
  EXPECT_EQ("Bar room", record.description);
  EXPECT_EQ("127.0.0.1", record.address);
  EXPECT_EQ(4321, record.port);
  EXPECT_EQ(stored, record.lastSync);
}

TEST_F(UploadDlgTest, RefusedVersionsAndFailedRunsLeaveTheRecordAlone) {
  if (!HaveTool("sox") || !HaveTool("lame")) GTEST_SKIP() << "sox and lame make the MP3s";
  AddMp3Song("First", "{0123ABCD-00EF-A1B2-0123-456789ABCDEF}", 2001);
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  struct Case {
    const char* mode;
    std::string version;
    bool uploadOffered;
    std::string status;
    std::string box;
  } cases[] = {
      {"ok", "9.9.0", false, "Incorrect version. Ensure that identical software versions are installed.", ""},
      {"ok", Own(), false, "Incorrect version. Ensure that identical software versions are installed.", ""},
      {"error", Own() + ".1", true, "Uploading Song", "Communcations Error: Code 5\r\nText: Disk full"},
      {"close", Own() + ".1", true, "Error - Communications socket to server closed unexpectedly", ""},
      {"empty", Own() + ".1", true, "Error - Could not understand server response", ""},
  };
  for (const auto& c : cases) {
    boxTexts.clear();
    FakeJukebox jukebox(Host("jukebox"), c.mode, c.version.c_str());
    ASSERT_GT(jukebox.Port(), 0);
    StoreRemote(jukebox.Port(), before);
    std::string status, errors;
    RunFromMainDialog([&](CDialog& dialog) {
      // A refused version is waited for by its text, then the button must still be off.
      const bool offered =
          c.uploadOffered ? SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20))
                          : !SettleUntil([&] { return TextOf(dialog, kStatus).find(c.status) == 0; }, std::chrono::seconds(20)) ||
                                IsEnabled(dialog, kUploadButton);
      EXPECT_EQ(c.uploadOffered, offered) << c.mode << " " << c.version;
      if (offered) {
        Click(dialog, kUploadButton);
        SettleUntil([&] { return TextOf(dialog, kErrors) != "0"; }, std::chrono::seconds(20));
        SettleUntil([] { return false; }, std::chrono::seconds(1));  // nothing further goes out
      }
      status = TextOf(dialog, kStatus);
      errors = TextOf(dialog, kErrors);
    });
    EXPECT_EQ(0u, status.find(c.status)) << c.mode << ": " << status;
    EXPECT_EQ(c.uploadOffered ? "1" : "0", errors) << c.mode;
    EXPECT_EQ(c.box.empty() ? 0u : 1u, boxTexts.size()) << c.mode;
    if (!c.box.empty() && !boxTexts.empty()) {
      EXPECT_EQ(c.box, boxTexts[0]);
    }
    EXPECT_EQ(before, LastSync()) << c.mode;
  }
}

// The library fails each step of an upload's reads in turn (the remote record, the songs to upload,
// each song as it goes): a failed read is said (a box for the record or the list, the status and the
// error count for a song), nothing of a list read in part is sent, and the last upload's date stays
// where it was, so the next upload sends what was not read.
TEST_F(UploadDlgTest, SongsTheLibraryCannotReadAreSaidAndTheLastUploadStays) {
  using qh::dblib::testing::NextDaoStepFails;
  FakeJukebox jukebox(Host("jukebox"), "ok", (Own() + ".12").c_str());
  ASSERT_GT(jukebox.Port(), 0);
  AddSongOfSize("One", "{AAAAAAAA-BBBB-CCCC-DDDD-000000000011}", 1000);
  AddSongOfSize("Two", "{AAAAAAAA-BBBB-CCCC-DDDD-000000000012}", 1000);
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  int refusedBeforeTheRun = 0, songsNotRead = 0;
  for (int stepsFirst = 0;; ++stepsFirst) {
    SCOPED_TRACE("the step after " + std::to_string(stepsFirst) + " fails");
    StoreRemote(jukebox.Port(), before);
    boxTexts.clear();
    std::optional<NextDaoStepFails> fault;
    bool taken = false, setupShown = false, runShown = false;
    std::string status, errors, uploaded;
    OnDialog(IDD_UPLOAD_SETUP, [&](CDialog& dialog) {
      setupShown = true;
      Click(dialog, IDOK);
    });
    OnDialog(IDD_UPLOAD, [&](CDialog& dialog) {
      runShown = true;
      ASSERT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20)));
      Click(dialog, kUploadButton);
      EXPECT_TRUE(SettleUntil([&] { return TextOf(dialog, kStatus).rfind("Uploads completed", 0) == 0; },
                              std::chrono::seconds(20)));
      status = TextOf(dialog, kStatus);
      errors = TextOf(dialog, kErrors);
      uploaded = TextOf(dialog, kUploaded);
      taken = fault->Taken();
      fault.reset();  // what the main dialog reads afterwards is not the upload's
      Click(dialog, IDCANCEL);
    });
    OnDialog(IDD_RECORDER, [&](CDialog& dialog) {
      fault.emplace(stepsFirst);
      Click(dialog, 1180);
      if (fault) taken = fault->Taken();
      fault.reset();
      Click(dialog, IDOK);
    });
    CRecorderDlg main;
    main.DoModal();
    if (!setupShown) ForgetScripts(IDD_UPLOAD_SETUP);
    if (!runShown) ForgetScripts(IDD_UPLOAD);
    if (!taken) {
      EXPECT_EQ("2 of 2", uploaded);
      EXPECT_EQ("0", errors);
      EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
      EXPECT_GT(LastSync(), before);
      break;
    }
    EXPECT_EQ(before, LastSync());
    if (!runShown) {
      ++refusedBeforeTheRun;
      ASSERT_EQ(1u, boxTexts.size());
      EXPECT_THAT(boxTexts[0], ::testing::EndsWith(std::string(" could not be read from the library: ") +
                                                   NextDaoStepFails::kReason));
      continue;
    }
    ++songsNotRead;
    EXPECT_EQ("1 of 2", uploaded);
    EXPECT_EQ("1", errors);
    EXPECT_THAT(status, ::testing::StartsWith("Uploads completed - 1 songs not sent. Song "));
    EXPECT_THAT(status, ::testing::EndsWith(std::string(" could not be read from the library: ") + NextDaoStepFails::kReason));
    EXPECT_TRUE(boxTexts.empty()) << boxTexts.front();
  }
  EXPECT_GE(refusedBeforeTheRun, 3) << "the record, the list's open and its rows";
  EXPECT_GE(songsNotRead, 2) << "each song as it goes";
}

TEST_F(UploadDlgTest, NoJukeboxListening) {
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  StoreRemote(1, before);
  std::string version, errors;
  RunFromMainDialog([&](CDialog& dialog) {
    SettleUntil([&] { return TextOf(dialog, kErrors) != "0"; }, std::chrono::seconds(20));
    version = TextOf(dialog, kVersion);
    errors = TextOf(dialog, kErrors);
  });
  EXPECT_EQ("*COMMUNCATIONS ERROR*", version);
  EXPECT_EQ("1", errors);
}

// A jukebox that resets the connection (before the version check, during an MP3's body, instead of a
// reply), answers the version check without a version or a song with no file of it: each failure ends in its text on the status
// line and counts, the version box never stays at checking, nothing more goes out, and Close closes the
// dialog at once. A reset at once fails the connect (as a reset: the table's text for any other error),
// the version check's send or the read of its reply, whichever the reset reaches first.
TEST_F(UploadDlgTest, EveryFailedStepEndsInItsTextAndTheDialogStaysUsable) {
  AddSongOfSize("Big", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", 32u << 20);
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  const std::string closed = "Error - Communications socket to server closed unexpectedly";
  const std::string accepted = Own() + ".1";
  struct Case {
    const char* mode;
    std::string version;  // the jukebox's answer ("-": none)
    bool uploadOffered;
    std::set<std::string> statuses;
    const char* errors;
    std::string versionBox;
  } cases[] = {
      {"reset",
       accepted,
       false,
       {"INTERNAL ERROR - unexpected error code", "Error code -3 when writing to server", closed},
       "1",
       "*COMMUNCATIONS ERROR*"},
      {"ok", "-", false, {"Error - Could not understand server response"}, "1", "*COMMUNCATIONS ERROR*"},
      // The failed send counts, and so does the connection it gave up.
      {"reset-put", accepted, true, {closed}, "2", accepted},
      {"reset-reply", accepted, true, {closed}, "1", accepted},
      // Replies that answer the song with no file of it.
      {"misnamed", accepted, true, {"Error - Could not understand server response"}, "1", accepted},
      {"unnamed", accepted, true, {"Error - Could not understand server response"}, "1", accepted},
  };
  for (const auto& c : cases) {
    boxTexts.clear();
    fs::remove_all(Host("jukebox"));
    fs::create_directories(Host("jukebox"));
    FakeJukebox jukebox(Host("jukebox"), c.mode, c.version.c_str());
    ASSERT_GT(jukebox.Port(), 0);
    StoreRemote(jukebox.Port(), before);
    std::string status, errors, version, requests;
    bool settled = false, offeredAfter = true, closedAtOnce = false;
    OnDialog(IDD_UPLOAD_SETUP, [](CDialog& dialog) { Click(dialog, IDOK); });
    OnDialog(IDD_UPLOAD, [&](CDialog& dialog) {
      if (c.uploadOffered) {
        EXPECT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20))) << c.mode;
        if (IsEnabled(dialog, kUploadButton)) Click(dialog, kUploadButton);
      }
      settled = SettleUntil([&] { return TextOf(dialog, kErrors) == c.errors && c.statuses.count(TextOf(dialog, kStatus)); }, std::chrono::seconds(20));
      requests = ReadHostFile(Host("jukebox/requests.log"));
      SettleUntil([] { return false; }, std::chrono::seconds(1));  // nothing further happens
      status = TextOf(dialog, kStatus);
      errors = TextOf(dialog, kErrors);
      version = TextOf(dialog, kVersion);
      offeredAfter = IsEnabled(dialog, kUploadButton);
      EXPECT_EQ(requests, ReadHostFile(Host("jukebox/requests.log"))) << c.mode << ": a request went out after the failure";
      Click(dialog, IDCANCEL);
      closedAtOnce = SettleUntil([&] { return !dialog.ContinueModal(); }, std::chrono::seconds(5));
    });
    OnDialog(IDD_RECORDER, [](CDialog& dialog) {
      Click(dialog, 1180);
      Click(dialog, IDOK);
    });
    CRecorderDlg main;
    main.DoModal();
    EXPECT_TRUE(settled) << c.mode << ": status \"" << status << "\", errors " << errors;
    EXPECT_EQ(1u, c.statuses.count(status)) << c.mode << ": " << status;
    EXPECT_EQ(c.errors, errors) << c.mode;
    EXPECT_EQ(c.versionBox, version) << c.mode;
    EXPECT_FALSE(offeredAfter) << c.mode;
    EXPECT_TRUE(closedAtOnce) << c.mode << ": Close did not close the dialog";
    EXPECT_TRUE(boxTexts.empty()) << c.mode;
    EXPECT_EQ(before, LastSync()) << c.mode;
  }
}

// Close while the upload waits (for a connect nobody answers, for a jukebox that stopped reading a
// song's MP3, for a reply that does not come): the wait ends at once, the status says that the upload
// was cancelled, the song in hand does not count, the remote record stays and the dialog closes.
TEST_F(UploadDlgTest, CloseDuringAWaitEndsItAtOnceAndNothingHalfDoneCounts) {
  const char* const kSmall = "Song0123ABCD00EFA1B20123456789ABCDEF";
  const char* const kBig = "SongAAAAAAAABBBBCCCCDDDDEEEEEEEEEEEE";
  AddSongOfSize("Small", "{0123ABCD-00EF-A1B2-0123-456789ABCDEF}", 20000);
  AddSongOfSize("Big", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", 32u << 20);
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  struct Case {
    const char* wait;
    const char* mode;           // the fake jukebox's, or nullptr for a port that never answers
    std::string waitingAfter;   // the request line the jukebox logs once the wait is under way
    const char* status;
    bool smallArrived;
  } cases[] = {
      {"connect", nullptr, "", "Upload cancelled - 0 of 2 songs uploaded", false},
      {"send", "deaf", std::string("PUT ") + kBig + ".mp3", "Upload cancelled - 1 of 2 songs uploaded", true},
      {"reply", "stall", std::string("PUT ") + kSmall + ".xml", "Upload cancelled - 0 of 2 songs uploaded", false},
  };
  HWND clock = CreateWindowEx(0, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, clock);
  for (const auto& c : cases) {
    fs::remove_all(Host("jukebox"));
    fs::create_directories(Host("jukebox"));
    std::unique_ptr<FakeJukebox> jukebox;
    std::unique_ptr<UnansweredPort> silent;
    CloseWhen closeWhen;
    if (c.mode) {
      jukebox = std::make_unique<FakeJukebox>(Host("jukebox"), c.mode, (Own() + ".1").c_str());
      ASSERT_GT(jukebox->Port(), 0);
      StoreRemote(jukebox->Port(), before);
      closeWhen.due = [&] { return FileHas(Host("jukebox/requests.log"), c.waitingAfter); };
    } else {
      silent = std::make_unique<UnansweredPort>();
      ASSERT_GT(silent->Port(), 0);
      StoreRemote(silent->Port(), before);
      closeWhen.due = [&] { return silent->SomeoneWaits(); };
    }
    g_closeWhen = &closeWhen;
    SetTimer(clock, 1, 20, ClickCloseWhenDue);
    std::string status, errors;
    bool ended = false;
    Clock::time_point endedAt;
    OnDialog(IDD_UPLOAD_SETUP, [](CDialog& dialog) { Click(dialog, IDOK); });
    OnDialog(IDD_UPLOAD, [&](CDialog& dialog) {
      // The connect already waited in the dialog's first messages; a run starts with Upload Files.
      if (dialog.ContinueModal() && c.mode) {
        EXPECT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(20))) << c.wait;
        if (IsEnabled(dialog, kUploadButton)) Click(dialog, kUploadButton);
      }
      ended = SettleUntil([&] { return !dialog.ContinueModal(); }, std::chrono::seconds(40));
      endedAt = Clock::now();
      status = TextOf(dialog, kStatus);
      errors = TextOf(dialog, kErrors);
    });
    OnDialog(IDD_RECORDER, [](CDialog& dialog) {
      Click(dialog, 1180);
      Click(dialog, IDOK);
    });
    CRecorderDlg main;
    main.DoModal();
    KillTimer(clock, 1);
    g_closeWhen = nullptr;

    EXPECT_TRUE(closeWhen.clicked) << c.wait << ": no wait took the click";
    if (!closeWhen.clicked) continue;
    EXPECT_TRUE(ended) << c.wait << ": Close did not close the dialog";
    EXPECT_LT(endedAt - closeWhen.clickedAt, std::chrono::seconds(3)) << c.wait << ": the wait went on after Close";
    EXPECT_EQ(c.status, status) << c.wait;
    EXPECT_EQ("0", errors) << c.wait;
    EXPECT_EQ(before, LastSync()) << c.wait << ": a cancelled run moves nothing forward";
    EXPECT_EQ(c.smallArrived, fs::exists(Host(std::string("jukebox/") + kSmall + ".mp3"))) << c.wait;
    EXPECT_FALSE(fs::exists(Host(std::string("jukebox/") + kBig + ".mp3"))) << c.wait;
    EXPECT_TRUE(boxTexts.empty()) << c.wait;
  }
  DestroyWindow(clock);
}

// The build's jukebox keeps 4 MB free on the small disk of its upload folder (8 MiB): the song's
// document is stored, its MP3 of 6 MiB is refused with 507. The status line says so in the jukebox's
// words, the error counts, the remote record stays, and the upload folder holds no half pair.
TEST_F(UploadDlgTest, AJukeboxWithoutRoomSaysSoAndKeepsNoHalfPair) {
  StartedJukebox jukebox;
  const std::string prepared = jukebox.Prepare(4);
  if (!prepared.empty()) GTEST_SKIP() << prepared;
  qh::testing::SmallDisk disk(jukebox.UploadFolder(), 8L << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted over the upload folder";
  ASSERT_TRUE(jukebox.Start()) << jukebox.Output();
  AddSongOfSize("Big", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", 6u << 20);
  COleDateTime before;
  before.SetDateTime(2000, 1, 1, 0, 0, 0);
  StoreRemote(jukebox.Port(), before);
  std::string status, errors;
  RunFromMainDialog([&](CDialog& dialog) {
    ASSERT_TRUE(SettleUntil([&] { return IsEnabled(dialog, kUploadButton); }, std::chrono::seconds(30)))
        << TextOf(dialog, kStatus);
    Click(dialog, kUploadButton);
    SettleUntil([&] { return TextOf(dialog, kErrors) != "0"; }, std::chrono::seconds(30));
    status = TextOf(dialog, kStatus);
    errors = TextOf(dialog, kErrors);
  });
  EXPECT_EQ("Error - The jukebox refused SongAAAAAAAABBBBCCCCDDDDEEEEEEEEEEEE.mp3: Insufficient Storage (HTTP 507)",
            status);
  EXPECT_EQ("1", errors);
  EXPECT_TRUE(boxTexts.empty());
  EXPECT_EQ(before, LastSync());
  EXPECT_EQ("", qh::testing::RunShell("ls -A '" + jukebox.UploadFolder() + "'").output) << "no half pair";
  const std::string stored = "Remote Upload: File SongAAAAAAAABBBBCCCCDDDDEEEEEEEEEEEE.xml uploaded.";
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return jukebox.Output().find(stored) != std::string::npos; }))
      << "the document was stored first\n" << jukebox.Output();
}

TEST(UploadNames, RemoteNamesAndVersions) {
  EXPECT_EQ("Song0123ABCD00EF.xml", CUploadDlg::RemoteName("{0123ABCD-00EF}", ".xml").str());
  EXPECT_EQ("4.0", CUploadDlg::VersionWithoutBuild("4.0.12").str());
  EXPECT_EQ("4", CUploadDlg::VersionWithoutBuild("4.0").str());
  EXPECT_EQ("40", CUploadDlg::VersionWithoutBuild("40").str());
}

}  // namespace
}  // namespace qh::recorder::testing
