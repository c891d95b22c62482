// Rewrites a file whole so that a reader, or the next start after a crash, finds either the old or
// the new content: the text goes to a temporary file beside it, is flushed to the disk, and is
// renamed over the old file.
#pragma once

#include <string>
#include <utility>

#include "platform/core/CString.h"

// False (the old file untouched) when the temporary file cannot be written or renamed; `why` then
// holds the system's word for it ("No space left on device").
bool ReplaceFileContent(const CString& path, const std::string& content, std::string* why = nullptr);

// What became of a change to a list the controller mirrors to a file: made and written; refused
// (nothing changed); made, but the file could not be written, so the change was taken back and the
// list is still what the file holds; or not made, since the file could not be read at start and is
// not to be written over (the manager's Store() says why).
enum class StoredChange { Stored, Refused, NotStored, NotRead };

// Takes the entry at `it` out of a list kept as a map, and keeps it out only when `write` (which
// rewrites the file from the map) succeeds; otherwise it goes back, and a walk's `cursor` with it.
template <typename Map, typename Write>
StoredChange EraseStored(Map& map, typename Map::iterator it, typename Map::iterator& cursor, Write write) {
  const bool atCursor = cursor == it;
  if (atCursor) ++cursor;
  auto taken = map.extract(it);
  if (write()) return StoredChange::Stored;
  auto back = map.insert(std::move(taken)).position;
  if (atCursor) cursor = back;
  return StoredChange::NotStored;
}

// Deletes the temporary file that a run ended during ReplaceFileContent (kill -9, power) left beside
// `path`. Only for the one program that writes the file, before it writes it (the controller, which
// runs once at a time). True when one was there and went.
bool RemoveLeftReplacement(const CString& path);
