// The dialog keyboard by control kind, headless: the keys of the table (DialogKeyCases.h) injected as
// a person types them, on a modeless dialog and on message boxes over a screen-less display back end.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/ui/DisplayLink.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/tests/DialogKeyCases.h"
#include "platform/ui/tests/UiTestSupport.h"

using namespace qh::ui::test;
using qh::ui::InjectKey;

namespace {

// Presses keys named as xdotool names them (see KeyCase).
void Press(const std::string& keys) {
  if (keys == "Return" || keys == "Escape") {
    const UINT key = keys == "Return" ? VK_RETURN : VK_ESCAPE;
    InjectKey(key, true);
    InjectKey(key, false);
    return;
  }
  const bool alt = keys.rfind("alt+", 0) == 0;
  const char letter = keys.back();
  const UINT key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(letter)));
  if (alt) InjectKey(VK_MENU, true);
  InjectKey(key, true, letter);
  InjectKey(key, false);
  if (alt) InjectKey(VK_MENU, false);
}

class DialogKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogKeys, AMnemonicActsOnItsControlAsTheKindOfControlWants) {
  const KeyCase& c = GetParam();
  KeysDialog dialog;
  ASSERT_TRUE(OpenKeysDialog(dialog, c));
  PumpPending();
  dialog.clicks.clear();

  Press(c.keys);
  PumpPending();

  ExpectKeysResult(dialog, c);
  dialog.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(ByControlKind, DialogKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A message box on a display (a screen-less one here) answers to its buttons' letters and keys.
class MessageBoxKeys : public ::testing::TestWithParam<BoxCase> {
 protected:
  void SetUp() override { qh::ui::testing::SetDisplayBackend(std::make_unique<RecordingDisplay>()); }
  void TearDown() override {
    qh::ui::SetDialogAnswerer(nullptr);
    qh::ui::testing::SetDisplayBackend(nullptr);
  }
};

TEST_P(MessageBoxKeys, AButtonAnswersToItsKey) {
  const BoxCase& c = GetParam();
  qh::ui::SetDialogAnswerer([&](CWnd& box) {
    GuardBox(box, 5000);
    Press(c.keys);
  });
  EXPECT_EQ(MessageBox(nullptr, "Delete the song \"Night Ferry\"?", "Tonebarn", c.type), c.answer);
}

INSTANTIATE_TEST_SUITE_P(ByButton, MessageBoxKeys, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
