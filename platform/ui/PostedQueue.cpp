/*
 * Keeps every posted message in one list in arrival order, plus a map from message number and
 * window to that key's list positions, in order. Each entry gets an order number: PushBack counts
 * up from 0 and PushFront counts down from -1, so comparing the front entries of buckets finds the
 * earliest message. A filtered Take scans only the buckets inside its message range, while an
 * unfiltered one takes the list's front. The list and the map must always change together; list
 * iterators stay valid when other entries are erased, which is what lets buckets hold them.
 */
#include "platform/ui/PostedQueue.h"

namespace qh::ui {

PostedQueue::Key PostedQueue::KeyOf(const MSG& message) {
  return {message.message, reinterpret_cast<std::uintptr_t>(message.hwnd)};
}

void PostedQueue::PushBack(const MSG& message) {
  // For example, PushBack, PushBack, PushFront give orders 0, 1 and -1, and -1 comes first.
  auto entry = entries_.insert(entries_.end(), Entry{nextBack_++, message});
  index_[KeyOf(message)].push_back(entry);
}

void PostedQueue::PushFront(const MSG& message) {
  auto entry = entries_.insert(entries_.begin(), Entry{nextFront_--, message});
  // Putting the entry at the bucket's front keeps the bucket in order, since it precedes
  // everything waiting.
  index_[KeyOf(message)].push_front(entry);
}

bool PostedQueue::Take(MSG* out, const Filter& filter, const WindowTest& alive, bool remove) {
  if (filter.first == 0 && filter.last == 0 && !filter.wanted) return TakeFirstOfAll(out, alive, remove);
  const Index::iterator bucket = FirstBucket(filter, alive);
  if (bucket == index_.end()) return false;
  TakeFront(bucket, out, remove);
  return true;
}

bool PostedQueue::TakeFirstOfAll(MSG* out, const WindowTest& alive, bool remove) {
  while (!entries_.empty()) {
    // The first message of all is the first of its bucket.
    const Index::iterator bucket = index_.find(KeyOf(entries_.front().message));
    const HWND hwnd = entries_.front().message.hwnd;
    if (hwnd && !alive(hwnd)) {
      // Every message in a bucket shares its window, so a dead window drops the whole bucket.
      DropBucket(bucket);
      continue;
    }
    TakeFront(bucket, out, remove);
    return true;
  }
  return false;
}

PostedQueue::Index::iterator PostedQueue::FirstBucket(const Filter& filter, const WindowTest& alive) {
  const bool everyMessage = filter.first == 0 && filter.last == 0;
  Index::iterator first = index_.end();
  // lower_bound on (first, 0) reaches the first bucket of the range whatever its window. The loop
  // ends past `last`.
  for (auto bucket = everyMessage ? index_.begin() : index_.lower_bound(Key{filter.first, 0});
       bucket != index_.end() && (everyMessage || bucket->first.first <= filter.last);) {
    const HWND hwnd = reinterpret_cast<HWND>(bucket->first.second);
    if (hwnd && !alive(hwnd)) {
      const Index::iterator gone = bucket++;
      DropBucket(gone);
      continue;
    }
    if ((!filter.wanted || filter.wanted(hwnd)) &&
        (first == index_.end() || bucket->second.front()->order < first->second.front()->order))
      first = bucket;
    ++bucket;
  }
  return first;
}

void PostedQueue::DropBucket(Index::iterator bucket) {
  for (const Entries::iterator entry : bucket->second) entries_.erase(entry);
  index_.erase(bucket);
}

void PostedQueue::TakeFront(Index::iterator bucket, MSG* out, bool remove) {
  const Entries::iterator entry = bucket->second.front();
  *out = entry->message;
  if (!remove) return;
  entries_.erase(entry);
  bucket->second.pop_front();
  // An empty bucket is removed so that later scans do not visit it.
  if (bucket->second.empty()) index_.erase(bucket);
}

}  // namespace qh::ui
