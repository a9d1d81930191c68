// The start of every line of a text, so that a byte offset becomes a line and
// a column (and back) without keeping both in every node. Lines break at
// "\n" only, as the lexer counts them. Immutable once made; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/line_starts.hpp"
#include "syntax/location.hpp"

namespace quorvex::syntax {

class LineTable {
 public:
  LineTable();
  explicit LineTable(std::string_view text);

  // The table of `newer`, a text that differs from this table's in
  // [begin, oldEnd) alone, which became [begin, newEnd) there: the lines
  // before are kept, those within counted again and those after moved.
  LineTable Spliced(std::string_view newer, std::uint32_t begin, std::uint32_t oldEnd, std::uint32_t newEnd) const;

  // The 1-based line and byte column of `offset`.
  Location At(std::uint32_t offset) const;
  // The offset of `loc`, a place on one of the lines.
  std::uint32_t Offset(Location loc) const {
    return (*starts_)[static_cast<std::size_t>(loc.line - 1)] + static_cast<std::uint32_t>(loc.column - 1);
  }
  std::size_t Lines() const { return starts_->size(); }
  std::size_t Bytes() const { return starts_->capacity() * sizeof(std::uint32_t); }
  // The starts, to share with another reader of the same text's lines.
  const support::LineStarts& Starts() const { return starts_; }

 private:
  support::LineStarts starts_;  // (*starts_)[i]: the offset of line i + 1
  std::uint32_t size_ = 0;             // of the text
};

}  // namespace quorvex::syntax
