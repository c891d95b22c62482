// The start-up action file: reading it into the list, writing the options page's list back, the text
// that runs ten seconds after start, and what failures leave behind.
#include "jukebox/remote/StartupActionList.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "jukebox/remote/tests/RemoteFilesTestSupport.h"
#include "platform/core/testing/RunShell.h"

namespace remote_files_test {
namespace {

// A flat copy of one argument's fields; the defaulted == lets whole vectors of them be compared in
// one EXPECT_EQ.
struct ArgumentView {
  std::string name;
  int direction;
  std::string value;
  long sequence;
  std::string hostVar;
  bool operator==(const ArgumentView&) const = default;
};

// Walks an action's arguments with BeginArguments, NextArgument and EndArguments and returns them
// in the order NextArgument yields them. The expected vectors below are in name order, not file
// order.
std::vector<ArgumentView> Arguments(CRemoteAction& action) {
  std::vector<ArgumentView> views;
  // BeginArguments must succeed even for an action with no arguments, as the nameless action in
  // the read test shows.
  EXPECT_TRUE(action.BeginArguments());
  while (CActionArgument* argument = action.NextArgument())
    views.push_back({argument->GetName().str(), argument->GetDirection(), argument->GetString().str(),
                     argument->GetSequence(), argument->GetHostVar().str()});
  action.EndArguments();
  return views;
}

// Every action built here gets trans id 77, action id 5, sequence 9 and host var "hv". The write
// test uses these values to show which fields the writer renumbers (trans id, action id) and which
// it leaves out (sequence, host var).
std::unique_ptr<CRemoteAction> MakeAction(const char* name, LONG zone,
                                          std::initializer_list<std::tuple<const char*, BYTE, const char*>> arguments) {
  auto action = std::make_unique<CRemoteAction>();
  action->SetName(name);
  action->SetSubDevice(zone);
  action->SetTransID(77);
  action->SetActionID(5);
  for (const auto& [argumentName, direction, value] : arguments) {
    auto argument = new CActionArgument();
    argument->SetName(argumentName);
    argument->SetDirection(direction);
    argument->SetString(value);
    argument->SetSequence(9);
    argument->SetHostVar("hv");
    action->AddArgument(argumentName, argument);
  }
  return action;
}

class StartupActionListTest : public RemoteFilesTest {
 protected:
  // Writes the document as config/jbstartup.xml under the start directory, then returns the code
  // that ReadXMLActionList gives for it.
  int Read(const std::string& document) {
    WriteStartFile("config/jbstartup.xml", document);
    return list.ReadXMLActionList(kStart);
  }
  // Keys start at 1; .at throws if the expected key is missing, so the test fails instead of
  // reading past the map.
  CRemoteAction& At(int key) { return *list.Actions().at(key); }
  CStartupActionList list;
};

TEST_F(StartupActionListTest, NoFileLeavesTheListEmpty) {
  // A missing file reads as -2 and leaves the list empty. ReadFileText reports it as -1, and
  // neither call adds a log entry.
  EXPECT_EQ(list.ReadXMLActionList(kStart), -2);
  EXPECT_TRUE(list.Actions().empty());
  CString text;
  EXPECT_EQ(CStartupActionList::ReadFileText(kStart, text), -1);
  EXPECT_TRUE(services.log.empty());
}

// Field elements are matched by prefix and regardless of case: ACTIONNAMEX counts as actionName
// and ARGUMENTS as argument. Numbers are read from their leading digits.
TEST_F(StartupActionListTest, ActionsAreReadInFileOrderWithTheirFieldsByKeywordPrefix) {
  ASSERT_EQ(Read("<?xml version=\"1.0\"?><actionList>"
                 "<action><ACTIONNAMEX>SongLoadByPlaylist</ACTIONNAMEX><transid>3</transid><actionId>12abc</actionId>"
                 "<SubDevice>2</SubDevice>"
                 "<argument><Name>Playlist</Name><value> Happy &amp; &lt;Hour&gt; </value><direction>input</direction>"
                 "<seq>4</seq><hostvar>ignored</hostvar></argument>"
                 "<ARGUMENTS><NAME>Result</NAME><VALUE>x</VALUE><DIRECTION>InOut</DIRECTION><HOSTVAR>hv</HOSTVAR>"
                 "<SEQ>-3</SEQ></ARGUMENTS>"
                 "<argument><NAME>Odd</NAME><DIRECTION>sideways</DIRECTION></argument>"
                 "<argument><NAME>Back</NAME><DIRECTION>out</DIRECTION><HOSTVAR>ret</HOSTVAR></argument>"
                 "<argument><VALUE>no name</VALUE></argument>"
                 "</action>"
                 "<wrapper><action><transID>1</transID></action></wrapper>"
                 "<Action><ACTIONNAME>NotAnAction</ACTIONNAME></Action>"
                 "</actionList>"),
            0);
  // Two entries: the top-level action and the one nested in <wrapper>. The capitalised <Action>
  // element is not taken as an action.
  ASSERT_EQ(list.Actions().size(), 2u);
  CRemoteAction& first = At(1);
  EXPECT_EQ(first.GetName().str(), "SongLoadByPlaylist");
  EXPECT_EQ(first.GetTransID(), 3);
  // "12abc" is read as 12.
  EXPECT_EQ(first.GetActionID(), 12);
  EXPECT_EQ(first.GetSubDevice(), 2);
  // The nameless fifth argument is dropped. "sideways" becomes ARG_DIRECTION_NONE and the Playlist
  // value is trimmed with its entities decoded. The host var is kept only for out and inout
  // arguments, so "ignored" on the input one is lost. The negative SEQ of Result comes back as 0.
  EXPECT_EQ(Arguments(first),
            (std::vector<ArgumentView>{{"Back", ARG_DIRECTION_OUT, "", 0, "ret"},
                                       {"Odd", ARG_DIRECTION_NONE, "", 0, ""},
                                       {"Playlist", ARG_DIRECTION_IN, "Happy & <Hour>", 4, ""},
                                       {"Result", ARG_DIRECTION_INOUT, "x", 0, "hv"}}));
  // An action without a name is still an entry, and still walkable.
  EXPECT_EQ(At(2).GetName().str(), "");
  // The nested action's transID is still read, although it has no name.
  EXPECT_EQ(At(2).GetTransID(), 1);
  EXPECT_TRUE(Arguments(At(2)).empty());
}

TEST_F(StartupActionListTest, AWrittenListReadsBackWithTheSameMeaning) {
  StartupActionMap edited;
  // Keys 3 and 1 are set out of order. The null entry under key 7 is skipped, so only two actions
  // are kept and written.
  edited[3] = MakeAction("SongLoadByPlaylist", 1, {{"Playlist", ARG_DIRECTION_IN, "Rock & <Roll>"},
                                                    {"ask", ARG_DIRECTION_INOUT, "both"}});
  edited[1] = MakeAction("SetVolumeAbsolute", 0, {{"Volume", ARG_DIRECTION_IN, "40"},
                                                   {"NewVolume", ARG_DIRECTION_OUT, ""}});
  edited[7] = nullptr;
  // An empty message means the write succeeded.
  ASSERT_EQ(list.WriteStartupActionsXml(kStart, edited).str(), "");
  // The list now holds copies under the page's keys; the page's objects are untouched.
  ASSERT_EQ(list.Actions().size(), 2u);
  // The list holds its own copy, not the page's object, under the same key.
  EXPECT_NE(list.Actions().at(3).get(), edited[3].get());
  EXPECT_EQ(At(1).GetName().str(), "SetVolumeAbsolute");

  const std::string text = ReadStartFile("config/jbstartup.xml");
  EXPECT_TRUE(qh::testing::ShellSucceeds("xmllint --noout '" + StartHostPath("config/jbstartup.xml") + "'"));
  // The first line feed is directly preceded by a carriage return, so lines end with CR LF.
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1) << "lines end CR LF";
  // The file starts with the declaration in iso-8859-1, then a "Last updated" comment holding a
  // ctime-style timestamp, then <actionList>, each on its own CR LF line.
  EXPECT_TRUE(std::regex_search(
      text, std::regex("^<\\?xml version=\"1.0\" encoding=\"iso-8859-1\"\\?>\r\n<!-- Last updated "
                       "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} -->\r\n<actionList>\r\n")));
  // The value is written trimmed of nothing and with &, < and > escaped.
  EXPECT_NE(text.find("      <value>Rock &amp; &lt;Roll&gt;</value>\r\n"), std::string::npos);
  // Key 1 is written first, with transID 1, and action ids are numbered from 100 instead of the 5
  // set in MakeAction. Its arguments come out in name order, so NewVolume precedes Volume.
  EXPECT_NE(text.find("  <action>\r\n    <actionName>SetVolumeAbsolute</actionName>\r\n    <transID>1</transID>\r\n"
                      "    <actionID>100</actionID>\r\n    <subDevice>0</subDevice>\r\n    <argument>\r\n"
                      "      <name>NewVolume</name>\r\n      <direction>out</direction>\r\n"),
            std::string::npos);
  // Neither host vars nor sequences are written.
  EXPECT_EQ(text.find("hv"), std::string::npos);
  EXPECT_EQ(text.find("seq"), std::string::npos);
  // The last 15 characters are the closing tag and its CR LF.
  EXPECT_EQ(text.substr(text.size() - 15), "</actionList>\r\n");

