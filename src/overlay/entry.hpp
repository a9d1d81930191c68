// One stored version of an open document and the callbacks through which the
// overlay hands new texts to its users. Entries are immutable once stored and
// shared read-only between threads; readers may keep them without a lock.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "overlay/text_edit.hpp"

namespace quorvex::overlay {

struct Entry {
  // Shared with later entries when an update leaves the text unchanged.
  std::shared_ptr<const std::string> Contents;
  int64_t Version = 0;
  // Whatever the parse callback returned for Contents; never looked into here.
  std::any Data;
};

using EntryPtr = std::shared_ptr<const Entry>;

// A document's entries after a batch of updates; either may be null.
struct UpdateResult {
  EntryPtr Current;
  EntryPtr Parsed;
};

// Called on a worker thread for every new text, with the last edit of the
// update (byte columns and offsets), or null when the text was given whole
// (Replace, or an Update whose last edit is a wholeText one). Returns the
// entry's data and whether the entry counts as parsed. The text is the one the
// entry will hold: data may keep it instead of a copy.
using ParseFunc = std::function<std::pair<std::any, bool>(const std::shared_ptr<const std::string>& contents,
                                                          const TextEdit* change)>;

// Called on a worker thread once per batch, after the callback of the
// document's batch before it has returned; later batches of the document may
// be applied meanwhile, so the result is the document as the batch left it.
// It may call Current, Parsed, Replace, Update and Close.
using UpdateFunc = std::function<void(const UpdateResult&)>;

// Returns no data and counts every text as parsed.
ParseFunc EmptyParseFunc();

}  // namespace quorvex::overlay
