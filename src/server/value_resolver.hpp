// The resolver the server's requests and diagnostics use, under the server's
// names; it lives with the evaluation machines, so the command line uses it too.
#pragma once

#include "evaluation/value_resolver.hpp"

namespace quorvex::server {

using evaluation::valueResolver;

}  // namespace quorvex::server
