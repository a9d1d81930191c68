#include "server/parse_document.hpp"

#include <chrono>
#include <memory>

#include "support/go_text.hpp"
#include "syntax/reparse.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"

namespace quorvex::server {

std::optional<syntax::Tree> tryRecoverAST(std::string_view uri, const std::string& text,
                                          const overlay::TextEdit& change,
                                          const std::optional<syntax::Tree>& earlier) {
  const std::string file = support::DocumentName(uri);
  const int line = change.range.end.line;
  const auto grown = static_cast<long long>(change.range.end.column) +
                     static_cast<long long>(change.newText.size());
  if (grown > INT32_MAX) return std::nullopt;
  const int column = grown < 1 ? 1 : static_cast<int>(grown);
  for (const char* separator : {";", ","}) {
    auto candidate = overlay::InsertAt(text, line, column, separator);
    if (!candidate) return std::nullopt;
    auto shared = std::make_shared<const std::string>(std::move(*candidate));
    if (earlier) {
      std::optional<syntax::StaticError> failure;
      if (auto tree = syntax::Reparse(*earlier, shared, &failure)) return tree;
      if (failure) continue;  // the whole parse fails the same way
    }
    if (auto tree = syntax::ParseValid(file, std::move(shared))) return std::move(*tree);
  }
  return std::nullopt;
}

overlay::ParseFunc parseJsonnetFn(std::string uri, std::shared_ptr<LastTrees> last) {
  return [uri = std::move(uri), last = std::move(last)](const std::shared_ptr<const std::string>& contents,
                                                        const overlay::TextEdit* change) -> std::pair<std::any, bool> {
    const auto start = std::chrono::steady_clock::now();
    const std::string& text = *contents;
    auto result = std::make_shared<ParseResult>();
    std::optional<syntax::Tree> earlier = last && change != nullptr ? last->Get(uri) : std::nullopt;
    std::optional<syntax::StaticError> failure;
    if (earlier) result->Root = syntax::Reparse(*earlier, contents, &failure);
    if (!result->Root && failure) {
      result->Err = std::move(*failure);  // what the whole parse would report
    } else if (!result->Root) {
      // The tree shares the entry's text rather than keeping a copy.
      auto parsed = syntax::ParseValid(support::DocumentName(uri), contents);
      if (parsed) {
        result->Root = std::move(*parsed);
      } else {
        result->Err = std::move(parsed.error());
      }
    }
    if (!result->Root && change != nullptr) result->Root = tryRecoverAST(uri, text, *change, earlier);
    if (last && result->Root && !result->Err) last->Set(uri, *result->Root);
    if (result->Root) result->Lines = LinesOf(*result->Root);
    support::tracef("parsed ast uri={} len={} in {}", uri, text.size(),
                    support::FormatDuration(std::chrono::steady_clock::now() - start));
    const bool ok = result->Root.has_value();
    return {ParseResultPtr(std::move(result)), ok};
  };
}

}  // namespace quorvex::server
