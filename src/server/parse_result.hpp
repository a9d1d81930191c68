// What the parse callback stores with every overlay entry of a document: the
// tree of the text and its first error. Immutable once made; shared
// read-only between threads.
#pragma once

#include <any>
#include <memory>
#include <optional>

#include "support/utf16.hpp"
#include "syntax/parse.hpp"
#include "syntax/static_error.hpp"

namespace quorvex::server {

struct ParseResult {
  // The tree of the text (Unparsed nodes where it does not parse, its
  // errors in Root->Errors()); none only for a text too large to parse.
  std::optional<syntax::Tree> Root;
  // The first error of the text, if any.
  std::optional<syntax::StaticError> Err;
  // The lines of Root's text (set with Root), against which editor requests
  // convert positions: made once per parse on the worker, so that a request
  // on a large document does not scan its text again.
  std::shared_ptr<const support::TextLines> Lines;

  // The located error of the text, if any.
  const syntax::StaticError* StaticErr() const { return Err ? &*Err : nullptr; }
};

using ParseResultPtr = std::shared_ptr<const ParseResult>;

// The lines of `tree`'s text, sharing its line table's starts rather than
// counting them again.
inline std::shared_ptr<const support::TextLines> LinesOf(const syntax::Tree& tree) {
  return std::make_shared<const support::TextLines>(tree.Source(), tree.File()->lines.Starts());
}

// The ParseResult held in an entry's data, or null when the data is something
// else (an entry made without the parse callback).
inline ParseResultPtr ParseResultOf(const std::any& data) {
  if (const auto* p = std::any_cast<ParseResultPtr>(&data)) return *p;
  return nullptr;
}

}  // namespace quorvex::server
