// The prepared completion items of the standard library, offered after
// "std.": one per catalogue function, with its signature as the detail and
// its documentation as Markdown. Built once before the server reads its
// first message (InitCompletionItems), never changed afterwards; every
// thread reads them without locks.
#pragma once

#include <vector>

#include "protocol/protocol.hpp"

namespace quorvex::features {

const std::vector<protocol::CompletionItem>& StdLibCompletionItems();

// Builds the items (and the catalogue under them); call once from the main
// thread at start-up. The items also build themselves on first use.
void InitCompletionItems();

}  // namespace quorvex::features
