// The options sheet's Startup page as staff use it: the start-up list shown, commands added through the
// command and argument dialogs, edited and deleted, values refused when they do not fit their type,
// and the list written out only after an OK that changed it.
#include <deque>
#include <filesystem>
#include <functional>

#include "jukebox/app/dialogs/ChooseCmdDlg.h"
#include "jukebox/app/dialogs/DlgOptMain.h"
#include "jukebox/app/dialogs/EditCmdArgsDlg.h"
#include "jukebox/app/dialogs/tests/MediaDialogsTestSupport.h"
#include "jukebox/remote/RemoteDefinitions.h"
#include "platform/ui/Input.h"
#include "platform/core/testing/RunShell.h"

namespace media_dialogs_test {
namespace {

// Zero-based index of the Startup page; the sheet has 6 pages, so this is its last.
constexpr int kStartupPage = 5;
// Columns read from each list row: number, stream, command name, description. The stream column
// shows the action's subDevice plus one, so subDevice 1 reads "2" and an action without one reads
// "1".
constexpr int kColumns = 4;
using Rows = std::vector<std::vector<std::string>>;

// Each test queues its dialog scripts before RunSheet. The shared answerer then plays those
// scripts as each modal window opens, and the test checks `options` and the files once the sheet
// has closed.
class StartupPageTest : public MediaDialogsTest {
 protected:
  // Every test starts with the shipped definition of the jukebox's own device in the sandbox,
  // unless the test overwrites or removes it before StartWith.
  void SetUp() override {
    MediaDialogsTest::SetUp();
    // The jukebox's own definition as it ships.
    const std::string name = std::string(COwnDeviceDefinition::kOwnDeviceId) + ".xml";
    std::filesystem::create_directories(Host("C/sysdevices"));
    std::filesystem::copy_file(std::string(QH_TEST_SOURCE_DIR) + "/resources/jukebox/sysdevices/" + name,
                               Host("C/sysdevices/" + name));
    // The sheet always goes to sheetScript. Any other dialog takes the oldest script queued under
    // its template ID, so two opens of one dialog use its scripts in the order they were pushed. A
    // failed ASSERT here leaves only this lambda.
    qh::ui::SetDialogAnswerer([this](CWnd& window) {
      Settle();
      if (auto* sheet = dynamic_cast<CDlgOptMain*>(&window)) {
        ASSERT_TRUE(sheetScript) << "the sheet opened without a script";
        sheetScript(*sheet);
      } else if (auto* dialog = dynamic_cast<CDialog*>(&window)) {
        auto& queue = dialogScripts[dialog->m_nTemplateId];
        ASSERT_FALSE(queue.empty()) << "dialog " << dialog->m_nTemplateId << " opened without a script";
        auto script = std::move(queue.front());
        queue.pop_front();
        script(*dialog);
      }
      // Settling after the script lets an EndDialog the script caused take effect before the
      // still-open check below.
      Settle();
      if (auto* dialog = dynamic_cast<CDialog*>(&window); dialog && dialog->ContinueModal()) {
        ADD_FAILURE() << "a script left its dialog open";
        // Closing a dialog a script left open keeps the modal loop, and so the test, from hanging.
        dialog->EndDialog(IDCANCEL);
      }
    });
  }
  void TearDown() override {
    // A script still queued means its dialog never opened, which is a failure.
    for (auto& [id, queue] : dialogScripts) EXPECT_TRUE(queue.empty()) << "dialog " << id << " was never shown";
    // The definitions and start-up actions are shared state; clearing them keeps one test's list
    // out of the next one.
    RemoteDefinitions().ClearDefinitions();
    RemoteDefinitions().FreeStartupActions();
    MediaDialogsTest::TearDown();
  }

