/*
 * Turns the catalogue of standard library functions into completion items on the first call and
 * returns the same vector afterwards. The initialisation of a function-local static runs once even
 * when threads race, and InitCompletionItems merely triggers it early.
 */
#include "features/stdlib_completion.hpp"

#include <string>

#include "analysis/stdlib.hpp"
#include "analysis/value.hpp"
#include "features/documentation.hpp"

namespace quorvex::features {

const std::vector<protocol::CompletionItem>& StdLibCompletionItems() {
  // Never freed: read by every request until the process ends.
  static const auto* items = [] {
    auto* out = new std::vector<protocol::CompletionItem>();
    for (const auto& [name, fn] : analysis::StdLibFunctions()) {
      protocol::CompletionItem item;
      item.label = std::string(name);
      item.kind = protocol::kCompletionKindFunction;
      // The signature text carries no name, so the name is put in front.
      item.detail = std::string(name) + analysis::String(fn.get());
      item.documentation = protocol::MarkupContent{protocol::kMarkupMarkdown, JoinLines(fn->Comment)};
      out->push_back(std::move(item));
    }
    return out;
  }();
  return *items;
}

void InitCompletionItems() { StdLibCompletionItems(); }

}  // namespace quorvex::features
