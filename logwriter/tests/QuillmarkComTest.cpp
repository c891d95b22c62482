// The log writer as the jukebox reaches it: registered in the registry store, created through the COM
// runtime by class id or program id, called through its interface table and through IDispatch.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "logwriter/DailyLogFile.h"
#include "logwriter/ITSLLogWriter.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComRegistryKeys.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Variant.h"
#include "platform/core/testing/FullSettingsDisk.h"
#include "platform/core/testing/RunShell.h"
#include "platform/core/testing/TestSandbox.h"

namespace {

// Fixture for every test below but the last: each test gets a fresh sandbox, a started COM runtime
// and a registered module, so creation by class id or program id can succeed.
class QuillmarkCom : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module carries its own copy of the platform core, which reads the drive table once, when it
    // is loaded: every drive a test uses is in the table before then.
    m_sandbox.AddDrive('L', 0x10C0FFEE, "LOGS");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The false argument registers; the unregistration test passes true to remove the same keys.
    ASSERT_EQ(ComRegisterServerModule(QUILLMARK_MODULE, false), S_OK);
  }
  void TearDown() override {
    // Lets the runtime unload the module once every object was released, before COM is shut down.
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // EXPECT rather than ASSERT, since a fatal assertion needs a void function; on failure this
  // returns nullptr and each caller stops on ASSERT_NE.
  ITSLLogWriter* create() {
    ITSLLogWriter* writer = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TSLLogWriter, nullptr, CLSCTX_ALL, IID_ITSLLogWriter,
                               reinterpret_cast<void**>(&writer)),
              S_OK);
    return writer;
  }

  // The day's file name is taken from the clock when the file is read, the same name the writer
  // used that day.
  std::string todaysFile(const std::string& hostFolder) {
    return qh::testing::ReadHostFile(hostFolder + "/" + DailyLogFile::FileNameFor(std::time(nullptr)));
  }

  qh::testing::TestSandbox m_sandbox;
};

// An unreadable key yields "<missing>", which no registered value equals, so an absent key is told
// apart from an empty one.
std::string classRoot(const char* subKey) {
  std::string text;
  return ComReadClassesRootText(subKey, &text) ? text : "<missing>";
}

}  // namespace

// Reads back each value registration is expected to write: both program ids, the class key with
// its subkeys, and the type library entry.
TEST_F(QuillmarkCom, RegistrationWritesTheProgIdsAndTheClassKey) {
  const std::string clsid = "{1D3C037F-5E8F-49FC-9E4F-A01BE6D1C21D}";
  EXPECT_EQ(classRoot("Quillmark.TSLLogWriter.1"), "TSLLogWriter Class");
  EXPECT_EQ(classRoot("Quillmark.TSLLogWriter.1\\CLSID"), clsid);
  EXPECT_EQ(classRoot("Quillmark.TSLLogWriter\\CLSID"), clsid);
  EXPECT_EQ(classRoot(("CLSID\\" + clsid).c_str()), "TSLLogWriter Class");
  EXPECT_EQ(classRoot(("CLSID\\" + clsid + "\\ProgID").c_str()), "Quillmark.TSLLogWriter.1");
  EXPECT_EQ(classRoot(("CLSID\\" + clsid + "\\VersionIndependentProgID").c_str()), "Quillmark.TSLLogWriter");
  // Only the file name is compared, so the test holds wherever the module lies.
  EXPECT_EQ(std::filesystem::path(classRoot(("CLSID\\" + clsid + "\\InprocServer32").c_str())).filename(),
            "Quillmark.so");
  EXPECT_EQ(classRoot("TypeLib\\{D6FCD165-280F-4476-B933-4AF34B6A0D69}\\1.0"), "Quillmark 1.0 Type Library");
}

