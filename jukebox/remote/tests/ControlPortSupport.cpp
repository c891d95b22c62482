/*
 * Test helpers for the control port: outside commands run on a worker thread while the calling
 * thread pumps messages, so a server driven by the main window can answer them. The fixture's
 * constructor prepares the remote control, a fresh database and three zone devices, all before
 * Start launches the jukebox. Start then waits for the server to bind a port, which Port, Url and
 * Post read back.
 */
#include "jukebox/remote/tests/ControlPortSupport.h"

#include <gtest/gtest.h>
#include <fstream>
#include <future>
#include <thread>

#include "jukebox/app/MasterWindow.h"

namespace remote::test {

PeerResult RunPeer(const std::string& command, int timeoutMs) {
  auto future = std::async(std::launch::async, [command] {
    return qh::testing::RunShell(command, qh::testing::ShellOutput::kStandardOutputOnly);
  });
  // Pumping lets the window thread serve the request. If the timeout passes first, get still waits
  // for the command to end.
  jukebox::test::Pump(timeoutMs, [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return future.get();
}

std::string XmlLintErrors(const std::string& document) {
  char path[] = "/tmp/qh-remote-doc-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "no temporary file";
  close(fd);
  // The document goes through a temporary file so xmllint reads its bytes unchanged.
  std::ofstream(path, std::ios::binary) << document;
  const qh::testing::ShellRun lint = qh::testing::RunShell(std::string("xmllint --noout ") + path);
  unlink(path);
  if (lint.exitCode == 0) return std::string();
  return lint.output.empty() ? "xmllint failed with " + std::to_string(lint.exitCode) : lint.output;
}

std::string BodyOf(const std::string& reply) {
  // The last blank line is taken, so after an interim "100 Continue" block the final reply's body
  // is still found.
  const size_t end = reply.rfind("\r\n\r\n");
  return end == std::string::npos ? reply : reply.substr(end + 4);
}

std::string PeerScript(const char* name) { return std::string(QH_REMOTE_TEST_DIR) + "/" + name; }

ControlPortFixture::ControlPortFixture() {
  InstallRemoteControl();
  env.MakeDatabase();
  const char* devices[] = {"Card A", "Card B", "Card C"};
  // Zone1..Zone3 are written to the profile before Start, because the jukebox reads them when it
  // starts.
  for (int n = 1; n <= 3; ++n) {
    CString key;
    key.Format("Zone%d", n);
    EXPECT_TRUE(env.Profile().WriteProfileString("Jukebox", key.GetString(), devices[n - 1]));
  }
}

ControlPortFixture::~ControlPortFixture() { SetRemotePortFactory(nullptr); }

bool ControlPortFixture::Start() {
  if (!env.Start()) return false;
  bool listening = false;
  jukebox::test::Pump(30000, [&] {
    listening = Control().IsServerRunning() && Port() != 0;
    return listening;
  });
  return listening;
}

CRemoteControl& ControlPortFixture::Control() {
  return *static_cast<CRemoteControl*>(env.App()->GetMainWindow()->GetRemotePort());
}

WORD ControlPortFixture::Port() { return Control().GetBoundPort(); }

std::string ControlPortFixture::Url(const char* path) {
  return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

PeerResult ControlPortFixture::Post(const char* path, const std::string& body, const char* contentType) {
  char file[] = "/tmp/qh-remote-body-XXXXXX";
  const int fd = mkstemp(file);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(file, std::ios::binary) << body;
  // --data-binary @file sends the body byte for byte. -i keeps the headers for StatusLine and
  // BodyOf.
  const std::string command = "curl -s -i -m 20 -X POST -H 'Content-Type: " + std::string(contentType) +
                              "' --data-binary @" + file + " '" + Url(path) + "'";
  PeerResult result = RunPeer(command);
  unlink(file);
  return result;
}

}  // namespace remote::test
