// The control port through real HTTP: routing, action documents, the queue and its answers, uploads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "jukebox/app/JukeboxIds.h"
#include "jukebox/app/MasterWindow.h"
#include "jukebox/remote/tests/ControlPortSupport.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/SmallDisk.h"
#include "platform/core/testing/WaitUntil.h"

using namespace remote::test;
using jukebox::test::Pump;

namespace {

class ControlPort : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(port.Start()) << jukebox::test::BoxTexts(port.env.boxes); }
  std::string Log() { return port.env.LogText(); }
  ControlPortFixture port;
};

// The final status line: curl -i also writes the interim "100 Continue" an upload is told to go on with.
std::string StatusLine(const std::string& reply) {
  size_t start = 0;
  while (reply.compare(start, 10, "HTTP/1.1 1") == 0) {
    const size_t end = reply.find("\r\n\r\n", start);
    if (end == std::string::npos) break;
    start = end + 4;
  }
  return reply.substr(start, reply.find("\r\n", start) - start);
}

struct RouteCase {
  const char* what;
  const char* method;  // for curl -X
  const char* path;
  const char* contentType;
  const char* body;
  const char* status;  // expected status line
  bool closes;
};

TEST_F(ControlPort, RequestsAreRoutedByMethodPathAndContentType) {
  const char* oneAction = "<action><actionName>NoSuchAction</actionName><actionID>4</actionID></action>";
  const RouteCase cases[] = {
      {"lower-case path", "POST", "/control", "text/xml", oneAction, "HTTP/1.1 200 OK", false},
      {"path with a query, charset", "POST", "/CONTROL?zone=1", "text/xml; charset=iso-8859-1", oneAction, "HTTP/1.1 200 OK", false},
      {"longer path", "POST", "/controller", "TEXT/XML", oneAction, "HTTP/1.1 200 OK", false},
      {"other content type", "POST", "/CONTROL", "application/xml", oneAction, "HTTP/1.1 500 Internal Server Error", true},
      {"part of the path", "POST", "/CONTR", "text/xml", oneAction, "HTTP/1.1 500 Internal Server Error", true},
      {"GET", "GET", "/control", "text/xml", "", "HTTP/1.1 500 Internal Server Error", true},
      {"not well-formed", "POST", "/control", "text/xml", "<actionList><action>", "HTTP/1.1 400 Bad Request", true},
  };
  for (const RouteCase& c : cases) {
    std::string command = "curl -s -i -m 20 -X " + std::string(c.method) + " -H 'Content-Type: " + c.contentType + "'";
    if (*c.body) command += " --data-binary '" + std::string(c.body) + "'";
    command += " '" + port.Url(c.path) + "'";
    const PeerResult result = RunPeer(command);
    ASSERT_EQ(result.exitCode, 0) << c.what;
    EXPECT_EQ(StatusLine(result.output), c.status) << c.what << "\n" << result.output;
    const bool closes = result.output.find("Connection: close") != std::string::npos;
    EXPECT_EQ(closes, c.closes) << c.what << "\n" << result.output;
    if (std::string(c.status).find("200") != std::string::npos) {
      const std::string body = BodyOf(result.output);
      EXPECT_EQ(XmlLintErrors(body), "") << body;
      EXPECT_NE(body.find("<actionReturnCode>-3</actionReturnCode><actionReturnMsg>Illegal actionName entered"),
                std::string::npos) << body;
    }
  }
  EXPECT_EQ(port.Control().PendingRequestCount(), 0u);
}

TEST_F(ControlPort, ActionsRunInDocumentOrderAndAreAnsweredInActionIdOrder) {
  const std::string document =
      "<?xml version=\"1.0\"?><actionList>"
      "<action><actionName>First</actionName><transID>-1</transID><actionID>3</actionID></action>"
      "<action><ACTIONNAME>Second</ACTIONNAME><transID>7</transID><actionID>1</actionID></action>"
      "<action><actionname>Third</actionname><actionID>2</actionID><subDevice>1</subDevice></action>"
      "<Action><actionName>NotAnAction</actionName><actionID>9</actionID></Action>"
      "</actionList>";
  const PeerResult result = port.Post("/control", document);
  const std::string body = BodyOf(result.output);
  ASSERT_EQ(XmlLintErrors(body), "") << result.output;
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><actionResponseList>"
      "<actionResponse><actionName>Second</actionName><transID>7</transID><actionID>1</actionID>"
      "<actionReturnCode>-3</actionReturnCode><actionReturnMsg>Illegal actionName entered</actionReturnMsg></actionResponse>"
      "<actionResponse><actionName>Third</actionName><transID>0</transID><actionID>2</actionID>"
      "<actionReturnCode>-3</actionReturnCode><actionReturnMsg>Illegal actionName entered</actionReturnMsg></actionResponse>"
      "<actionResponse><actionName>First</actionName><transID>4294967295</transID><actionID>3</actionID>"
      "<actionReturnCode>-3</actionReturnCode><actionReturnMsg>Illegal actionName entered</actionReturnMsg></actionResponse>"
      "</actionResponseList>";
  EXPECT_EQ(body, expected);
}