TEST_F(QuillmarkCom, CreatedByProgIdItWritesTheDaysLogFile) {
  CLSID clsid;
  // The program id must resolve to the same class id the header declares.
  ASSERT_EQ(CLSIDFromProgID("Quillmark.TSLLogWriter.1", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_TSLLogWriter);
  ITSLLogWriter* writer = create();
  ASSERT_NE(writer, nullptr);
  // The drive-letter path reaches the host folder the sandbox gave drive L in SetUp.
  ScopedVariant folder("L:\\");
  EXPECT_EQ(writer->SetLogFolder(folder.get()), S_OK);
  ScopedVariant level("E"), source("Main"), text("Caf\xE9 closed");
  EXPECT_EQ(writer->WriteString(level.get(), source.get(), text.get()), S_OK);
  EXPECT_EQ(writer->CloseLog(), S_OK);
  const std::string content = todaysFile(m_sandbox.DriveFolder('L'));
  // More than eight bytes are needed before the two substrings below can be taken.
  ASSERT_GT(content.size(), 8u);
  // Each line starts with six time digits and ": ", then "[level][source] text" ended by CR LF;
  // the text's bytes come back unchanged.
  EXPECT_EQ(content.substr(6, 2), ": ");  // "HHMMSS: "
  EXPECT_EQ(content.substr(8), "[E][Main] Caf\xE9 closed\r\n");
  writer->Release();
}

// The jukebox's log through the module: the line cap of an opening costs no entry, and the writer is
// never told an entry failed that reached the file.
TEST_F(QuillmarkCom, EveryEntryPastTheLineCapIsWrittenAndReportedWritten) {
  ITSLLogWriter* writer = create();
  ASSERT_NE(writer, nullptr);
  ScopedVariant folder("L:\\"), cap(LONG{3}), level("I"), source("Main");
  EXPECT_EQ(writer->SetLogFolder(folder.get()), S_OK);
  EXPECT_EQ(writer->SetMaxRecords(cap.get()), S_OK);
  // Seven entries under a cap of three: the file must hold all seven, in order, and exactly two
  // limit notices.
  for (int i = 0; i < 7; ++i) {
    ScopedVariant text(("connection " + std::to_string(i)).c_str());
    EXPECT_EQ(writer->WriteString(level.get(), source.get(), text.get()), S_OK) << i;
  }
  EXPECT_EQ(writer->CloseLog(), S_OK);
  writer->Release();
  std::string entries;
  int limitLines = 0;
  std::istringstream lines(todaysFile(m_sandbox.DriveFolder('L')));
  // getline splits on LF and leaves the CR on each line; substr(8, size - 9) drops the eight-byte
  // time prefix and that CR, so "123456: [I][Main] connection 0\r" gives "[I][Main] connection 0".
  for (std::string line; std::getline(lines, line);) {
    // The notice is matched with its trailing CR, so only a whole notice line counts.
    if (line.find("[S][Quillmark] Output limit exceeded. Closing and reopening log file.\r") != std::string::npos)
      ++limitLines;
    else if (line.size() > 8)
      entries += line.substr(8, line.size() - 9) + "|";
  }
  EXPECT_EQ(entries, "[I][Main] connection 0|[I][Main] connection 1|[I][Main] connection 2|[I][Main] connection 3|"
                     "[I][Main] connection 4|[I][Main] connection 5|[I][Main] connection 6|");
  EXPECT_EQ(limitLines, 2);
}

// A log file deleted under the running jukebox, alone or with its folder, or renamed aside as a log
// rotation does: the next entry notices it and goes into a new file at the day's path (in the folder made
// again), which says what happened; no entry goes to the file that left.
TEST_F(QuillmarkCom, ALogFileDeletedOrRenamedAsideWhileItIsWrittenIsOpenedAnewAtOnce) {
  namespace fs = std::filesystem;
  // A subfolder, so the folder case can delete it without touching the sandbox drive itself.
  const fs::path folder = fs::path(m_sandbox.DriveFolder('L')) / "Logs";
  const fs::path file = folder / DailyLogFile::FileNameFor(std::time(nullptr));
  // The day's name plus ".1", where the rename case moves the file.
  const fs::path aside = file.string() + ".1";
  struct Case {
    const char* what;
    std::function<void()> leave;
    const char* how;
  };
  const Case cases[] = {{"the file", [&] { fs::remove(file); }, "deleted"},
                        {"its folder", [&] { fs::remove_all(folder); }, "deleted"},
                        {"the file renamed aside", [&] { fs::rename(file, aside); }, "moved away"}};
  for (const Case& c : cases) {
    // Made again each pass, since the previous pass removed it.
    fs::create_directories(folder);
    ITSLLogWriter* writer = create();
    ASSERT_NE(writer, nullptr);
    ScopedVariant logFolder("L:\\Logs"), level("I"), source("Main"), before("before"), after("after");
    EXPECT_EQ(writer->SetLogFolder(logFolder.get()), S_OK);
    EXPECT_EQ(writer->WriteString(level.get(), source.get(), before.get()), S_OK) << c.what;
    c.leave();
    // Confirms the file is really gone, so the second write meets a missing file and not the old
    // one.
    ASSERT_FALSE(fs::exists(file)) << c.what;
    EXPECT_EQ(writer->WriteString(level.get(), source.get(), after.get()), S_OK) << c.what;
    // The entry is in the new file before the call returns.
    const bool made = fs::exists(file);
    EXPECT_TRUE(made) << c.what << ": the entry went to no file";
    // A missing file is not read; the expectations below then fail on empty text.
    const std::string content = made ? todaysFile(folder.string()) : std::string();
    EXPECT_NE(content.find("[W][Quillmark] The log file " + file.string() + " was " + c.how +
                           " while it was written; the log goes on in this file.\r\n"),
              std::string::npos)
        << c.what << ":\n" << content;
    EXPECT_NE(content.find("[I][Main] after\r\n"), std::string::npos) << c.what << ":\n" << content;
    // The new file holds nothing written before it was made.
    EXPECT_EQ(content.find("before"), std::string::npos) << c.what;
    // Only the rename case leaves this file; the entry written after the move must not reach it.
    if (fs::exists(aside)) {
      EXPECT_EQ(qh::testing::ReadHostFile(aside.string()).find("after"), std::string::npos) << c.what;
    }
    EXPECT_EQ(writer->CloseLog(), S_OK);
    writer->Release();
    // Leaves neither folder nor renamed file for the next case; fs::remove on an absent path
    // returns false rather than failing.
    fs::remove_all(folder);
    fs::remove(aside);
  }
}

TEST_F(QuillmarkCom, ArgumentsOfTheWrongTypeAreRefused) {
  ITSLLogWriter* writer = create();
  ASSERT_NE(writer, nullptr);
  ScopedVariant number(LONG{3});
  ScopedVariant text("x");
  VARIANT shortValue;
  VariantInit(&shortValue);
  shortValue.vt = VT_I2;
  // A 16-bit integer is refused for the cap even though a LONG is accepted in the line cap test.
  shortValue.iVal = 10;
  EXPECT_EQ(writer->SetLogFolder(number.get()), E_INVALIDARG);
  EXPECT_EQ(writer->SetMaxRecords(shortValue), E_INVALIDARG);
  EXPECT_EQ(writer->SetMaxRecords(text.get()), E_INVALIDARG);
  // A number is refused in the source position here and in the text position on the next line.
  EXPECT_EQ(writer->WriteString(text.get(), number.get(), text.get()), E_INVALIDARG);
  EXPECT_EQ(writer->WriteString(text.get(), text.get(), number.get()), E_INVALIDARG);

  ISupportErrorInfo* errorInfo = nullptr;
  ASSERT_EQ(writer->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)), S_OK);
  // Rich error information is promised for the custom interface but not for IDispatch.
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ITSLLogWriter), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  errorInfo->Release();
  writer->Release();
}

