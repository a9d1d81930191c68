#include "server/parse_document.hpp"

#include <chrono>
#include <memory>

#include "support/go_text.hpp"
#include "support/log.hpp"
#include "support/uri.hpp"
#include "syntax/reparse.hpp"

namespace quorvex::server {

overlay::ParseFunc parseJsonnetFn(std::string uri, std::shared_ptr<LastTrees> last) {
  return [uri = std::move(uri), last = std::move(last)](const std::shared_ptr<const std::string>& contents,
                                                        const overlay::TextEdit* change) -> std::pair<std::any, bool> {
    const auto start = std::chrono::steady_clock::now();
    auto result = std::make_shared<ParseResult>();
    std::optional<syntax::Tree> earlier = last && change != nullptr ? last->Get(uri) : std::nullopt;
    if (earlier) result->Root = syntax::Reparse(*earlier, contents);
    // The tree shares the entry's text rather than keeping a copy.
    if (!result->Root) result->Root = syntax::Parse(support::DocumentName(uri), contents);
    if (!result->Root->Errors().empty()) result->Err = result->Root->Errors().front();
    if (!*result->Root) result->Root.reset();  // too large to parse: the error alone
    // Broken trees too: the next edit parses again from the whole parse
    // it stems from, whether or not that parse holds errors.
    if (last && result->Root) last->Set(uri, *result->Root);
    if (result->Root) result->Lines = LinesOf(*result->Root);
    support::tracef("parsed ast uri={} len={} in {}", uri, contents->size(),
                    support::FormatDuration(std::chrono::steady_clock::now() - start));
    const bool ok = result->Root.has_value();
    return {ParseResultPtr(std::move(result)), ok};
  };
}

}  // namespace quorvex::server