  CStartupActionList reread;
  ASSERT_EQ(reread.ReadXMLActionList(kStart), 0);
  ASSERT_EQ(reread.Actions().size(), 2u);
  // Read back, the keys are renumbered 1 and 2 in file order, so the action written under key 3 is
  // now under key 2.
  CRemoteAction& volume = *reread.Actions().at(1);
  CRemoteAction& playlist = *reread.Actions().at(2);
  EXPECT_EQ(volume.GetName().str(), "SetVolumeAbsolute");
  EXPECT_EQ(volume.GetTransID(), 1);
  EXPECT_EQ(volume.GetActionID(), 100);
  // The second action written got the next action id, 101.
  EXPECT_EQ(playlist.GetActionID(), 101);
  EXPECT_EQ(playlist.GetSubDevice(), 1);
  EXPECT_EQ(Arguments(volume), (std::vector<ArgumentView>{{"NewVolume", ARG_DIRECTION_OUT, "", 0, ""},
                                                           {"Volume", ARG_DIRECTION_IN, "40", 0, ""}}));
  // The argument written as inout comes back as an in argument that keeps its value "both".
  EXPECT_EQ(Arguments(playlist), (std::vector<ArgumentView>{{"ask", ARG_DIRECTION_IN, "both", 0, ""},
                                                             {"Playlist", ARG_DIRECTION_IN, "Rock & <Roll>", 0, ""}}));
}

// Writing an empty map clears a list that was already read, and leaves a file that reads back as
// success with no actions.
TEST_F(StartupActionListTest, AnEmptyListWritesAnEmptyActionList) {
  ASSERT_EQ(Read("<actionList><action><actionName>XportPlay</actionName></action></actionList>"), 0);
  ASSERT_EQ(list.WriteStartupActionsXml(kStart, StartupActionMap{}).str(), "");
  EXPECT_TRUE(list.Actions().empty());
  const std::string text = ReadStartFile("config/jbstartup.xml");
  // An empty list is still written as an opening and a closing actionList tag, each on its own
  // line.
  EXPECT_NE(text.find("-->\r\n<actionList>\r\n</actionList>\r\n"), std::string::npos);
  EXPECT_EQ(list.ReadXMLActionList(kStart), 0);
  EXPECT_TRUE(list.Actions().empty());
}

TEST_F(StartupActionListTest, AFileThatCannotBeWrittenIsReportedAndTheOldFileStays) {
  StartupActionMap edited;
  edited[1] = MakeAction("XportPlay", 0, {});
  // "config" is a file, not a folder: nothing can be written.
  WriteStartFile("config", "not a folder");
  // Paths in messages are given as Windows paths under the start directory C:\Jukebox.
  EXPECT_EQ(list.WriteStartupActionsXml(kStart, edited).str(),
            "C:\\Jukebox\\config\\jbstartup.xml could not be written (Not a directory); the previous list stays");
  EXPECT_EQ(list.Actions().size(), 1u) << "the list is replaced all the same";
  std::filesystem::remove(StartHostPath("config"));

  // A read-only file is not replaced, and not cut off either.
  const std::string old = "<actionList><action><actionName>XportStop</actionName></action></actionList>";
  WriteStartFile("config/jbstartup.xml", old);
  // Makes the existing file read-only (0444) so the writer must refuse to replace it.
  ASSERT_EQ(::chmod(StartHostPath("config/jbstartup.xml").c_str(), 0444), 0);
  EXPECT_EQ(list.WriteStartupActionsXml(kStart, edited).str(),
            "C:\\Jukebox\\config\\jbstartup.xml is read-only; it stays as it is");
  // The old text is byte for byte unchanged, and no jbstartup.xml.new is left behind.
  EXPECT_EQ(ReadStartFile("config/jbstartup.xml"), old);
  EXPECT_FALSE(std::filesystem::exists(StartHostPath("config/jbstartup.xml.new")));
}

TEST_F(StartupActionListTest, AnUnreadableFileIsReportedAndKeptAsideWhenTheListIsWritten) {
  // The first action is never closed, so the file is not well-formed XML.
  const std::string broken = "<actionList><action><actionName>XportPlay</actionName></actionList>";
  // A copy kept at an earlier start stays as it is: the new one takes the next free name.
  WriteStartFile("config/jbstartup.xml.bad", "kept before");
  ::testing::internal::CaptureStderr();
  // A malformed file reads as -2, the same code as a missing one, but it is also reported.
  EXPECT_EQ(Read(broken), -2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 checks that stderr begins with this prefix. The parser's line number
  // follows it.
  EXPECT_EQ(said.rfind("Tonebarn: ReadXMLActionList: C:\\Jukebox\\config\\jbstartup.xml cannot be read (line 1: ", 0),
            0u) << said;
  EXPECT_TRUE(list.Actions().empty());
  // The failure is logged once, in addition to what was said on standard error.
  ASSERT_EQ(services.log.size(), 1u);
  EXPECT_NE(services.log[0].text.find("ReadXMLActionList: C:\\Jukebox\\config\\jbstartup.xml cannot be read"),
            std::string::npos);
  StartupActionMap edited;
  edited[1] = MakeAction("XportStop", 0, {});
  CString keptAside;
  // Writing after a failed read moves the broken file aside and reports its new name through
  // keptAside. Because .bad already exists, the next free name is .bad2.
  ASSERT_EQ(list.WriteStartupActionsXml(kStart, edited, &keptAside).str(), "");
  EXPECT_EQ(keptAside.str(), "C:\\Jukebox\\config\\jbstartup.xml.bad2");
  EXPECT_EQ(ReadStartFile("config/jbstartup.xml.bad"), "kept before");
  EXPECT_EQ(ReadStartFile("config/jbstartup.xml.bad2"), broken);
  // The move is logged as a second entry that names the kept copy.
  ASSERT_EQ(services.log.size(), 2u);
  EXPECT_NE(services.log[1].text.find("was kept as C:\\Jukebox\\config\\jbstartup.xml.bad2;"), std::string::npos)
      << services.log[1].text;
  EXPECT_NE(ReadStartFile("config/jbstartup.xml").find("XportStop"), std::string::npos);
  // A later write has nothing more to keep aside.
  keptAside.Empty();
  // The broken file was already moved, so a second write keeps nothing aside and makes no .bad3.
  ASSERT_EQ(list.WriteStartupActionsXml(kStart, edited, &keptAside).str(), "");
  EXPECT_TRUE(keptAside.IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(StartHostPath("config/jbstartup.xml.bad3")));
}

// A file that is there but cannot be opened is no missing list: it is not written over, since it
// cannot be kept aside either.
TEST_F(StartupActionListTest, AFileThatCannotBeOpenedIsNotWrittenOver) {
  // A directory at the file's path exists but cannot be opened as a file.
  std::filesystem::create_directories(StartHostPath("config/jbstartup.xml"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(list.ReadXMLActionList(kStart), -2);
  // This case is reported as "cannot be opened", unlike the "cannot be read" of a malformed file.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be opened (access is not allowed)"), std::string::npos);
  StartupActionMap edited;
  edited[1] = MakeAction("XportStop", 0, {});
  // The write refuses with a message instead of replacing something it could not keep aside, and
  // the directory stays.
  EXPECT_NE(list.WriteStartupActionsXml(kStart, edited).str(), "");
  EXPECT_TRUE(std::filesystem::is_directory(StartHostPath("config/jbstartup.xml")));
}

TEST_F(StartupActionListTest, TheTextToRunHasSingleLineFeeds) {
  WriteStartFile("config/jbstartup.xml", "<actionList>\r\n<action/>\r\n</actionList>\r\n");
  CString text;
  // ReadFileText returns 0 and turns each CR LF into a single LF in the text that is run.
  ASSERT_EQ(CStartupActionList::ReadFileText(kStart, text), 0);
  EXPECT_EQ(text.str(), "<actionList>\n<action/>\n</actionList>\n");
}

TEST_F(StartupActionListTest, AnOversizedFileIsNotRun) {
  // One byte over kMaxFileSize is enough for ReadFileText to refuse the file with -1 and one "too
  // large" log entry.
  WriteStartFile("config/jbstartup.xml", std::string(CStartupActionList::kMaxFileSize + 1, ' '));
  CString text;
  EXPECT_EQ(CStartupActionList::ReadFileText(kStart, text), -1);
  ASSERT_EQ(services.log.size(), 1u);
  EXPECT_NE(services.log[0].text.find("too large"), std::string::npos);
}

TEST_F(StartupActionListTest, FreeStartupActionsEmptiesTheList) {
  ASSERT_EQ(Read("<actionList><action><actionName>XportPlay</actionName></action></actionList>"), 0);
  list.FreeStartupActions();
  EXPECT_TRUE(list.Actions().empty());
  // Freeing an already empty list again is allowed and leaves it empty.
  list.FreeStartupActions();
  EXPECT_TRUE(list.Actions().empty());
}

}  // namespace
}  // namespace remote_files_test