  // Reads the definition and the start-up file as start-up does.
  void StartWith(const std::string& startupFile) {
    // With an empty argument no start-up file is written, so the list read starts empty.
    if (!startupFile.empty()) qh::testing::WriteHostFile(Host("C/config/jbstartup.xml"), startupFile);
    // The definition must parse to a positive result, or nothing later can be trusted to list
    // commands.
    ASSERT_GT(RemoteDefinitions().ParseXMLDeviceDef("C:\\", 4, 0), 0);
    RemoteDefinitions().ReadXMLActionList("C:\\");
  }
  INT_PTR RunSheet() {
    CDlgOptMain sheet;
    // These names fill the command dialog's stream choice as "1 - Bar" and "2 - Terrace".
    sheet.m_startup.m_streamDescriptions = {"Bar", "Terrace"};
    options.cddbServer = "cddb.example.org";
    return sheet.Run(options);
  }
  static CPropertyPage& Startup(CDlgOptMain& sheet) {
    // Settle lets the page switch finish before the page's controls are used.
    sheet.SetActivePage(kStartupPage);
    Settle();
    return *sheet.GetPage(kStartupPage);
  }
  static void PressOk(CDlgOptMain& sheet) {
    sheet.SendMessage(WM_COMMAND, IDOK);
    Settle();
  }
  // The command dialog chooses `command` (by its place in the definition's name order) for `stream`.
  void ChooseCommand(const char* command, int stream, int button = IDOK) {
    // Capturing by value matters because the script runs later, inside RunSheet, after this call
    // has returned.
    dialogScripts[CChooseCmdDlg::IDD].push_back([=](CDialog& dialog) {
      const std::vector<std::string> commands = ComboEntriesOf(dialog, CChooseCmdDlg::kCommands);
      // The combo's position is the index Choose needs, so the name is looked up in the entries
      // the dialog shows.
      const auto at = std::find(commands.begin(), commands.end(), command);
      ASSERT_NE(at, commands.end()) << command;
      Choose(dialog, CChooseCmdDlg::kCommands, static_cast<int>(at - commands.begin()));
      Choose(dialog, CChooseCmdDlg::kStreams, stream);
      Click(dialog, button);
    });
  }
  // The argument dialog takes `values` typed in turn into the edits that open row after row.
  void EnterArguments(std::vector<std::string> values, int button = IDOK) {
    dialogScripts[CEditCmdArgsDlg::IDD].push_back([=](CDialog& dialog) {
      for (const std::string& value : values) {
        // The list and its edit control are fetched again on each value, because Return commits
        // the value and opens editing on the next row.
        auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(CEditCmdArgsDlg::kArguments));
        CEdit* editor = list->GetEditControl();
        ASSERT_NE(editor, nullptr) << "no value is being edited";
        // Clearing first keeps the typed value from joining any text already in the edit.
        editor->SetWindowText("");
        qh::ui::InjectText(value.c_str());
        PressKey(VK_RETURN);
      }
      Click(dialog, button);
    });
  }

