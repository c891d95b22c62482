// The answers a test gives the message boxes of the thread: each box's text is kept, the boxes take
// the queued answers in order, and the box's default button once the queue is empty.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace qh::ui::testing {

// Answers the boxes while it lives (and no other answerer was installed since).
class BoxAnswers {
 public:
  BoxAnswers();
  ~BoxAnswers();
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  // Queues answers (button ids) for the next boxes, after those still queued.
  void Answer(const std::vector<int>& buttons);

  std::vector<std::string> texts;  // every box's text, in the order shown

 private:
  std::deque<int> queued_;
};

}  // namespace qh::ui::testing