TEST_F(ControlPort, OutArgumentsComeBackEscapedAndInArgumentsDoNot) {
  const std::string document =
      "<action><actionName>Odd&amp;&lt;Name</actionName><actionID>1</actionID>"
      "<argument><name>b&amp;name</name><direction>out</direction><value>a&amp;b &lt;c&gt; \"d\"</value>"
      "<seq>2</seq><hostvar>v&lt;1</hostvar></argument>"
      "<argument><name>A</name><direction>InOut</direction><value>x</value></argument>"
      "<argument><name>Secret</name><direction>in</direction><value>not echoed</value></argument>"
      "<argument><name>Plain</name><direction>output</direction><value>default direction</value></argument>"
      "</action>";
  const PeerResult result = port.Post("/control", document);
  const std::string body = BodyOf(result.output);
  ASSERT_EQ(XmlLintErrors(body), "") << body;
  EXPECT_NE(body.find("<actionName>Odd&amp;&lt;Name</actionName>"), std::string::npos) << body;
  // Arguments in name order: "A" before "b&name"; "output" is read as out.
  const std::string arguments =
      "<argument><name>A</name><seq>0</seq><hostvar></hostvar><value>x</value></argument>"
      "<argument><name>b&amp;name</name><seq>2</seq><hostvar>v&lt;1</hostvar>"
      "<value>a&amp;b &lt;c&gt; &quot;d&quot;</value></argument>"
      "<argument><name>Plain</name><seq>0</seq><hostvar></hostvar><value>default direction</value></argument>";
  EXPECT_NE(body.find(arguments), std::string::npos) << body;
  EXPECT_EQ(body.find("Secret"), std::string::npos) << body;
}

TEST_F(ControlPort, RequestWithoutActionsIsAnsweredAtOnce) {
  for (const char* document : {"<actionList/>", "<?xml version=\"1.0\"?><nothing><Action/></nothing>"}) {
    const PeerResult result = port.Post("/control", document);
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << result.output;
    EXPECT_EQ(BodyOf(result.output),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><actionResponseList></actionResponseList>");
  }
  EXPECT_EQ(port.Control().PendingRequestCount(), 0u);
}

TEST_F(ControlPort, DuplicateActionIdsRunButOnlyTheFirstIsAnswered) {
  const std::string document =
      "<actionList><action><actionName>One</actionName></action><action><actionName>Two</actionName></action>"
      "<action><actionName>Three</actionName><actionID>0</actionID></action></actionList>";
  const PeerResult result = port.Post("/control", document);
  const std::string body = BodyOf(result.output);
  EXPECT_EQ(XmlLintErrors(body), "") << body;
  EXPECT_NE(body.find("<actionName>One</actionName>"), std::string::npos) << body;
  EXPECT_EQ(body.find("Two"), std::string::npos) << body;
  EXPECT_EQ(body.find("Three"), std::string::npos) << body;
  // Every action of the request ran before it was answered, and the record is gone with all of them.
  EXPECT_EQ(port.Control().PendingRequestCount(), 0u);
  EXPECT_EQ(port.Control().QueuedActionCount(), 0u);
}

TEST_F(ControlPort, KeptConnectionCarriesSeveralRequests) {
  const std::string body = "<action><actionName>Nope</actionName><actionID>1</actionID></action>";
  const std::string command = "curl -s -m 20 -H 'Content-Type: text/xml' --data-binary '" + body + "' '" +
                              port.Url("/control") + "' --next -H 'Content-Type: text/xml' --data-binary '" + body +
                              "' '" + port.Url("/control") + "' -w '|%{num_connects}'";
  const PeerResult result = RunPeer(command);
  EXPECT_EQ(result.exitCode, 0);
  const std::regex answer("<actionResponseList>");
  EXPECT_EQ(std::distance(std::sregex_iterator(result.output.begin(), result.output.end(), answer), std::sregex_iterator()), 2)
      << result.output;
  // The second request went over the first one's connection.
  EXPECT_EQ(result.output.substr(result.output.size() - 2), "|0") << result.output;
  // Each reply is logged as written, the first through the second request (which carried its notice),
  // the second before the connection's close.
  const std::regex written("has written an HTTP response: POST /control Code: 200 Bytes Written: [0-9]+");
  const std::regex closed("has closed its connection");
  auto count = [this](const std::regex& line) {
    const std::string log = Log();
    return std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
  };
  Pump(30000, [&] { return count(written) >= 2 && count(closed) >= 1; });
  EXPECT_EQ(count(written), 2) << Log();
  const std::string log = Log();
  EXPECT_LT(log.rfind("has written an HTTP response"), log.find("has closed its connection")) << log;
}

TEST_F(ControlPort, EveryReplyDocumentHeadsTheListWithItsDeclaration) {
  const PeerResult result = port.Post("/control", "<action><actionName>SvcQryVersion</actionName></action>");
  const std::string body = BodyOf(result.output);
  EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><actionResponseList><actionResponse>", 0), 0u) << body;
  EXPECT_NE(result.output.find("Content-Type: text/xml"), std::string::npos) << result.output;
}

// ---- Uploads ----

class Uploads : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder that does not exist yet: the server makes it.
    EXPECT_TRUE(port.env.Profile().WriteProfileString("Jukebox", "UploadPath", "D:\\Incoming\\Remote"));
    folder = qh::HostPathOf("D:\\Incoming\\Remote");
    Configure();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(port.Start());
    char file[] = "/tmp/qh-remote-upload-XXXXXX";
    const int fd = mkstemp(file);
    close(fd);
    source = file;
    std::ofstream(source, std::ios::binary) << std::string(20000, 'M');
  }
  void TearDown() override { unlink(source.c_str()); }
  // Settings of the test, before the jukebox starts.
  virtual void Configure() {}
  void SetFloorMegabytes(ULONGLONG megabytes) {
    EXPECT_TRUE(port.env.Profile().WriteProfileInt("Jukebox", "UploadMinFreeMB", static_cast<int>(megabytes)));
  }
  // The port still answers an action document.
  void ExpectPortServes() {
    const PeerResult result = port.Post("/control", "<action><actionName>SvcQryAuthor</actionName></action>");
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << result.output;
  }
  std::string FileText(const std::string& name) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> FolderNames() {
    const PeerResult listing = RunPeer("ls -A '" + folder + "'");
    std::vector<std::string> names;
    size_t start = 0, end;
    while ((end = listing.output.find('\n', start)) != std::string::npos) {
      names.push_back(listing.output.substr(start, end - start));
      start = end + 1;
    }
    return names;
  }
  jukebox::test::RecordingZone& Zone(int i) { return *port.env.kit.zones[static_cast<size_t>(i)]; }
  // Sends `request` (printf escapes) byte for byte and returns what came back.
  PeerResult Raw(const std::string& request) {
    return RunPeer("printf '" + request + "' | python3 " + PeerScript("raw_http.py") + " " + std::to_string(port.Port()));
  }

  ControlPortFixture port;
  std::string folder;
  std::string source;
};

