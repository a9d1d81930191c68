// The parse callback that the overlay runs on a worker thread for every new
// text of a document. Touches no shared state but the document's last tree;
// any thread.
#pragma once

#include <memory>
#include <string>

#include "overlay/entry.hpp"
#include "server/last_trees.hpp"
#include "server/parse_result.hpp"

namespace quorvex::server {

// The parse callback bound to `uri`: parses the text (any text has a tree:
// where it does not parse, the tree holds Unparsed nodes and its errors),
// writes the trace line, and returns the ParseResult with ok = the result
// has a tree. With `last`, a text that came from an edit is first parsed
// again by its changed field from the document's last tree, and every tree
// of the document becomes its last one.
overlay::ParseFunc parseJsonnetFn(std::string uri, std::shared_ptr<LastTrees> last = nullptr);

}  // namespace quorvex::server
