// The parse callback that the overlay runs on a worker thread for every new
// text of a document, with the repair that inserts a ";" or "," right after
// the text just typed. Touches no shared state; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "overlay/entry.hpp"
#include "server/last_trees.hpp"
#include "server/parse_result.hpp"

namespace quorvex::server {

// The parse callback bound to `uri`: parses, repairs when the text came from
// an edit, writes the trace line, and returns the ParseResult with ok = the
// result has a tree. With `last`, a text that came from an edit is first
// parsed again by its changed field from the document's last tree, and every
// tree of the document's own text becomes its last one.
overlay::ParseFunc parseJsonnetFn(std::string uri, std::shared_ptr<LastTrees> last = nullptr);

// Repair of a text that does not parse: the text with ";" inserted after the
// change's new text, else with ",", whichever parses first. Each is first
// parsed again by its changed field from `earlier`, the document's last
// tree, when given.
std::optional<syntax::Tree> tryRecoverAST(std::string_view uri, const std::string& text,
                                          const overlay::TextEdit& change,
                                          const std::optional<syntax::Tree>& earlier = std::nullopt);

}  // namespace quorvex::server
