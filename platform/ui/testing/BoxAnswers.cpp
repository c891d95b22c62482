/*
 * Installs a message-box answerer that records each box's text and hands out queued answers, else
 * the default button; the destructor removes it.
 */
#include "platform/ui/testing/BoxAnswers.h"

#include "platform/ui/MessageBox.h"

namespace qh::ui::testing {

BoxAnswers::BoxAnswers() {
  SetMessageBoxAnswerer([this](const MessageBoxRequest& box) {
    texts.push_back(box.text);
    if (queued_.empty()) return box.defaultButton;
    const int answer = queued_.front();
    queued_.pop_front();
    return answer;
  });
}

BoxAnswers::~BoxAnswers() { SetMessageBoxAnswerer(nullptr); }

void BoxAnswers::Answer(const std::vector<int>& buttons) { queued_.insert(queued_.end(), buttons.begin(), buttons.end()); }

}  // namespace qh::ui::testing