  // Filled by the sheet's Run and checked after it returns.
  JukeboxOptions options;
  std::function<void(CDlgOptMain&)> sheetScript;
  // Scripts keyed by dialog template ID, each queue taken front first.
  std::map<UINT, std::deque<std::function<void(CDialog&)>>> dialogScripts;
};

TEST_F(StartupPageTest, TheStartupListIsTheSheetsLastPage) {
  StartWith("<actionList><action><actionName>SetVolumeAbsolute</actionName><subDevice>1</subDevice></action>"
            "<action><actionName>MadeUpCommand</actionName></action></actionList>");
  sheetScript = [](CDlgOptMain& sheet) {
    // Six pages, with the Startup page at index 5.
    EXPECT_EQ(sheet.GetPageCount(), 6);
    CPropertyPage& page = Startup(sheet);
    EXPECT_EQ(page.m_nTemplateId, DlgOptStartup2::IDD);
    EXPECT_EQ(RowsOf(page, DlgOptStartup2::kList, kColumns),
              (Rows{{"1", "2", "SetVolumeAbsolute", "Sets the volume"}, {"2", "1", "MadeUpCommand", "Entered Description"}}));
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  // An OK with no change leaves both flags unset, so nothing is written.
  EXPECT_FALSE(options.startupListChanged);
  EXPECT_FALSE(options.writeStartupList);
}

TEST_F(StartupPageTest, ANewCommandTakesTheNumberAfterTheLastRowAndItsTypedValues) {
  StartWith("<actionList><action><actionName>XportPlay</actionName></action>"
            "<action><actionName>XportStop</actionName></action>"
            "<action><actionName>XportPause</actionName></action></actionList>");
  // Queued in the order the two New clicks below open the dialogs: album first, then volume.
  ChooseCommand("SongLoadByAlbum", 1);
  EnterArguments({"House Lights", "The Quavers"});
  ChooseCommand("SetVolumeAbsolute", 0);
  EnterArguments({"35"});
  sheetScript = [](CDlgOptMain& sheet) {
    CPropertyPage& page = Startup(sheet);
    ClickRow(page, DlgOptStartup2::kList, 2);
    Click(page, DlgOptStartup2::kDeleteCommand);
    // Rows are 1 and 2 after deleting 3, so the new row takes 2 + 1 = 3.
    Click(page, DlgOptStartup2::kNewCommand);  // takes 3 again
    ClickRow(page, DlgOptStartup2::kList, 1);
    Click(page, DlgOptStartup2::kDeleteCommand);
    // The highest row is now 3, so the new one takes 4; deleting 2 does not free that number.
    Click(page, DlgOptStartup2::kNewCommand);  // takes 4: the gap at 2 stays
    EXPECT_EQ(RowsOf(page, DlgOptStartup2::kList, kColumns),
              (Rows{{"1", "1", "XportPlay", "Plays the stream"},
                    {"3", "2", "SongLoadByAlbum", "Loads the songs of an album"},
                    {"4", "1", "SetVolumeAbsolute", "Sets the volume"}}));
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  ASSERT_TRUE(options.startupListChanged);
  ASSERT_TRUE(options.writeStartupList);
  // Before reading the file back, the test calls the writer the sheet handed back and expects
  // empty text from it.
  ASSERT_EQ(options.writeStartupList(nullptr).str(), "");

  // What the next start reads.
  CStartupActionList next;
  // A fresh list reads what the next start would see.
  ASSERT_EQ(next.ReadXMLActionList("C:\\"), 0);
  ASSERT_EQ(next.Actions().size(), 3u);
  // Read back, numbers 2 and 3 hold the album and volume commands, so the saved list has no gap.
  CRemoteAction& album = *next.Actions().at(2);
  EXPECT_EQ(album.GetName().str(), "SongLoadByAlbum");
  EXPECT_EQ(album.GetSubDevice(), 1);
  EXPECT_EQ(album.FindArgument("Album")->GetString().str(), "House Lights");
  EXPECT_EQ(album.FindArgument("Artist")->GetString().str(), "The Quavers");
  EXPECT_EQ(next.Actions().at(3)->FindArgument("Volume")->GetString().str(), "35");
  // The written file must also be well-formed XML.
  EXPECT_TRUE(qh::testing::ShellSucceeds("xmllint --noout '" + Host("C/config/jbstartup.xml") + "'"));
}

TEST_F(StartupPageTest, CancelledDialogsAddNothing) {
  StartWith("");
  // The first New opens the choice and cancels it. The second chooses a command but cancels its
  // arguments, so neither click adds a row.
  ChooseCommand("XportPlay", 0, IDCANCEL);
  ChooseCommand("SetVolumeAbsolute", 1);
  EnterArguments({"20"}, IDCANCEL);
  sheetScript = [](CDlgOptMain& sheet) {
    CPropertyPage& page = Startup(sheet);
    EXPECT_TRUE(RowsOf(page, DlgOptStartup2::kList, kColumns).empty());
    Click(page, DlgOptStartup2::kNewCommand);
    Click(page, DlgOptStartup2::kNewCommand);
    EXPECT_TRUE(RowsOf(page, DlgOptStartup2::kList, kColumns).empty());
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_FALSE(options.startupListChanged);
}

TEST_F(StartupPageTest, EditingWorksOnACopyAndACancelledSheetWritesNothing) {
  StartWith("<actionList><action><actionName>SetVolumeAbsolute</actionName><argument><name>volume</name>"
            "<value>10</value><direction>in</direction></argument></action></actionList>");
  // The first Edit click only checks the fields and cancels. The second Edit click takes the
  // queued "55" and OK.
  dialogScripts[CEditCmdArgsDlg::IDD].push_back([](CDialog& dialog) {
    EXPECT_EQ(TextOf(dialog, CEditCmdArgsDlg::kSeqNo), "1");
    EXPECT_EQ(TextOf(dialog, CEditCmdArgsDlg::kCommand), "SetVolumeAbsolute");
    EXPECT_EQ(TextOf(dialog, CEditCmdArgsDlg::kDesc), "Sets the volume");
    // The file's "volume" is the definition's "Volume": one row, with the file's value.
    EXPECT_EQ(RowsOf(dialog, CEditCmdArgsDlg::kArguments, 4),
              (Rows{{"10", "volume", "INTEGER (I4)", "Volume in percent, 0 to 100"}}));
    Click(dialog, IDCANCEL);
  });
  EnterArguments({"55"});
  sheetScript = [](CDlgOptMain& sheet) {
    CPropertyPage& page = Startup(sheet);
    ClickRow(page, DlgOptStartup2::kList, 0);
    Click(page, DlgOptStartup2::kEditCommand);
    Click(page, DlgOptStartup2::kEditCommand);
    // Cancelling the sheet must drop the "55" that the second edit accepted.
    sheet.SendMessage(WM_COMMAND, IDCANCEL);
  };
  ASSERT_EQ(RunSheet(), IDCANCEL);
  EXPECT_FALSE(options.writeStartupList);
  // The shared list still holds the file's 10, so the edit changed only a copy.
  EXPECT_EQ(RemoteDefinitions().StartupActions().Actions().at(1)->FindArgument("Volume")->GetString().str(), "10");
  EXPECT_FALSE(std::filesystem::exists(Host("C/config/jbstartup.xml.new")));
}

TEST_F(StartupPageTest, AValueThatDoesNotFitItsTypeIsRefused) {
  // A definition of one command is written over the shipped one before StartWith parses it. That
  // command has two input arguments and one output argument.
  qh::testing::WriteHostFile(
      Host("C/sysdevices/" + std::string(COwnDeviceDefinition::kOwnDeviceId) + ".xml"),
      "<root><svcVersion><MAJOR>4</MAJOR><MINOR>0</MINOR></svcVersion>"
      "<action><NAME>SetLevels</NAME><DESC>Levels</DESC><ARGUMENTLIST>"
      "<a><NAME>Low</NAME><DATATYPE>ui1</DATATYPE><DIRECTION>in</DIRECTION></a>"
      "<a><NAME>Result</NAME><DATATYPE>ui1</DATATYPE><DIRECTION>out</DIRECTION></a>"
      "<a><NAME>Loud</NAME><DATATYPE>boolean</DATATYPE><DIRECTION>in</DIRECTION></a>"
      "</ARGUMENTLIST></action></root>");
  StartWith("");
  ChooseCommand("SetLevels", 0);
  dialogScripts[CEditCmdArgsDlg::IDD].push_back([](CDialog& dialog) {
    auto* list = static_cast<CListCtrl*>(dialog.GetDlgItem(CEditCmdArgsDlg::kArguments));
    // Only the two input arguments are listed; "Result" is an output and is left out.
    EXPECT_EQ(RowsOf(dialog, CEditCmdArgsDlg::kArguments, 3),
              (Rows{{"[CLICK TO ENTER A VALUE]", "Low", "INTEGER (UI1)"}, {"[CLICK TO ENTER A VALUE]", "Loud", "BOOLEAN"}}));
    ASSERT_NE(list->GetEditControl(), nullptr) << "the first value is edited at once";
    qh::ui::InjectText("300");
    // "300" does not fit ui1, so the value stays unset, editing closes, and no next row opens.
    PressKey(VK_RETURN);  // does not fit: refused, no move
    EXPECT_EQ(list->GetItemText(0, 0).str(), "[CLICK TO ENTER A VALUE]");
    EXPECT_EQ(list->GetEditControl(), nullptr);
    // F2 reopens editing on the same row.
    PressKey(VK_F2);
    ASSERT_NE(list->GetEditControl(), nullptr);
    list->GetEditControl()->SetWindowText("");
    qh::ui::InjectText("200");
    PressKey(VK_RETURN);
    EXPECT_EQ(list->GetItemText(0, 0).str(), "200");
    ASSERT_NE(list->GetEditControl(), nullptr) << "editing moves on to the next row";
    list->GetEditControl()->SetWindowText("");
    // The boolean accepts "yes" and is saved as "1".
    qh::ui::InjectText("yes");
    PressKey(VK_RETURN);
    Click(dialog, IDOK);
  });
  sheetScript = [](CDlgOptMain& sheet) {
    CPropertyPage& page = Startup(sheet);
    Click(page, DlgOptStartup2::kNewCommand);
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  ASSERT_TRUE(options.writeStartupList);
  ASSERT_EQ(options.writeStartupList(nullptr).str(), "");
  CStartupActionList next;
  ASSERT_EQ(next.ReadXMLActionList("C:\\"), 0);
  CRemoteAction& levels = *next.Actions().at(1);
  EXPECT_EQ(levels.FindArgument("Low")->GetString().str(), "200");
  EXPECT_EQ(levels.FindArgument("Loud")->GetString().str(), "1");
  EXPECT_EQ(levels.FindArgument("Result"), nullptr) << "only input arguments are offered";
}

TEST_F(StartupPageTest, WithoutADefinitionNothingCanBeAdded) {
  // No definition is parsed in this test, so the command list is empty.
  std::filesystem::remove(Host("C/sysdevices/" + std::string(COwnDeviceDefinition::kOwnDeviceId) + ".xml"));
  dialogScripts[CChooseCmdDlg::IDD].push_back([](CDialog& dialog) {
    EXPECT_TRUE(ComboEntriesOf(dialog, CChooseCmdDlg::kCommands).empty());
    EXPECT_EQ(ComboEntriesOf(dialog, CChooseCmdDlg::kStreams), (std::vector<std::string>{"1 - Bar", "2 - Terrace"}));
    // An OK with no command chosen adds nothing; instead a box explains why.
    Click(dialog, IDOK);
  });
  sheetScript = [](CDlgOptMain& sheet) {
    CPropertyPage& page = Startup(sheet);
    Click(page, DlgOptStartup2::kNewCommand);
    EXPECT_TRUE(RowsOf(page, DlgOptStartup2::kList, kColumns).empty());
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  EXPECT_FALSE(options.startupListChanged);
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"The jukebox's device definition offers no commands, so none can be added."}));
}

TEST_F(StartupPageTest, ACommandTheDefinitionDoesNotKnowIsKeptButCannotBeEdited) {
  StartWith("<actionList><action><actionName>MadeUpCommand</actionName><argument><name>x</name><value>1</value>"
            "</argument></action></actionList>");
  sheetScript = [](CDlgOptMain& sheet) {
    CPropertyPage& page = Startup(sheet);
    ClickRow(page, DlgOptStartup2::kList, 0);
    // No argument-dialog script is queued, so if the dialog opened, the answerer's assertion would
    // fail. The box shows instead.
    Click(page, DlgOptStartup2::kEditCommand);
    PressOk(sheet);
  };
  ASSERT_EQ(RunSheet(), IDOK);
  // The unknown command stays in the list unchanged.
  EXPECT_FALSE(options.startupListChanged);
  EXPECT_EQ(boxTexts, (std::vector<std::string>{"The command \"MadeUpCommand\" is not in the jukebox's device "
                                                "definition, so its arguments cannot be edited."}));
}

}  // namespace
}  // namespace media_dialogs_test
