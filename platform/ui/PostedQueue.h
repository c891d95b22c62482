// The posted messages of one thread's queue, handed out in the order they came (a message put first
// ahead of all of them), and indexed by message and window: a retrieval that asks for some messages
// finds the first of them without walking the others that wait. A run over many files serves a few
// ranges of messages between its steps while notices it does not serve keep arriving; walking those on
// every look made each step slower than the last, until no request was answered and no stop was taken.
// What a look costs grows with the kinds of messages waiting (a message number and its window), never
// with how many of them wait. Not locked: the thread queue's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <utility>

#include "platform/ui/WinUser.h"

namespace qh::ui {

class PostedQueue {
 public:
  // Says whether a message's window is one the retrieval wants (never asked about thread messages, whose
  // window is null, unless the test is given).
  using WindowTest = std::function<bool(HWND)>;

  // Which messages a retrieval takes: messages `first` to `last` (both 0: every message), and of them
  // those whose window `wanted` accepts (empty: every window, thread messages included).
  struct Filter {
    UINT first = 0, last = 0;
    WindowTest wanted;
  };

  void PushBack(const MSG& message);
  // Ahead of every message waiting.
  void PushFront(const MSG& message);

  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }

  // The first message in order that the filter takes, removed when `remove`. Messages whose window
  // `alive` says is gone are dropped on the way, those the look meets: their parameters belong to
  // whoever posted them.
  bool Take(MSG* out, const Filter& filter, const WindowTest& alive, bool remove);

 private:
  struct Entry {
    std::int64_t order;  // smaller first
    MSG message;
  };
  using Entries = std::list<Entry>;
  // A message number and a window; every message of one key waits in order in its bucket.
  using Key = std::pair<UINT, std::uintptr_t>;
  using Bucket = std::deque<Entries::iterator>;
  using Index = std::map<Key, Bucket>;

  static Key KeyOf(const MSG& message);
  bool TakeFirstOfAll(MSG* out, const WindowTest& alive, bool remove);
  // The bucket whose first message comes first among those the filter takes.
  Index::iterator FirstBucket(const Filter& filter, const WindowTest& alive);
  void DropBucket(Index::iterator bucket);
  // Hands out the first message of the bucket.
  void TakeFront(Index::iterator bucket, MSG* out, bool remove);

  Entries entries_;
  Index index_;
  std::int64_t nextBack_ = 0;
  std::int64_t nextFront_ = -1;
};

}  // namespace qh::ui