TEST_F(Uploads, PutWritesTheFileAndAnswersWithTheUploadDocument) {
  const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Songs/Song&1.mp3") + "'");
  EXPECT_EQ(result.output.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", 0), 0u) << result.output;
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << result.output;
  const std::string body = BodyOf(result.output);
  EXPECT_EQ(XmlLintErrors(body), "") << body;
  EXPECT_EQ(body,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><actionResponse><actionName>UploadAudioFiles</actionName>"
            "<transID>1</transID><actionID>1</actionID><actionReturnCode>0</actionReturnCode>"
            "<actionReturnMsg>File Uploaded OK</actionReturnMsg><argument><name>UploadFileName</name><seq>1</seq>"
            "<value>/Songs/Song&amp;1.mp3</value></argument></actionResponse>");
  EXPECT_EQ(FileText("Song&1.mp3"), std::string(20000, 'M'));
  // The answer is written on the connection thread; the window hears of the upload just before.
  Pump(30000, [&] { return Zone(0).status == "UPLOAD: .mp3 Count: 1"; });
  EXPECT_EQ(Zone(0).status, "UPLOAD: .mp3 Count: 1");
  EXPECT_NE(port.env.LogText().find("Remote Upload: File /Songs/Song&1.mp3 uploaded."), std::string::npos);
}

// An upload is answered once it is stored, while the window thread is held (here by the test itself,
// as an index holds it for a file's syncs); the window counts, shows and logs it when it comes to it.
TEST_F(Uploads, AnUploadIsAnsweredWhileTheWindowIsHeld) {
  const qh::testing::ShellRun held = qh::testing::RunShell(
      "curl -s -i -m 20 -T " + source + " '" + port.Url("/Held.mp3") + "'", qh::testing::ShellOutput::kStandardOutputOnly);
  EXPECT_EQ(StatusLine(held.output), "HTTP/1.1 200 OK") << held.output;
  EXPECT_NE(held.output.find("<value>/Held.mp3</value>"), std::string::npos) << held.output;
  EXPECT_EQ(FileText("Held.mp3"), std::string(20000, 'M'));
  EXPECT_EQ(Zone(0).status, "") << "the window was not held";
  Pump(30000, [&] { return Zone(0).status == "UPLOAD: .mp3 Count: 1"; });
  EXPECT_EQ(Zone(0).status, "UPLOAD: .mp3 Count: 1");
  EXPECT_NE(port.env.LogText().find("Remote Upload: File /Held.mp3 uploaded."), std::string::npos);
}

TEST_F(Uploads, TheRecordersRequestFormIsTakenToo) {
  // No leading "/" and no Host header, HTTP/1.0, as the recorder sends it.
  const PeerResult result = Raw("PUT Song0000000007.xml HTTP/1.0\\r\\nContent-Type: text/xml\\r\\nContent-Length: 9\\r\\n\\r\\n<QHSong/>");
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << result.output;
  EXPECT_NE(result.output.find("Connection: close"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("[still open]"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("<value>Song0000000007.xml</value>"), std::string::npos) << result.output;
  EXPECT_EQ(FileText("Song0000000007.xml"), "<QHSong/>");
  Pump(30000, [&] { return Zone(0).status == "UPLOAD: .xml Count: 1"; });
  EXPECT_EQ(Zone(0).status, "UPLOAD: .xml Count: 1");
}

TEST_F(Uploads, NamesThatLeaveTheFolderAreRefused) {
  for (const char* path : {"/..", "/Songs/..", "/.", "..", "/Songs/"}) {
    const PeerResult result =
        Raw("PUT " + std::string(path) + " HTTP/1.1\\r\\nHost: x\\r\\nContent-Length: 5\\r\\n\\r\\nhello");
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 400 Bad Request") << path << "\n" << result.output;
    EXPECT_NE(result.output.find("Connection: close"), std::string::npos) << path << "\n" << result.output;
  }
  EXPECT_TRUE(FolderNames().empty());
  EXPECT_EQ(qh::HostPathOf("D:\\Incoming").find(".."), std::string::npos);
  EXPECT_EQ(access((qh::HostPathOf("D:\\Incoming") + "/hello").c_str(), F_OK), -1);
}

// A song file cut off by its sender leaves nothing, takes the song document sent before it along, and
// the log says both.
TEST_F(Uploads, AnAbortedUploadLeavesNothingAndTheLogSaysWhatWent) {
  ASSERT_EQ(StatusLine(RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Cut.xml") + "'").output),
            "HTTP/1.1 200 OK");
  RunPeer("printf 'PUT /Cut.mp3 HTTP/1.1\\r\\nHost: x\\r\\nContent-Length: 100000\\r\\n\\r\\n%050002d' 0 | python3 " +
          PeerScript("raw_http.py") + " " + std::to_string(port.Port()) + " abort");
  // The cut-off connection's end is logged once its thread has given the upload up. The document's own
  // connection closed before it, so only the close of the handler that said the cut-off counts.
  const std::regex cutOffBy("(Handler thread 0x[0-9a-f]+) generated error code - -1 \\(ParseHTTP: The upload "
                            "D:\\\\Incoming\\\\Remote\\\\Cut\\.mp3 was cut off");
  auto cutOffClosed = [&] {
    const std::string log = port.env.LogText();
    std::smatch handler;
    return std::regex_search(log, handler, cutOffBy) &&
           log.find(handler[1].str() + " has closed its connection", handler.position(0)) != std::string::npos;
  };
  Pump(30000, cutOffClosed);
  const std::string log = port.env.LogText();
  ASSERT_TRUE(cutOffClosed()) << log;
  EXPECT_NE(log.find("The upload D:\\Incoming\\Remote\\Cut.mp3 was cut off after 50002 of its 100000 bytes; "
                     "nothing of it was kept"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The song document D:\\Incoming\\Remote\\Cut.xml sent before D:\\Incoming\\Remote\\Cut.mp3 "
                     "was deleted: its song file was not stored"),
            std::string::npos)
      << log;
  EXPECT_TRUE(FolderNames().empty());
  // The server still works afterwards.
  const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Whole.mp3") + "'");
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Whole.mp3"});
}

// A refused name is the sender's to mend: the answer and the log say which rule refused it.
TEST_F(Uploads, ARefusedNameIsAnsweredAndLoggedWithTheRuleThatRefusedIt) {
  const struct {
    std::string path;
    const char* rule;
  } cases[] = {
      {"/Song1.wav", "its name ends neither in .xml (a song document) nor in .mp3 (its song file)"},
      {"/.hidden.mp3", "its name begins with a dot (a hidden file)"},
      {"/a%zzb.mp3", "a '%' in its name is not followed by two hexadecimal digits"},
      {"/Songs%5cescape.mp3", "its name holds a '/', a '\\' or a control byte"},
      {"/Song1.upload-7.mp3", "its name is that of an upload's working file"},
      {"/" + std::string(300, 'a') + ".mp3", "its name is too long for the disk"},
      {"/con.mp3", "its name would leave the upload folder or names a device"},
  };
  for (const auto& c : cases) {
    const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url(c.path.c_str()) + "'");
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 400 Bad Request") << c.path << "\n" << result.output;
    EXPECT_EQ(BodyOf(result.output), "The upload was refused: " + std::string(c.rule) + "\r\n") << c.path;
    const std::string logged = "The upload " + c.path + " was refused: " + c.rule;
    Pump(30000, [&] { return port.env.LogText().find(logged) != std::string::npos; });
    EXPECT_NE(port.env.LogText().find(logged), std::string::npos) << logged << "\n" << port.env.LogText();
  }
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(Uploads, DeviceNamesAndWorkingFileNamesAreRefused) {
  // A working file's name would keep its song from being merged for ever, and a file named as the
  // merge's own "Failed" folder would take that folder's place.
  for (const char* path : {"/CON", "/Songs/con.mp3", "/LPT1.xml", "/Song1.mp3.upload-7", "/Song1.xml.upload-x",
                           "/Failed", "/x/fAILED"}) {
    const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url(path) + "'");
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 400 Bad Request") << path << "\n" << result.output;
  }
  EXPECT_TRUE(FolderNames().empty());
  EXPECT_EQ(port.env.LogText().find("uploaded."), std::string::npos);
}

// The upload folder holds what the merge takes, song documents and song files, under the names it
// takes them by: an upload's name is its URL's last segment with its percent-escapes decoded, and a
// name the merge would not take (no song pair's, hidden, too long for the disk, a decoded separator or
// NUL, a bad escape) is the sender's fault, 400, with nothing stored.
TEST_F(Uploads, AnUploadTakesANameTheMergeTakesDecodedOrIsRefused) {
  struct Case {
    std::string path;
    const char* status;
    const char* stored;  // the file it makes, if any
  } cases[] = {
      {"/Song%201.mp3", "HTTP/1.1 200 OK", "Song 1.mp3"},
      {"/Song+2.XML", "HTTP/1.1 200 OK", "Song+2.XML"},
      {"/" + std::string(200, 'a') + ".mp3", "HTTP/1.1 200 OK", nullptr},
      {"/" + std::string(300, 'a') + ".mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/..%2fescape.bin", "HTTP/1.1 400 Bad Request", nullptr},
      {"/..%2fescape.mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/Songs%5cescape.mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/a%00b.bin", "HTTP/1.1 400 Bad Request", nullptr},
      {"/a%00b.mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/a%zzb.mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/a%2.mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/control", "HTTP/1.1 400 Bad Request", nullptr},
      {"/CONTROL", "HTTP/1.1 400 Bad Request", nullptr},
      {"/Song1.wav", "HTTP/1.1 400 Bad Request", nullptr},
      {"/.hidden.mp3", "HTTP/1.1 400 Bad Request", nullptr},
      {"/%2ehidden.xml", "HTTP/1.1 400 Bad Request", nullptr},
      {"/.xml", "HTTP/1.1 400 Bad Request", nullptr},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url(c.path.c_str()) + "'");
    EXPECT_EQ(StatusLine(result.output), c.status) << c.path << "\n" << result.output;
    if (c.stored) expected.push_back(c.stored);
    if (std::string(c.status) == "HTTP/1.1 200 OK" && !c.stored) expected.push_back(c.path.substr(1));
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names = FolderNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(FileText("Song 1.mp3"), std::string(20000, 'M'));
  EXPECT_EQ(RunPeer("ls -A '" + qh::HostPathOf("D:\\Incoming") + "'").output, "Remote\n") << "nothing beside the folder";
  ExpectPortServes();
}

// An upload folder that cannot be made (a file stands where its parent folder would be) is the
// jukebox's failure, not the sender's: every upload is answered 500 with the reason in the log, and
// the port serves on.
class UnwritableUploads : public Uploads {
 protected:
  void Configure() override {
    std::ofstream(qh::HostPathOf("D:\\Incoming"), std::ios::binary) << "a file, not a folder";
  }
};

TEST_F(UnwritableUploads, AnUploadToAFolderThatCannotBeWrittenIsTheServersFailure) {
  for (const char* path : {"/Song1.mp3", "/Song1.xml"}) {
    const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url(path) + "'");
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 500 Internal Server Error") << path << "\n" << result.output;
    EXPECT_NE(result.output.find("Connection: close"), std::string::npos) << result.output;
    ExpectPortServes();
  }
  const std::string log = port.env.LogText();
  EXPECT_NE(log.find("The upload folder D:\\Incoming\\Remote cannot be made; uploads fail until it can be written."),
            std::string::npos) << log;
  EXPECT_NE(log.find("The upload /Song1.mp3 could not be stored in D:\\Incoming\\Remote: its file could not be made "
                     "(Not a directory)"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("uploaded."), std::string::npos) << log;
  EXPECT_EQ(Zone(0).status, "");
}

// A free-space floor larger than any disk: every upload would take the disk below it, so each is
// answered 507 before its body is read (curl, which waits for "100 Continue", sends none of it), nothing
// is written, the log says why, and the port serves on.
class FloorUploads : public Uploads {
 protected:
  void Configure() override { SetFloorMegabytes(2000000000); }
};

TEST_F(FloorUploads, AnUploadThatWouldTakeTheDiskBelowItsFloorIsRefusedBeforeItsBody) {
  PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Big.mp3") + "'");
  EXPECT_EQ(result.output.rfind("HTTP/1.1 507 Insufficient Storage\r\n", 0), 0u) << "no 100 Continue first\n"
                                                                                  << result.output;
  EXPECT_NE(result.output.find("Connection: close"), std::string::npos) << result.output;
  ExpectPortServes();
  // A client that sends its body at once is refused all the same.
  result = Raw("PUT /Small.xml HTTP/1.1\\r\\nHost: x\\r\\nContent-Length: 9\\r\\n\\r\\n<QHSong/>");
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 507 Insufficient Storage") << result.output;
  ExpectPortServes();
  EXPECT_TRUE(FolderNames().empty());
  const std::string log = port.env.LogText();
  EXPECT_NE(log.find("Uploads leave 2000000000 MB free on the disk of the upload folder D:\\Incoming\\Remote."),
            std::string::npos) << log;
  EXPECT_NE(log.find("MB in all, no more than the 2000000000 MB uploads must leave free: every upload is refused until "
                     "Jukebox\\UploadMinFreeMB is lowered."),
            std::string::npos) << "said at start\n" << log;
  EXPECT_NE(log.find("The upload /Big.mp3 could not be stored in D:\\Incoming\\Remote: its 20000 bytes still to come "
                     "would leave less than the 2000000000 MB the disk keeps free"),
            std::string::npos) << log;
  EXPECT_NE(log.find("The upload /Small.xml could not be stored"), std::string::npos) << log;
  EXPECT_EQ(log.find("uploaded."), std::string::npos) << log;
}

// A floor the settings store holds with its top bit set (dword:ffffffff is -1 as written) is no count of
// megabytes and would refuse every upload: the log says so at start and which floor is kept instead,
// and uploads are stored above that one.
class UnusableFloorUploads : public Uploads, public ::testing::WithParamInterface<DWORD> {
 protected:
  void Configure() override {
    EXPECT_TRUE(port.env.Profile().WriteProfileInt("Jukebox", "UploadMinFreeMB", static_cast<int>(GetParam())));
  }
};

TEST_P(UnusableFloorUploads, IsSaidAtStartAndTheDefaultFloorIsKept) {
  char said[200];
  std::snprintf(said, sizeof said,
                "Jukebox\\UploadMinFreeMB is dword:%08x, which is no number of megabytes (0 to 2147483647); uploads "
                "leave the default 1024 MB free on the disk of the upload folder.",
                static_cast<unsigned>(GetParam()));
  const std::string log = port.env.LogText();
  EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  EXPECT_NE(log.find("Uploads leave 1024 MB free on the disk of the upload folder D:\\Incoming\\Remote."), std::string::npos)
      << log;
  const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Song1.mp3") + "'");
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << result.output;
  EXPECT_EQ(FileText("Song1.mp3"), std::string(20000, 'M'));
}

INSTANTIATE_TEST_SUITE_P(TopBitSet, UnusableFloorUploads, ::testing::Values(0xFFFFFFFFu, 0x80000000u));

// The upload folder's disk is a tmpfs of the test's own, so the test reads no other disk and fills
// none, with a free-space floor. Mounting needs root; where the test may not mount, it says so and skips.
class SmallDiskUploads : public Uploads {
 protected:
  SmallDiskUploads(long diskBytes, ULONGLONG floorMegabytes) : diskBytes(diskBytes), floorMegabytes(floorMegabytes) {}
  void Configure() override {
    incoming = qh::HostPathOf("D:\\Incoming");
    ASSERT_EQ(mkdir(incoming.c_str(), 0755), 0) << incoming << ": " << std::strerror(errno);
    disk = std::make_unique<qh::testing::SmallDisk>(incoming, diskBytes);
    if (!disk->Mounted()) GTEST_SKIP() << "no tmpfs can be mounted over the upload folder: " << std::strerror(errno);
    SetFloorMegabytes(floorMegabytes);
  }
  void TearDown() override {
    Uploads::TearDown();
    disk.reset();
  }
  // The bytes of the disk a user may still write, as the jukebox reads them.
  ULONGLONG FreeBytes() {
    struct statvfs info {};
    EXPECT_EQ(statvfs(incoming.c_str(), &info), 0) << std::strerror(errno);
    return static_cast<ULONGLONG>(info.f_bavail) * info.f_frsize;
  }
  static constexpr long kMebibyte = 1024L * 1024;
  const long diskBytes;
  const ULONGLONG floorMegabytes;
  std::string incoming;
  std::unique_ptr<qh::testing::SmallDisk> disk;
};

// A disk of 64 MiB keeping 32 MB free: an upload of 24 MiB fits when it starts; while its body arrives,
// a file of 16 MiB (fallocate: no byte written) takes the room, and the upload is stopped, its partial
// file removed, and answered 507.
class ShrinkingDiskUploads : public SmallDiskUploads {
 protected:
  ShrinkingDiskUploads() : SmallDiskUploads(64 * kMebibyte, 32) {}
  void Configure() override {
    SmallDiskUploads::Configure();
    filler = incoming + "/filler";
  }
  std::string filler;
};

TEST_F(ShrinkingDiskUploads, AnUploadThatMeetsTheFloorWhileWrittenIsStoppedAndRemoved) {
  const std::string length = std::to_string(24 * kMebibyte);
  const PeerResult result = RunPeer("python3 " + PeerScript("staged_put.py") + " " + std::to_string(port.Port()) +
                                    " /Big.mp3 " + length + " 2097152 'fallocate -l 16M " + filler + "'");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 507 Insufficient Storage") << result.output;
  EXPECT_EQ(result.output.find("[sent " + length), std::string::npos) << "answered before the whole body\n"
                                                                       << result.output;
  EXPECT_TRUE(FolderNames().empty());
  unlink(filler.c_str());
  ExpectPortServes();
  const std::string log = port.env.LogText();
  EXPECT_NE(log.find("The upload /Big.mp3 could not be stored in D:\\Incoming\\Remote: its "), std::string::npos)
      << log;
  EXPECT_NE(log.find("bytes still to come would leave less than the "), std::string::npos) << log;
  // With the room back, an upload is stored.
  const PeerResult stored = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Whole.mp3") + "'");
  EXPECT_EQ(StatusLine(stored.output), "HTTP/1.1 200 OK") << stored.output;
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Whole.mp3"});
}

// A disk of 48 MiB keeping 40 MB free has room for 8 MiB of uploads: 20 uploads of 1,000,000 bytes sent
// together (curl, each body slowed to about a second, so they all are under way at once) share it. Those
// it holds are stored whole; every other one is answered 507, logged under its own request, and leaves
// nothing in the upload folder; the disk ends at or above its floor.
class CrowdedDiskUploads : public SmallDiskUploads {
 protected:
  CrowdedDiskUploads() : SmallDiskUploads(48 * kMebibyte, 40) {}
};

TEST_F(CrowdedDiskUploads, UploadsSentTogetherNeverTakeTheDiskBelowItsFloor) {
  constexpr int kUploads = 20;
  constexpr size_t kBody = 1000000;
  std::ofstream(source, std::ios::binary | std::ios::trunc) << std::string(kBody, 'M');
  // Started one after another in a moment, far less than the second each body takes.
  std::string command;
  for (int i = 1; i <= kUploads; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Song%02d.mp3", i);
    command += "curl -s -o /dev/null -m 90 --limit-rate 1000000 -w '" + std::string(name) + " %{http_code}\\n' -T " +
               source + " '" + port.Url("/") + name + "' & ";
  }
  command += "wait";
  const PeerResult result = RunPeer(command, 120000);
  std::vector<std::string> stored, refused;
  std::istringstream answers(result.output);
  for (std::string name, status; answers >> name >> status;) {
    if (status == "200") stored.push_back(name);
    else if (status == "507") refused.push_back(name);
    else ADD_FAILURE() << name << " answered " << status << "\n" << result.output;
  }
  EXPECT_EQ(stored.size() + refused.size(), static_cast<size_t>(kUploads)) << result.output;
  EXPECT_FALSE(stored.empty()) << "the room holds some\n" << result.output;
  EXPECT_FALSE(refused.empty()) << "the room holds not all\n" << result.output;
  const ULONGLONG floor = floorMegabytes * kMebibyte;
  EXPECT_GE(FreeBytes(), floor) << stored.size() << " stored, " << refused.size() << " refused\n" << result.output;
  // The stored ones whole; of the refused ones no file and no working file.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(FolderNames(), stored);
  for (const std::string& name : stored) EXPECT_EQ(FileText(name).size(), kBody) << name;
  // Each refusal is logged under its own request, with the reason.
  auto logged = [this](const std::string& text) { return port.env.LogText().find(text) != std::string::npos; };
  for (const std::string& name : refused) {
    const std::string written = "has written an HTTP response: PUT /" + name + " Code: 507 ";
    const std::string reason = "The upload /" + name + " could not be stored in D:\\Incoming\\Remote: its 1000000 bytes still "
                               "to come would leave less than the 40 MB the disk keeps free";
    Pump(30000, [&] { return logged(written) && logged(reason); });
    EXPECT_TRUE(logged(written)) << written << "\n" << port.env.LogText();
    EXPECT_TRUE(logged(reason)) << reason << "\n" << port.env.LogText();
  }
  // The room the uploads were promised is all given back: one that fits is stored.
  for (const std::string& name : stored) unlink((folder + "/" + name).c_str());
  const PeerResult again = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Again.mp3") + "'");
  EXPECT_EQ(StatusLine(again.output), "HTTP/1.1 200 OK") << again.output;
}

// The room an upload is promised, through real uploads on a disk of 48 MiB keeping 40 MB free (8 MiB of
// room): what the promise counts at the start and at each look while the body is written (every MiB), and
// what it gives back. An upload may be held on another connection meanwhile (held_put.py), and another
// writer may take part of the room after the first 512 KiB of the body (staged_put.py).
struct RoomCase {
  const char* name;
  ULONGLONG heldBytes;   // the body of an upload held on another connection (whole 4 KiB pages); 0: none
  bool heldWhole;        // that body sent whole and answered (else none of it sent, the upload under way)
  long long bodyBytes;   // the upload's body
  bool belowRoom;        // bodyBytes counts down from the room the disk has above its floor as it starts
  ULONGLONG takenBytes;  // by another writer while the body is written; 0: none
  bool stored;           // else refused with 507
  const char* said;      // in the log of a refusal
};

void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.name; }

constexpr ULONGLONG kMiB = 1024 * 1024;
constexpr ULONGLONG kKiB = 1024;
constexpr const char* kBelowFloor = "bytes still to come would leave less than the 40 MB the disk keeps free";

const RoomCase kRoomCases[] = {
    // Each look finds the bytes written on the disk and no longer in the promise: counted once, it fits.
    {"ABodyLongerThanTheLookStepFitsAsItsPromiseShrinks", 0, false, 6000000, false, 0, true, nullptr},
    // 3 MiB taken after 1 MiB of the body leaves 4 MiB: enough for the rest of this body, not for it and
    // the 3 MiB and 64 KiB the held upload is still promised.
    {"ALookCountsWhatAnotherUploadUnderWayIsPromised", 3 * kMiB, false, 3 * kMiB, false, 3 * kMiB, false,
     "MB free, 3211264 bytes of it promised to other uploads under way)"},
    // The held upload was stored and answered: its promise (the rest of its 64 KiB allowance) is given
    // back, though its connection stays open, so a body 80 KiB short of the room still fits.
    {"AnUploadThatEndedGivesItsPromiseBack", 20 * kKiB, true, -80 * static_cast<long long>(kKiB), true, 0, true, nullptr},
    // A body 48 KiB short of the room would fit byte for byte, but not with the 64 KiB the file system may
    // take beyond its bytes.
    {"ABodyWithinTheBlockAllowanceOfTheFloorIsRefused", 0, false, -48 * static_cast<long long>(kKiB), true, 0, false,
     kBelowFloor},
};

class UploadRoomOnDisk : public SmallDiskUploads, public ::testing::WithParamInterface<RoomCase> {
 protected:
  UploadRoomOnDisk() : SmallDiskUploads(48 * kMebibyte, 40) {}
  void TearDown() override {
    unlink((incoming + "/taken").c_str());
    SmallDiskUploads::TearDown();
  }
};

TEST_P(UploadRoomOnDisk, AnUploadIsPromisedWhatItsBodyStillNeeds) {
  const RoomCase& c = GetParam();
  const ULONGLONG floor = floorMegabytes * kMebibyte;
  const std::string portNumber = std::to_string(port.Port());
  // The held upload runs the one below as its command, so its connection is open all the while.
  const std::string held = c.heldBytes == 0 ? std::string()
                                            : "python3 " + PeerScript("held_put.py") + " " + portNumber + " /Held.mp3 " +
                                                  std::to_string(c.heldBytes) + (c.heldWhole ? " whole " : " none ");
  // A held body stored whole takes its own bytes of the room (a multiple of the disk's 4 KiB pages).
  const ULONGLONG room = FreeBytes() - floor - (c.heldWhole ? c.heldBytes : 0);
  const ULONGLONG body = c.belowRoom ? room + c.bodyBytes : static_cast<ULONGLONG>(c.bodyBytes);
  const std::string taken = c.takenBytes ? "fallocate -l " + std::to_string(c.takenBytes) + " " + incoming + "/taken"
                                         : std::string("true");
  const PeerResult result = RunPeer(held + "python3 " + PeerScript("staged_put.py") + " " + portNumber + " /Song.mp3 " +
                                    std::to_string(body) + " " + std::to_string(512 * kKiB) + " '" + taken + "'",
                                    60000);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  if (c.heldBytes != 0) {
    EXPECT_NE(result.output.find(c.heldWhole ? "[held] HTTP/1.1 200 OK" : "[held] HTTP/1.1 100 Continue"),
              std::string::npos)
        << result.output;
  }
  std::vector<std::string> expected;
  if (c.heldWhole) expected.push_back("Held.mp3");
  if (c.stored) {
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << room << " bytes of room, a body of " << body << "\n"
                                                            << result.output << port.env.LogText();
    expected.push_back("Song.mp3");
    EXPECT_EQ(FileText("Song.mp3").size(), body);
  } else {
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 507 Insufficient Storage") << room << " bytes of room, a body of "
                                                                              << body << "\n" << result.output;
    // The log is written from the jukebox's window, which takes the connection's notice in turn.
    const std::string refused = "The upload /Song.mp3 could not be stored in D:\\Incoming\\Remote: its ";
    auto logged = [this](const std::string& text) { return port.env.LogText().find(text) != std::string::npos; };
    Pump(30000, [&] { return logged(refused) && logged(c.said); });
    EXPECT_TRUE(logged(refused)) << port.env.LogText();
    EXPECT_TRUE(logged(c.said)) << c.said << "\n" << port.env.LogText();
  }
  // The held upload's working file goes with its connection.
  EXPECT_TRUE(qh::testing::WaitUntil([&] { return FolderNames() == expected; }, std::chrono::seconds(30)))
      << ::testing::PrintToString(FolderNames());
  EXPECT_GE(FreeBytes(), floor);
}

INSTANTIATE_TEST_SUITE_P(Uploads, UploadRoomOnDisk, ::testing::ValuesIn(kRoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A song file that is not stored (refused for the disk's floor, or cut off by its sender) takes the
// song document sent before it along: no half pair stays in the folder for a merge that would never take
// it. A document whose earlier song file lies whole beside it stays, with that file.
class HalfPairUploads : public SmallDiskUploads {
 protected:
  HalfPairUploads() : SmallDiskUploads(32 * kMebibyte, 16) {}
  std::string Put(const std::string& file, const std::string& name) {
    return StatusLine(RunPeer("curl -s -i -m 20 -T " + file + " '" + port.Url(("/" + name).c_str()) + "'").output);
  }
  void Abort(const std::string& name) {
    RunPeer("printf 'PUT /" + name + " HTTP/1.1\\r\\nHost: x\\r\\nContent-Length: 100000\\r\\n\\r\\n%05000d' 0 | python3 " +
            PeerScript("raw_http.py") + " " + std::to_string(port.Port()) + " abort");
  }
};

TEST_F(HalfPairUploads, ASongFileNotStoredLeavesNoDocumentAlone) {
  const std::string big = source + ".big";  // more than the room above the floor (a sparse file)
  ASSERT_EQ(RunPeer("truncate -s 20M '" + big + "'").exitCode, 0);
  const std::string ok = "HTTP/1.1 200 OK", full = "HTTP/1.1 507 Insufficient Storage";

  EXPECT_EQ(Put(source, "SongA.xml"), ok);
  EXPECT_EQ(Put(big, "SongA.mp3"), full);
  EXPECT_TRUE(FolderNames().empty()) << "refused for the floor";

  EXPECT_EQ(Put(source, "SongB.xml"), ok);
  Abort("SongB.mp3");
  Pump(30000, [&] { return FolderNames().empty(); });
  EXPECT_TRUE(FolderNames().empty()) << "cut off by its sender";

  EXPECT_EQ(Put(source, "SongC.xml"), ok);
  EXPECT_EQ(Put(source, "SongC.mp3"), ok);
  EXPECT_EQ(Put(big, "SongC.mp3"), full);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"SongC.mp3", "SongC.xml"})) << "the earlier pair is whole";
  unlink(big.c_str());
}

// The upload folder on a tmpfs of 64 KiB mounted over it, so a body meets a full disk as on a venue's
// machine. Mounting needs root; where the test may not mount, it says so and is skipped. The disk keeps
// no free-space floor here, so the full disk itself is met.
class FullDiskUploads : public Uploads {
 protected:
  void Configure() override { SetFloorMegabytes(0); }
  void SetUp() override {
    Uploads::SetUp();
    if (HasFatalFailure()) return;
    disk = std::make_unique<qh::testing::SmallDisk>(folder, 64 * 1024);
    if (!disk->Mounted()) GTEST_SKIP() << "no tmpfs can be mounted over the upload folder: " << std::strerror(errno);
  }
  void TearDown() override {
    disk.reset();
    Uploads::TearDown();
  }
  void WriteSource(size_t size) { std::ofstream(source, std::ios::binary | std::ios::trunc) << std::string(size, 'M'); }
  std::unique_ptr<qh::testing::SmallDisk> disk;
};

struct FullDiskCase {
  const char* name;
  bool diskFilled;  // nothing left before the upload, so even a body smaller than a write buffer fails
  size_t size;
};

TEST_F(FullDiskUploads, AnUploadThatDoesNotFitIsAnswered507AndLoggedNeverOk) {
  const FullDiskCase cases[] = {
      {"a small body on a full disk", true, 1000},
      {"a body larger than the room left", false, 200000},
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.diskFilled) RunPeer("dd if=/dev/zero of='" + folder + "/fill' bs=4k 2>/dev/null");
    WriteSource(c.size);
    const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Big.mp3") + "'");
    EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 507 Insufficient Storage") << result.output;
    // Nothing of the body is left: no file and no working file.
    EXPECT_EQ(FolderNames(), c.diskFilled ? std::vector<std::string>{"fill"} : std::vector<std::string>{});
    unlink((folder + "/fill").c_str());
  }
  const std::string log = port.env.LogText();
  EXPECT_NE(log.find("The upload /Big.mp3 could not be stored in D:\\Incoming\\Remote: the disk is full"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("uploaded."), std::string::npos) << log;
  EXPECT_EQ(Zone(0).status, "");
  // With room again the same upload is stored.
  WriteSource(20000);
  const PeerResult result = RunPeer("curl -s -i -m 20 -T " + source + " '" + port.Url("/Big.mp3") + "'");
  EXPECT_EQ(StatusLine(result.output), "HTTP/1.1 200 OK") << result.output;
  EXPECT_EQ(FileText("Big.mp3"), std::string(20000, 'M'));
}

}  // namespace