TEST_F(QuillmarkCom, TheDispatchInterfaceCallsTheSameMethods) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TSLLogWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&dispatch)),
            S_OK);
  // A host path, used as given, instead of a drive-letter path.
  const std::string folder = m_sandbox.HostPath("C");
  // The lookup matches regardless of case: the all-lowercase name still yields the WriteString id.
  char16_t name[] = u"writestring";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, DISPID_WriteString);

  ScopedVariant folderArg(folder.c_str());
  // Fields in order: the arguments, no named-argument ids, one argument, zero named ones.
  DISPPARAMS one{&folderArg.get(), nullptr, 1, 0};
  EXPECT_EQ(dispatch->Invoke(DISPID_SetLogFolder, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
  // IDispatch passes arguments in reverse: args[2] is the level, args[1] the source, args[0] the
  // text.
  VARIANT args[3];  // last argument first
  for (auto& a : args) VariantInit(&a);
  args[0].vt = args[1].vt = args[2].vt = VT_BSTR;
  args[0].bstrVal = AnsiToBstr("through dispatch");
  args[1].bstrVal = AnsiToBstr("WebServer");
  args[2].bstrVal = AnsiToBstr("W");
  DISPPARAMS three{args, nullptr, 3, 0};
  EXPECT_EQ(dispatch->Invoke(DISPID_WriteString, IID_NULL, 0, DISPATCH_METHOD, &three, nullptr, nullptr, nullptr),
            S_OK);
  // One argument where WriteString takes three.
  EXPECT_EQ(dispatch->Invoke(DISPID_WriteString, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // An id that no method has.
  EXPECT_EQ(dispatch->Invoke(0x1234, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // Frees the BSTRs made by AnsiToBstr.
  for (auto& a : args) VariantClear(&a);
  dispatch->Release();
  // No CloseLog is called here; the file is read after the last Release and must hold the one
  // entry.
  EXPECT_EQ(todaysFile(folder).substr(8), "[W][WebServer] through dispatch\r\n");
}

TEST_F(QuillmarkCom, UnregisteredTheClassCanNoLongerBeCreated) {
  // True removes what SetUp registered; TearDown still runs as usual.
  ASSERT_EQ(ComRegisterServerModule(QUILLMARK_MODULE, true), S_OK);
  IUnknown* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TSLLogWriter, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  CLSID clsid;
  // The program id no longer resolves once its keys are gone.
  EXPECT_EQ(CLSIDFromProgID("Quillmark.TSLLogWriter.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(classRoot("TypeLib\\{D6FCD165-280F-4476-B933-4AF34B6A0D69}\\1.0"), "<missing>");
  EXPECT_EQ(classRoot("CLSID\\{1D3C037F-5E8F-49FC-9E4F-A01BE6D1C21D}"), "<missing>");
}

// The registry store on a full disk: the registration fails with the store's own error, which the
// registration program says in words with the store it could not write.
TEST(QuillmarkRegistration, OnAFullDiskTheStoresErrorIsSaid) {
  qh::testing::TestSandbox sandbox;
  qh::testing::FullSettingsDisk disk(sandbox.HostPath("small"));
  // Without the mount there is no full store to register into, so the test is skipped.
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  EXPECT_EQ(ComRegisterServerModule(QUILLMARK_MODULE, false), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
  // The program's standard error alone.
  const qh::testing::ShellRun run =
      qh::testing::RunShell("'" + std::string(QH_QHREGSVR) + "' '" + QUILLMARK_MODULE + "' 2>&1 >/dev/null");
  EXPECT_NE(run.exitCode, 0) << run.output;
  // The message carries the HRESULT in hex, the path of the store that could not be written and
  // the reason, ended by a newline.
  EXPECT_NE(run.output.find("failed (0x80070070): " + disk.StorePath() + ": the disk is full\n"), std::string::npos)
      << run.output;
}
