// The external variables and top-level arguments of the settings, as every
// evaluation (diagnostics and the evaluate command) is given them.
#pragma once

#include "evaluation/external_args.hpp"
#include "server/configuration.hpp"

namespace quorvex::server {

evaluation::ExternalArgs ExternalArgsOptions(const Configuration& config);

}  // namespace quorvex::server
